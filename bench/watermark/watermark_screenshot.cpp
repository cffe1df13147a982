// Renders the window with a preview of a tilted watermark into a PNG, without a display, in the
// language of the locale:
//   QT_QPA_PLATFORM=offscreen watermark_screenshot OUTPUT.png
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

#include "scratchtemplates.h"
#include "tool_translations.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    velqor::installTranslations(app, QStringLiteral("watermark"), QStringLiteral(VELQOR_TRANSLATIONS_BUILD_DIR));
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    waterMark window(scratchTemplates(dir));
    window.findChild<QLineEdit *>("textWater")->setText(QStringLiteral("内部资料 请勿外传"));
    window.findChild<QComboBox *>("wordFront")->setCurrentText(QStringLiteral("WenQuanYi Zen Hei"));
    auto *angle = window.findChild<QAbstractSlider *>("wordAngel");
    angle->setSliderDown(true);
    angle->setSliderPosition(30);
    angle->setSliderDown(false);
    window.findChild<QPushButton *>("viewWater")->click();
    window.show();
    app.processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
