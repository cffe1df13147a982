// releaseadmin in the user's language, either build: run under an English, a Chinese and the
// C locale. The fingerprint names are ASCII, so that any Chinese character is the tool's own.
#include <QtTest>

#include "releaseadmin_rig.h"
#include "window_language.h"

namespace {

const QString kProgram = QString::fromLatin1(releaseadmin::build::kProgramName);

QStringList boxTexts(const usbtest::InstalledSeams& seams)
{
    QStringList out;
    for (const usbtest::Box& box : seams.boxes)
        out << box.title << box.text;
    return out;
}

}  // namespace

class ReleaseadminLanguageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(language::installForLocale(kProgram), language::englishLocale()); }

    // Logged in, a stored finger identified, and the change-password dialog open.
    void windowsAndBoxesInTheLocalesLanguage()
    {
        Rig rig;
        rig.vp.fingers.names = {"Ann"};
        rig.vp.fingers.presented = "Ann";
        rig.start();
        rig.login(QStringLiteral("5094"));
        rig.button("ensureFinger")->click();
        rig.button("editpass")->click();
        QWidget* password = passwordDialog();
        QVERIFY(password != nullptr);
        const QStringList boxes = boxTexts(rig.seams);
        const QStringList texts = language::visibleTexts(rig.finger.get()) + language::visibleTexts(password) + boxes;

        if (language::englishLocale()) {
            QCOMPARE(language::withChinese(texts), QStringList());
            QCOMPARE(boxes, (QStringList{QStringLiteral("Notice"), QStringLiteral("Fingerprint of Ann identified!")}));
            return;
        }
        QCOMPARE(boxes, (QStringList{QStringLiteral("提示"), QStringLiteral("Ann指纹验证成功 !")}));
        QVERIFY(texts.contains(releaseadmin::build::kDeviceFileBuild ? QStringLiteral("informationAdmin=打印机链接成功！")
                                                                     : QStringLiteral("informationAdmin=打印机连接成功！")));
        for (const char* shown :
             {"Finger=指纹管理", "exit=关闭", "regist=管理员", "regist=注册指纹", "regist=删除指纹", "regist=指纹打印开关",
              "pushButton=重新链接打印机", "information=Ann指纹验证成功 !", "open=开启指纹功能",
              "ediepwd=修改密码", "ok=确定", "cancel=取消", "label_3=请输入新密码", "label_4=请确认新密码"})
            QVERIFY2(texts.contains(QString::fromUtf8(shown)), shown);
    }

    void retranslatesOnALanguageChange()
    {
        Rig rig;
        rig.start();
        rig.button("editpass")->click();
        QWidget* password = passwordDialog();
        QVERIFY(password != nullptr);
        const QStringList dynamic{QStringLiteral("informationAdmin"), QStringLiteral("information"),
                                  QStringLiteral("information2")};
        language::switchTo(kProgram, true);
        QCOMPARE(language::withChinese(language::visibleTexts(rig.finger.get(), dynamic)), QStringList());
        QCOMPARE(language::withChinese(language::visibleTexts(password)), QStringList());
        QCOMPARE(rig.tabs()->tabText(0), QStringLiteral("Admin"));
        language::switchTo(kProgram, false);
        QCOMPARE(rig.tabs()->tabText(0), QStringLiteral("管理员"));
        QCOMPARE(password->windowTitle(), QStringLiteral("修改密码"));
        language::switchTo(kProgram, language::englishLocale());
    }
};

QTEST_MAIN(ReleaseadminLanguageTest)
#include "releaseadmin_language_tests.moc"
