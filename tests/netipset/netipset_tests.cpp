// The network setup window driven through its real widgets: the printer is the virtual
// printer on an in-process USB link (virtual time), the queue is created by the real
// lpadmin in a private cupsd (CUPS_SERVER and PCUPSD_ROOT come from the cupsd harness).
#include "require_child.h"
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>

#include "netipset.h"
#include "virtual_usb.h"
#include "vprinter/netip.h"

using namespace std::string_literals;
using namespace std::chrono_literals;

namespace {

// Status when initDevice finds no printer on USB.
const QString kNotFound = QStringLiteral("查找打印机失败，请检查打印机USB连接状况或添加网络打印机");
const QString kQueueAdded = QStringLiteral("添加网络打印机成功！");
// Twelve bytes: IP address, subnet mask and gateway, four bytes each. The printer answers CheckIP?
// with them, and they are the payload of SetIP.
const std::string kAddressBytes = "\xC0\xA8\x01\x64\xFF\xFF\xFF\x00\xC0\xA8\x01\x01"s;

// Returns the command's standard output after waiting at most 10 s. LC_ALL=C keeps lpstat's
// wording the same as the English phrases Queue::read matches. A program that cannot start yields
// an empty string, which reads as no queue.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// What the private cupsd holds of the network queue.
struct Queue {
    bool exists = false;
    bool enabled = false;
    bool accepting = false;
    bool isDefault = false;
    QString deviceUri;
    QString nickName;  // of the PPD the queue uses

    static Queue read()
    {
        Queue q;
        const QString printer = run(QStringLiteral("lpstat"), {"-p", "TB7350DN_NET"});
        // The trailing space keeps a queue whose name only starts with this one from counting.
        q.exists = printer.startsWith(QStringLiteral("printer TB7350DN_NET "));
        q.enabled = q.exists && printer.contains(QStringLiteral(" enabled since "));
        q.accepting = run(QStringLiteral("lpstat"), {"-a", "TB7350DN_NET"})
                          .startsWith(QStringLiteral("TB7350DN_NET accepting requests"));
        q.isDefault = run(QStringLiteral("lpstat"), {"-d"}).trimmed() ==
                      QStringLiteral("system default destination: TB7350DN_NET");
        const QString device = run(QStringLiteral("lpstat"), {"-v", "TB7350DN_NET"}).trimmed();
        q.deviceUri = device.section(QStringLiteral(": "), 1);
        // PPD that the private cupsd keeps for the queue inside its own root.
        q.nickName = nickNameOf(qEnvironmentVariable("PCUPSD_ROOT") + QStringLiteral("/etc/ppd/TB7350DN_NET.ppd"));
        return q;
    }
    // Returns the whole "*NickName:" line, trimmed. It returns an empty string when the file
    // cannot be opened or has no such line, so the installed and shipped PPDs are compared line
    // for line.
    static QString nickNameOf(const QString& ppd)
    {
        QFile file(ppd);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("*NickName:"))
                return QString::fromUtf8(line).trimmed();
        return {};
    }
};

// PPD in the source tree that the created queue must use; initTestCase requires it to have a
// NickName, so two empty names can never match.
QString shippedNickName()
{
    return Queue::nickNameOf(QStringLiteral(VELQOR_SOURCE_DIR "/packaging/ppd/TB7350DN_NET.ppd"));
}

// Deletes the queue; lpadmin's error when there is none is ignored.
void removeQueue()
{
    run(QStringLiteral("/usr/sbin/lpadmin"), {"-x", "TB7350DN_NET"});
}

// Init result that plug(false) gives the virtual link so initDevice finds no printer.
constexpr int kNotFoundCode = 252;

// Everything one test needs: the virtual printer with the network-address commands, seams
// installed for the rig's lifetime, and a window that start() builds after them. The seams member
// is initialised from vp, so vp has to stay declared first.
struct NetRig {
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams{vp};
    vprinter::Printer& printer = vp.printer;
    vprinter::NetAddress address;
    std::unique_ptr<netIpSet> window;
    QTemporaryDir stubs;

    // The printer answers the address commands from `address`, and SetIP writes into it, as the
    // set test checks byte for byte.
    NetRig() { vprinter::addNetIpFamily(printer, address); }

    std::vector<std::string> received() const { return vp.sent(); }
    // The printer is open between an initDevice and its releaseDevice (while it is plugged).
    bool held() const { return vp.initCalls > vp.releaseCalls; }
    void plug(bool present) { vp.faults.initResult = present ? 0 : kNotFoundCode; }

