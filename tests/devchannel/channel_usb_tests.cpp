// The real transports (usb_communicate on libusb-1.0, QFile on /dev/usb/lpN) against the
// virtual printer's USB front-end. Each function expects the printer that its CTest entry sets
// up with run_with_printer.py (see CMakeLists.txt); run alone, they fail.
#include <QTest>

#include "channel_window.h"
#include "usb_communicate.h"

namespace {

// Real ports and boxes; only the pauses between status attempts are skipped.
struct NoPauses {
    NoPauses() { scoped->sleep = [](std::chrono::milliseconds) {}; }
    devchannel::ScopedSeams scoped;
};

QByteArray exchange(usb_communicate& usb, const QByteArray& command, int* received = nullptr)
{
    QByteArray out = command;
    if (usb.SendCmd(reinterpret_cast<unsigned char*>(out.data()), static_cast<unsigned int>(out.size())) != 0)
        return "send failed";
    QByteArray answer(512, '\0');
    const int count = usb.ReadCmd(reinterpret_cast<unsigned char*>(answer.data()), 512);
    if (received != nullptr)
        *received = count;
    return count == usb_communicate::kReadFailed ? QByteArray() : answer.left(count);
}

}  // namespace

class UsbChannelTest : public QObject {
    Q_OBJECT

private slots:
    // --usb "--finger Ann --finger Bob"
    void openExchangeRelease()
    {
        usb_communicate usb;
        QTest::ignoreMessage(QtDebugMsg, "kernel driver not active");
        QCOMPARE(usb.initDevice(), 0);
        QTest::ignoreMessage(QtDebugMsg, "ReadCmd libusb_bulk_transfer return = 0");
        QCOMPARE(exchange(usb, "FingerName?"), QByteArray("6007,Ann-Bob;"));
        QCOMPARE(usb.releaseDevice(), 0);
        QVERIFY(!usb.isOpen());
        QCOMPARE(usb.initDevice(), 0);  // a fresh context after a release
        QCOMPARE(exchange(usb, "Status?"), QByteArray("0001;"));
        QCOMPARE(usb.releaseDevice(), 0);
    }
    // no --usb
    void absentPrinter()
    {
        usb_communicate usb;
        QTest::ignoreMessage(QtDebugMsg, "find device error");
        QCOMPARE(usb.initDevice(), 252);
        QVERIFY(!usb.isOpen());
    }
    // --usb "" --driver usblp
    void kernelDriverDetached()
    {
        usb_communicate usb;
        QCOMPARE(usb.initDevice(), 0);
        QCOMPARE(exchange(usb, "Status?"), QByteArray("0001;"));
        QCOMPARE(usb.releaseDevice(), 0);
    }
    // --usb "" --driver usblp --undetachable
    void kernelDriverNotDetachable()
    {
        usb_communicate usb;
        QTest::ignoreMessage(QtDebugMsg, "GET_DEVICE_ERROR");
        QCOMPARE(usb.initDevice(), 255);
        QVERIFY(!usb.isOpen());  // the handle is closed too, not only the context
    }
    // --usb "" --claim-errno 16
    void claimFails()
    {
        NoPauses seams;
        ChannelWindow w(devchannel::releaseadminProfile());
        QCOMPARE(w.usb().initDevice(), 0);
        QTest::ignoreMessage(QtDebugMsg, "Cannot Claim Interface");
        QTest::ignoreMessage(QtDebugMsg, "send libusb error ");
        QCOMPARE(w.writeAndReadPrinter("Status?"), QByteArray("send error"));
        QTest::ignoreMessage(QtDebugMsg, "Cannot Claim Interface");
        QCOMPARE(w.usb().ReadCmd(reinterpret_cast<unsigned char*>(QByteArray(8, '\0').data()), 8), 254);
        w.usb().releaseDevice();
    }
    // --usb "" --short-write 3
    void shortWrite()
    {
        NoPauses seams;
        ChannelWindow w(devchannel::releaseadminProfile());
        QCOMPARE(w.usb().initDevice(), 0);
        QTest::ignoreMessage(QtDebugMsg, "Write Error");
        QTest::ignoreMessage(QtDebugMsg, "send libusb error ");
        QCOMPARE(w.writeAndReadPrinter("Status?"), QByteArray("send error"));
        QTest::ignoreMessage(QtDebugMsg, "Write Error");
        QVERIFY(!w.onlyWriteToPrinter("StartFinger=On;"));
        QCOMPARE(w.usb().releaseDevice(), 0);
    }
    // --usb "--silence Status? --answer Status?=0001;"
    void readTimesOutThenAnswers()
    {
        NoPauses seams;
        ChannelWindow w(devchannel::releaseadminProfile());
        QCOMPARE(w.usb().initDevice(), 0);
        QTest::ignoreMessage(QtDebugMsg, "ReadCmd libusb_bulk_transfer return = -7");
        QTest::ignoreMessage(QtDebugMsg, "read Error");
        QCOMPARE(w.writeAndReadPrinter("Status?"), QByteArray());
        QCOMPARE(w.writeAndReadPrinter("Status?"), QByteArray("0001;"));
        QCOMPARE(w.usb().releaseDevice(), 0);
    }
    // --usb "" --zero-reads
    void zeroByteRead()
    {
        NoPauses seams;
        ChannelWindow w(devchannel::releaseadminProfile());
        QCOMPARE(w.usb().initDevice(), 0);
        QTest::ignoreMessage(QtDebugMsg, "read libusb error");
        QCOMPARE(w.writeAndReadPrinter("Status?"), QByteArray("read error"));
        QCOMPARE(w.usb().releaseDevice(), 0);
    }
    // --usb "--answer Status?=1003;*4"
    void warmingUpThenReady()
    {
        NoPauses seams;
        ChannelWindow w(devchannel::marginadjustProfile());
        QCOMPARE(w.usb().initDevice(), 0);
        QVERIFY(w.checkStatus());
        QCOMPARE(w.informationAdmin->text(), QStringLiteral("打印机连接成功！"));
        QCOMPARE(w.usb().releaseDevice(), 0);
    }
    // --lp 2:"--answer Status?=3004;"
    void checkLpPthChoosesLp2()
    {
        NoPauses seams;
        ChannelWindow w(devchannel::releaseadminProfile());
        QVERIFY(w.checkLpPth());
        QCOMPARE(w.lpIndex, 2);
        QCOMPARE(w.writeAndReadPrinterFile("FingerName?"), QByteArray("6007,;"));
    }
    // --lp 0:"--answer Status?=<9000 times x>" (an answer without ";" that goes on and on)
    void deviceFileReadCapped()
    {
        NoPauses seams;
        ChannelWindow w(devchannel::releaseadminProfile());
        QCOMPARE(w.writeAndReadPrinterFile("Status?"), QByteArray(8193, 'x'));
    }
};

QTEST_MAIN(UsbChannelTest)
#include "channel_usb_tests.moc"
