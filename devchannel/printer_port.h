// One way to the printer, as the channel's operations use it. Each transport is one port
// (usb/, device_file/); the build picks the transports of its channel (CMakeLists.txt).
#pragma once

#include <QByteArray>
#include <QString>

#include "channel_seams.h"

namespace devchannel {

// The status query, and the answers to it that the channel itself tells apart.
inline const QByteArray kStatusQuery = "Status?";
inline const QByteArray kReady = "0001";
inline const QByteArray kWarmingUp = "1003";
inline const QByteArray kBusy = "0003";
inline const QByteArray kOffline = "3004";

class PrinterPort {
public:
    virtual ~PrinterPort() = default;
    // One command out, one answer back; failures come back as answer texts.
    virtual QByteArray exchange(const QByteArray& command) = 0;
    // One command out, nothing read back; true when it was sent.
    virtual bool send(const QByteArray& command) = 0;
    // Why the printer cannot be reached through this port when permission is the cause, and
    // what to do; empty otherwise, or when the port cannot tell.
    virtual QString whyUnreachable() { return {}; }
};

// The real bulk transport of this build for Seams::makeUsbPort; empty in a build without one.
std::function<std::unique_ptr<UsbPort>(bool logging)> realUsbPorts();

}  // namespace devchannel