    // The CUPS restart, as the test machine has it: no service manager, so it fails.
    // `restartHangs`: it never ends.
    netIpSet& start(bool restartHangs = false)
    {
        // Writes an executable script named service. Each run appends its arguments to
        // service.calls, then either fails with exit 1 or sleeps 60 s.
        const QString service = stubs.filePath(QStringLiteral("service"));
        QFile script(service);
        script.open(QIODevice::WriteOnly);
        script.write(restartHangs ? "#!/bin/sh\necho \"$@\" >> \"$0.calls\"\nexec sleep 60\n"
                                  : "#!/bin/sh\necho \"$@\" >> \"$0.calls\"\n"
                                    "echo 'service: no service manager' >&2\nexit 1\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // The window talks to the printer as soon as it is built. The restart settings apply only
        // to later actions, and the 300 ms time-out is what lets the hanging case go on.
        window = std::make_unique<netIpSet>(nullptr);
        window->queueCommands.restartProgram = service;
        window->queueCommands.restartTimeout = 300ms;
        window->show();
        return *window;
    }
    // One entry per run of the script, holding its arguments; empty when it never ran.
    QStringList restartCalls() const
    {
        QFile calls(stubs.filePath(QStringLiteral("service.calls")));
        if (!calls.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(calls.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    template <typename T>
    T* widget(const char* name) const
    {
        return requireChild<T>(window.get(), name);
    }
    // Looks for a line edit first and falls back to a label, because ipEdit and netIp are edits
    // while Ip_label is a label; requireChild fails on any other name.
    QString text(const char* name) const
    {
        if (auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(name)))
            return edit->text();
        return widget<QLabel>(name)->text();
    }
    QString status() const { return text("informationAdmin"); }
    void type(const char* edit, const QString& text)
    {
        auto* field = widget<QLineEdit>(edit);
        field->clear();
        QTest::keyClicks(field, text);
    }
    void typeAddress(const QString& ip, const QString& mask, const QString& gateway)
    {
        type("ipEdit", ip);
        type("maskEdit", mask);
        type("portEdit", gateway);
    }
    void click(const char* button) { QTest::mouseClick(widget<QPushButton>(button), Qt::LeftButton); }
    // USB mode means the address-setting group is shown and the add-printer group hidden, both
    // judged relative to the window.
    bool usbMode() const
    {
        return widget<QGroupBox>("groupBox_2")->isVisibleTo(window.get()) &&
               !widget<QGroupBox>("groupBox_3")->isVisibleTo(window.get());
    }
    // Raw bytes of each SetIP received, so zero bytes and ';' inside the address are kept as sent.
    std::vector<std::string> setIpSent() const
    {
        std::vector<std::string> out;
        for (const vprinter::Command& c : printer.record())
            if (c.key == "SetIP")
                out.push_back(c.raw);
        return out;
    }
};

}  // namespace

class NetIpSetTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void form();
    void startUpShowsThePrintersAddress();
    void shortAddressAnswerIsAFailedRead_data();
    void shortAddressAnswerIsAFailedRead();
    void addressChecks_data();
    void addressChecks();
    void setSendsTheNineteenBytesThenCreatesTheQueue_data();
    void setSendsTheNineteenBytesThenCreatesTheQueue();
    void validationStopsAtTheFirstFault_data();
    void validationStopsAtTheFirstFault();
    void cancelWithEmptyFieldsOnlyCloses();
    void cancelWithValidFieldsChangesAndCreatesBeforeClosing();
    void addPrinterWithoutUsbPrinter();
    void typedShellTextCreatesAndRunsNothing();
    void lpadminFailureIsReported();
    void hangingRestartDoesNotStopTheFlow();
    void enableChangeSwitchesModes_data();
    void enableChangeSwitchesModes();
    void printerNotReadyIsHeldUntilTheNextAction();
    void printerNotReadyWhenSetting();
    void clearEmptiesTheThreeFields();
};

void NetIpSetTest::initTestCase()
{
    // The queue checks need the private cupsd; without its variables lpstat and lpadmin would go
    // to the system's server.
    QVERIFY2(qEnvironmentVariableIsSet("CUPS_SERVER") && qEnvironmentVariableIsSet("PCUPSD_ROOT"),
             "run under tests/support/cupsd/private-cupsd.sh");
    // An empty NickName would let a queue without a PPD compare equal to the shipped one.
    QVERIFY(!shippedNickName().isEmpty());
}

void NetIpSetTest::init()
{
    // Starts every test without the queue, so Queue::read sees only what that test created.
    removeQueue();
}

void NetIpSetTest::form()
{
    NetRig rig;
    netIpSet& window = rig.start();
    QCOMPARE(window.windowTitle(), QStringLiteral("netIpSet"));
    QCOMPARE(window.size(), QSize(600, 424));
    QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("centralWidget"));
    // Rectangles from the top-left to the bottom-right corner, both inclusive.
    const struct {
        const char* name;
        const char* className;
        const char* parent;
        QString text;
        QRect rect;
    } widgets[] = {
        {"informationAdmin", "QLabel", "centralWidget", {}, {QPoint(20, 20), QPoint(550, 39)}},
        {"groupBox", "QGroupBox", "centralWidget", "打印机IP", {QPoint(10, 50), QPoint(260, 240)}},
        {"findPrinter", "QPushButton", "groupBox", "查找打印机", {QPoint(20, 30), QPoint(104, 56)}},
        {"layoutWidget1", "QWidget", "groupBox", {}, {QPoint(20, 70), QPoint(73, 180)}},
        {"layoutWidget", "QWidget", "groupBox", {}, {QPoint(90, 70), QPoint(230, 180)}},
        {"groupBox_2", "QGroupBox", "centralWidget", "网络打印机IP设置", {QPoint(260, 50), QPoint(550, 240)}},
        {"IDOK", "QPushButton", "groupBox_2", "设置打印机IP", {QPoint(20, 30), QPoint(104, 56)}},
        {"clearBtn", "QPushButton", "groupBox_2", "清空", {QPoint(200, 30), QPoint(284, 56)}},
        {"layoutWidget2", "QWidget", "groupBox_2", {}, {QPoint(10, 70), QPoint(63, 180)}},
        {"layoutWidget3", "QWidget", "groupBox_2", {}, {QPoint(80, 70), QPoint(280, 180)}},
        {"groupBox_3", "QGroupBox", "centralWidget", "添加网络打印机", {QPoint(20, 250), QPoint(470, 329)}},
        {"layoutWidget4", "QWidget", "groupBox_3", {}, {QPoint(20, 30), QPoint(300, 58)}},
        {"addPrinter", "QPushButton", "groupBox_3", "添加网络打印机", {QPoint(330, 30), QPoint(440, 56)}},
        {"IDCANCEL", "QPushButton", "centralWidget", "取消", {QPoint(500, 330), QPoint(584, 356)}},
    };
    for (const auto& w : widgets) {
        QWidget* found = window.findChild<QWidget*>(QString::fromLatin1(w.name));
        QVERIFY2(found != nullptr, w.name);
        QCOMPARE(found->metaObject()->className(), w.className);
        QCOMPARE(found->parentWidget()->objectName(), QString::fromLatin1(w.parent));
        // A QRect built from two corners includes both, so {20,20} to {550,39} is 531 by 20
        // pixels.
        QCOMPARE(found->geometry(), w.rect);
        // Group boxes are checked by title and buttons by text; the plain layout widgets have no
        // text to check.
        if (auto* box = qobject_cast<QGroupBox*>(found))
            QCOMPARE(box->title(), w.text);
        else if (auto* button = qobject_cast<QPushButton*>(found))
            QCOMPARE(button->text(), w.text);
    }
    // Labels and fields, in the order of their layouts.
    const struct {
        const char* container;
        const char* layout;
        QStringList names;
        QStringList texts;
    } layouts[] = {
        {"layoutWidget1", "verticalLayout", {"label", "label_3", "label_2"}, {"IP地址", "子网掩码", "默认网关"}},
        {"layoutWidget", "verticalLayout_4", {"Ip_label", "Mask_label", "Port_label"}, {}},
        {"layoutWidget2", "verticalLayout_3", {"label_4", "label_5", "label_6"}, {"IP地址", "子网掩码", "默认网关"}},
        {"layoutWidget3", "verticalLayout_2", {"ipEdit", "maskEdit", "portEdit"}, {}},
        {"layoutWidget4", "horizontalLayout", {"label_7", "netIp"}, {"打印机IP"}},
    };
    for (const auto& l : layouts) {
        QLayout* layout = rig.widget<QWidget>(l.container)->layout();
        QVERIFY(layout != nullptr);
        QCOMPARE(layout->objectName(), QString::fromLatin1(l.layout));
        QCOMPARE(layout->spacing(), 6);
        QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));  // the layout widget is the frame
        // The count has to equal the names, so an extra item such as a spacer fails the test.
        QCOMPARE(layout->count(), l.names.size());
        for (int i = 0; i < l.names.size(); ++i) {
            QWidget* item = layout->itemAt(i)->widget();
            QCOMPARE(item->objectName(), l.names[i]);
            // The value labels (Ip_label and so on) have no texts listed and are skipped by i <
            // texts.size(), because what they show comes from the printer.
            if (auto* label = qobject_cast<QLabel*>(item); label && i < l.texts.size())
                QCOMPARE(label->text(), l.texts[i]);
            // The edits carry no input mask or validator, so every address check happens when a
            // button is clicked.
            if (auto* edit = qobject_cast<QLineEdit*>(item)) {
                QVERIFY(edit->inputMask().isEmpty());
                QVERIFY(edit->validator() == nullptr);
            }
        }
    }
    // The menu bar's own rectangle is the main window layout's to set.
    QCOMPARE(window.menuBar()->objectName(), QStringLiteral("menuBar"));
    QVERIFY(window.findChild<QToolBar*>(QStringLiteral("mainToolBar")) != nullptr);
    QCOMPARE(window.toolBarArea(window.findChild<QToolBar*>(QStringLiteral("mainToolBar"))), Qt::TopToolBarArea);
    QVERIFY(window.findChild<QStatusBar*>(QStringLiteral("statusBar")) != nullptr);
}

