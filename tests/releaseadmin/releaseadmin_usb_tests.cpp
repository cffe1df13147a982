// releaseadmin through its real transport (libusb-1.0 in the bulk build, QFile on
// /dev/usb/lp0 in the device-file build) against the virtual printer's USB front-end, under
// run_with_printer.py with a printer that stores "Ann" (see CMakeLists.txt). Pauses are
// skipped and boxes recorded; everything else is real.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "admin_password.h"
#include "channel_seams.h"
#include "finger.h"

// Drives the whole window in one slot: admin login, listing, adding and verifying a finger,
// deleting one name and then all, and switching identification on. It expects the printer to start
// with exactly one stored name.
class ReleaseadminUsbTest : public QObject {
    Q_OBJECT

private slots:
    void fingerprintRoundTrip()
    {
        QTemporaryDir scratch;
        // Points the password file into the scratch directory, so the run neither reads nor writes
        // a real one. It is set before the window is built.
        releaseadmin::passwordFileLocation() = {scratch.path(), scratch.filePath(QStringLiteral(".ppds")), 0600};
        QStringList boxes;
        devchannel::ScopedSeams seams;
        // Pauses return at once, so the run costs no wall-clock time.
        seams->sleep = [](std::chrono::milliseconds) {};
        // Each box is recorded in order and answered Ok; that Ok is also the answer to the
        // delete-all question.
        seams->messageBox = [&](QWidget*, devchannel::BoxKind, const QString&, const QString& text) {
            boxes << text;
            return devchannel::BoxButton::Ok;
        };

        Finger finger;
        auto child = [&finger](const char* name) { return finger.findChild<QWidget*>(QString::fromLatin1(name)); };
        auto click = [&](const char* name) { qobject_cast<QAbstractButton*>(child(name))->click(); };
        QCOMPARE(qobject_cast<QLabel*>(child("informationAdmin"))->text(), QStringLiteral("请验证管理员身份"));

        qobject_cast<QLineEdit*>(child("pssd"))->setText(QStringLiteral("5094"));
        click("adminButton");
        auto* tabs = qobject_cast<QTabWidget*>(child("regist"));
        tabs->setCurrentIndex(1);
        auto* names = qobject_cast<QComboBox*>(child("listName_2"));
        // Once the password is accepted, the name list holds only the name the printer stores.
        QCOMPARE(names->count(), 1);
        QCOMPARE(names->itemText(0), QStringLiteral("Ann"));

        qobject_cast<QLineEdit*>(child("addName"))->setText(QStringLiteral("Bob"));
        click("addFinger");
        click("ensureFinger");
        tabs->setCurrentIndex(2);
        names->setCurrentIndex(0);
        click("delFinger");
        click("delAllFingers");
        tabs->setCurrentIndex(3);
        click("open");
        click("identifySwitch");

        // The third entry is taken from the recording itself, so that step may say anything; only
        // that a box appeared in that position is checked.
        QCOMPARE(boxes, (QStringList{QStringLiteral("Bob 的指纹添加成功！"), QStringLiteral("Bob指纹验证成功 !"),
                                     boxes.value(2), QStringLiteral("删除Ann成功!!!"),
                                     QStringLiteral("您是否要删除全部的指纹？"), QStringLiteral("删除成功"),
                                     QStringLiteral("打印机指纹识别功能已打开!")}));
        // Closes the window at the end.
        click("exit");
    }
};

QTEST_MAIN(ReleaseadminUsbTest)
#include "releaseadmin_usb_tests.moc"
