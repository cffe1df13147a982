// The channel of the bulk builds against the in-process virtual printer: what the exchanges
// make of each transport failure, the status probe, the device files and the hex helpers.
#include <QTemporaryDir>
#include <QTest>

#include "channel_window.h"
#include "virtual_usb.h"

using namespace std::chrono_literals;
using devchannel::ChannelProfile;

namespace {

// Status lines of the bulk builds, as shown in informationAdmin.
const QString kReady = QStringLiteral("打印机连接成功！");
const QString kWarmingUp = QStringLiteral("打印机正在预热请稍候！");
const QString kBusy = QStringLiteral("打印机忙，请稍候……");
const QString kConnecting = QStringLiteral("正在连接打印机……");
const QString kFailed = QStringLiteral("打印机连接失败");

enum class Tool { Releaseadmin, Marginadjust, Netipset };

// Releaseadmin breaks out of the switch to the final return, and so does any value the switch does
// not list.
ChannelProfile profileOf(Tool tool)
{
    switch (tool) {
    case Tool::Marginadjust:
        return devchannel::marginadjustProfile();
    case Tool::Netipset:
        return devchannel::netipsetProfile();
    case Tool::Releaseadmin:
        break;
    }
    return devchannel::releaseadminProfile();
}

// The status line at each pause, so the lines shown between attempts can be checked.
struct LineAtPauses {
    // Each pause records its length and advances the virtual clock by it, so vp.now() counts
    // pauses as well as time-outs, and snapshots the label. window is held by reference so the
    // test can point it at a window built afterwards; it must be set before the first pause. The
    // lambda captures this, so the object must stay where it is while the seam is installed.
    LineAtPauses(usbtest::VirtualPrinter& vp, ChannelWindow*& window)
    {
        devchannel::seams().sleep = [&vp, &window, this](std::chrono::milliseconds d) {
            vp.sleeps.push_back(d);
            vp.clock.advance(d);
            lines << window->informationAdmin->text();
        };
    }
    QStringList lines;
};

}  // namespace

// Needed so QTest::addColumn and QFETCH can carry Tool and UsbFaults.
Q_DECLARE_METATYPE(Tool)
Q_DECLARE_METATYPE(usbtest::UsbFaults)

class ChannelTest : public QObject {
    Q_OBJECT

private slots:
    void exchangeOverFaults_data();
    void exchangeOverFaults();
    void answerLongerThanBufferIsOneRead();
    void onlyWriteSendsCommandOrLimit();
    void checkStatus_data();
    void checkStatus();
    void checkStatusWarmsUpThenReady();
    void checkStatusNeverReady_data();
    void checkStatusNeverReady();
    void deviceFileTransportSelected();
    void checkLpPthChoosesLp2();
    void checkLpPthNoneAnswers();
    void deviceFileReadStopsAfter8193Bytes();
    void deviceFileMissingAnswersXxxx();
    void deviceFileNeverCreated();
    void hexStrToByteArray_data();
    void hexStrToByteArray();
    void hexToText();
    void convertHexChar();
};

// What each transport failure turns into. A failed claim or a short write gives "send error", a
// silent printer gives an empty answer, and a zero-byte read gives "read error". marginadjust cuts
// the text at a zero byte ("00\0" "01;" becomes "00"), while netipset keeps all six bytes.
void ChannelTest::exchangeOverFaults_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<usbtest::UsbFaults>("faults");
    QTest::addColumn<QByteArray>("scripted");  // "-" = the printer stays silent
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("bytesRead");

    const usbtest::UsbFaults none;
    usbtest::UsbFaults claim;
    claim.claimFails = true;
    usbtest::UsbFaults shortWrite;
    shortWrite.shortWrite = 3;
    usbtest::UsbFaults zero;
    zero.zeroReads = true;
    // The explicit length keeps the zero byte and the three bytes after it; built from the literal
    // alone, the array would stop at the zero.
    const QByteArray withZero("00\0" "01;", 6);

    QTest::newRow("answer") << Tool::Releaseadmin << none << QByteArray("0001;") << QByteArray("0001;") << 5;
    QTest::newRow("claim fails") << Tool::Releaseadmin << claim << QByteArray("0001;") << QByteArray("send error") << 0;
    QTest::newRow("short write") << Tool::Releaseadmin << shortWrite << QByteArray("0001;") << QByteArray("send error")
                                 << 0;
    QTest::newRow("read times out") << Tool::Releaseadmin << none << QByteArray("-") << QByteArray() << 0;
    QTest::newRow("zero-byte read") << Tool::Releaseadmin << zero << QByteArray("0001;") << QByteArray("read error")
                                    << 0;
    QTest::newRow("zero byte cuts the text") << Tool::Marginadjust << none << withZero << QByteArray("00") << 6;
    QTest::newRow("netipset keeps zero bytes") << Tool::Netipset << none << withZero << withZero << 6;
    QTest::newRow("netipset time-out") << Tool::Netipset << none << QByteArray("-") << QByteArray() << 0;
    QTest::newRow("netipset zero-byte read") << Tool::Netipset << zero << QByteArray("0001;") << QByteArray("read error")
                                             << 0;
}