void NetIpSetTest::startUpShowsThePrintersAddress()
{
    NetRig rig;
    // Bytes past the twelfth are not part of the address.
    rig.printer.script("CheckIP?").answer(kAddressBytes + "\x0A\x0B\x0C;"s);
    // Start-up sends Status? then CheckIP? and fills the three edits, the three value labels and
    // netIp from the answer.
    netIpSet& window = rig.start();
    QCOMPARE(rig.received(), (std::vector<std::string>{"Status?", "CheckIP?"}));
    QCOMPARE(rig.status(), QStringLiteral("获取当前打印机IP地址成功！"));
    for (const char* name : {"ipEdit", "Ip_label", "netIp"})
        QCOMPARE(rig.text(name), QStringLiteral("192.168.1.100"));
    for (const char* name : {"maskEdit", "Mask_label"})
        QCOMPARE(rig.text(name), QStringLiteral("255.255.255.0"));
    for (const char* name : {"portEdit", "Port_label"})
        QCOMPARE(rig.text(name), QStringLiteral("192.168.1.1"));
    QVERIFY(rig.usbMode());
    // The scripted answer is 16 bytes (twelve address bytes, three more and ';'), yet bytes_read
    // is 12.
    QCOMPARE(window.bytes_read, 12);
    // After start-up the device is closed again with exactly one release, and a printer that
    // answers Status? at once costs no pause.
    QVERIFY(!window.deviceOpened);
    QCOMPARE(rig.vp.releaseCalls, 1);
    QVERIFY(rig.vp.sleeps.empty());
}

