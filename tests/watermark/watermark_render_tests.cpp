// The watermark as it lands on the pages: every check measures the written or rendered bitmap.
#include <QtTest>

#include "watermarkfixture.h"

namespace {

const QString kText = QStringLiteral("水印");
const QString kSquare = QStringLiteral("■");

struct Page {
    const char *name;
    QString WaterMarkFiles::*result;
    QString WaterMarkFiles::*source;
};

const Page kPages[] = {
    {"A4", &WaterMarkFiles::resultA4, &WaterMarkFiles::templateA4},
    {"B5", &WaterMarkFiles::resultB5, &WaterMarkFiles::templateB5},
    {"1200 A4", &WaterMarkFiles::result1200A4, &WaterMarkFiles::template1200A4},
    {"1200 B5", &WaterMarkFiles::result1200B5, &WaterMarkFiles::template1200B5},
};

QPointF centreOf(const QImage &page)
{
    return QPointF(page.width() / 2, page.height() / 2);
}

// The ink centre lies on `expected`, within a tenth of the ink's own size (glyphs do not sit
// exactly in the middle of their em box).
bool centredOn(const Ink &ink, QPointF expected)
{
    return near(ink.centre().x(), expected.x(), ink.box.width() / 10.0)
        && near(ink.centre().y(), expected.y(), ink.box.height() / 10.0);
}

QString describe(const Ink &ink)
{
    return QStringLiteral("ink box %1,%2 %3x%4, %5 dots")
        .arg(ink.box.x()).arg(ink.box.y()).arg(ink.box.width()).arg(ink.box.height()).arg(ink.dots);
}

}  // namespace

class WaterMarkRenderTest : public QObject
{
    Q_OBJECT

private slots:
    void untouchedSlidersCentreTheTextOnEveryPage();
    void leftPositionEnlargesTheOtherPages();
    void dottedFillInsideGlyphs_data();
    void dottedFillInsideGlyphs();
    void wordSizeTenAgainstTwo();
    void angleNinetyTurnsAQuarterClockwise();
    void emptyTextLeavesTheTemplates();
    void textLongerThanTheBoxIsCut();
    void positionZeroStillRenders();
    void paletteTemplateGetsTheText();
};

// With the sliders untouched every result carries the text at its centre, and the other pages
// carry it at the size ratio of their centre x to the A4 centre x.
void WaterMarkRenderTest::untouchedSlidersCentreTheTextOnEveryPage()
{
    WaterMarkFixture fixture;
    fixture.setText(kText);
    fixture.click("generate");
    QCOMPARE(fixture.status(), QStringLiteral("水印生成成功！"));

    const QImage a4(fixture.files.resultA4);
    const double a4CentreX = a4.width() / 2;
    const Ink a4Ink = inkOf(a4);
    for (const Page &page : kPages) {
        const QImage result(fixture.files.*page.result);
        const QImage source(fixture.files.*page.source);
        QVERIFY2(result.size() == source.size() && result.depth() == 1, page.name);
        const Ink ink = inkOf(result);
        QVERIFY2(ink.dots > 0, page.name);
        QVERIFY2(centredOn(ink, centreOf(result)), qPrintable(page.name + (" " + describe(ink))));
        const double ratio = (result.width() / 2) / a4CentreX;
        QVERIFY2(near(double(ink.box.height()) / a4Ink.box.height(), ratio, 0.04 * ratio),
                 qPrintable(page.name + (" " + describe(ink))));
    }
}

// Moving the A4 position to half its centre x moves the A4 text there and doubles the text on
// the other pages, which stays at their centres.
void WaterMarkRenderTest::leftPositionEnlargesTheOtherPages()
{
    WaterMarkFixture fixture;
    fixture.setText(kText);
    fixture.click("generate");
    QList<Ink> before;
    for (const Page &page : kPages)
        before.append(inkOf(QImage(fixture.files.*page.result)));

    const QImage a4Template(fixture.files.templateA4);
    const int newX = a4Template.width() / 4;
    fixture.drag("horizontalSlider", newX);
    fixture.click("generate");
    QCOMPARE(fixture.status(), QStringLiteral("水印生成成功！"));

    const Ink a4 = inkOf(QImage(fixture.files.resultA4));
    QVERIFY2(centredOn(a4, QPointF(newX, a4Template.height() / 2)), qPrintable(describe(a4)));
    QVERIFY(near(a4.box.height(), before[0].box.height(), 2));
    const double factor = double(a4Template.width() / 2) / newX;
    for (qsizetype i = 1; i < before.size(); ++i) {
        const QImage result(fixture.files.*kPages[i].result);
        const Ink ink = inkOf(result);
        QVERIFY2(centredOn(ink, centreOf(result)), qPrintable(describe(ink)));
        const double grown = double(ink.box.height()) / before[i].box.height();
        QVERIFY2(near(grown, factor, 0.04 * factor),
                 qPrintable(QStringLiteral("%1 grew by %2").arg(kPages[i].name).arg(grown)));
    }
}

