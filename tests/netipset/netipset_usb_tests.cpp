// The network setup window over the real bulk transport (usb_communicate and libusb)
// against the virtual printer on an emulated USB bus, creating its queue in a private
// cupsd. Each function is one scenario, run on its own by
// tests/support/usb/run_with_printer.py (which checks what the printer received) inside
// tests/support/cupsd/private-cupsd.sh.
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include "channel_seams.h"
#include "netipset.h"

class NetIpSetUsbTest : public QObject {
    Q_OBJECT

    std::unique_ptr<devchannel::ScopedSeams> seams;

    static QString text(const netIpSet& window, const char* name)
    {
        if (auto* edit = window.findChild<QLineEdit*>(QString::fromLatin1(name)))
            return edit->text();
        return window.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    static void type(netIpSet& window, const char* name, const QString& value)
    {
        auto* edit = window.findChild<QLineEdit*>(QString::fromLatin1(name));
        edit->clear();
        QTest::keyClicks(edit, value);
    }
    static void click(netIpSet& window, const char* name)
    {
        QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    static QString lpstat(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("lpstat"), arguments);
        process.waitForFinished(10000);
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    }
    // No service manager here: the restart fails at once, as on the test machines.
    static void noServiceManager(netIpSet& window) { window.queueCommands.restartProgram = QStringLiteral("false"); }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("CUPS_SERVER"), "run under tests/support/cupsd/private-cupsd.sh");
        seams = std::make_unique<devchannel::ScopedSeams>();
        (*seams)->sleep = [](std::chrono::milliseconds) {};
    }
    void cleanupTestCase() { seams.reset(); }

    // The printer's own address is 192.168.1.100/255.255.255.0/192.168.1.1.
    void readsAndSetsTheAddress()
    {
        netIpSet window(nullptr);
        QCOMPARE(text(window, "informationAdmin"), QStringLiteral("获取当前打印机IP地址成功！"));
        QCOMPARE(text(window, "Ip_label"), QStringLiteral("192.168.1.100"));
        QCOMPARE(text(window, "Mask_label"), QStringLiteral("255.255.255.0"));
        QCOMPARE(text(window, "Port_label"), QStringLiteral("192.168.1.1"));
        QCOMPARE(window.bytes_read, 12);

        // Octets that are printable letters and digits, so that the run can check the
        // bytes as text: "SetIP=ABCDabcd0123;".
        noServiceManager(window);
        type(window, "ipEdit", QStringLiteral("65.66.67.68"));
        type(window, "maskEdit", QStringLiteral("97.98.99.100"));
        type(window, "portEdit", QStringLiteral("48.49.50.51"));
        click(window, "IDOK");
        QCOMPARE(text(window, "informationAdmin"), QStringLiteral("添加网络打印机成功！"));
        QCOMPARE(lpstat({"-v", "TB7350DN_NET"}), QStringLiteral("device for TB7350DN_NET: socket://65.66.67.68:9100"));
        QCOMPARE(lpstat({"-d"}), QStringLiteral("system default destination: TB7350DN_NET"));

        // The printer now reports the new address.
        click(window, "findPrinter");
        QCOMPARE(text(window, "Ip_label"), QStringLiteral("65.66.67.68"));
        QCOMPARE(text(window, "Mask_label"), QStringLiteral("97.98.99.100"));
        QCOMPARE(text(window, "Port_label"), QStringLiteral("48.49.50.51"));
    }

    // No printer on the bus: only the network queue.
    void addsTheQueueWithoutPrinter()
    {
        netIpSet window(nullptr);
        window.show();
        QCOMPARE(text(window, "informationAdmin"),
                 QStringLiteral("查找打印机失败，请检查打印机USB连接状况或添加网络打印机"));
        noServiceManager(window);
        type(window, "netIp", QStringLiteral("10.0.0.7"));
        click(window, "addPrinter");
        QVERIFY(!window.isVisible());
        QCOMPARE(lpstat({"-v", "TB7350DN_NET"}), QStringLiteral("device for TB7350DN_NET: socket://10.0.0.7:9100"));
    }
};

QTEST_MAIN(NetIpSetUsbTest)
#include "netipset_usb_tests.moc"