void NetIpSetTest::shortAddressAnswerIsAFailedRead_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("answered");
    QTest::newRow("no answer") << QByteArray() << false;
    // An answer scripted as empty is a read that succeeds with zero bytes; the "no answer" row
    // leaves CheckIP? unanswered, so the read times out.
    QTest::newRow("read with no bytes (read error)") << QByteArray() << true;
    QTest::newRow("eleven bytes") << QByteArray("\xC0\xA8\x01\x64\xFF\xFF\xFF\x00\xC0\xA8\x01", 11) << true;
    // A four-byte text is also too short to be an address.
    QTest::newRow("an error code") << QByteArray("3065") << true;
}

void NetIpSetTest::shortAddressAnswerIsAFailedRead()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, answered);
    NetRig rig;
    if (answered)
        rig.printer.script("CheckIP?").answer(answer.toStdString());
    else
        rig.printer.script("CheckIP?").silence();
    rig.start();
    QCOMPARE(rig.status(), QStringLiteral("获取当前打印机IP地址失败！"));
    for (const char* name : {"ipEdit", "Ip_label", "maskEdit", "Mask_label", "portEdit", "Port_label", "netIp"})
        QVERIFY2(rig.text(name).isEmpty(), name);

    // A later failed read also clears what an earlier one showed.
    rig.printer.script("CheckIP?").answer(answer.isEmpty() ? "" : answer.toStdString());
    // Filling the fields directly gives the next failed read something to clear.
    rig.window->findIp(QByteArray::fromStdString(kAddressBytes));
    QCOMPARE(rig.text("ipEdit"), QStringLiteral("192.168.1.100"));
    rig.click("findPrinter");
    QCOMPARE(rig.status(), QStringLiteral("获取当前打印机IP地址失败！"));
    QVERIFY(rig.text("ipEdit").isEmpty());
}

