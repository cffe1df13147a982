#include "device_channel.h"

namespace devchannel {

// This build has no bulk transport.
std::function<std::unique_ptr<UsbPort>(bool logging)> realUsbPorts()
{
    return {};
}

DeviceChannel::DeviceChannel(ChannelProfile profile)
    : PrinterChannel(std::move(profile)),
      deviceFile_(QString::fromLatin1(kDeviceFilePath), this->profile().deviceFileFailure)
{
}

}  // namespace devchannel
