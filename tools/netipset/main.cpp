#include <QApplication>

#include "netipset.h"
#include "tool_translations.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    velqor::installTranslations(app, QStringLiteral("netipset"));
    netIpSet window(nullptr);
    window.show();
    return app.exec();
}
