// releaseadmin's window driven through its widgets by object name, against the in-process
// virtual printer, in virtual time. Compiled once per build; `kLp` marks the device-file build.
#include <QMessageBox>
#include <QTimer>

#include <sys/stat.h>

#include "releaseadmin_rig.h"
#include "window_seams.h"

using namespace std::chrono_literals;
using releaseadmin::build::kDeviceFileBuild;

namespace {

constexpr bool kLp = kDeviceFileBuild;
const QString kNotice = QStringLiteral("提示");
const QString kError = QStringLiteral("错误");

QString box(const QString& title, const QString& text)
{
    return title + QLatin1Char('|') + text;
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

}  // namespace

class ReleaseadminTest : public QObject {
    Q_OBJECT

private slots:
    // Start, reconnect, leaving.
    void startWithPrinter();
    void startPrinterNotReady();
    void startWithoutPrinterThenReconnect();
    void reconnectLogsOut();
    void exitReleasesOnce();
    // Login and password file.
    void tabGuardBeforeLogin();
    void firstLoginCreatesPasswordFile();
    void firstLoginKeepsTheInstalledFolder();
    void loginTokenRules_data();
    void loginTokenRules();
    void unreadablePasswordFileEndsProgram();
    void passwordChange_data();
    void passwordChange();
    void passwordChangeWithoutFile();
    void passwordChangeThatCannotBeWritten();
    // Name lists.
    void refreshList_data();
    void refreshList();
    void refreshListRefusesOtherAnswers();
    void tabChangeFetchesList();
    void refreshButton();
    void refreshButtonNeverAnswers();
    // Registration.
    void registerNameLength_data();
    void registerNameLength();
    void registerDuplicateName();
    void registerSuccessRefreshesList();
    void registerResetsCommand();
    void registerStatusRows_data();
    void registerStatusRows();
    void registerPlaceFingerUsesTwelvePasses();
    void registerLiftFingerUsesNoPass();
    void registerLiftFingerForeverEnds();
    void registerReplyRows_data();
    void registerReplyRows();
    void registerPrinterBusy();
    // Identification.
    void identifyStoredFinger();
    void identifyStatusRows_data();
    void identifyStatusRows();
    void identifyUnknownStatusEnds();
    void identifyReplyRows_data();
    void identifyReplyRows();
    void identifyPrinterBusy();
    // Deletion.
    void deleteOne();
    void deleteOneCancelled();
    void deleteOneEmptyName();
    void deleteOneStatusRows_data();
    void deleteOneStatusRows();
    void deleteOneUnknownReply();
    void deleteAll();
    void deleteAllUnknownReplyBoxEveryPass();
    void deleteAllReadyUsesTwoPasses();
    void deleteAllStoreEmptyReply();
    // Release switch.
    void releaseSwitch();
    void releaseSwitchNothingChosen();
    void releaseSwitchNotSent();
    // Real message boxes, answered by clicking their buttons.
    void realBoxWrongPassword();
    void realQuestionCancelAndOk();
};

void ReleaseadminTest::startWithPrinter()
{
    Rig rig;
    rig.start();
    QVERIFY(rig.finger->isVisible());
    QCOMPARE(rig.finger->windowTitle(), QStringLiteral("指纹管理"));
    QCOMPARE(rig.line("informationAdmin"), QStringLiteral("请验证管理员身份"));
    QVERIFY(rig.button("adminButton")->isEnabled());
    QVERIFY(!rig.button("editpass")->isEnabled());
    QVERIFY(!rig.button("addFinger")->isEnabled());
    QCOMPARE(rig.tabs()->currentIndex(), 0);
    QCOMPARE(rig.vp.initCalls, kLp ? 0 : 1);
    QCOMPARE(rig.vp.sent(), std::vector<std::string>{"Status?"});
    QVERIFY(rig.seams.boxes.empty());
}

void ReleaseadminTest::startPrinterNotReady()
{
    Rig rig;
    rig.vp.printer.script("Status?").answer("1003;").answer("1003;").answer("0003;").answer("0003;").answer("1003;");
    rig.start();
    QCOMPARE(rig.boxTexts(), box(kError, kLp ? QStringLiteral("打印机链接异常！") : QStringLiteral("打印机USB连接异常！")));
    QCOMPARE(rig.line("informationAdmin"), kLp ? QStringLiteral("打印机链接失败") : QStringLiteral("打印机连接失败"));
    QVERIFY(rig.button("adminButton")->isEnabled());
}

void ReleaseadminTest::startWithoutPrinterThenReconnect()
{
    if (kLp)
        QSKIP("the device-file build does not look for the printer on USB");
    Rig rig;
    rig.vp.faults.initResult = 252;
    rig.start();
    QCOMPARE(rig.line("informationAdmin"), QStringLiteral("查找打印机失败，请检查打印机USB连接!"));
    QVERIFY(!rig.button("adminButton")->isEnabled());
    QVERIFY(!rig.edit("pssd")->isEnabled());
    QVERIFY(rig.vp.sent().empty());
    QVERIFY(rig.seams.boxes.empty());

    rig.button("pushButton")->click();  // still absent (kernel driver refusing counts the same)
    rig.vp.faults.initResult = 255;
    rig.button("pushButton")->click();
    QCOMPARE(rig.line("informationAdmin"), QStringLiteral("查找打印机失败，请检查打印机连接状况"));
    QCOMPARE(rig.vp.releaseCalls, 0);

    rig.vp.faults.initResult = 0;  // plugged in
    rig.button("pushButton")->click();
    QCOMPARE(rig.line("informationAdmin"), QStringLiteral("请验证管理员身份"));
    QVERIFY(rig.button("adminButton")->isEnabled());
    QVERIFY(rig.edit("pssd")->isEnabled());
}

void ReleaseadminTest::reconnectLogsOut()
{
    Rig rig;
    rig.startLoggedIn();
    rig.button("pushButton")->click();
    QCOMPARE(rig.vp.sent(), std::vector<std::string>{"Status?"});
    rig.tabs()->setCurrentIndex(1);
    if (kLp) {  // the device-file build only asks the printer again
        QCOMPARE(rig.tabs()->currentIndex(), 1);
        QVERIFY(rig.button("editpass")->isEnabled());
        return;
    }
    QCOMPARE(rig.tabs()->currentIndex(), 0);
    QVERIFY(!rig.button("editpass")->isEnabled());
    QCOMPARE(rig.vp.releaseCalls, 1);
    QCOMPARE(rig.vp.initCalls, 2);
    QVERIFY(rig.button("addFinger")->isEnabled());  // kept; the tab guard keeps it out of reach

    rig.vp.printer.script("Status?").silence(5);
    rig.button("pushButton")->click();
    QCOMPARE(rig.boxTexts(), box(kError, QStringLiteral("打印机连接异常！")));
}

void ReleaseadminTest::exitReleasesOnce()
{
    Rig rig;
    rig.start();
    rig.button("exit")->click();
    QVERIFY(!rig.finger->isVisible());
    rig.finger->close();
    QCOMPARE(rig.vp.releaseCalls, kLp ? 0 : 1);
}

void ReleaseadminTest::tabGuardBeforeLogin()
{
    Rig rig;
    rig.start();
    rig.vp.printer.clearRecord();
    for (int tab : {1, 2, 3}) {
        rig.tabs()->setCurrentIndex(tab);
        QCOMPARE(rig.tabs()->currentIndex(), 0);
    }
    QVERIFY(rig.vp.sent().empty());
}

// On a fresh system even the folders above the password folder may be missing (no
// /usr/lib/qiro): they are made, and nothing becomes writable or readable by others.
void ReleaseadminTest::firstLoginCreatesPasswordFile()
{
    Rig rig;
    releaseadmin::PasswordFileLocation& location = releaseadmin::passwordFileLocation();
    const QString above = QFileInfo(location.directory).path();
    location.directory = above + QStringLiteral("/usr/lib/qiro/.ad");
    location.path = location.directory + QStringLiteral("/.ppds");
    rig.start();
    QVERIFY(!QFile::exists(above + QStringLiteral("/usr")));
    rig.login(QStringLiteral("5094"));
    QCOMPARE(rig.passwordFileContent(), QByteArray("NTA5NA=="));
    QCOMPARE(modeOf(rig.passwordPath()), kLp ? mode_t(0600) : mode_t(0660));
    QCOMPARE(modeOf(location.directory), mode_t(0750));
    for (const char* folder : {"/usr", "/usr/lib", "/usr/lib/qiro"})
        QCOMPARE(modeOf(above + QLatin1String(folder)), mode_t(0755));
    QCOMPARE(rig.line("informationAdmin"), QStringLiteral("管理员认证成功"));
    QVERIFY(rig.edit("pssd")->text().isEmpty());
    for (const char* name : {"addFinger", "delAllFingers", "delFinger", "identifySwitch", "ensureFinger", "modFinger",
                             "editpass"})
        QVERIFY2(rig.button(name)->isEnabled(), name);
    QVERIFY(rig.edit("addName")->isEnabled());
    QVERIFY(rig.list("listName")->isEnabled() && rig.list("listName_2")->isEnabled());
    QVERIFY(rig.child<QRadioButton>("open")->isEnabled() && rig.child<QRadioButton>("close")->isEnabled());
    QVERIFY(rig.seams.boxes.empty());
    rig.tabs()->setCurrentIndex(3);
    QCOMPARE(rig.tabs()->currentIndex(), 3);
}

// The install gives the folder its group and mode; a login that finds the file gone only
// writes the file.
void ReleaseadminTest::firstLoginKeepsTheInstalledFolder()
{
    Rig rig;
    const QString directory = releaseadmin::passwordFileLocation().directory;
    QVERIFY(QDir().mkpath(directory));
    QVERIFY(QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                 QFile::ExeGroup));
    rig.start();
    rig.login(QStringLiteral("5094"));
    QCOMPARE(rig.line("informationAdmin"), QStringLiteral("管理员认证成功"));
    QCOMPARE(modeOf(directory), mode_t(0710));
}

