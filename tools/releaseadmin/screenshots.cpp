// Renders every tab of releaseadmin (and the change-password dialog) into PNG files, for the
// README, in the language of the locale. Runs against the virtual printer under umockdev; see
// screenshots.sh.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "admin_password.h"
#include "build_traits.h"
#include "channel_seams.h"
#include "finger.h"
#include "tool_translations.h"

// Renders each tab after the admin button is clicked, then the dialog opened by editpass, and
// exits with 1 when any PNG could not be saved.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString program = QString::fromLatin1(releaseadmin::build::kProgramName);
    // English pictures are named <program>-en-...; the Chinese ones <program>-...
    const bool english = velqor::installTranslations(app, program, QStringLiteral(VELQOR_TRANSLATIONS_BUILD_DIR));
    // The output directory is the first argument, or the current directory when none is given.
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString prefix = english ? program + QStringLiteral("-en") : program;
    QTemporaryDir scratch;
    // The password file is redirected into a scratch directory that is removed when scratch goes
    // out of scope, so the run leaves none behind.
    releaseadmin::passwordFileLocation() = {scratch.path(), scratch.filePath(QStringLiteral(".ppds")), 0600};
    // Waits return at once and every message box answers Ok, so no wait or dialog stops the run.
    devchannel::seams().sleep = [](std::chrono::milliseconds) {};
    devchannel::seams().messageBox = [](QWidget*, devchannel::BoxKind, const QString&, const QString&) {
        return devchannel::BoxButton::Ok;
    };

    Finger finger;
    finger.findChild<QLineEdit*>(QStringLiteral("pssd"))->setText(QStringLiteral("5094"));
    finger.findChild<QPushButton*>(QStringLiteral("adminButton"))->click();
    finger.findChild<QLineEdit*>(QStringLiteral("addName"))->setText(QStringLiteral("李四"));
    auto* tabs = finger.findChild<QTabWidget*>(QStringLiteral("regist"));
    bool saved = true;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        // With outDir "out" and prefix "p-en", tab 2 is saved as "out/p-en-tab2.png"; &= keeps any
        // earlier failure.
        saved &= finger.grab().save(QStringLiteral("%1/%2-tab%3.png").arg(outDir, prefix).arg(tab));
    }
    finger.findChild<QPushButton*>(QStringLiteral("editpass"))->click();
    // If no top-level widget is named "ediepwd", no password picture is written and saved is left
    // unchanged.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("ediepwd"))
            saved &= window->grab().save(QStringLiteral("%1/%2-password.png").arg(outDir, prefix));
    return saved ? 0 : 1;
}
