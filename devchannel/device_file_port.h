// The device-file transport: the USB printer-class device file (/dev/usb/lpN) opened for each
// exchange through Seams::makeDeviceFile.
#pragma once

#include <QString>

#include "printer_port.h"

namespace devchannel {

class DeviceFilePort final : public PrinterPort {
public:
    static constexpr int kMaxReads = 8193;
    static constexpr int kWaitMs = 10;

    // `failureAnswer`: the answer of an exchange that could not start (file missing, closed,
    // unwritable).
    DeviceFilePort(QString path, QByteArray failureAnswer);

    QByteArray exchange(const QByteArray& command) override;
    bool send(const QByteArray& command) override;
    QString whyUnreachable() override;

    void usePath(const QString& path) { path_ = path; }

private:
    QString path_;
    QByteArray failureAnswer_;
};

}  // namespace devchannel
