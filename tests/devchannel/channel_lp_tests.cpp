// The channel of releaseadmin's device-file build: every exchange on /dev/usb/lp0, its own
// status lines, and "0003" when the device file cannot be used.
#include <QTest>

#include "channel_window.h"
#include "virtual_usb.h"

class DeviceFileChannelTest : public QObject {
    Q_OBJECT

private slots:
    void exchangesGoToLp0();
    void unusableFileLooksBusy();
    void ownStatusLines();
};

void DeviceFileChannelTest::exchangesGoToLp0()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    QString opened;
    devchannel::seams().makeDeviceFile = [&](const QString& path) {
        opened = path;
        return std::make_unique<usbtest::VirtualDeviceFile>(vp, path);
    };
    vp.fingers.names = {"Ann"};
    ChannelWindow w(devchannel::releaseadminDeviceFileProfile());
    QCOMPARE(w.writeAndReadPrinter("FingerName?"), QByteArray("6007,Ann;"));
    QCOMPARE(opened, QStringLiteral("/dev/usb/lp0"));
    QVERIFY(w.onlyWriteToPrinter("StartFinger=On;"));
    QVERIFY(vp.fingers.releaseOn);
}

void DeviceFileChannelTest::unusableFileLooksBusy()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    vp.deviceFiles.clear();
    QStringList lines;
    ChannelWindow w(devchannel::releaseadminDeviceFileProfile());
    devchannel::seams().sleep = [&](std::chrono::milliseconds) { lines << w.informationAdmin->text(); };

    QCOMPARE(w.writeAndReadPrinter("Status?"), QByteArray("0003"));
    QVERIFY(!w.onlyWriteToPrinter("StartFinger=On;"));
    QVERIFY(!w.checkStatus());
    QCOMPARE(lines, QStringList(5, QStringLiteral("打印机忙，请稍候……")));
    QCOMPARE(w.informationAdmin->text(), QStringLiteral("打印机链接失败"));
}

void DeviceFileChannelTest::ownStatusLines()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    vp.printer.script("Status?").silence();
    QStringList lines;
    ChannelWindow w(devchannel::releaseadminDeviceFileProfile());
    devchannel::seams().sleep = [&](std::chrono::milliseconds) { lines << w.informationAdmin->text(); };

    QVERIFY(w.checkStatus());
    QCOMPARE(lines, QStringList{QStringLiteral("正在链接打印机……")});
    QCOMPARE(w.informationAdmin->text(), QStringLiteral("打印机链接成功！"));
}

QTEST_MAIN(DeviceFileChannelTest)
#include "channel_lp_tests.moc"
