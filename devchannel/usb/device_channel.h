// The channel operations that the tools' window classes offer under their own names, in the
// builds with the bulk transport (library velqor_devchannel): the bulk port over
// usb_communicate, and the device-file port on `lpPaths[lpIndex]` when `useLpFile` is set.
//
// A window class inherits DeviceChannel beside its Qt base, passes its profile, and after
// setupUi() hands over its status line (tools/common):
//
//     class Finger : public QDialog, public devchannel::DeviceChannel { ... };
//     Finger::Finger() : DeviceChannel(devchannel::releaseadminProfile()), ui(new Ui_Finger) {
//         ui->setupUi(this);
//         attachStatusLine(toolwindow::statusLine(ui->informationAdmin, this));
//         ...
//     }
//
// All I/O goes through devchannel::seams() (channel_seams.h).
#pragma once

#include <QStringList>

#include <memory>

#include "device_file_port.h"
#include "printer_channel.h"

namespace devchannel {

class DeviceChannel : public PrinterChannel {
public:
    explicit DeviceChannel(ChannelProfile profile);
    ~DeviceChannel() override;

    QByteArray writeAndReadPrinterFile(const QByteArray& command);
    bool onlyWriteToPrinterFile(const QByteArray& command);
    // Chooses the first of lpPaths that answers "Status?" with a known code.
    bool checkLpPth();

    static char ConvertHexChar(char c);
    static QByteArray HexStrToByteArray(const QString& text);
    static QString ByteArrayToHexStr(const QByteArray& bytes);
    static QString CharToHexStr(unsigned char* buffer, int count);

    // The bulk transport (usb_communicate in the real build).
    UsbPort& usb() { return *usb_; }

    QStringList lpPaths;
    int lpIndex = 0;
    bool useLpFile = false;
    bool deviceOpened = false;
    int bytes_read = 0;  // answer bytes of the last bulk exchange

protected:
    PrinterPort& port() override;

private:
    DeviceFilePort& deviceFile();

    std::unique_ptr<UsbPort> usb_;
    std::unique_ptr<PrinterPort> bulk_;
    DeviceFilePort deviceFile_;
};

}  // namespace devchannel