// bytes_read is checked only for netipset. A silent printer must cost exactly one 1000 ms read
// time-out, so the exchange does not retry.
void ChannelTest::exchangeOverFaults()
{
    QFETCH(Tool, tool);
    QFETCH(usbtest::UsbFaults, faults);
    QFETCH(QByteArray, scripted);
    QFETCH(QByteArray, answer);
    QFETCH(int, bytesRead);

    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    vp.faults = faults;
    if (scripted == "-")
        vp.printer.script("Status?").silence();
    else
        vp.printer.script("Status?").answer(scripted.toStdString());
    ChannelWindow window(profileOf(tool));

    QCOMPARE(window.writeAndReadPrinter("Status?"), answer);
    if (tool == Tool::Netipset)
        QCOMPARE(window.bytes_read, bytesRead);
    if (scripted == "-")
        QCOMPARE(vp.now(), 1000ms);  // one read time-out, no more
}

// One read takes at most one buffer: 8192 of the 9000 bytes for releaseadmin and 512 of the 600
// bytes for netipset.
void ChannelTest::answerLongerThanBufferIsOneRead()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    vp.printer.script("Status?").answer(std::string(9000, 'a'));
    ChannelWindow releaseadmin(profileOf(Tool::Releaseadmin));
    QCOMPARE(releaseadmin.writeAndReadPrinter("Status?").size(), 8192);

    // Drops the 808 bytes (9000 − 8192) left unread from the first answer, which netipset would
    // otherwise read instead of its own.
    vp.unread.clear();
    vp.printer.script("Status?").answer(std::string(600, 'b'));
    ChannelWindow netipset(profileOf(Tool::Netipset));
    QCOMPARE(netipset.writeAndReadPrinter("Status?").size(), 512);
    QCOMPARE(netipset.bytes_read, 512);
}

// netipset cuts the write to 6 + 12 + 1 = 19 bytes, so the 8 bytes of "trailing" never reach the
// printer. A short write of 2 bytes then makes releaseadmin's write fail.
void ChannelTest::onlyWriteSendsCommandOrLimit()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    ChannelWindow releaseadmin(profileOf(Tool::Releaseadmin));
    QVERIFY(releaseadmin.onlyWriteToPrinter("StartFinger=On;"));
    QVERIFY(vp.fingers.releaseOn);

    // netipset sends at most the 19 bytes of "SetIP=" + twelve bytes + ";".
    ChannelWindow netipset(profileOf(Tool::Netipset));
    const QByteArray setIp = QByteArray("SetIP=") + QByteArray(12, '\x01') + ";" + "trailing";
    QVERIFY(netipset.onlyWriteToPrinter(setIp));
    QCOMPARE(vp.printer.record().back().raw.size(), size_t(19));

    vp.faults.shortWrite = 2;
    QVERIFY(!releaseadmin.onlyWriteToPrinter("StartFinger=Off;"));
}

// The expected line is the one shown after each attempt; a code the probe does not know leaves
// whatever was there, here "before".
void ChannelTest::checkStatus_data()
{
    QTest::addColumn<QByteArray>("scripted");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("lineAfterFirst");

    QTest::newRow("ready") << QByteArray("0001;") << true << kReady;
    QTest::newRow("warming up") << QByteArray("1003;") << false << kWarmingUp;
    QTest::newRow("busy") << QByteArray("0003;") << false << kBusy;
    QTest::newRow("no answer") << QByteArray("-") << false << kConnecting;
    QTest::newRow("other code leaves the line") << QByteArray("6245;") << false << QStringLiteral("before");
}