void NetIpSetTest::addressChecks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("hex");
    QTest::newRow("address") << "192.168.1.100" << true << "c0a80164";
    QTest::newRow("small parts padded") << "10.0.0.1" << true << "0a000001";
    QTest::newRow("255s") << "255.255.255.255" << true << "ffffffff";
    QTest::newRow("three parts") << "192.168.1" << false << "";
    QTest::newRow("five parts") << "1.2.3.4.5" << false << "";
    QTest::newRow("256") << "192.168.1.256" << false << "";
    QTest::newRow("empty part") << "192.168..1" << false << "";
    QTest::newRow("trailing dot") << "192.168.1." << false << "";
    QTest::newRow("empty") << "" << false << "";
    // A part that is not a number counts as 0, so 192.168.1.x passes and gives c0a80100; the form
    // rejects it with its own message.
    QTest::newRow("x counts as 0") << "192.168.1.x" << true << "c0a80100";
    // checkIp lets a minus sign through, and -4 comes out as the two characters "-4"; the form
    // checks for minus signs separately.
    QTest::newRow("minus passes the check") << "1.2.3.-4" << true << "010203-4";
}

void NetIpSetTest::addressChecks()
{
    QFETCH(QString, text);
    QFETCH(bool, passes);
    QFETCH(QString, hex);
    QCOMPARE(netIpSet::checkIp(text), passes);
    if (passes)
        QCOMPARE(netIpSet::StringToHenStr(text), hex);
}

void NetIpSetTest::setSendsTheNineteenBytesThenCreatesTheQueue_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("example address") << "192.168.1.100" << "255.255.255.0" << "192.168.1.1"
                                  << QByteArray::fromStdString(kAddressBytes);
    // ";" (59) and zero bytes inside the address are sent as they are.
    QTest::newRow("raw ; and zeros") << "10.0.59.1" << "255.0.0.0" << "10.0.0.254"
                                     << QByteArray("\x0A\x00\x3B\x01\xFF\x00\x00\x00\x0A\x00\x00\xFE", 12);
    // The x in the mask's last part is sent as a zero byte.
    QTest::newRow("mask part x counts as 0") << "172.16.0.9" << "255.255.255.x" << "172.16.0.1"
                                             << QByteArray("\xAC\x10\x00\x09\xFF\xFF\xFF\x00\xAC\x10\x00\x01", 12);
}

void NetIpSetTest::setSendsTheNineteenBytesThenCreatesTheQueue()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QByteArray, bytes);
    NetRig rig;
    rig.start();
    rig.typeAddress(ip, mask, gateway);
    rig.click("IDOK");

    // "SetIP=" is 6 bytes, the address 12 and ';' 1, which gives the 19 in the test's name.
    const std::string expected = "SetIP="s + bytes.toStdString() + ";";
    QCOMPARE(expected.size(), 19u);
    QCOMPARE(rig.setIpSent(), std::vector<std::string>{expected});
    // SetIP is the last bulk write; creating the queue sends nothing more to the printer.
    QCOMPARE(rig.received().back(), "SetIP="s + bytes.toStdString() + ";");
    QCOMPARE(std::string(rig.address.bytes.begin(), rig.address.bytes.end()), bytes.toStdString());
    QCOMPARE(rig.text("netIp"), ip);
    // The device is released after setting.
    QVERIFY(!rig.held());

    // The queue is created enabled, accepting and default, on port 9100 of the typed IP with the
    // shipped PPD. The CUPS restart runs once, and the status still reports success although the
    // script exits with 1.
    const Queue queue = Queue::read();
    QVERIFY(queue.exists);
    QVERIFY(queue.enabled);
    QVERIFY(queue.accepting);
    QVERIFY(queue.isDefault);
    QCOMPARE(queue.deviceUri, QStringLiteral("socket://%1:9100").arg(ip));
    QCOMPARE(queue.nickName, shippedNickName());
    QCOMPARE(rig.restartCalls(), QStringList{"cups restart"});
    QCOMPARE(rig.status(), kQueueAdded);
    QVERIFY(rig.window->isVisible());  // "设置打印机IP" does not close the window
}

