// The window around the rendering: form, state at start, slots, progress, language change,
// failures and the two builds' file names.
#include <QtTest>

#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGroupBox>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>

#include <sys/stat.h>
#include <unistd.h>

#include "watermarkfixture.h"

// Registers WaterMarkFiles with the meta-type system so that buildFileNames_data can use it as a
// data column and buildFileNames can QFETCH it.
Q_DECLARE_METATYPE(WaterMarkFiles)

namespace {

// Status texts the window shows after a generation that succeeded, after one that failed, and when
// a button is pressed while the templates are not loaded.
const QString kGenerated = QStringLiteral("水印生成成功！");
const QString kGenerateFailed = QStringLiteral("水印生成失败");
const QString kNotLoaded = QStringLiteral("图片未载入");

// Collects the first argument of each recorded emission, in order. With QProgressBar::valueChanged
// this gives the values the bar took, and only real changes are emitted, so setting the current
// value again adds nothing.
QList<int> recordedValues(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &call : spy)
        values.append(call.at(0).toInt());
    return values;
}

// Returns the visible caption of a button, label or group box. Any other widget yields an empty
// string, which is why the rows for sliders, the line edit, the combo box and the progress bar
// expect empty text.
QString textOf(QWidget *widget)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        return box->title();
    return QString();
}

}  // namespace

// QTest runs each private slot as a test, and a slot named X_data fills the rows that X then runs
// once for. Every test that needs the window builds its own fixture, so no window state carries
// from one test to the next.
class WaterMarkWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void formWidgets_data();
    void formWidgets();
    void stateAtStart();
    void resources();
    void fontListEndsWithTheChineseFamilies();
    void angleLabelFollowsADrag();
    void onlyADragChangesTheStoredValue();
    void languageChangeResetsTextsButKeepsTheAngle();
    void previewProgress();
    void generationProgress();
    void missingTemplate_data();
    void missingTemplate();
    void failedWrite_data();
    void failedWrite();
    void installedResultsKeepOwnerAndMode();
    void buildFileNames_data();
    void buildFileNames();
};

// The row name is the widget's object name: formWidgets looks the widget up by
// QTest::currentDataTag(), so renaming a row breaks the lookup just as renaming the widget would.
void WaterMarkWindowTest::formWidgets_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    // Latin-1 is used for the ASCII names and types, and UTF-8 for the captions, which carry
    // Chinese text.
    const auto row = [](const char *name, const char *type, const char *parent, QRect geometry, const char *text) {
        QTest::newRow(name) << QString::fromLatin1(type) << QString::fromLatin1(parent) << geometry
                            << QString::fromUtf8(text);
    };
    row("statusBar", "QLabel", "waterMark", {10, 560, 231, 41}, "请输入水印文字");
    row("generate", "QPushButton", "waterMark", {40, 510, 121, 27}, "生成水印");
    row("groupBox", "QGroupBox", "waterMark", {10, 380, 241, 41}, "倾斜角度");
    row("wordAngel", "QSlider", "groupBox", {0, 20, 231, 16}, "");
    row("groupBox_2", "QGroupBox", "waterMark", {10, 330, 231, 41}, "字体大小");
    row("wordSize", "QSlider", "groupBox_2", {0, 20, 231, 16}, "");
    row("groupBox_3", "QGroupBox", "waterMark", {10, 40, 231, 61}, "水印文字");
    row("textWater", "QLineEdit", "groupBox_3", {0, 20, 231, 27}, "");
    row("groupBox_4", "QGroupBox", "waterMark", {10, 140, 231, 191}, "水印位置和字体");
    row("horizontalSlider", "QSlider", "groupBox_4", {0, 170, 231, 16}, "");
    row("verticalSlider", "QSlider", "groupBox_4", {0, 10, 21, 151}, "");
    row("wordFront", "QComboBox", "groupBox_4", {40, 60, 161, 27}, "");
    row("viewWater", "QPushButton", "waterMark", {40, 470, 121, 27}, "水印预览");
    row("generateBar", "QProgressBar", "waterMark", {10, 620, 681, 23}, "");
    row("angel", "QLabel", "waterMark", {148, 430, 81, 20}, "偏转 0 度");
}