void ReleaseadminTest::loginTokenRules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("stored password") << QByteArray("c2VjcmV0") << QStringLiteral("secret") << true;
    QTest::newRow("extra lines ignored") << QByteArray("c2VjcmV0\nb3RoZXI=\n") << QStringLiteral("secret") << true;
    QTest::newRow("only the first token") << QByteArray("c2VjcmV0\nb3RoZXI=\n") << QStringLiteral("other") << false;
    QTest::newRow("no token, empty typed") << QByteArray("  \n") << QString() << true;
    QTest::newRow("no token, text typed") << QByteArray("") << QStringLiteral("5094") << false;
    QTest::newRow("case-sensitive") << QByteArray("U2VjcmV0") << QStringLiteral("secret") << false;
    QTest::newRow("cut at zero byte") << QByteArray("YWJjZABlZg==") << QStringLiteral("abcd") << true;
    QTest::newRow("wrong password") << QByteArray("NTA5NA==") << QStringLiteral("5095") << false;
}

void ReleaseadminTest::loginTokenRules()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    Rig rig;
    rig.writePasswordFile(file);
    rig.start();
    rig.login(typed);
    QVERIFY(rig.edit("pssd")->text().isEmpty());
    rig.tabs()->setCurrentIndex(3);
    QCOMPARE(rig.tabs()->currentIndex(), accepted ? 3 : 0);
    QCOMPARE(rig.boxTexts(), accepted ? QString() : box(kError, QStringLiteral("密码错误!")));
    QCOMPARE(rig.passwordFileContent(), file);
}

