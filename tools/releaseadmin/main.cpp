// releaseadmin: the printer's fingerprint manager. Qt 6 reads and writes UTF-8 as its locale
// codec on its own, so the program sets no text codecs.
#include <QApplication>

#include "build_traits.h"
#include "finger.h"
#include "tool_translations.h"
#include "window_seams.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    velqor::installTranslations(app, QString::fromLatin1(releaseadmin::build::kProgramName));
    devchannel::seams().messageBox = toolwindow::messageBox;
    Finger finger;
    finger.show();
    return app.exec();
}
