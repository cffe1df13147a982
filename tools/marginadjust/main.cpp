#include <QApplication>

#include "marginadjustment.h"
#include "tool_translations.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    velqor::installTranslations(app, QStringLiteral("marginadjust"));
    MarginAdjustment window(nullptr);
    window.show();
    return app.exec();
}