// Five answers are scripted because a printer that is not ready is asked five times. A ready
// answer ends the probe at the first request with no pause; otherwise each of the five pauses
// shows the same line, and the failure line replaces it at the end.
void ChannelTest::checkStatus()
{
    QFETCH(QByteArray, scripted);
    QFETCH(bool, ready);
    QFETCH(QString, lineAfterFirst);

    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    ChannelWindow* window = nullptr;
    LineAtPauses lines(vp, window);
    for (int i = 0; i < 5; ++i) {
        if (scripted == "-")
            vp.printer.script("Status?").silence();
        else
            vp.printer.script("Status?").answer(scripted.toStdString());
    }
    ChannelWindow w(profileOf(Tool::Releaseadmin));
    window = &w;
    w.informationAdmin->setText(QStringLiteral("before"));

    QCOMPARE(w.checkStatus(), ready);
    QCOMPARE(vp.countSent("Status?"), ready ? 1 : 5);
    if (ready) {
        QCOMPARE(w.informationAdmin->text(), lineAfterFirst);
        QVERIFY(vp.sleeps.empty());
    } else {
        QCOMPARE(lines.lines, QStringList(5, lineAfterFirst));
        QCOMPARE(w.informationAdmin->text(), kFailed);
    }
}

// Four warming-up answers give four pauses with the warming-up line, and the fifth request
// succeeds.
void ChannelTest::checkStatusWarmsUpThenReady()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    ChannelWindow* window = nullptr;
    LineAtPauses lines(vp, window);
    for (int i = 0; i < 4; ++i)
        vp.printer.script("Status?").answer("1003;");
    ChannelWindow w(profileOf(Tool::Releaseadmin));
    window = &w;

    QVERIFY(w.checkStatus());
    QCOMPARE(vp.countSent("Status?"), 5);
    QCOMPARE(lines.lines, QStringList(4, kWarmingUp));
    QCOMPARE(w.informationAdmin->text(), kReady);
}

// Five silent attempts in every profile. releaseadmin and marginadjust pause after each one and
// take at least 10 s of virtual time in all; netipset does not pause, and its time-outs alone must
// reach 5 s.
void ChannelTest::checkStatusNeverReady_data()
{
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<int>("pauses");
    QTest::addColumn<std::chrono::milliseconds>("atLeast");
    QTest::newRow("releaseadmin") << Tool::Releaseadmin << 5 << std::chrono::milliseconds(10s);
    QTest::newRow("marginadjust") << Tool::Marginadjust << 5 << std::chrono::milliseconds(10s);
    QTest::newRow("netipset does not pause") << Tool::Netipset << 0 << std::chrono::milliseconds(5s);
}

void ChannelTest::checkStatusNeverReady()
{
    QFETCH(Tool, tool);
    QFETCH(int, pauses);
    QFETCH(std::chrono::milliseconds, atLeast);

    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    vp.printer.script("Status?").silence(5);
    ChannelWindow w(profileOf(tool));

    QVERIFY(!w.checkStatus());
    QCOMPARE(vp.countSent("Status?"), 5);
    QCOMPARE(int(vp.sleeps.size()), pauses);
    QVERIFY(vp.now() >= atLeast);
    QCOMPARE(w.informationAdmin->text(), kFailed);
}

// useLpFile sends both operations through the device file, so the failing bulk claim is never
// reached.
void ChannelTest::deviceFileTransportSelected()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    vp.faults.claimFails = true;  // the bulk transport would fail
    ChannelWindow w(profileOf(Tool::Releaseadmin));
    w.useLpFile = true;
    QCOMPARE(w.writeAndReadPrinter("Status?"), QByteArray("0001;"));
    QVERIFY(w.onlyWriteToPrinter("StartFinger=On;"));
    QVERIFY(vp.fingers.releaseOn);
}

// Only lp2 exists and "3004;" is accepted there. Exactly one Status? is sent, so the missing lp0
// and lp1 are skipped without a write.
void ChannelTest::checkLpPthChoosesLp2()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    vp.deviceFiles = {QStringLiteral("/dev/usb/lp2")};
    vp.printer.script("Status?").answer("3004;");
    ChannelWindow w(profileOf(Tool::Releaseadmin));
    QVERIFY(w.checkLpPth());
    QCOMPARE(w.lpIndex, 2);
    QCOMPARE(vp.countSent("Status?"), 1);
}

// "6245;" is not accepted, so no device file is chosen and lpIndex is left at 3.
void ChannelTest::checkLpPthNoneAnswers()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    vp.deviceFiles = {QStringLiteral("/dev/usb/lp1")};
    vp.printer.script("Status?").answer("6245;");
    ChannelWindow w(profileOf(Tool::Releaseadmin));
    QVERIFY(!w.checkLpPth());
    QCOMPARE(w.lpIndex, 3);
}

