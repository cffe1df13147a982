// The network setup window in the user's language: run under an English, a Chinese and the C
// locale, with the printer on USB and without it.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "netipset.h"
#include "require_child.h"
#include "virtual_usb.h"
#include "vprinter/netip.h"
#include "window_language.h"

namespace {

// Program name under which installForLocale and switchTo look up this window's translations.
const QString kProgram = QStringLiteral("netipset");
// Init result the tests give the virtual link when the printer is to be absent; 0 leaves it
// present.
constexpr int kNotFoundCode = 252;

}  // namespace

class NetIpSetLanguageTest : public QObject {
    Q_OBJECT

private slots:
    // installForLocale's result has to equal englishLocale(), and every later branch between
    // English and source texts rests on that same flag.
    void initTestCase() { QCOMPARE(language::installForLocale(kProgram), language::englishLocale()); }

    void windowInTheLocalesLanguage_data()
    {
        QTest::addColumn<bool>("printerOnUsb");
        QTest::addColumn<QString>("sourceStatus");
        // sourceStatus is the Chinese status the window shows after start-up in each case; it is
        // compared only when the locale is not English.
        QTest::newRow("printer on USB") << true << QStringLiteral("获取当前打印机IP地址成功！");
        QTest::newRow("no printer") << false
                                    << QStringLiteral("查找打印机失败，请检查打印机USB连接状况或添加网络打印机");
    }

    void windowInTheLocalesLanguage()
    {
        QFETCH(bool, printerOnUsb);
        QFETCH(QString, sourceStatus);
        usbtest::VirtualPrinter vp;
        usbtest::InstalledSeams seams(vp);
        vprinter::NetAddress address;
        vprinter::addNetIpFamily(vp.printer, address);
        // With kNotFoundCode the start-up search finds no printer, which gives the second row's
        // status.
        vp.faults.initResult = printerOnUsb ? 0 : kNotFoundCode;
        netIpSet window(nullptr);
        const QStringList texts = language::visibleTexts(&window);

        // Under English it is enough that no visible text still holds Chinese; the exact texts are
        // checked only in the source language.
        if (language::englishLocale()) {
            QCOMPARE(language::withChinese(texts), QStringList());
            return;
        }
        QVERIFY(texts.contains(QStringLiteral("informationAdmin=") + sourceStatus));
        // Entries have the form objectName=text, as visibleTexts returns them.
        for (const char* shown : {"netIpSet=netIpSet", "findPrinter=查找打印机", "IDOK=设置打印机IP",
                                  "clearBtn=清空", "addPrinter=添加网络打印机", "IDCANCEL=取消"})
            QVERIFY2(texts.contains(QString::fromUtf8(shown)), shown);
    }

    // A refused address is reported through the translated validation texts.
    void validationInTheLocalesLanguage()
    {
        usbtest::VirtualPrinter vp;
        usbtest::InstalledSeams seams(vp);
        // Without a printer the window starts in network mode, so addPrinter is the button that
        // runs the check.
        vp.faults.initResult = kNotFoundCode;
        netIpSet window(nullptr);
        requireChild<QPushButton>(&window, "addPrinter")->click();
        const QString status = requireChild<QLabel>(&window, "informationAdmin")->text();
        QCOMPARE(status, language::englishLocale() ? QStringLiteral("Enter the IP address") : QStringLiteral("请输入IP地址"));
    }

    void retranslatesOnALanguageChange()
    {
        usbtest::VirtualPrinter vp;
        usbtest::InstalledSeams seams(vp);
        netIpSet window(nullptr);
        // After switching to English at run time, every visible text except the status label must
        // have lost its Chinese.
        language::switchTo(kProgram, true);
        QCOMPARE(language::withChinese(language::visibleTexts(&window, {"informationAdmin"})), QStringList());
        QCOMPARE(requireChild<QPushButton>(&window, "IDOK")->text(), QStringLiteral("Set printer IP"));
        language::switchTo(kProgram, false);
        QCOMPARE(requireChild<QPushButton>(&window, "IDOK")->text(), QStringLiteral("设置打印机IP"));
        // Goes back to the locale's own language, so the tests that follow start from it.
        language::switchTo(kProgram, language::englishLocale());
    }
};

QTEST_MAIN(NetIpSetLanguageTest)
#include "netipset_language_tests.moc"
