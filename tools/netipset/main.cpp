/*
 * Starts the network setup tool with its translations, sends device-channel message boxes through
 * the tool window's box, and shows netIpSet.
 */
#include <QApplication>

#include "netipset.h"
#include "tool_translations.h"
#include "window_seams.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    velqor::installTranslations(app, QStringLiteral("netipset"));
    devchannel::seams().messageBox = toolwindow::messageBox;
    netIpSet window(nullptr);
    window.show();
    return app.exec();
}