void ReleaseadminTest::unreadablePasswordFileEndsProgram()
{
    Rig rig;
    QDir().mkpath(rig.passwordPath());  // a directory where the file should be: exists, but no file opens
    rig.start();
    rig.login(QStringLiteral("5094"));
    // The tool's own words, then why.
    QCOMPARE(rig.boxTexts(), box(kError, QStringLiteral("配置文件错误!\n%1：Is a directory").arg(rig.passwordPath())));
    QVERIFY(!rig.finger->isVisible());
}

void ReleaseadminTest::passwordChange_data()
{
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("refusal");  // empty: stored
    const QString forty(40, QLatin1Char('p'));
    const QString fortyOne(41, QLatin1Char('p'));
    QTest::newRow("4 characters") << QStringLiteral("abcd") << QStringLiteral("abcd") << QString();
    QTest::newRow("40 characters") << forty << forty << QString();
    QTest::newRow("Chinese password") << QStringLiteral("管理密码") << QStringLiteral("管理密码") << QString();
    QTest::newRow("3 characters") << QStringLiteral("abc") << QStringLiteral("abc") << QStringLiteral("输入密码过短!");
    QTest::newRow("41 characters") << fortyOne << fortyOne << QStringLiteral("输入密码过长!");
    QTest::newRow("empty confirmation") << QStringLiteral("abcd") << QString() << QStringLiteral("输入密码为空!");
    QTest::newRow("mismatch") << QStringLiteral("abcd") << QStringLiteral("abce")
                              << QStringLiteral("两次输入密码不同，请重新输入!");
    QTest::newRow("empty new text") << QString() << QStringLiteral("abcd")
                                    << QStringLiteral("两次输入密码不同，请重新输入!");
}

void ReleaseadminTest::passwordChange()
{
    QFETCH(QString, newText);
    QFETCH(QString, confirmation);
    QFETCH(QString, refusal);
    Rig rig;
    rig.startLoggedIn();
    rig.button("editpass")->click();
    QWidget* dialog = passwordDialog();
    QVERIFY(dialog != nullptr && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("修改密码"));
    auto* first = dialog->findChild<QLineEdit*>(QStringLiteral("pssdedit"));
    auto* second = dialog->findChild<QLineEdit*>(QStringLiteral("pssdedit2"));
    first->setText(newText);
    second->setText(confirmation);
    dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();

    if (refusal.isEmpty()) {
        QCOMPARE(rig.boxTexts(), box(kNotice, QStringLiteral("密码修改成功，请使用新密码!")));
        QCOMPARE(rig.passwordFileContent(), newText.toUtf8().toBase64());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(first->text(), newText);  // kept for the next showing
        rig.login(QStringLiteral("5094"));
        QCOMPARE(rig.seams.boxes.back().text, QStringLiteral("密码错误!"));
        rig.login(newText);
        QCOMPARE(rig.line("informationAdmin"), QStringLiteral("管理员认证成功"));
        return;
    }
    QCOMPARE(rig.boxTexts(), box(kError, refusal));
    QVERIFY(dialog->isVisible());
    QVERIFY(first->text().isEmpty() && second->text().isEmpty());
    QCOMPARE(rig.passwordFileContent(), QByteArray("NTA5NA=="));
    rig.login(QStringLiteral("5094"));
    QCOMPARE(rig.line("informationAdmin"), QStringLiteral("管理员认证成功"));
}

void ReleaseadminTest::passwordChangeWithoutFile()
{
    Rig rig;
    rig.startLoggedIn();
    QFile::remove(rig.passwordPath());
    rig.button("editpass")->click();
    QWidget* dialog = passwordDialog();
    dialog->findChild<QLineEdit*>(QStringLiteral("pssdedit"))->setText(QStringLiteral("abcd"));
    dialog->findChild<QLineEdit*>(QStringLiteral("pssdedit2"))->setText(QStringLiteral("abcd"));
    dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    QCOMPARE(rig.boxTexts(),
             box(kNotice, QStringLiteral("文件丢失，请重新安装!\n%1 不存在：请重新安装 velqor-tb7350dn-driver 软件包，或以 root "
                                         "身份运行 /opt/velqor/tb7350dn/bin/velqor-layout。")
                              .arg(rig.passwordPath())));
    QVERIFY(!dialog->isVisible());
    QVERIFY(!QFile::exists(rig.passwordPath()));
}

// A store that fails is not reported as done.
void ReleaseadminTest::passwordChangeThatCannotBeWritten()
{
    Rig rig;
    rig.startLoggedIn();
    releaseadmin::passwordFileLocation().path = QStringLiteral("/dev/full");
    rig.button("editpass")->click();
    QWidget* dialog = passwordDialog();
    dialog->findChild<QLineEdit*>(QStringLiteral("pssdedit"))->setText(QStringLiteral("abcd"));
    dialog->findChild<QLineEdit*>(QStringLiteral("pssdedit2"))->setText(QStringLiteral("abcd"));
    dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    QCOMPARE(rig.boxTexts(), box(kNotice, QStringLiteral("文件丢失，请重新安装!")));
    QVERIFY(!dialog->isVisible());
}

void ReleaseadminTest::refreshList_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty list") << QByteArray("6007,;") << 0 << QStringList{QString()};
    QTest::newRow("two names") << QByteArray("6007,Ann-Bob;") << 2 << QStringList{"Ann", "Bob"};
    QTest::newRow("one name") << QByteArray("6007,Ann;") << 1 << QStringList{"Ann"};
    QTest::newRow("name with a dash") << QByteArray("6007,Mary-Ann;") << 2 << QStringList{"Mary", "Ann"};
    QTest::newRow("zero byte") << QByteArray("6007,An\0n-Bob;", 14) << 2 << QStringList{"An", "Bob"};
    QTest::newRow("Chinese names") << QByteArray("6007,张三-李四;") << 2 << QStringList{"张三", "李四"};
}