void NetIpSetTest::validationStopsAtTheFirstFault_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("message");
    const QString ok = QStringLiteral("192.168.1.100");
    const QString okMask = QStringLiteral("255.255.255.0");
    const QString okGw = QStringLiteral("192.168.1.1");
    // Checks run field by field in the order IP, mask, gateway, and only the first fault is shown,
    // so a faulty mask or gateway after a faulty IP goes unreported.
    QTest::newRow("ip empty, rest filled") << "" << okMask << okGw << "请输入IP地址";
    QTest::newRow("all faulty") << "" << "x" << "1..2" << "请输入IP地址";
    QTest::newRow("ip three parts") << "192.168.1" << "" << "" << "请检查IP地址是否正确";
    QTest::newRow("mask empty") << ok << "" << "" << "请输入子网掩码";
    QTest::newRow("mask 256") << ok << "255.255.256.0" << "" << "请检查子网掩码是否正确";
    QTest::newRow("gateway empty") << ok << okMask << "" << "请输入默认网关";
    QTest::newRow("gateway empty part") << ok << okMask << "192.168..1" << "请检查默认网关是否正确";
    // These fields all pass checkIp, so the minus-sign and digits-only messages come from the
    // form's own later checks.
    QTest::newRow("ip minus") << "192.168.1.-1" << okMask << okGw << "请检查IP地址是否正确：不能含有负号";
    QTest::newRow("mask minus") << ok << "255.-255.255.0" << okGw << "请检查子网掩码是否正确：不能含有负号";
    QTest::newRow("gateway minus") << ok << okMask << "-1.0.0.0" << "请检查默认网关是否正确：不能含有负号";
    QTest::newRow("ip part x") << "192.168.1.x" << okMask << okGw << "请检查IP地址是否正确：只能是四段0到255的数字";
    QTest::newRow("ip with shell text") << "1.2.3.4;reboot" << okMask << okGw
                                        << "请检查IP地址是否正确：只能是四段0到255的数字";
}

void NetIpSetTest::validationStopsAtTheFirstFault()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, message);
    NetRig rig;
    rig.start();
    // Counted after start-up, so any open caused by the click would raise it.
    const int opened = rig.vp.initCalls;
    rig.typeAddress(ip, mask, gateway);
    rig.click("IDOK");
    QCOMPARE(rig.status(), message);
    QCOMPARE(rig.vp.initCalls, opened);  // the printer is not even opened
    QVERIFY(rig.setIpSent().empty());
    QVERIFY(!Queue::read().exists);
    QVERIFY(rig.restartCalls().isEmpty());
}

void NetIpSetTest::cancelWithEmptyFieldsOnlyCloses()
{
    NetRig rig;
    rig.start();
    // The cancel button runs the same checks as setting: with the fields cleared it shows the
    // empty-IP message, then closes without sending or creating anything.
    rig.click("clearBtn");
    rig.click("IDCANCEL");
    QCOMPARE(rig.status(), QStringLiteral("请输入IP地址"));
    QVERIFY(!rig.window->isVisible());
    QVERIFY(rig.setIpSent().empty());
    QVERIFY(!Queue::read().exists);
}

void NetIpSetTest::cancelWithValidFieldsChangesAndCreatesBeforeClosing()
{
    NetRig rig;
    rig.start();
    rig.typeAddress(QStringLiteral("10.20.30.40"), QStringLiteral("255.255.0.0"), QStringLiteral("10.20.0.1"));
    // Cancel with valid fields sends SetIP and creates the queue before it closes the window.
    rig.click("IDCANCEL");
    QCOMPARE(rig.setIpSent(), std::vector<std::string>{"SetIP=\x0A\x14\x1E\x28\xFF\xFF\x00\x00\x0A\x14\x00\x01;"s});
    const Queue queue = Queue::read();
    QVERIFY(queue.exists && queue.enabled && queue.isDefault);
    QCOMPARE(queue.deviceUri, QStringLiteral("socket://10.20.30.40:9100"));
    QVERIFY(!rig.window->isVisible());
    QVERIFY(!rig.held());
}

void NetIpSetTest::addPrinterWithoutUsbPrinter()
{
    NetRig rig;
    rig.plug(false);
    rig.start();
    // With no printer the window is in network mode, and only netIp is used.
    QCOMPARE(rig.status(), kNotFound);
    QVERIFY(!rig.usbMode());
    rig.type("netIp", QStringLiteral("10.1.2.3"));
    rig.click("addPrinter");

    const Queue queue = Queue::read();
    QVERIFY(queue.exists && queue.enabled && queue.accepting && queue.isDefault);
    QCOMPARE(queue.deviceUri, QStringLiteral("socket://10.1.2.3:9100"));
    QCOMPARE(queue.nickName, shippedNickName());
    QCOMPARE(rig.restartCalls(), QStringList{"cups restart"});
    QVERIFY(!rig.window->isVisible());
    // Adding a network printer neither opens the USB device nor writes to it.
    QCOMPARE(rig.vp.initCalls, 1);  // only the start-up looked for the printer
    QVERIFY(rig.received().empty());
}