// The device-file read stops at 8193 bytes of the 20000 offered, one byte more than a bulk read's
// 8192.
void ChannelTest::deviceFileReadStopsAfter8193Bytes()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    vp.printer.script("Status?").answer(std::string(20000, 'x'));
    ChannelWindow w(profileOf(Tool::Releaseadmin));
    QCOMPARE(w.writeAndReadPrinterFile("Status?"), QByteArray(8193, 'x'));
}

// A missing device file answers "xxxx", the write fails, and nothing reaches the printer.
void ChannelTest::deviceFileMissingAnswersXxxx()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    vp.deviceFiles.clear();
    ChannelWindow w(profileOf(Tool::Releaseadmin));
    QCOMPARE(w.writeAndReadPrinterFile("Status?"), QByteArray("xxxx"));
    QVERIFY(!w.onlyWriteToPrinterFile("StartFinger=On;"));
    QVERIFY(vp.sent().empty());
}

void ChannelTest::deviceFileNeverCreated()
{
    // With the real QFile: a missing device file stays missing, for both operations.
    QTemporaryDir dir;
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    devchannel::seams().makeDeviceFile = devchannel::realSeams().makeDeviceFile;
    ChannelWindow w(profileOf(Tool::Releaseadmin));
    const QString missing = dir.filePath(QStringLiteral("lp0"));
    w.lpPaths[0] = missing;
    QCOMPARE(w.writeAndReadPrinterFile("Status?"), QByteArray("xxxx"));
    QVERIFY(!w.onlyWriteToPrinterFile("Status?"));
    // Had either operation created lp0 while opening it, the file would exist now.
    QVERIFY(!QFile::exists(missing));
}

// Digits are taken in pairs, with blanks between pairs skipped and case ignored. Parsing stops at
// the first bad pair, keeping what came before it, drops an odd last digit, and stops after 24
// digits: 28 digits give the first 12 bytes. The full-width digit spoils the first pair, so
// nothing is kept.
void ChannelTest::hexStrToByteArray_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("twelve bytes unbroken") << QStringLiteral("C0A80101FFFFFF00C0A801FE")
                                           << QByteArray::fromHex("C0A80101FFFFFF00C0A801FE");
    QTest::newRow("blank between pairs") << QStringLiteral("0A 1B") << QByteArray::fromHex("0A1B");
    QTest::newRow("bad first pair") << QStringLiteral("0G11") << QByteArray();
    QTest::newRow("stops at a bad pair") << QStringLiteral("0aZZ11") << QByteArray::fromHex("0A");
    QTest::newRow("lower case") << QStringLiteral("ff") << QByteArray::fromHex("FF");
    QTest::newRow("odd length drops the half pair") << QStringLiteral("ABC") << QByteArray::fromHex("AB");
    QTest::newRow("no more than 24 digits") << QStringLiteral("00112233445566778899AABBCCDD")
                                            << QByteArray::fromHex("00112233445566778899AABB");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("non-latin digit") << QStringLiteral("1２") << QByteArray();
}

void ChannelTest::hexStrToByteArray()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(devchannel::DeviceChannel::HexStrToByteArray(text), bytes);
}

// Upper-case pairs separated by one blank, with no blank at the end; an empty array or a zero
// length gives an empty string.
void ChannelTest::hexToText()
{
    QCOMPARE(devchannel::DeviceChannel::ByteArrayToHexStr(QByteArray::fromHex("0A1BFF")), QStringLiteral("0A 1B FF"));
    QCOMPARE(devchannel::DeviceChannel::ByteArrayToHexStr(QByteArray()), QString());
    unsigned char bytes[] = {0x00, 0xAB};
    QCOMPARE(devchannel::DeviceChannel::CharToHexStr(bytes, 2), QStringLiteral("00 AB"));
    QCOMPARE(devchannel::DeviceChannel::CharToHexStr(bytes, 0), QString());
}

// Digits and letters of either case map to 0–15; anything else, such as 'g' or a blank, gives
// char(255).
void ChannelTest::convertHexChar()
{
    using devchannel::DeviceChannel;
    QCOMPARE(DeviceChannel::ConvertHexChar('0'), char(0));
    QCOMPARE(DeviceChannel::ConvertHexChar('9'), char(9));
    QCOMPARE(DeviceChannel::ConvertHexChar('a'), char(10));
    QCOMPARE(DeviceChannel::ConvertHexChar('F'), char(15));
    QCOMPARE(DeviceChannel::ConvertHexChar('g'), char(255));
    QCOMPARE(DeviceChannel::ConvertHexChar(' '), char(255));
}

QTEST_MAIN(ChannelTest)
#include "channel_tests.moc"
