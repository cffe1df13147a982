// Writes the four plain white watermark templates of one build into a directory:
//   watermark_templates DIRECTORY SUFFIX
// They are 1-bit BMPs: small on disk, and they load as QImage::Format_Mono, on which QPainter
// draws the dotted text directly.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <cstdio>

namespace {

constexpr double kInchesPerMetre = 1 / 0.0254;

struct Template {
    const char *name;
    QSize pixels;
    int horizontalDpi;
};

// A4 and B5 at 600 x 600 dpi (the raster the filter sends) and the 1200 class at 1200 x 600 dpi,
// twice the width.
const Template kTemplates[] = {
    {"WaterMark1A4", {4960, 7016}, 600},
    {"WaterMark1B5", {4300, 6070}, 600},
    {"WaterMark1200A4", {9920, 7016}, 1200},
    {"WaterMark1200B5", {8600, 6070}, 1200},
};
constexpr int kVerticalDpi = 600;

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DIRECTORY SUFFIX\n", argv[0]);
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]);
    const QString suffix = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Template &page : kTemplates) {
        QImage image(page.pixels, QImage::Format_Mono);
        image.setColorTable(QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)});
        image.fill(0);
        image.setDotsPerMeterX(qRound(page.horizontalDpi * kInchesPerMetre));
        image.setDotsPerMeterY(qRound(kVerticalDpi * kInchesPerMetre));
        const QString path = QDir(directory).filePath(QString::fromLatin1(page.name) + suffix);
        if (!image.save(path, "BMP")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