void NetIpSetTest::typedShellTextCreatesAndRunsNothing()
{
    NetRig rig;
    rig.plug(false);
    rig.start();
    // Keeping '.' and '-' out of the path keeps the typed text at four dot-separated parts without
    // a minus sign, so it passes checkIp and reaches the form's digits-only check.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/netipsetXXXXXX"));  // no "." or "-" in it
    const QString marker = scratch.filePath(QStringLiteral("x"));
    const QString typed = QStringLiteral("1.2.3.4;touch ") + marker;
    QVERIFY(netIpSet::checkIp(typed));  // the address check lets it through

    rig.type("netIp", typed);
    rig.click("addPrinter");
    QCOMPARE(rig.status(), QStringLiteral("请检查IP地址是否正确：只能是四段0到255的数字"));
    QVERIFY(rig.window->isVisible());
    // Also when called directly, past the form's checks; cupsd itself would take the last one.
    QVERIFY(!rig.window->addPrinter(typed));
    QVERIFY(!rig.window->addPrinter(QStringLiteral("1.2.3.4;id")));
    QVERIFY(!rig.window->addPrinter(QStringLiteral("1.2.3.4:9100 -E;touch ") + marker));
    // The marker file is absent, so no shell ran the typed text.
    QVERIFY(!QFile::exists(marker));
    QVERIFY(!Queue::read().exists);
    QVERIFY(rig.restartCalls().isEmpty());
}

