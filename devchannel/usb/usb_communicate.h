// The printer's bulk link over libusb-1.0: find 7a4e:1201, free interface 0 from the kernel
// printer driver, and move one command out and one answer in over endpoints 0x03 / 0x83.
#pragma once

#include <libusb-1.0/libusb.h>

class usb_communicate {
public:
    // Result codes.
    static constexpr int kOk = 0;
    static constexpr int kNotFound = 252;      // device list unreadable or no such device
    static constexpr int kSendFailed = 253;    // claim failed, write failed or was short
    static constexpr int kReadFailed = 254;    // claim failed or read failed (time-out included)
    static constexpr int kDriverOrRelease = 255;  // kernel driver not detachable / release failed

    static constexpr unsigned short kVendorId = 0x7A4E;
    static constexpr unsigned short kProductId = 0x1201;
    static constexpr int kInterface = 0;
    static constexpr unsigned char kEndpointOut = 0x03;
    static constexpr unsigned char kEndpointIn = 0x83;
    static constexpr unsigned int kWriteTimeoutMs = 0;  // no limit
    static constexpr unsigned int kReadTimeoutMs = 1000;

    // `logging` false keeps the link silent (netipset writes no transport lines).
    explicit usb_communicate(bool logging = true) : logging_(logging) {}
    ~usb_communicate();
    usb_communicate(const usb_communicate&) = delete;
    usb_communicate& operator=(const usb_communicate&) = delete;

    int initDevice();
    int SendCmd(unsigned char* data, unsigned int length);
    int ReadCmd(unsigned char* buffer, unsigned int size);
    int releaseDevice();

    bool isOpen() const { return handle_ != nullptr; }

private:
    void log(const char* text) const;
    void closeAll();

    libusb_device** deviceList_ = nullptr;
    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
    bool logging_;
};