// Object names are binding (slots connect by name); types, places and texts as designed.
void WaterMarkWindowTest::formWidgets()
{
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    WaterMarkFixture fixture;
    // The data tag doubles as the object name, searched for anywhere below the window.
    auto *widget = fixture.window->findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget);
    // Compares the exact class name, so a subclass of the expected widget would not pass.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // Checks the direct parent widget: the sliders, line edit and combo box sit inside their group
    // boxes, and the rest sit directly under the widget named waterMark.
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    // Geometry is in the parent's coordinates, so the inner widgets' rectangles are relative to
    // their group box.
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(textOf(widget), text);
}

void WaterMarkWindowTest::stateAtStart()
{
    WaterMarkFixture fixture;
    waterMark &window = *fixture.window;
    QVERIFY(window.isWindow());
    QCOMPARE(window.windowTitle(), QStringLiteral("waterMark"));
    // Equal minimum and maximum sizes fix the window at 730 x 650.
    QCOMPARE(window.minimumSize(), QSize(730, 650));
    QCOMPARE(window.maximumSize(), QSize(730, 650));
    QVERIFY(!window.windowIcon().isNull());

    // The position sliders span the A4 standard template and start at its centre.
    auto *horizontal = fixture.child<QSlider>("horizontalSlider");
    auto *vertical = fixture.child<QSlider>("verticalSlider");
    // Each maximum is the template's extent and each start value is half of it: 4960 / 2 = 2480
    // across and 7016 / 2 = 3508 down.
    QCOMPARE(horizontal->maximum(), 4960);
    QCOMPARE(horizontal->value(), 2480);
    QCOMPARE(vertical->maximum(), 7016);
    QCOMPARE(vertical->value(), 3508);
    // Inverted appearance puts the vertical slider's minimum at the top rather than the bottom.
    QVERIFY(vertical->invertedAppearance());
    QCOMPARE(fixture.child<QSlider>("wordSize")->minimum(), 1);
    QCOMPARE(fixture.child<QSlider>("wordSize")->maximum(), 10);
    QCOMPARE(fixture.child<QSlider>("wordSize")->value(), 2);
    QCOMPARE(fixture.child<QSlider>("wordAngel")->maximum(), 360);
    QCOMPARE(fixture.child<QSlider>("wordAngel")->value(), 0);

    // The template is shown fitted into 800 x 600 with its aspect ratio.
    auto *image = fixture.child<QLabel>("labelImage");
    // The height limits the fit: 600 / 7016 scales the width 4960 to about 424, which is well
    // under 800.
    QCOMPARE(image->size(), QSize(424, 600));
    QCOMPARE(image->pixmap().size(), QSize(424, 600));
}

// The dot pattern has exactly 3 black pixels in 16, in the designed places.
void WaterMarkWindowTest::resources()
{
    // Loaded from the compiled-in resources, so no fixture or window is needed.
    const QImage dot(QStringLiteral(":/new/prefix1/dot.png"));
    QCOMPARE(dot.size(), QSize(4, 4));
    // Depth 1 with a two-entry palette, where index 0 is white and index 1 is black.
    QCOMPARE(dot.depth(), 1);
    QCOMPARE(dot.color(0), qRgb(255, 255, 255));
    QCOMPARE(dot.color(1), qRgb(0, 0, 0));
    // Each string is one row of the 4 x 4 image, with '#' marking an index-1 pixel; the three '#'
    // are the three black pixels.
    const char *const rows[] = {"....", "..#.", ".##.", "...."};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            QCOMPARE(dot.pixelIndex(x, y), rows[y][x] == '#' ? 1 : 0);
    const QImage icon(QStringLiteral(":/new/prefix1/fileprint.png"));
    QCOMPARE(icon.size(), QSize(24, 24));
    QVERIFY(icon.hasAlphaChannel());
}

void WaterMarkWindowTest::fontListEndsWithTheChineseFamilies()
{
    WaterMarkFixture fixture;
    auto *fonts = fixture.child<QComboBox>("wordFront");
    const QStringList families = QFontDatabase::families();
    // The combo box holds every family the font database lists, followed by four Chinese names.
    // The count stays families + 4 even if one of those names is already in the database, so such
    // a name would appear twice.
    QCOMPARE(fonts->count(), families.size() + 4);
    // The fixture selects kTestFamily, so it must be installed for the rendering tests to measure
    // it.
    QVERIFY(families.contains(kTestFamily));
    QCOMPARE(fonts->itemText(0), families.first());
    const QStringList last = {fonts->itemText(fonts->count() - 4), fonts->itemText(fonts->count() - 3),
                              fonts->itemText(fonts->count() - 2), fonts->itemText(fonts->count() - 1)};
    QCOMPARE(last, (QStringList{"宋体", "隶书", "仿宋", "楷体"}));
}

