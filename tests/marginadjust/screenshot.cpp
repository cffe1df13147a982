// Renders the margin dialog, connected to the in-process virtual printer, into a PNG, in the
// language of the locale.
//   marginadjust_screenshot OUT.png      (QT_QPA_PLATFORM=offscreen)
#include <QApplication>

#include "marginadjustment.h"
#include "tool_translations.h"
#include "virtual_usb.h"
#include "vprinter/margin.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    velqor::installTranslations(app, QStringLiteral("marginadjust"), QStringLiteral(VELQOR_TRANSLATIONS_BUILD_DIR));
    if (argc != 2)
        return 2;
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    vprinter::RedOffsets offsets{3, -2, 0, 1.5, 0, 0};
    vprinter::addMarginFamily(vp.printer, offsets);
    MarginAdjustment window(nullptr);
    window.show();
    return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
