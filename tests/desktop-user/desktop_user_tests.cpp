// The tools as a desktop user sees them: each window on the installed files at their real paths
// (no test locations), the printer in-process. desktop-user.sh runs this as root on a fresh
// system and as users in and out of the group lpadmin, in a namespace with the product installed,
// and checks the files afterwards. VELQOR_DESKTOP_USER says which: "fresh-root", "member",
// "outsider" (not in lpadmin), "newcomer" (added to lpadmin since logging in, so not yet in
// force). Those two are refused, and each refusal says why and what to do. Compiled with the
// bulk tools, or (VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY) with releaseadmin's device-file build alone.
#include "require_child.h"
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "admin_password.h"
#include "finger.h"
#include "virtual_usb.h"
#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
#include "marginadjustment.h"
#include "netipset.h"
#include "vprinter/margin.h"
#include "watermark.h"
#endif

namespace {

QString role()
{
    return qEnvironmentVariable("VELQOR_DESKTOP_USER");
}

bool refused()
{
    return role() == QLatin1String("outsider") || role() == QLatin1String("newcomer");
}

// What a refused user must be told to do: join lpadmin, or log in again.
QString advice()
{
    if (role() == QLatin1String("newcomer"))
        return QStringLiteral("您已加入 lpadmin 组，但当前登录尚未生效：请注销后重新登录。");
    return QStringLiteral("您不是 lpadmin 组的成员：请管理员运行 sudo adduser %1 lpadmin，然后注销并重新登录。")
        .arg(qEnvironmentVariable("VELQOR_DESKTOP_USER_NAME"));
}

QString boxTexts(const usbtest::InstalledSeams& seams)
{
    QStringList texts;
    for (const usbtest::Box& box : seams.boxes)
        texts << box.text;
    return texts.join(QLatin1Char('\n'));
}

QWidget* passwordDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ediepwd"))
            return w;
    return nullptr;
}

}  // namespace

class DesktopUserTest : public QObject {
    Q_OBJECT

private slots:
    void releaseadminLogsInAndChangesThePassword();
#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
    void watermarkWritesItsResults_data();
    void watermarkWritesItsResults();
    void marginadjustSetsAnOffset();
    void netipsetCreatesTheQueue();
#endif
};

// A member (or root on a fresh system) logs in with the default password and sets "abcd"; a
// refused user gets the file error with its reason and the program ends.
void DesktopUserTest::releaseadminLogsInAndChangesThePassword()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams{vp};
    Finger finger;
    finger.show();
    requireChild<QLineEdit>(&finger, "pssd")->setText(QStringLiteral("5094"));
    requireChild<QPushButton>(&finger, "adminButton")->click();
    if (refused()) {
        const QString text = boxTexts(seams);
        QVERIFY2(text.startsWith(QStringLiteral("配置文件错误!\n没有修改 ")) && text.endsWith(advice()), qPrintable(text));
        QVERIFY(!finger.isVisible());
        return;
    }
    QCOMPARE(boxTexts(seams), QString());
    QCOMPARE(requireChild<QLabel>(&finger, "informationAdmin")->text(), QStringLiteral("管理员认证成功"));
    if (role() == QLatin1String("fresh-root"))
        return;

    requireChild<QPushButton>(&finger, "editpass")->click();
    QWidget* dialog = passwordDialog();
    QVERIFY(dialog != nullptr);
    requireChild<QLineEdit>(dialog, "pssdedit")->setText(QStringLiteral("abcd"));
    requireChild<QLineEdit>(dialog, "pssdedit2")->setText(QStringLiteral("abcd"));
    requireChild<QPushButton>(dialog, "ok")->click();
    QCOMPARE(boxTexts(seams), QStringLiteral("密码修改成功，请使用新密码!"));
    requireChild<QLineEdit>(&finger, "pssd")->setText(QStringLiteral("abcd"));
    requireChild<QPushButton>(&finger, "adminButton")->click();
    QCOMPARE(requireChild<QLabel>(&finger, "informationAdmin")->text(), QStringLiteral("管理员认证成功"));
}

#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
void DesktopUserTest::watermarkWritesItsResults_data()
{
    QTest::addColumn<bool>("net");
    QTest::newRow("usb") << false;
    QTest::newRow("net") << true;
}

// Members write all four results; for a refused user the generation fails, says why, and writes
// nothing (desktop-user.sh checks the files).
void DesktopUserTest::watermarkWritesItsResults()
{
    QFETCH(bool, net);
    waterMark window(net ? netQueueFiles() : usbQueueFiles());
    requireChild<QLineEdit>(&window, "textWater")->setText(QStringLiteral("样本"));
    requireChild<QPushButton>(&window, "generate")->click();
    const QString status = requireChild<QLabel>(&window, "statusBar")->text();
    if (!refused()) {
        QCOMPARE(status, QStringLiteral("水印生成成功！"));
        return;
    }
    QVERIFY2(status.startsWith(QStringLiteral("水印生成失败：没有修改 /var/opt/velqor/tb7350dn/watermark/WaterMarkdA4")) &&
                 status.endsWith(advice()),
             qPrintable(status));
}

// The printer is the desktop user's through udev; group membership plays no part.
void DesktopUserTest::marginadjustSetsAnOffset()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams{vp};
    vprinter::RedOffsets offsets;
    vprinter::addMarginFamily(vp.printer, offsets);
    MarginAdjustment window(nullptr);
    requireChild<QComboBox>(&window, "red_A4_top")->setCurrentIndex(3);
    QTest::mouseClick(requireChild<QPushButton>(&window, "btn_red_A4_top"), Qt::LeftButton);
    QCOMPARE(requireChild<QLabel>(&window, "informationAdmin")->text(), QStringLiteral("设置A4红色顶边距成功！"));
}

// lpadmin, run by the tool, creates the queue for a member, and for a newcomer (CUPS asks the
// group database, not the login); CUPS refuses an outsider, and the status line says so, why,
// and what to do. The restart is left out: a user cannot restart CUPS, and the test must
// not reach the system's.
void DesktopUserTest::netipsetCreatesTheQueue()
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams{vp};
    vp.faults.initResult = 252;  // no printer on USB: the queue is added by address
    netIpSet window(nullptr);
    window.queueCommands.restartProgram = QStringLiteral("/bin/true");
    window.show();
    requireChild<QLineEdit>(&window, "netIp")->setText(QStringLiteral("10.1.2.3"));
    requireChild<QPushButton>(&window, "addPrinter")->click();
    const QString status = requireChild<QLabel>(&window, "informationAdmin")->text();
    if (role() != QLatin1String("outsider")) {
        QCOMPARE(status, QStringLiteral("添加网络打印机成功！"));
        QVERIFY(!window.isVisible());
    } else {
        QVERIFY2(status.startsWith(QStringLiteral("添加网络打印机失败：")) && status.endsWith(u'\n' + advice()),
                 qPrintable(status));
        QVERIFY(window.isVisible());
    }
}
#endif

QTEST_MAIN(DesktopUserTest)
#include "desktop_user_tests.moc"
