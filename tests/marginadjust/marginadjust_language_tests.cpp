// The margin dialog in the user's language: run under an English, a Chinese and the C locale.
#include <QPushButton>
#include <QtTest>

#include "marginadjustment.h"
#include "require_child.h"
#include "virtual_usb.h"
#include "vprinter/margin.h"
#include "window_language.h"

namespace {

// The program name selects which translation the language helpers install and switch.
const QString kProgram = QStringLiteral("marginadjust");

// The window after a successful A4 top offset, and the box that reported it.
struct Shown {
    QStringList texts;
    QStringList boxes;
};

}  // namespace

class MarginAdjustLanguageTest : public QObject {
    Q_OBJECT

private slots:
    // Installing the translation for the process locale must report English exactly when the
    // locale is English; under Chinese and the C locale the Chinese texts stay.
    void initTestCase() { QCOMPARE(language::installForLocale(kProgram), language::englishLocale()); }

    // One press of the A4 top button produces both a status text and a message box, so the window
    // texts and the box's title and text are checked together.
    void windowAndBoxInTheLocalesLanguage()
    {
        usbtest::VirtualPrinter vp;
        usbtest::InstalledSeams seams(vp);
        vprinter::RedOffsets offsets;
        vprinter::addMarginFamily(vp.printer, offsets);
        MarginAdjustment window(nullptr);
        requireChild<QPushButton>(&window, "btn_red_A4_top")->click();
        QStringList boxes;
        for (const usbtest::Box& box : seams.boxes)
            boxes << box.title << box.text;
        const QStringList texts = language::visibleTexts(&window) + boxes;

        // In English, no Chinese may remain anywhere, boxes included, and the status label shows
        // the English success text.
        if (language::englishLocale()) {
            QCOMPARE(language::withChinese(texts), QStringList());
            QVERIFY(texts.contains(QStringLiteral("informationAdmin=A4 red top margin set.")));
            return;
        }
        QCOMPARE(boxes, (QStringList{QStringLiteral("提示"), QStringLiteral("设置A4红色顶边距成功！")}));
        for (const char* shown : {"MarginAdjustment=MarginAdjustment", "label_2=A4 红色顶边距：", "btn_red_A4_top=执行",
                                  "groupBox=打印机设置", "label=边距微调", "informationAdmin=设置A4红色顶边距成功！"})
            QVERIFY2(texts.contains(QString::fromUtf8(shown)), shown);
    }

    // Switching languages while the window is open must retranslate it in place: English gives the
    // spaced title, and going back restores the Chinese button text.
    void retranslatesOnALanguageChange()
    {
        usbtest::VirtualPrinter vp;
        usbtest::InstalledSeams seams(vp);
        MarginAdjustment window(nullptr);
        language::switchTo(kProgram, true);
        QCOMPARE(language::withChinese(language::visibleTexts(&window, {"informationAdmin"})), QStringList());
        QCOMPARE(window.windowTitle(), QStringLiteral("Margin Adjustment"));
        language::switchTo(kProgram, false);
        QCOMPARE(window.windowTitle(), QStringLiteral("MarginAdjustment"));
        QCOMPARE(requireChild<QPushButton>(&window, "btn_red_A4_top")->text(), QStringLiteral("执行"));
        // The locale's own language is restored, so later tests in the same process see the
        // language that initTestCase installed.
        language::switchTo(kProgram, language::englishLocale());
    }
};

QTEST_MAIN(MarginAdjustLanguageTest)
#include "marginadjust_language_tests.moc"