void ReleaseadminTest::refreshList()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, count);
    QFETCH(QStringList, names);
    Rig rig;
    rig.start();
    rig.finger->refreshList(answer);
    QCOMPARE(rig.entries("listName"), names);
    QCOMPARE(rig.entries("listName_2"), names);
    QCOMPARE(rig.counter("lcdNumber"), count);
    QCOMPARE(rig.counter("lcdNumber_2"), count);
}

void ReleaseadminTest::refreshListRefusesOtherAnswers()
{
    Rig rig;
    rig.start();
    rig.finger->refreshList("6007,Ann;");
    rig.finger->refreshList("send error");
    QCOMPARE(rig.line("information"), QStringLiteral("刷新失败"));
    QCOMPARE(rig.line("information2"), QStringLiteral("刷新失败"));
    QCOMPARE(rig.entries("listName"), QStringList{"Ann"});
    QCOMPARE(rig.counter("lcdNumber"), 1);
}

void ReleaseadminTest::tabChangeFetchesList()
{
    Rig rig;
    rig.vp.fingers.names = {"Ann", "Bob"};
    rig.startLoggedIn();
    rig.tabs()->setCurrentIndex(1);
    QCOMPARE(rig.line("information"), QStringLiteral("指纹注册与验证"));
    QCOMPARE(rig.entries("listName"), (QStringList{"Ann", "Bob"}));
    rig.tabs()->setCurrentIndex(2);
    QCOMPARE(rig.line("information2"), QStringLiteral("指纹删除"));
    QCOMPARE(rig.vp.sent(), (std::vector<std::string>{"FingerName?", "FingerName?"}));  // no status first
}

void ReleaseadminTest::refreshButton()
{
    Rig rig;
    rig.vp.fingers.names = {"Ann"};
    rig.startLoggedIn();
    rig.edit("addName")->setText(QStringLiteral("typed"));
    rig.vp.printer.script("FingerName?").answer("6245;").answer("3065;");
    rig.button("modFinger")->click();
    QCOMPARE(rig.line("information"), QStringLiteral("刷新成功！"));
    QVERIFY(rig.edit("addName")->text().isEmpty());
    QCOMPARE(rig.entries("listName_2"), QStringList{"Ann"});
    QCOMPARE(rig.vp.countSent("FingerName?"), 3);
    QCOMPARE(rig.slept(), 2000ms);

    rig.vp.printer.script("Status?").silence(5);
    rig.button("modFinger")->click();
    QCOMPARE(rig.line("information"), QStringLiteral("打印机错误"));
    QCOMPARE(rig.boxTexts(), box(kNotice, QStringLiteral("刷新失败，请重试!")));
}

void ReleaseadminTest::refreshButtonNeverAnswers()
{
    Rig rig;
    rig.startLoggedIn();
    for (int i = 0; i < 12; ++i)
        rig.vp.printer.script("FingerName?").answer("6245;");
    rig.button("modFinger")->click();
    QCOMPARE(rig.vp.countSent("FingerName?"), 10);
    QCOMPARE(rig.line("information"), QStringLiteral("刷新失败！"));
    QCOMPARE(rig.slept(), 10000ms);
    QVERIFY(rig.seams.boxes.empty());
}

void ReleaseadminTest::registerNameLength_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sent");
    QTest::newRow("20 characters") << QString(20, QLatin1Char('n')) << true;
    QTest::newRow("20 Chinese characters") << QString(20, QChar(0x6307)) << true;
    QTest::newRow("21 characters") << QString(21, QLatin1Char('n')) << false;
    QTest::newRow("empty") << QString() << false;
}

void ReleaseadminTest::registerNameLength()
{
    QFETCH(QString, name);
    QFETCH(bool, sent);
    Rig rig;
    rig.startLoggedIn();
    rig.edit("addName")->setText(name);
    rig.button("addFinger")->click();
    if (!sent) {
        QCOMPARE(rig.boxTexts(), box(kNotice, QStringLiteral("请输入正确的名称！")));
        QVERIFY(rig.vp.sent().empty());
        return;
    }
    const auto& record = rig.vp.printer.record();
    const auto registration = std::find_if(record.begin(), record.end(),
                                           [](const vprinter::Command& c) { return c.key == "RegisterFinger"; });
    QVERIFY(registration != record.end());
    QCOMPARE(QByteArray::fromStdString(registration->value), name.toUtf8());
    QCOMPARE(registration->value.size(), size_t(name.toUtf8().size()));  // 60 bytes for 20 Chinese characters
}

void ReleaseadminTest::registerDuplicateName()
{
    Rig rig;
    rig.vp.fingers.names = {"Ann", "Bob"};
    rig.startLoggedIn();
    rig.edit("addName")->setText(QStringLiteral("Bob"));
    rig.button("addFinger")->click();
    QCOMPARE(rig.boxTexts(), box(kNotice, QStringLiteral("名称Bob已存在！")));
    QVERIFY(rig.edit("addName")->text().isEmpty());
    QCOMPARE(rig.vp.sent(), (std::vector<std::string>{"Status?", "FingerName?"}));
}

void ReleaseadminTest::registerSuccessRefreshesList()
{
    Rig rig;
    rig.vp.fingers.names = {"Ann"};
    rig.startLoggedIn();
    rig.edit("addName")->setText(QStringLiteral("张三"));
    rig.button("addFinger")->click();
    const QString done = QStringLiteral("张三 的指纹添加成功！");
    QCOMPARE(rig.boxTexts(), box(kNotice, done));
    QCOMPARE(rig.line("information"), done);
    QCOMPARE(rig.entries("listName"), (QStringList{"Ann", "张三"}));
    QCOMPARE(rig.counter("lcdNumber_2"), 2);
    QCOMPARE(rig.vp.sent(), (std::vector<std::string>{"Status?", "FingerName?", "RegisterFinger=张三;", "Status?",
                                                      "Status?", "Status?", "Status?", "FingerName?"}));
}

