#include <QApplication>

#include "netipset.h"
#include "window_seams.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    devchannel::seams().messageBox = toolwindow::messageBox;
    netIpSet window(nullptr);
    window.show();
    return app.exec();
}