void WaterMarkRenderTest::dottedFillInsideGlyphs_data()
{
    QTest::addColumn<int>("wordSize");
    QTest::addColumn<int>("angle");
    QTest::newRow("size 1, upright") << 1 << 0;
    QTest::newRow("size 2, upright") << 2 << 0;
    QTest::newRow("size 2, 45 degrees") << 2 << 45;
    QTest::newRow("size 3, 30 degrees") << 3 << 30;
}

// Inside a filled glyph about 3 pixels in 16 are black, at every size and tilt.
void WaterMarkRenderTest::dottedFillInsideGlyphs()
{
    QFETCH(int, wordSize);
    QFETCH(int, angle);
    WaterMarkFixture fixture;
    fixture.setText(kSquare);
    fixture.drag("wordSize", wordSize);
    fixture.drag("wordAngel", angle);
    const QImage a4Template(fixture.files.templateA4);
    const QImage page = fixture.window->imageWater(fixture.files.templateA4, a4Template.width() / 2,
                                                   a4Template.height() / 2);
    const Ink ink = inkOf(page);
    QVERIFY2(ink.box.width() > 60, qPrintable(describe(ink)));
    // The middle 40 % of the box lies inside the square, upright or turned.
    const QRect inside(ink.box.center() - QPoint(ink.box.width() / 5, ink.box.height() / 5),
                       QSize(ink.box.width() * 2 / 5, ink.box.height() * 2 / 5));
    const double share = blackShare(page, inside);
    QVERIFY2(near(share, 3.0 / 16.0, 0.02), qPrintable(QString::number(share)));
}

// Word size 10 against 2: font pixel size 5 times and drawing scale 5 times, 25 times in all.
void WaterMarkRenderTest::wordSizeTenAgainstTwo()
{
    WaterMarkFixture fixture;
    // A square page large enough for the size-10 glyph, with the A4 position at its right edge
    // so that both renderings use the same ratio of about 1.
    const QImage a4Template(fixture.files.templateA4);
    QImage big(11000, 11000, QImage::Format_Mono);
    big.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    big.fill(0);
    const QString bigPath = fixture.dir.filePath("big.bmp");
    QVERIFY(big.save(bigPath));
    fixture.drag("horizontalSlider", a4Template.width());
    fixture.setText(kSquare);

    QList<Ink> inks;
    for (int wordSize : {2, 10}) {
        fixture.drag("wordSize", wordSize);
        inks.append(inkOf(fixture.window->imageWater(bigPath, big.width() / 2, big.height() / 2)));
    }
    QVERIFY2(inks[1].box.bottom() < big.height() - 1 && inks[1].box.top() > 0, qPrintable(describe(inks[1])));
    const double factor = double(inks[1].box.height()) / inks[0].box.height();
    QVERIFY2(near(factor, 25.0, 0.75), qPrintable(QString::number(factor)));
    QVERIFY(near(double(inks[1].box.width()) / inks[0].box.width(), 25.0, 0.75));
}

// A quarter turn clockwise (y down): the text's width becomes its height, and the heavy first
// glyph, left of the centre upright, comes to lie above it.
void WaterMarkRenderTest::angleNinetyTurnsAQuarterClockwise()
{
    WaterMarkFixture fixture;
    fixture.setText(QStringLiteral("■一"));
    const QImage a4Template(fixture.files.templateA4);
    const QPoint pixel(a4Template.width() / 2, a4Template.height() / 2);
    const QPointF centre(pixel);
    const Ink upright = inkOf(fixture.window->imageWater(fixture.files.templateA4, pixel.x(), pixel.y()));
    fixture.drag("wordAngel", 90);
    const Ink turned = inkOf(fixture.window->imageWater(fixture.files.templateA4, pixel.x(), pixel.y()));

    QVERIFY2(upright.box.width() > upright.box.height() * 3 / 2, qPrintable(describe(upright)));
    QVERIFY2(near(turned.box.width(), upright.box.height(), 4), qPrintable(describe(turned)));
    QVERIFY2(near(turned.box.height(), upright.box.width(), 4), qPrintable(describe(turned)));
    QVERIFY(upright.centroid.x() < centre.x() - upright.box.width() / 8);
    QVERIFY(turned.centroid.y() < centre.y() - turned.box.height() / 8);
    QVERIFY(near(turned.centroid.x(), centre.x(), turned.box.width() / 8.0));
    // The text turns about its own centre: the upright text's offset from the page centre
    // turns with it.
    const QPointF offset = upright.centre() - centre;
    QVERIFY(near(turned.centre().x(), centre.x() - offset.y(), 4.0));
    QVERIFY(near(turned.centre().y(), centre.y() + offset.x(), 4.0));
}

