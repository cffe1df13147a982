// The channel operations that the tools' window classes offer under their own names.
//
// A window class inherits DeviceChannel beside its Qt base, passes its profile, and after
// setupUi() hands over its status line and itself:
//
//     class Finger : public QDialog, public devchannel::DeviceChannel { ... };
//     Finger::Finger() : DeviceChannel(devchannel::releaseadminProfile()), ui(new Ui_Finger) {
//         ui->setupUi(this);
//         attachStatusLine(ui->informationAdmin, this);
//         ...
//     }
//
// Bulk builds (library velqor_devchannel) hold the bulk transport (`usb()`, the four
// usb_communicate operations), `lpPaths`, `lpIndex`, `useLpFile`, `deviceOpened` and
// `bytes_read`, and carry the device-file transport as the ...File operations. The
// device-file build (library velqor_devchannel_lp, which defines
// VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY) has neither libusb nor those members: its
// writeAndReadPrinter and onlyWriteToPrinter are the device-file operations on /dev/usb/lp0.
//
// All I/O goes through devchannel::seams() (channel_seams.h).
#pragma once

#include "channel_profile.h"
#include "channel_seams.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QLabel;
class QWidget;

namespace devchannel {

class DeviceChannel {
public:
    static constexpr int kStatusAttempts = 5;
    static constexpr int kMaxDeviceFileReads = 8193;
    static constexpr int kDeviceFileWaitMs = 10;

    explicit DeviceChannel(ChannelProfile profile);
    virtual ~DeviceChannel();
    DeviceChannel(const DeviceChannel&) = delete;
    DeviceChannel& operator=(const DeviceChannel&) = delete;

    // One command out, one answer back; failures come back as answer texts (see the profile).
    QByteArray writeAndReadPrinter(const QByteArray& command);
    // One command out, nothing read back; true when it was sent.
    bool onlyWriteToPrinter(const QByteArray& command);
    // Asks "Status?" up to five times; true once the printer reports ready ("0001").
    bool checkStatus();

#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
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
#else
    static constexpr const char* kDeviceFilePath = "/dev/usb/lp0";
#endif

protected:
    // checkStatus writes into `informationAdmin` and repaints `window` after every retry.
    void attachStatusLine(QLabel* informationAdmin, QWidget* window);
    const ChannelProfile& profile() const { return profile_; }

private:
    QByteArray deviceFileExchange(const QString& path, const QByteArray& command);
    bool deviceFileWrite(const QString& path, const QByteArray& command);
#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
    QByteArray bulkExchange(const QByteArray& command);
    bool bulkWrite(const QByteArray& command);
    std::unique_ptr<UsbPort> usb_;
#endif
    void showStatus(const QString& text);

    ChannelProfile profile_;
    QLabel* statusLine_ = nullptr;
    QWidget* window_ = nullptr;
};

}  // namespace devchannel
