// The channel of releaseadmin's device-file build: every exchange on /dev/usb/lp0, its own
// status lines, and "0003" when the device file cannot be used; when permission is why, the
// failed status line says so and what to do.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "channel_window.h"
#include "device_file_port.h"
#include "virtual_usb.h"

namespace {

// User and group id that refusedDeviceFileNamesItsGroup takes on as its effective ids, so the
// process is outside lp; the expected message names the user nobody to match.
constexpr uid_t kNobody = 65534;

// A channel whose port never reaches the printer, for a reason the port names.
class UnreachableChannel : public QWidget, public devchannel::PrinterChannel {
public:
    // Members are built in declaration order, port_ before informationAdmin, and the label gets
    // this widget as its parent.
    explicit UnreachableChannel(QString reason)
        : PrinterChannel(devchannel::releaseadminDeviceFileProfile()), port_(std::move(reason)),
          informationAdmin(new QLabel(this))
    {
        // Done in the body, once informationAdmin exists, so the status line has a label to write
        // to.
        attachStatusLine(toolwindow::statusLine(informationAdmin, this));
    }

private:
    // Every exchange answers "0003" and every send fails. The reason is returned exactly as given,
    // so an empty reason reaches the channel as "no reason".
    struct Port : devchannel::PrinterPort {
        explicit Port(QString why) : why_(std::move(why)) {}
        QByteArray exchange(const QByteArray&) override { return "0003"; }
        bool send(const QByteArray&) override { return false; }
        QString whyUnreachable() override { return why_; }
        QString why_;
    };
    // Overriding port() makes every exchange, send and reason request of the channel go to port_.
    devchannel::PrinterPort& port() override { return port_; }
    Port port_;

public:
    QLabel* informationAdmin;
};

}  // namespace

class DeviceFileChannelTest : public QObject {
    Q_OBJECT

private slots:
    void exchangesGoToLp0();
    void unusableFileLooksBusy();
    void ownStatusLines();
    void failedStatusSaysWhy_data();
    void failedStatusSaysWhy();
    void refusedDeviceFileNamesItsGroup();
};

// The device-file seam is replaced after InstalledSeams has installed its own, so this factory is
// the one in use; it records the path it is asked for, so the test sees which file the channel
// opens.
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

// With no device files, the exchange answers "0003", the same as a busy printer. So checkStatus
// shows the busy line at each of its five pauses and ends on the failure line.
void DeviceFileChannelTest::unusableFileLooksBusy()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    vp.deviceFiles.clear();
    QStringList lines;
    ChannelWindow w(devchannel::releaseadminDeviceFileProfile());
    // Set after w exists, because the lambda reads w's label.
    devchannel::seams().sleep = [&](std::chrono::milliseconds) { lines << w.informationAdmin->text(); };

    QCOMPARE(w.writeAndReadPrinter("Status?"), QByteArray("0003"));
    QVERIFY(!w.onlyWriteToPrinter("StartFinger=On;"));
    QVERIFY(!w.checkStatus());
    QCOMPARE(lines, QStringList(5, QStringLiteral("打印机忙，请稍候……")));
    QCOMPARE(w.informationAdmin->text(), QStringLiteral("打印机链接失败"));
}

// The device-file profile has status lines of its own, spelled unlike the bulk builds' lines in
// channel_tests.cpp. One silent attempt gives exactly one pause, which shows the connecting line,
// before the success line.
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

// An empty reason leaves the failure line alone; a non-empty one follows it after a newline.
void DeviceFileChannelTest::failedStatusSaysWhy_data()
{
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("status");
    QTest::newRow("no reason: the failure alone") << QString() << QStringLiteral("打印机链接失败");
    QTest::newRow("a reason follows the failure") << QStringLiteral("理由") << QStringLiteral("打印机链接失败\n理由");
}

void DeviceFileChannelTest::failedStatusSaysWhy()
{
    QFETCH(QString, reason);
    QFETCH(QString, status);
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    UnreachableChannel channel(reason);
    QVERIFY(!channel.checkStatus());
    QCOMPARE(channel.informationAdmin->text(), status);
}

// A device file of the group lp that the user may not open: the port names the group and the
// command that makes the user a member; a file the user may open, or none at all, has no reason.
void DeviceFileChannelTest::refusedDeviceFileNamesItsGroup()
{
    // Root is needed to give the file to group lp and to switch the effective ids to a user
    // outside it.
    if (::geteuid() != 0)
        QSKIP("needs root, to take the place of a user outside lp");
    const group* lp = ::getgrnam("lp");
    if (!lp)
        QSKIP("no group lp");
    QTemporaryDir dir;
    // A QTemporaryDir is created readable only by its owner; without 0755 the user nobody would be
    // stopped by the directory instead of by the file's group.
    QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString device = dir.filePath(QStringLiteral("lp0"));
    QFile file(device);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Owner root, group lp, mode 0660: only root and members of lp may open the file.
    QVERIFY(::chown(QFile::encodeName(device).constData(), 0, lp->gr_gid) == 0);
    QVERIFY(::chmod(QFile::encodeName(device).constData(), 0660) == 0);

    // Still root here, so the file can be opened and there is no reason; a file that does not
    // exist gives no reason either.
    devchannel::DeviceFilePort port(device, "0003");
    QCOMPARE(port.whyUnreachable(), QString());
    devchannel::DeviceFilePort none(dir.filePath(QStringLiteral("lp9")), "0003");
    QCOMPARE(none.whyUnreachable(), QString());

    // Supplementary groups and the group id are dropped while the effective user is still root,
    // because once seteuid gives up root, the other two calls would be refused.
    QVERIFY(::setgroups(0, nullptr) == 0 && ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0);
    const QString why = port.whyUnreachable();
    // The user id comes back first, since setegid needs root. This happens before the comparison,
    // so a failed QCOMPARE, which returns at once, does not leave the process running as nobody.
    QVERIFY(::seteuid(0) == 0 && ::setegid(0) == 0);
    QCOMPARE(why, QStringLiteral("没有使用打印机 %1 的权限。您不是 lp 组的成员：请管理员运行 sudo adduser nobody lp，然后注销并重新登录。")
                      .arg(device));
}

QTEST_MAIN(DeviceFileChannelTest)
#include "channel_lp_tests.moc"