void ReleaseadminTest::registerResetsCommand()
{
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("RegisterFinger=Ann;").answer("6001;");
    rig.edit("addName")->setText(QStringLiteral("Ann"));
    rig.button("addFinger")->click();
    QCOMPARE(rig.line("information"), QStringLiteral("指纹操作失败！"));
    rig.edit("addName")->setText(QStringLiteral("Bob"));
    rig.button("addFinger")->click();
    QCOMPARE(rig.vp.countSent("RegisterFinger=Bob;"), 1);
    QCOMPARE(rig.vp.fingers.names, (std::vector<std::string>{"Bob"}));
}

void ReleaseadminTest::registerStatusRows_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("boxText");
    QTest::newRow("6033 poor image") << QByteArray("6033;") << QStringLiteral("图像质量不好，请调整！")
                                     << QStringLiteral("图像质量不好，请重新注册！");
    QTest::newRow("6025 finger stored") << QByteArray("6025;") << QStringLiteral("该指纹已存在！")
                                        << QStringLiteral("该指纹已存在!");
    QTest::newRow("6022 store full") << QByteArray("6022;") << QStringLiteral("指纹数量达到上限！")
                                     << QStringLiteral("打印机中指纹数达到上限！");
    QTest::newRow("6035 timed out") << QByteArray("6035;") << QStringLiteral("指纹操作超时！") << QString();
    QTest::newRow("6065 cancelled") << QByteArray("6065;") << QStringLiteral("取消指纹操作！") << QString();
    QTest::newRow("6000 done") << QByteArray("6000;") << QStringLiteral("指纹操作成功！") << QString();
    QTest::newRow("6001 failed") << QByteArray("6001;") << QStringLiteral("指纹操作失败！") << QString();
    QTest::newRow("other code") << QByteArray("6999;") << (kLp ? QStringLiteral("请稍候……") : QStringLiteral("请放手指!"))
                                << QStringLiteral("添加指纹失败！");
    QTest::newRow("channel failure") << QByteArray("") << (kLp ? QStringLiteral("请稍候……") : QStringLiteral("请放手指!"))
                                     << QStringLiteral("添加指纹失败！");
}

void ReleaseadminTest::registerStatusRows()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, line);
    QFETCH(QString, boxText);
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("Status?").answer("0001;");  // checkStatus
    if (status.isEmpty())
        rig.vp.printer.script("Status?").silence();
    else
        rig.vp.printer.script("Status?").answer(status.toStdString());
    rig.edit("addName")->setText(QStringLiteral("Ann"));
    rig.button("addFinger")->click();
    QCOMPARE(rig.line("information"), line);
    QCOMPARE(rig.boxTexts(), boxText.isEmpty() ? QString() : box(kNotice, boxText));
    QCOMPARE(rig.vp.countSent("Status?"), 2);
    QVERIFY(rig.vp.fingers.names.empty());
}

void ReleaseadminTest::registerPlaceFingerUsesTwelvePasses()
{
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("Status?").answer("0001;");
    for (int i = 0; i < 12; ++i)
        rig.vp.printer.script("Status?").answer("6002;");
    rig.edit("addName")->setText(QStringLiteral("Ann"));
    rig.button("addFinger")->click();
    QCOMPARE(rig.vp.countSent("Status?"), 1 + 12);
    QCOMPARE(rig.slept(), 24000ms);
    QCOMPARE(rig.line("information"), QStringLiteral("请放手指！"));
    QVERIFY(rig.seams.boxes.empty());

    // "0001" while accepted: 2 s and one pass each, too.
    rig.vp.printer.clearRecord();
    rig.vp.sleeps.clear();
    for (int i = 0; i < 14; ++i)
        rig.vp.printer.script("Status?").answer("0001;");
    rig.edit("addName")->setText(QStringLiteral("Bob"));
    rig.button("addFinger")->click();
    QCOMPARE(rig.vp.countSent("Status?"), 1 + 12);
    QCOMPARE(rig.slept(), 24000ms);
    QCOMPARE(rig.line("information"), QStringLiteral("请稍候……"));
}

void ReleaseadminTest::registerLiftFingerUsesNoPass()
{
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("Status?").answer("0001;");
    for (int i = 0; i < 20; ++i)
        rig.vp.printer.script("Status?").answer("6244;");
    rig.edit("addName")->setText(QStringLiteral("Ann"));
    rig.button("addFinger")->click();  // then the store's own 6002, 6244, 6002, 6177
    QCOMPARE(rig.vp.fingers.names, std::vector<std::string>{"Ann"});
    QCOMPARE(rig.boxTexts(), box(kNotice, QStringLiteral("Ann 的指纹添加成功！")));
    QCOMPARE(rig.slept(), (20 + 1) * 2000ms + 2 * 2000ms);
}

void ReleaseadminTest::registerLiftFingerForeverEnds()
{
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("Status?").answer("0001;");
    for (int i = 0; i < 1000; ++i)
        rig.vp.printer.script("Status?").answer("6244;");
    rig.edit("addName")->setText(QStringLiteral("Ann"));
    rig.button("addFinger")->click();
    QCOMPARE(rig.vp.countSent("Status?"), 1 + 30);
    QCOMPARE(rig.line("information"), QStringLiteral("请离开手指！"));
}

