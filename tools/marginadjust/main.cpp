#include <QApplication>

#include "marginadjustment.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    MarginAdjustment window(nullptr);
    window.show();
    return app.exec();
}