void WaterMarkWindowTest::angleLabelFollowsADrag()
{
    WaterMarkFixture fixture;
    // Starts the bar at 100 so that the drag's reset to 0 shows up as a change.
    fixture.child<QProgressBar>("generateBar")->setValue(100);
    fixture.drag("wordAngel", 45);
    QCOMPARE(fixture.child<QLabel>("angel")->text(), QStringLiteral("偏转 45 度"));
    QCOMPARE(fixture.child<QProgressBar>("generateBar")->value(), 0);
}

// Kept as designed: a slider moved by keyboard does not change the rendering, a drag does.
void WaterMarkWindowTest::onlyADragChangesTheStoredValue()
{
    WaterMarkFixture fixture;
    fixture.setText(QStringLiteral("水印"));
    const QImage a4Template(fixture.files.templateA4);
    // Renders at the template's centre and measures the height of the black box, which reflects
    // the size the window has stored rather than the slider's position.
    const auto height = [&] {
        return inkOf(fixture.window->imageWater(fixture.files.templateA4, a4Template.width() / 2,
                                                a4Template.height() / 2)).box.height();
    };
    const int before = height();
    auto *size = fixture.child<QSlider>("wordSize");
    size->setFocus();
    // The Right arrow moves the slider one step, from 2 to 3, without any press or release.
    QTest::keyClick(size, Qt::Key_Right);
    QCOMPARE(size->value(), 3);
    // An unchanged height shows that the keyboard change never reached the stored size.
    QCOMPARE(height(), before);
    fixture.drag("wordSize", 4);
    // After the drag from 2 to 4, the ink must be over three times as tall as before.
    QVERIFY(height() > before * 3);
}

void WaterMarkWindowTest::languageChangeResetsTextsButKeepsTheAngle()
{
    WaterMarkFixture fixture;
    fixture.setText(QStringLiteral("水印"));
    fixture.drag("wordAngel", 90);
    // The preview gives labelImage a picture, so the test can check that the language change keeps
    // it.
    fixture.click("viewWater");
    QCOMPARE(fixture.child<QLabel>("angel")->text(), QStringLiteral("偏转 90 度"));

    // The event is sent directly to the window, which then retranslates its form.
    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(fixture.window.get(), &languageChange);

    // Retranslation restores the angle label's start text while the stored angle of 90 stays in
    // effect.
    QCOMPARE(fixture.child<QLabel>("angel")->text(), QStringLiteral("偏转 0 度"));
    QCOMPARE(fixture.status(), QString());
    // The label's text is empty again; the preview picture stays.
    QCOMPARE(fixture.child<QLabel>("labelImage")->text(), QString());
    QVERIFY(!fixture.child<QLabel>("labelImage")->pixmap().isNull());
    QCOMPARE(fixture.window->windowTitle(), QStringLiteral("waterMark"));
    QCOMPARE(fixture.child<QPushButton>("generate")->text(), QStringLiteral("生成水印"));

    // The text still renders turned: upright "水印" is twice as wide as tall.
    const QImage a4Template(fixture.files.templateA4);
    const Ink ink = inkOf(fixture.window->imageWater(fixture.files.templateA4, a4Template.width() / 2,
                                                     a4Template.height() / 2));
    // The threshold of 3/2 leaves a margin below the ideal ratio of 2 to allow for glyph shapes.
    QVERIFY(ink.box.height() > ink.box.width() * 3 / 2);
}