void ReleaseadminTest::registerReplyRows_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<int>("statusPolls");
    QTest::newRow("6245 module error") << QByteArray("6245;") << QStringLiteral("指纹模块通讯错误！") << QString() << 12;
    QTest::newRow("6000 done") << QByteArray("6000;") << QStringLiteral("指纹操作成功！") << QString() << 1;
    QTest::newRow("6001 failed") << QByteArray("6001;") << QStringLiteral("指纹操作失败！") << QString() << 1;
    QTest::newRow("6022 store full") << QByteArray("6022;") << QStringLiteral("打印机中指纹数达到上限！")
                                     << QStringLiteral("打印机中指纹数达到上限！") << 1;
    QTest::newRow("other") << QByteArray("3065;") << QStringLiteral("添加指纹指令错误，请重试") << QString() << 1;
}

void ReleaseadminTest::registerReplyRows()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, line);
    QFETCH(QString, boxText);
    QFETCH(int, statusPolls);
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("RegisterFinger=Ann;").answer(reply.toStdString());
    rig.edit("addName")->setText(QStringLiteral("Ann"));
    rig.button("addFinger")->click();
    QCOMPARE(rig.line("information"), line);
    QCOMPARE(rig.boxTexts(), boxText.isEmpty() ? QString() : box(kNotice, boxText));
    QCOMPARE(rig.vp.countSent("Status?"), 1 + statusPolls);
    QCOMPARE(rig.vp.countSent("RegisterFinger=Ann;"), 1);  // never sent again
    QCOMPARE(rig.slept(), statusPolls == 12 ? 12000ms : 0ms);
}

void ReleaseadminTest::registerPrinterBusy()
{
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("Status?").silence(5);
    rig.edit("addName")->setText(QStringLiteral("Ann"));
    rig.button("addFinger")->click();
    QCOMPARE(rig.line("information"), QStringLiteral("打印机链接忙，请重试"));
    QCOMPARE(rig.vp.countSent("FingerName?"), 0);
}

void ReleaseadminTest::identifyStoredFinger()
{
    Rig rig;
    rig.vp.fingers.names = {"Ann", "张三"};
    rig.vp.fingers.presented = "张三";
    rig.startLoggedIn();
    rig.button("ensureFinger")->click();
    const QString done = QStringLiteral("张三指纹验证成功 !");
    QCOMPARE(rig.boxTexts(), box(kNotice, done));
    QCOMPARE(rig.line("information"), done);
    QCOMPARE(rig.slept(), 2000ms);  // one "6002" pass first
}

void ReleaseadminTest::identifyStatusRows_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("boxText");
    QTest::newRow("6018 unknown") << QByteArray("6018;") << QStringLiteral("该指纹尚未注册")
                                  << QStringLiteral("该指纹尚未注册");
    QTest::newRow("6033 poor image") << QByteArray("6033;") << QStringLiteral("指纹识别错误")
                                     << QStringLiteral("图像质量不好");
    QTest::newRow("6245 module") << QByteArray("6245;") << QStringLiteral("指纹模块通信异常!")
                                 << QStringLiteral("指纹模块通信异常");
    QTest::newRow("6021 empty store") << QByteArray("6021;") << QStringLiteral("无存储指纹!") << QString();
    QTest::newRow("6035 timed out") << QByteArray("6035;") << QStringLiteral("指纹操作超时!") << QString();
    // The bulk channel already cuts the answer at its zero byte; the device file keeps it.
    const QString cut = kLp ? QStringLiteral("Ann") : QStringLiteral("An指纹验证成功 !");
    QTest::newRow("6176 zero byte in name") << QByteArray("6176,Ann\0x;", 11) << cut << cut;
}

void ReleaseadminTest::identifyStatusRows()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, line);
    QFETCH(QString, boxText);
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("Status?").answer("0001;").answer(status.toStdString());
    rig.button("ensureFinger")->click();
    QCOMPARE(rig.line("information"), line);
    QCOMPARE(rig.boxTexts(), boxText.isEmpty() ? QString() : box(kNotice, boxText));
    QCOMPARE(rig.vp.sent(), (std::vector<std::string>{"Status?", "IdentifyFinger?", "Status?"}));
}

void ReleaseadminTest::identifyUnknownStatusEnds()
{
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("Status?").answer("0001;");
    for (int i = 0; i < 10; ++i)
        rig.vp.printer.script("Status?").answer("6999;");
    rig.button("ensureFinger")->click();
    QCOMPARE(rig.vp.countSent("Status?"), 1 + 10);
    QCOMPARE(rig.slept(), 10000ms);
    QVERIFY(rig.seams.boxes.empty());

    // "6002" passes wait 2 s each, "0001" passes 1 s.
    rig.vp.printer.clearRecord();
    rig.vp.sleeps.clear();
    rig.vp.printer.script("Status?").answer("0001;");
    for (int i = 0; i < 5; ++i)
        rig.vp.printer.script("Status?").answer("6002;").answer("0001;");
    rig.button("ensureFinger")->click();
    QCOMPARE(rig.vp.countSent("Status?"), 1 + 10);
    QCOMPARE(rig.slept(), 15000ms);
    QCOMPARE(rig.line("information"), QStringLiteral("请稍候……"));
}

void ReleaseadminTest::identifyReplyRows_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::chrono::milliseconds>("waited");
    QTest::newRow("6245") << QByteArray("6245;") << QStringLiteral("指纹模块通讯异常！") << std::chrono::milliseconds(1s);
    QTest::newRow("6000") << QByteArray("6000;") << QStringLiteral("指纹操作成功！") << std::chrono::milliseconds(0);
    QTest::newRow("6001") << QByteArray("6001;") << QStringLiteral("指纹操作失败！") << std::chrono::milliseconds(0);
    QTest::newRow("other") << QByteArray("3065;") << QStringLiteral("验证指令错误！") << std::chrono::milliseconds(0);
}

void ReleaseadminTest::identifyReplyRows()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, line);
    QFETCH(std::chrono::milliseconds, waited);
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("IdentifyFinger?").answer(reply.toStdString());
    rig.button("ensureFinger")->click();
    QCOMPARE(rig.line("information"), line);
    QCOMPARE(rig.slept(), waited);
    QCOMPARE(rig.vp.countSent("Status?"), 2);
    QVERIFY(rig.seams.boxes.empty());
}

