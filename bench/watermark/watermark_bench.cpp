// One full generation of the four watermark results against its I/O floor: the same four
// templates loaded and the four results saved the way the window does it, with no drawing.
// The floor is what any generation must spend (decoding and encoding 1-bit pages of up to
// 1200-dpi size through the same codecs and the same safe save), so the ratio shows what the
// drawing costs on top. Paired runs alternate which side goes first; CPU time per side, the
// median ratio with its min-max, and the peak RSS after the floor runs and after the generation.
//   watermark_bench [PAIRS]     (offscreen; default 5 pairs)
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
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

// The floor: each template loaded as the window loads it and saved unchanged as its result.
bool ioFloor(waterMark &window, const WaterMarkFiles &files)
{
    const QString pairs[4][2] = {{files.templateA4, files.resultA4},
                                 {files.templateB5, files.resultB5},
                                 {files.template1200A4, files.result1200A4},
                                 {files.template1200B5, files.result1200B5}};
    for (const auto &[source, result] : pairs)
        if (!window.writeFile(result, loadTemplate(source)))
            return false;
    return true;
}

bool generate(waterMark &window)
{
    window.findChild<QPushButton *>("generate")->click();
    return window.findChild<QLabel *>("statusBar")->text() == QStringLiteral("水印生成成功！");
}

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    QTemporaryDir dir;
    const WaterMarkFiles files = scratchTemplates(dir);
    waterMark window(files);
    window.findChild<QLineEdit *>("textWater")->setText(kText);
    window.findChild<QComboBox *>("wordFront")->setCurrentText(QStringLiteral("WenQuanYi Zen Hei"));
    drag(window, "wordAngel", kAngle);
    drag(window, "wordSize", kWordSize);
    const double startPeak = peakMegabytes();
    if (!ioFloor(window, files)) {
        std::fprintf(stderr, "the I/O floor failed\n");
        return 1;
    }
    const double floorPeak = peakMegabytes();

    std::vector<double> generation, floor, ratio;
    for (int pair = 0; pair < pairs; ++pair) {
        double spent[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const bool drawing = (turn + pair) % 2 == 0;
            const double before = cpuSeconds();
            if (!(drawing ? generate(window) : ioFloor(window, files))) {
                std::fprintf(stderr, "%s failed\n", drawing ? "generation" : "the I/O floor");
                return 1;
            }
            spent[drawing ? 0 : 1] = cpuSeconds() - before;
        }
        generation.push_back(spent[0]);
        floor.push_back(spent[1]);
        ratio.push_back(spent[0] / spent[1]);
    }

    std::printf("watermark generation (4 pages): %.3f s CPU (median of %d), peak RSS %.1f MB (%.1f MB after start)\n",
                median(generation), pairs, peakMegabytes(), startPeak);
    std::printf("I/O floor (load and save only): %.3f s CPU (median of %d), peak RSS %.1f MB\n", median(floor), pairs,
                floorPeak);
    std::printf("ratio generation / floor:       %.2f (min %.2f, max %.2f)\n", median(ratio),
                *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()));
    return 0;
}