void NetIpSetTest::lpadminFailureIsReported()
{
    NetRig rig;
    rig.start();
    const QByteArray server = qgetenv("CUPS_SERVER");
    // The QTemporaryDir is destroyed at the end of this statement, so the socket path points at no
    // server and lpadmin fails.
    qputenv("CUPS_SERVER", QTemporaryDir().filePath(QStringLiteral("no-cupsd.sock")).toLocal8Bit());
    rig.typeAddress(QStringLiteral("192.168.1.50"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"));
    rig.click("IDCANCEL");
    // Restored before any lpstat call, so Queue::read asks the real private cupsd.
    qputenv("CUPS_SERVER", server);

    // The status carries lpadmin's own error text after the fixed prefix.
    QVERIFY2(rig.status().startsWith(QStringLiteral("添加网络打印机失败：lpadmin: ")), qPrintable(rig.status()));
    QCOMPARE(rig.setIpSent().size(), 1u);  // the printer's new address stands
    QVERIFY(rig.restartCalls().isEmpty());
    QVERIFY(rig.window->isVisible());  // the reason stays readable
    QVERIFY(!Queue::read().exists);

    // Switches to network mode so the same address can be added through addPrinter.
    rig.window->enableChange(false);
    rig.type("netIp", QStringLiteral("192.168.1.50"));
    rig.click("addPrinter");  // the same address, with cupsd reachable again
    QCOMPARE(rig.status(), kQueueAdded);
    QVERIFY(Queue::read().exists);
}

void NetIpSetTest::hangingRestartDoesNotStopTheFlow()
{
    NetRig rig;
    rig.plug(false);
    // The script sleeps 60 s, and the 300 ms restart time-out lets adding the printer finish
    // without waiting for it.
    rig.start(/*restartHangs=*/true);
    rig.type("netIp", QStringLiteral("10.9.8.7"));
    rig.click("addPrinter");
    QCOMPARE(rig.restartCalls(), QStringList{"cups restart"});
    QCOMPARE(rig.status(), kQueueAdded);
    QVERIFY(!rig.window->isVisible());
    QCOMPARE(Queue::read().deviceUri, QStringLiteral("socket://10.9.8.7:9100"));
}

void NetIpSetTest::enableChangeSwitchesModes_data()
{
    QTest::addColumn<bool>("usbMode");
    QTest::newRow("printer on USB") << true;
    QTest::newRow("network only") << false;
}

void NetIpSetTest::enableChangeSwitchesModes()
{
    QFETCH(bool, usbMode);
    NetRig rig;
    rig.plug(usbMode);
    netIpSet& window = rig.start();
    QCOMPARE(rig.usbMode(), usbMode);
    window.enableChange(!usbMode);  // and back again
    // Disabled by hand, so the next check shows that switching to USB mode enables it again while
    // network mode leaves it off.
    rig.widget<QPushButton>("findPrinter")->setEnabled(false);
    window.enableChange(usbMode);
    for (const char* name : {"IDOK", "clearBtn", "ipEdit", "maskEdit", "portEdit"})
        QVERIFY2(rig.widget<QWidget>(name)->isEnabled() == usbMode, name);
    for (const char* name : {"addPrinter", "netIp"})
        QVERIFY2(rig.widget<QWidget>(name)->isEnabled() == !usbMode, name);
    QCOMPARE(rig.widget<QWidget>("findPrinter")->isEnabled(), usbMode);  // network mode leaves it alone
    QCOMPARE(rig.usbMode(), usbMode);
    QCOMPARE(rig.widget<QGroupBox>("groupBox_3")->isVisible(), !usbMode);

    // "查找打印机" follows the printer: plugged in (or out) since the start.
    rig.widget<QPushButton>("findPrinter")->setEnabled(true);
    // Plugs the printer in or out, the opposite of the start; clicking findPrinter searches again
    // and switches the mode to match.
    rig.plug(!usbMode);
    rig.click("findPrinter");
    QCOMPARE(rig.usbMode(), !usbMode);
    QCOMPARE(rig.status(), usbMode ? kNotFound : QStringLiteral("获取当前打印机IP地址成功！"));
}

void NetIpSetTest::printerNotReadyIsHeldUntilTheNextAction()
{
    NetRig rig;
    // Five unanswered Status? queries exhaust the window's attempts at start-up.
    rig.printer.script("Status?").silence(5);
    netIpSet& window = rig.start();
    QCOMPARE(rig.status(), QStringLiteral("USB未连接打印机，请输入打印机IP，添加网络打印机"));
    QVERIFY(!rig.usbMode());
    // Five Status? attempts and no CheckIP?, because the printer never became ready.
    QCOMPARE(rig.received(), std::vector<std::string>(5, "Status?"));
    QVERIFY(rig.vp.sleeps.empty());  // netipset does not pause between attempts
    // The device stays open after the failed start-up: one init and no release.
    QVERIFY(window.deviceOpened && rig.held());

    rig.click("findPrinter");  // releases the held printer before opening it again
    // 2 = the release of the held device before opening it again, plus the release after the
    // successful search.
    QCOMPARE(rig.vp.releaseCalls, 2);
    QVERIFY(rig.usbMode());
    QVERIFY(!window.deviceOpened && !rig.held());

    // Held again by a second failed search, and closing the window releases it.
    rig.printer.script("Status?").silence(5);
    rig.click("findPrinter");
    QVERIFY(window.deviceOpened && rig.held());
    window.close();
    QVERIFY(!window.deviceOpened && !rig.held());
}

void NetIpSetTest::printerNotReadyWhenSetting()
{
    NetRig rig;
    rig.start();
    // Status? is answered once with a value not taken as ready, then silent four times, for five
    // attempts in all.
    rig.printer.script("Status?").answer("0003").silence(4);
    rig.typeAddress(QStringLiteral("192.168.1.100"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"));
    rig.click("IDOK");
    QCOMPARE(rig.status(), QStringLiteral("网络打印机设置失败，请检查打印机USB连接！"));
    QVERIFY(!rig.usbMode());
    QVERIFY(rig.setIpSent().empty());
    QVERIFY(!Queue::read().exists);
    QVERIFY(rig.window->deviceOpened && rig.held());

    rig.plug(false);
    // Back to USB mode so IDOK can be clicked again.
    rig.window->enableChange(true);
    const int released = rig.vp.releaseCalls;
    rig.click("IDOK");  // the held printer is released, then no printer is found
    QCOMPARE(rig.status(), kNotFound);
    // One more release: the device held since the failed setting.
    QCOMPARE(rig.vp.releaseCalls, released + 1);
    QVERIFY(!rig.window->deviceOpened);
}

void NetIpSetTest::clearEmptiesTheThreeFields()
{
    NetRig rig;
    rig.start();
    rig.click("clearBtn");
    // Clear empties only the three setting edits; netIp and the value labels keep the address read
    // at start-up.
    for (const char* name : {"ipEdit", "maskEdit", "portEdit"})
        QVERIFY(rig.text(name).isEmpty());
    QCOMPARE(rig.text("netIp"), QStringLiteral("192.168.1.100"));
    QCOMPARE(rig.text("Ip_label"), QStringLiteral("192.168.1.100"));
}

QTEST_MAIN(NetIpSetTest)
#include "netipset_tests.moc"
