// The channel operations that releaseadmin's window offers under their own names, in its
// device-file build (library velqor_devchannel_lp): no bulk transport and no libusb; every
// exchange goes through the device file /dev/usb/lp0.
//
// The window class inherits DeviceChannel beside its Qt base exactly as in the bulk builds
// (usb/device_channel.h). All I/O goes through devchannel::seams() (channel_seams.h).
#pragma once

#include "device_file_port.h"
#include "printer_channel.h"

namespace devchannel {

class DeviceChannel : public PrinterChannel {
public:
    static constexpr const char* kDeviceFilePath = "/dev/usb/lp0";

    explicit DeviceChannel(ChannelProfile profile);

protected:
    PrinterPort& port() override { return deviceFile_; }

private:
    DeviceFilePort deviceFile_;
};

}  // namespace devchannel
