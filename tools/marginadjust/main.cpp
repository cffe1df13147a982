#include <QApplication>

#include "marginadjustment.h"
#include "window_seams.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    devchannel::seams().messageBox = toolwindow::messageBox;
    MarginAdjustment window(nullptr);
    window.show();
    return app.exec();
}