void WaterMarkWindowTest::previewProgress()
{
    WaterMarkFixture fixture;
    fixture.setText(QStringLiteral("水印"));
    auto *bar = fixture.child<QProgressBar>("generateBar");
    // The spy is attached before the click so that every step of the preview is recorded.
    QSignalSpy spy(bar, &QProgressBar::valueChanged);
    fixture.click("viewWater");
    // Only changes from the starting value 0 are listed.
    QCOMPARE(recordedValues(spy), (QList<int>{5, 10, 15, 20, 90, 99, 100}));
    QCOMPARE(fixture.status(), QStringLiteral("预览水印"));
    QVERIFY(!fixture.child<QLabel>("labelImage")->pixmap().isNull());
    // A preview writes nothing.
    QVERIFY(!QFile::exists(fixture.files.resultA4));
}

// The A4 rendering counts 0 to 20, the others 25 to 45, between the generation's own steps.
void WaterMarkWindowTest::generationProgress()
{
    WaterMarkFixture fixture;
    fixture.setText(QStringLiteral("水印"));
    auto *bar = fixture.child<QProgressBar>("generateBar");
    // Setting 100 first makes the generation's reset to 0 a change, so it appears as the first
    // recorded value.
    bar->setValue(100);
    QSignalSpy spy(bar, &QProgressBar::valueChanged);
    fixture.click("generate");
    const QList<int> a4 = {0, 5, 10, 15, 20};
    const QList<int> other = {25, 30, 35, 40, 45};
    // Traced: one A4 run (0 to 20), then three other renderings each counting 25 to 45, separated
    // by 50 to 80 and by 90, and ending with 95 and 100, for 27 values in all.
    const QList<int> expected = a4 + other + QList<int>{50, 60, 70, 80} + other + QList<int>{90} + other
                              + QList<int>{95, 100};
    QCOMPARE(recordedValues(spy), expected);
    QCOMPARE(fixture.status(), kGenerated);
    for (const QString &result : {fixture.files.resultA4, fixture.files.resultB5, fixture.files.result1200A4,
                                  fixture.files.result1200B5})
        QVERIFY2(QImage(result).depth() == 1, qPrintable(result));
}