void WaterMarkRenderTest::emptyTextLeavesTheTemplates()
{
    WaterMarkFixture fixture;
    fixture.setText(QString());
    fixture.click("generate");
    QCOMPARE(fixture.status(), QStringLiteral("水印生成成功！"));
    for (const Page &page : kPages)
        QVERIFY2(QImage(fixture.files.*page.result) == QImage(fixture.files.*page.source), page.name);
}

// Forty squares at word size 1 on the 1200-class A4 page (ratio 2, 200-pixel font at scale 1)
// need 8000 pixels; the 5000-pixel box around the centre keeps only what fits.
void WaterMarkRenderTest::textLongerThanTheBoxIsCut()
{
    WaterMarkFixture fixture;
    fixture.setText(QString(40, QChar(0x25A0)));
    fixture.drag("wordSize", 1);
    fixture.click("generate");
    const QImage page(fixture.files.result1200A4);
    const Ink ink = inkOf(page);
    const int boxLeft = page.width() / 2 - 2500;
    const int boxRight = page.width() / 2 + 2500;
    QVERIFY2(ink.box.left() >= boxLeft && ink.box.right() < boxRight, qPrintable(describe(ink)));
    QVERIFY2(ink.box.width() > 5000 - 2 * 200, qPrintable(describe(ink)));
}

// Position 0 would divide by zero: the rendering stays defined and every result is written.
// The A4 square sits centred on the left edge; the other pages ask for a font larger than Qt
// draws and get the largest one: the square then fills the whole text box (1000 x word size
// pixels high, wider than the page) with dots, instead of vanishing.
void WaterMarkRenderTest::positionZeroStillRenders()
{
    WaterMarkFixture fixture;
    fixture.setText(kSquare);
    fixture.click("generate");
    const Ink centred = inkOf(QImage(fixture.files.resultA4));
    fixture.drag("horizontalSlider", 0);
    fixture.click("generate");
    QCOMPARE(fixture.status(), QStringLiteral("水印生成成功！"));

    // What remains on the page is the right half of the centred square, moved left by the centre x
    // (its dots start within one period of the edge).
    const QImage a4Template(fixture.files.templateA4);
    const Ink a4 = inkOf(QImage(fixture.files.resultA4));
    QVERIFY2(a4.box.left() < 8 && near(a4.box.right(), centred.box.right() - a4Template.width() / 2, 2),
             qPrintable(describe(a4)));
    QVERIFY2(near(a4.box.top(), centred.box.top(), 2), qPrintable(describe(a4)));
    for (qsizetype i = 1; i < qsizetype(std::size(kPages)); ++i) {
        const QImage page(fixture.files.*kPages[i].result);
        QVERIFY2(page.depth() == 1, kPages[i].name);
        const Ink ink = inkOf(page);
        const QString where = kPages[i].name + (" " + describe(ink));
        QVERIFY2(ink.box.width() > page.width() - 8 && near(ink.box.height(), 2000, 8), qPrintable(where));
        QVERIFY2(near(ink.centre().y(), page.height() / 2, 8), qPrintable(where));
        const double share = double(ink.dots) / (double(ink.box.width()) * ink.box.height());
        QVERIFY2(near(share, 3.0 / 16.0, 0.02), qPrintable(where));
    }
}

// An 8-bit palette template, which QPainter cannot paint on as it is, still gets the text.
void WaterMarkRenderTest::paletteTemplateGetsTheText()
{
    WaterMarkFixture fixture;
    QImage palette(1200, 800, QImage::Format_Indexed8);
    QList<QRgb> greys;
    for (int level = 0; level < 256; ++level)
        greys.append(qRgb(level, level, level));
    palette.setColorTable(greys);
    palette.fill(255);
    const QString path = fixture.dir.filePath("palette.bmp");
    QVERIFY(palette.save(path));
    fixture.setText(kSquare);
    const QImage page = fixture.window->imageWater(path, 600, 400);
    QCOMPARE(page.size(), palette.size());
    const Ink ink = inkOf(page.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither));
    QVERIFY2(ink.dots > 0 && centredOn(ink, QPointF(600, 400)), qPrintable(describe(ink)));
}

QTEST_MAIN(WaterMarkRenderTest)
#include "watermark_render_tests.moc"
