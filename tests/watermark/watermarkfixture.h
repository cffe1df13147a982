/*
 * Builds a window on throwaway copies of the templates and measures what it renders. The
 * constructor links each of the four template files into a temporary directory, leaving out any
 * named in `missing`. It then points both the template and result names at that directory, creates
 * the window and selects kTestFamily. Tests drive the window through setText, drag and click, read
 * status, and pass rendered or written 1-bit pages to inkOf, blackShare and near.
 */
#ifndef VELQOR_TESTS_WATERMARK_FIXTURE_H
#define VELQOR_TESTS_WATERMARK_FIXTURE_H

#include "require_child.h"
#include <QAbstractSlider>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

#include "watermark.h"

// A family with the Chinese glyphs, so that measurements do not depend on font fallback.
inline const QString kTestFamily = QStringLiteral("WenQuanYi Zen Hei");

// The black pixels of a page.
struct Ink {
    // Bounding rectangle of the black pixels, with edges inclusive; it stays a null rectangle when
    // there are none.
    QRect box;
    qint64 dots = 0;
    // Mean position of the black pixels, which can differ from centre(), the middle of the box; it
    // is (0, 0) when there are no black pixels.
    QPointF centroid;

    QPointF centre() const { return QRectF(box).center(); }
};

inline bool isBlack(const QImage &page, int x, int y)
{
    // Anything darker than mid-gray 128 counts as black; this reads any format through pixel().
    return qGray(page.pixel(x, y)) < 128;
}

inline Ink inkOf(const QImage &page)
{
    Ink ink;
    // Only MSB-first 1-bit pages are read; any other format gives an empty Ink.
    if (page.format() != QImage::Format_Mono) {
        qWarning("inkOf expects a 1-bit page");
        return ink;
    }
    // The darker palette entry is the ink. With color(1) black, blackBit is 1 and whiteByte is
    // 0x00, so all-white bytes are skipped whole.
    const int blackBit = qGray(page.color(1)) < qGray(page.color(0)) ? 1 : 0;
    const uchar whiteByte = blackBit ? 0x00 : 0xff;
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    double sumX = 0, sumY = 0;
    for (int y = 0; y < page.height(); ++y) {
        const uchar *bits = page.constScanLine(y);
        for (int byte = 0; byte < (page.width() + 7) / 8; ++byte) {
            if (bits[byte] == whiteByte)
                continue;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = byte * 8 + bit;
                // Loop bit 0 is the byte's top bit; padding bits past the page width are ignored.
                if (x >= page.width() || ((bits[byte] >> (7 - bit)) & 1) != blackBit)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                sumX += x;
                sumY += y;
                ++ink.dots;
            }
        }
    }
    if (ink.dots > 0) {
        ink.box = QRect(QPoint(left, top), QPoint(right, bottom));
        ink.centroid = QPointF(sumX / double(ink.dots), sumY / double(ink.dots));
    }
    return ink;
}

// Share of black pixels inside `area`.
inline double blackShare(const QImage &page, const QRect &area)
{
    qint64 black = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            black += isBlack(page, x, y);
    // Inclusive bounds on both axes match QRect's width and height, so the share is black pixels
    // divided by the area's pixel count.
    return double(black) / double(area.width() * area.height());
}

inline bool near(double value, double expected, double tolerance)
{
    // The tolerance is inclusive.
    return std::abs(value - expected) <= tolerance;
}

// A scratch copy of the build's generated USB-queue templates (linked, they are only read)
// and a window working on it.
struct WaterMarkFixture {
    QTemporaryDir dir;
    WaterMarkFiles files;
    // Declared last so that it is destroyed before dir removes the linked files.
    std::unique_ptr<waterMark> window;

    explicit WaterMarkFixture(const QStringList &missing = {})
    {
        const QString source = QStringLiteral(WATERMARK_TEMPLATE_DIR "/usb/");
        for (const char *name : {"WaterMark1A4", "WaterMark1B5", "WaterMark1200A4", "WaterMark1200B5"}) {
            const QString file = QString::fromLatin1(name) + "_d.bmp";
            if (!missing.contains(QString::fromLatin1(name)))
                QFile::link(source + file, dir.filePath(file));
        }
        // Templates and results share the scratch directory, so a generation writes its results
        // there.
        files = waterMarkFiles(dir.path() + "/", dir.path() + "/", QStringLiteral("_d.bmp"));
        window = std::make_unique<waterMark>(files);
        // Pins the font so that measurements do not depend on the default selection.
        child<QComboBox>("wordFront")->setCurrentText(kTestFamily);
    }

    template <class Widget>
    Widget *child(const char *name) const
    {
        return requireChild<Widget>(window.get(), name);
    }

    // Moves a slider the way a drag does (keyboard and page clicks do not reach the window).
    void drag(const char *slider, int value) const
    {
        auto *control = child<QAbstractSlider>(slider);
        // Press, move and release emit sliderPressed, sliderMoved and sliderReleased as a mouse
        // drag does.
        control->setSliderDown(true);
        control->setSliderPosition(value);
        control->setSliderDown(false);
    }

    void setText(const QString &text) const { child<QLineEdit>("textWater")->setText(text); }
    void click(const char *button) const { child<QPushButton>(button)->click(); }
    QString status() const { return child<QLabel>("statusBar")->text(); }
};

#endif
