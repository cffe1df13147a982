/*
 * Starts the margin dialog after installing the tool's translations and routing the channel's
 * boxes to QMessageBox.
 */
#include <QApplication>

#include "marginadjustment.h"
#include "tool_translations.h"
#include "window_seams.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    velqor::installTranslations(app, QStringLiteral("marginadjust"));
    devchannel::seams().messageBox = toolwindow::messageBox;
    MarginAdjustment window(nullptr);
    window.show();
    return app.exec();
}
