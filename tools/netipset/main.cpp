#include <QApplication>

#include "netipset.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    netIpSet window(nullptr);
    window.show();
    return app.exec();
}
