// Renders the network setup window into two PNGs: with the printer on USB (its address
// read) and with no printer (network queue only), against the in-process virtual printer, in
// the language of the locale.
//   netipset_screenshot USB.png NETWORK.png      (QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QLineEdit>

#include "netipset.h"
#include "tool_translations.h"
#include "virtual_usb.h"
#include "vprinter/netip.h"

namespace {

constexpr int kNotFound = 252;

bool render(bool printerOnUsb, const char* path)
{
    usbtest::VirtualPrinter vp;
    usbtest::InstalledSeams seams(vp);
    vprinter::NetAddress address;
    vprinter::addNetIpFamily(vp.printer, address);
    vp.faults.initResult = printerOnUsb ? 0 : kNotFound;
    netIpSet window(nullptr);
    if (!printerOnUsb)
        window.findChild<QLineEdit*>(QStringLiteral("netIp"))->setText(QStringLiteral("192.168.1.100"));
    window.show();
    return window.grab().save(QString::fromLocal8Bit(path));
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    velqor::installTranslations(app, QStringLiteral("netipset"), QStringLiteral(VELQOR_TRANSLATIONS_BUILD_DIR));
    if (argc != 3)
        return 2;
    return render(true, argv[1]) && render(false, argv[2]) ? 0 : 1;
}