void ReleaseadminTest::identifyPrinterBusy()
{
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("Status?").silence(5);
    rig.button("ensureFinger")->click();
    QCOMPARE(rig.boxTexts(), box(kNotice, QStringLiteral("打印机忙，请稍候重试")));
    QCOMPARE(rig.vp.countSent("IdentifyFinger?"), 0);
}

void ReleaseadminTest::deleteOne()
{
    Rig rig;
    rig.vp.fingers.names = {"Ann", "Bob"};
    rig.startLoggedIn();
    rig.tabs()->setCurrentIndex(2);
    rig.list("listName_2")->setCurrentIndex(1);
    rig.vp.printer.clearRecord();
    rig.button("delFinger")->click();
    QCOMPARE(rig.seams.boxes.at(0).kind, devchannel::BoxKind::Question);
    QCOMPARE(rig.seams.boxes.at(0).text,
             kLp ? QStringLiteral("您是否要删除Bob的指纹？") : QStringLiteral("您是否要删除该指纹??"));
    QCOMPARE(rig.seams.boxes.at(1).text, QStringLiteral("删除Bob成功!!!"));
    QCOMPARE(rig.line("information2"), QStringLiteral("删除完成！"));
    QCOMPARE(rig.entries("listName_2"), QStringList{"Ann"});
    QCOMPARE(rig.vp.sent(),
             (std::vector<std::string>{"Status?", "DeleteSingleFinger=Bob;", "Status?", "FingerName?"}));
}

void ReleaseadminTest::deleteOneCancelled()
{
    Rig rig;
    rig.vp.fingers.names = {"Ann"};
    rig.startLoggedIn();
    rig.seams.boxAnswer = devchannel::BoxButton::Cancel;
    rig.button("delFinger")->click();
    rig.button("delAllFingers")->click();
    QCOMPARE(rig.seams.boxes.size(), size_t(2));
    QVERIFY(rig.vp.sent().empty());
}

void ReleaseadminTest::deleteOneEmptyName()
{
    Rig rig;
    rig.startLoggedIn();
    rig.button("delFinger")->click();
    QCOMPARE(rig.vp.countSent("DeleteSingleFinger=;"), 1);
    QCOMPARE(rig.line("information2"), QStringLiteral("指纹存储为空！"));
}

void ReleaseadminTest::deleteOneStatusRows_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<int>("polls");
    QTest::newRow("6021 empty") << QByteArray("6021;") << QStringLiteral("指纹存储为空！") << QString() << 1;
    QTest::newRow("6245 module") << QByteArray("6245;") << QStringLiteral("指纹模块通讯错误！") << QString() << 1;
    QTest::newRow("6096 nothing chosen") << QByteArray("6096;") << QStringLiteral("删除失败，列表为空！")
                                         << box(kError, QStringLiteral("指纹列表空或者未选中指纹！")) << 1;
    QTest::newRow("6000 done") << QByteArray("6000;") << QStringLiteral("指纹操作成功！") << QString() << 1;
    QTest::newRow("6001 failed") << QByteArray("6001;") << QStringLiteral("指纹操作失败！") << QString() << 1;
    QTest::newRow("0001 keeps polling") << QByteArray("0001;") << QStringLiteral("请稍候……") << QString() << 10;
    QTest::newRow("other keeps polling") << QByteArray("6999;") << QStringLiteral("请稍候……") << QString() << 10;
}

void ReleaseadminTest::deleteOneStatusRows()
{
    QFETCH(QByteArray, status);
    QFETCH(QString, line);
    QFETCH(QString, boxes);
    QFETCH(int, polls);
    Rig rig;
    rig.vp.fingers.names = {"Ann"};
    rig.startLoggedIn();
    rig.vp.printer.script("Status?").answer("0001;");
    for (int i = 0; i < 10; ++i)
        rig.vp.printer.script("Status?").answer(status.toStdString());
    rig.button("delFinger")->click();
    rig.seams.boxes.erase(rig.seams.boxes.begin());  // the question
    QCOMPARE(rig.line("information2"), line);
    QCOMPARE(rig.boxTexts(), boxes);
    QCOMPARE(rig.vp.countSent("Status?"), 1 + polls);
    QCOMPARE(rig.slept(), polls == 10 ? 10000ms : 0ms);
}

void ReleaseadminTest::deleteOneUnknownReply()
{
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("DeleteSingleFinger=;").answer("3065;");
    rig.button("delFinger")->click();
    QCOMPARE(rig.line("information2"), QStringLiteral("删除失败，请重试！"));
    QCOMPARE(rig.vp.countSent("Status?"), 1 + 10);
    QCOMPARE(rig.vp.countSent("DeleteSingleFinger=;"), 1);
    QCOMPARE(rig.slept(), 10000ms);
}

void ReleaseadminTest::deleteAll()
{
    Rig rig;
    rig.vp.fingers.names = {"Ann", "Bob"};
    rig.startLoggedIn();
    rig.tabs()->setCurrentIndex(2);
    rig.button("delAllFingers")->click();
    QCOMPARE(rig.seams.boxes.at(0).text, QStringLiteral("您是否要删除全部的指纹？"));
    QCOMPARE(rig.seams.boxes.at(1).text, QStringLiteral("删除成功"));
    QCOMPARE(rig.line("information2"), QStringLiteral("全部删除完成！"));
    QCOMPARE(rig.list("listName")->count(), 0);
    QCOMPARE(rig.list("listName_2")->count(), 0);
    QCOMPARE(rig.counter("lcdNumber_2"), 2);  // until the next refresh
    QVERIFY(rig.vp.fingers.names.empty());
}

