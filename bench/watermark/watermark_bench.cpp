// One full generation of the four watermark results: CPU time and peak memory, and the same
// work by ImageMagick's convert (a rotated text of the same pixel size onto the same four
// templates, written as 1-bit BMPs) in the same run, as the baseline of a ratio.
//   watermark_bench [RUNS [CONVERT_RUNS]]     (offscreen; default 5 and 1 runs)
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "scratchtemplates.h"

namespace {

const QString kText = QStringLiteral("内部资料");
constexpr int kAngle = 45;
constexpr int kWordSize = 2;
constexpr int kPixelSizePerWordSize = 100;
const char *const kConvert = "/usr/bin/convert";
const char *const kChineseFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
// Debian's ImageMagick policy caps its pixel cache at 256 MiB, too small for a 1200-class page
// at 16 bits per channel; a private policy lifts that for the baseline.
const char *const kConvertPolicy = R"(<policymap>
  <policy domain="resource" name="memory" value="2GiB"/>
  <policy domain="resource" name="map" value="4GiB"/>
  <policy domain="resource" name="disk" value="8GiB"/>
</policymap>
)";

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakMegabytes(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void drag(waterMark &window, const char *name, int value)
{
    auto *slider = window.findChild<QAbstractSlider *>(name);
    slider->setSliderDown(true);
    slider->setSliderPosition(value);
    slider->setSliderDown(false);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// convert draws the text the size it has on each page: the A4 glyphs are word size x 100 pixels
// scaled by the word size, the others grow with their centre x against the A4 centre x.
bool convertOnce(const WaterMarkFiles &files, const QString &directory)
{
    const QStringList templates = {files.templateA4, files.templateB5, files.template1200A4, files.template1200B5};
    const int a4CentreX = QImageReader(files.templateA4).size().width() / 2;
    for (int i = 0; i < templates.size(); ++i) {
        const double ratio = double(QImageReader(templates[i]).size().width() / 2) / a4CentreX;
        const int pixels = static_cast<int>(kWordSize * kPixelSizePerWordSize * ratio) * kWordSize;
        const QStringList arguments = {
            templates[i], "-font", kChineseFont, "-pointsize", QString::number(pixels), "-fill", "black",
            "-gravity", "center", "-annotate", QStringLiteral("%1x%1+0+0").arg(kAngle), kText,
            "-type", "bilevel", QStringLiteral("BMP3:%1/convert%2.bmp").arg(directory).arg(i)};
        if (QProcess::execute(QString::fromLatin1(kConvert), arguments) != 0)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int convertRuns = argc > 2 ? std::max(1, atoi(argv[2])) : 1;

    QTemporaryDir dir;
    const WaterMarkFiles files = scratchTemplates(dir);
    waterMark window(files);
    window.findChild<QLineEdit *>("textWater")->setText(kText);
    window.findChild<QComboBox *>("wordFront")->setCurrentText(QStringLiteral("WenQuanYi Zen Hei"));
    drag(window, "wordAngel", kAngle);
    drag(window, "wordSize", kWordSize);
    const double startPeak = peakMegabytes(RUSAGE_SELF);

    std::vector<double> generation;
    for (int run = 0; run < runs; ++run) {
        const double before = cpuSeconds(RUSAGE_SELF);
        window.findChild<QPushButton *>("generate")->click();
        generation.push_back(cpuSeconds(RUSAGE_SELF) - before);
        if (window.findChild<QLabel *>("statusBar")->text() != QStringLiteral("水印生成成功！")) {
            std::fprintf(stderr, "generation failed\n");
            return 1;
        }
    }
    const double generationPeak = peakMegabytes(RUSAGE_SELF);

    QFile policy(dir.filePath("policy.xml"));
    if (!policy.open(QIODevice::WriteOnly) || policy.write(kConvertPolicy) < 0)
        return 1;
    policy.close();
    qputenv("MAGICK_CONFIGURE_PATH", dir.path().toLocal8Bit());
    std::vector<double> convert;
    for (int run = 0; run < convertRuns; ++run) {
        const double before = cpuSeconds(RUSAGE_CHILDREN);
        if (!convertOnce(files, dir.path())) {
            std::fprintf(stderr, "%s failed\n", kConvert);
            return 1;
        }
        convert.push_back(cpuSeconds(RUSAGE_CHILDREN) - before);
    }

    const double ours = median(generation);
    const double theirs = median(convert);
    std::printf("watermark generation (4 pages): %.3f s CPU (median of %d), peak RSS %.1f MB "
                "(%.1f MB after start)\n", ours, runs, generationPeak, startPeak);
    std::printf("convert, same 4 pages:          %.3f s CPU (median of %d), peak RSS %.1f MB\n", theirs, convertRuns,
                peakMegabytes(RUSAGE_CHILDREN));
    std::printf("ratio convert / watermark CPU:  %.1f\n", theirs / ours);
    return 0;
}