void WaterMarkWindowTest::missingTemplate_data()
{
    // One row per template base name; the fixture skips linking the named file.
    QTest::addColumn<QString>("missing");
    for (const char *name : {"WaterMark1A4", "WaterMark1B5", "WaterMark1200A4", "WaterMark1200B5"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Any template missing at start: an error at start, nothing previewed, nothing written.
void WaterMarkWindowTest::missingTemplate()
{
    QFETCH(QString, missing);
    WaterMarkFixture fixture({missing});
    // The error is already shown right after construction, before any input.
    QCOMPARE(fixture.status(), QStringLiteral("水印程序出错"));
    fixture.setText(QStringLiteral("水印"));
    auto *bar = fixture.child<QProgressBar>("generateBar");
    fixture.click("viewWater");
    QCOMPARE(fixture.status(), kNotLoaded);
    QCOMPARE(bar->value(), 0);
    fixture.click("generate");
    QCOMPARE(fixture.status(), kNotLoaded);
    QCOMPARE(bar->value(), 0);
    // Result names begin with WaterMarkd and template links with WaterMark1, so this pattern
    // matches results only and the list must be empty.
    QCOMPARE(QDir(fixture.dir.path()).entryList({"WaterMarkd*"}, QDir::Files), QStringList());
}

void WaterMarkWindowTest::failedWrite_data()
{
    // There are two ways to lose the B5 result: its template is deleted after the window has
    // loaded, or a directory stands at its path. Only the second adds a reason, whose %1 takes the
    // B5 result path.
    QTest::addColumn<bool>("removeTemplate");
    QTest::addColumn<QString>("reason");
    QTest::newRow("template gone after start") << true << QString();
    QTest::newRow("result not writable") << false << QStringLiteral("：%1：Is a directory");
}

// A result that cannot be rendered or written fails the generation, a result that cannot be
// opened with the reason; the others are written.
void WaterMarkWindowTest::failedWrite()
{
    QFETCH(bool, removeTemplate);
    QFETCH(QString, reason);
    WaterMarkFixture fixture;
    fixture.setText(QStringLiteral("水印"));
    // The removal happens after the fixture has built the window, so start-up succeeds and only
    // the generation meets the missing file.
    if (removeTemplate)
        QVERIFY(QFile::remove(fixture.files.templateB5));
    else
        QVERIFY(QDir().mkdir(fixture.files.resultB5));
    fixture.click("generate");
    // For the second row the status is kGenerateFailed followed by the reason, with %1 replaced by
    // the B5 result path.
    QCOMPARE(fixture.status(), reason.isEmpty() ? kGenerateFailed : kGenerateFailed + reason.arg(fixture.files.resultB5));
    // A bar short of 100 shows that the generation stopped before its last step.
    QVERIFY(fixture.child<QProgressBar>("generateBar")->value() != 100);
    QCOMPARE(QFileInfo(fixture.files.resultB5).isFile(), false);
    // The three other results are still written and carry ink.
    for (const QString &result : {fixture.files.resultA4, fixture.files.result1200A4, fixture.files.result1200B5})
        QVERIFY2(inkOf(QImage(result)).dots > 0, qPrintable(result));
}

// The install hands the results to a group with a mode of its own; a generation (here by root)
// rewrites them in place, so that the group can still write them afterwards.
void WaterMarkWindowTest::installedResultsKeepOwnerAndMode()
{
    WaterMarkFixture fixture;
    // An arbitrary group id. Changing a file's group to it works only as root, so the group is set
    // and checked only then.
    const gid_t group = 4242;
    for (const QString &result : {fixture.files.resultA4, fixture.files.resultB5, fixture.files.result1200A4,
                                  fixture.files.result1200B5}) {
        const QByteArray name = QFile::encodeName(result);
        // Creates each result empty, so there is an existing file whose mode and owner can be
        // kept.
        QVERIFY(QFile(result).open(QIODevice::WriteOnly));
        QVERIFY(::chmod(name.constData(), 0664) == 0);
        if (::geteuid() == 0)
            QVERIFY(::chown(name.constData(), 0, group) == 0);
    }
    fixture.setText(QStringLiteral("水印"));
    fixture.click("generate");
    QCOMPARE(fixture.status(), kGenerated);
    for (const QString &result : {fixture.files.resultA4, fixture.files.resultB5, fixture.files.result1200A4,
                                  fixture.files.result1200B5}) {
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(result).constData(), &st) == 0);
        // The mask 07777 drops the file-type bits from st_mode, leaving the permission and special
        // bits.
        QCOMPARE(st.st_mode & 07777, mode_t(0664));
        if (::geteuid() == 0)
            QCOMPARE(st.st_gid, group);
        // Ink in each file shows that the result was really rewritten and not just left empty.
        QVERIFY2(inkOf(QImage(result)).dots > 0, qPrintable(result));
    }
}

void WaterMarkWindowTest::buildFileNames_data()
{
    // Both builds write results into one directory; they differ in the template directory and in
    // the suffix, _d.bmp or _dn.bmp.
    QTest::addColumn<WaterMarkFiles>("files");
    QTest::addColumn<QString>("templates");
    QTest::addColumn<QString>("results");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("USB queue") << usbQueueFiles() << QStringLiteral("/opt/velqor/tb7350dn/bin/usb/")
                               << QStringLiteral("/var/opt/velqor/tb7350dn/watermark/") << QStringLiteral("_d.bmp");
    QTest::newRow("network queue") << netQueueFiles() << QStringLiteral("/opt/velqor/tb7350dn/bin/net/")
                                   << QStringLiteral("/var/opt/velqor/tb7350dn/watermark/") << QStringLiteral("_dn.bmp");
}

void WaterMarkWindowTest::buildFileNames()
{
    QFETCH(WaterMarkFiles, files);
    QFETCH(QString, templates);
    QFETCH(QString, results);
    QFETCH(QString, suffix);
    // Order matters for the comparison: the four templates first, then the four results.
    const QStringList names = {files.templateA4, files.templateB5, files.template1200A4, files.template1200B5,
                               files.resultA4, files.resultB5, files.result1200A4, files.result1200B5};
    QStringList expected;
    for (const char *name : {"WaterMark1A4", "WaterMark1B5", "WaterMark1200A4", "WaterMark1200B5"})
        expected.append(templates + QString::fromLatin1(name) + suffix);
    for (const char *name : {"WaterMarkdA4", "WaterMarkdB5", "WaterMarkd1200A4", "WaterMarkd1200B5"})
        expected.append(results + QString::fromLatin1(name) + suffix);
    QCOMPARE(names, expected);
}

// Creates the application object QTest needs and runs every test slot; the moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(WaterMarkWindowTest)
#include "watermark_window_tests.moc"