void ReleaseadminTest::deleteAllUnknownReplyBoxEveryPass()
{
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("DeleteAllFinger?").answer("3065;");
    rig.button("delAllFingers")->click();
    QCOMPARE(rig.seams.boxes.size(), size_t(1 + 10));
    QCOMPARE(rig.seams.boxes.back().text, QStringLiteral("删除失败请重试！"));
    QCOMPARE(rig.slept(), 10000ms);
}

void ReleaseadminTest::deleteAllReadyUsesTwoPasses()
{
    Rig rig;
    rig.vp.fingers.names = {"Ann"};
    rig.startLoggedIn();
    rig.vp.printer.script("Status?").answer("0001;");
    for (int i = 0; i < 10; ++i)
        rig.vp.printer.script("Status?").answer("0001;");
    rig.button("delAllFingers")->click();
    QCOMPARE(rig.vp.countSent("Status?"), 1 + 5);
    QCOMPARE(rig.slept(), 10000ms);
    QCOMPARE(rig.line("information2"), QStringLiteral("请稍候……"));
}

void ReleaseadminTest::deleteAllStoreEmptyReply()
{
    Rig rig;
    rig.startLoggedIn();
    rig.vp.printer.script("DeleteAllFinger?").answer("6021;");
    rig.button("delAllFingers")->click();
    QCOMPARE(rig.line("information2"), QStringLiteral("无存储指纹！"));

    rig.vp.printer.script("Status?").silence(5);
    rig.button("delAllFingers")->click();
    QCOMPARE(rig.seams.boxes.back().text, QStringLiteral("打印机忙，请稍候重试！"));
}

void ReleaseadminTest::releaseSwitch()
{
    Rig rig;
    rig.startLoggedIn();
    auto* open = rig.child<QRadioButton>("open");
    auto* close = rig.child<QRadioButton>("close");
    rig.tabs()->setCurrentIndex(3);
    open->click();
    QVERIFY(!open->isEnabled() && close->isEnabled() && rig.button("identifySwitch")->isEnabled());
    rig.button("identifySwitch")->click();
    QVERIFY(rig.vp.fingers.releaseOn);
    QCOMPARE(rig.boxTexts(), box(kNotice, QStringLiteral("打印机指纹识别功能已打开!")));
    QVERIFY(!rig.button("identifySwitch")->isEnabled());

    close->click();
    QVERIFY(!close->isEnabled() && open->isEnabled() && rig.button("identifySwitch")->isEnabled());
    rig.button("identifySwitch")->click();
    QVERIFY(!rig.vp.fingers.releaseOn);
    QCOMPARE(rig.seams.boxes.back().text, QStringLiteral("打印机指纹识别功能已关闭!"));
    QCOMPARE(rig.vp.sent(), (std::vector<std::string>{"Status?", "StartFinger=On;", "Status?", "StartFinger=Off;"}));
}

void ReleaseadminTest::releaseSwitchNothingChosen()
{
    Rig rig;
    rig.startLoggedIn();
    rig.button("identifySwitch")->click();
    QCOMPARE(rig.boxTexts(), box(kNotice, QStringLiteral("请选择操作!")));
    QCOMPARE(rig.vp.sent(), std::vector<std::string>{"Status?"});

    rig.vp.printer.script("Status?").silence(5);
    rig.button("identifySwitch")->click();
    QCOMPARE(rig.seams.boxes.back().text, QStringLiteral("打印机忙，请稍候……"));
}

void ReleaseadminTest::releaseSwitchNotSent()
{
    if (kLp)
        QSKIP("a device file that answered the status probe also takes the command");
    Rig rig;
    rig.startLoggedIn();
    rig.child<QRadioButton>("open")->click();
    rig.vp.faults.shortWrite = 7;  // the 7 bytes of "Status?" pass, the 15-byte command does not
    rig.button("identifySwitch")->click();
    QCOMPARE(rig.boxTexts(), box(kError, QStringLiteral("打印机被占用请稍候再试!")));
    QVERIFY(!rig.vp.fingers.releaseOn);
}

void ReleaseadminTest::realBoxWrongPassword()
{
    Rig rig;
    rig.start();
    devchannel::seams().messageBox = toolwindow::messageBox;
    QString seenTitle;
    QString seenText;
    QTimer::singleShot(50, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(shown != nullptr);
        seenTitle = shown->windowTitle();
        seenText = shown->text();
        QCOMPARE(shown->buttons().size(), 1);
        QTest::mouseClick(shown->button(QMessageBox::Ok), Qt::LeftButton);
    });
    rig.login(QStringLiteral("wrong"));
    QCOMPARE(seenTitle, kError);
    QCOMPARE(seenText, QStringLiteral("密码错误!"));
}

void ReleaseadminTest::realQuestionCancelAndOk()
{
    Rig rig;
    rig.vp.fingers.names = {"Ann"};
    rig.startLoggedIn();
    rig.tabs()->setCurrentIndex(2);
    rig.vp.printer.clearRecord();
    devchannel::seams().messageBox = toolwindow::messageBox;
    QStringList seen;
    auto answerWith = [&](QMessageBox::StandardButton which) {
        QTimer::singleShot(50, [&seen, which] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(shown != nullptr);
            seen << shown->text();
            QTest::mouseClick(shown->button(which), Qt::LeftButton);
        });
    };
    answerWith(QMessageBox::Cancel);
    rig.button("delFinger")->click();
    QVERIFY(rig.vp.sent().empty());

    answerWith(QMessageBox::Ok);  // the question
    QTimer::singleShot(200, [&] { answerWith(QMessageBox::Ok); });  // the outcome box that follows
    rig.button("delFinger")->click();
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(2), QStringLiteral("删除Ann成功!!!"));
    QVERIFY(rig.vp.fingers.names.empty());
}

QTEST_MAIN(ReleaseadminTest)
#include "releaseadmin_tests.moc"
