/*
 * Opens the printer's USB device by vendor and product id, detaches any kernel driver from its
 * interface, and moves bulk transfers out and in. initDevice must succeed before SendCmd or
 * ReadCmd, and each of those claims the interface again on every call. releaseDevice gives the
 * interface back and ends the libusb context. Every failed open goes through closeAll, so no
 * handle or context outlives it.
 */
#include "usb_communicate.h"

#include <QDebug>

usb_communicate::~usb_communicate()
{
    // A tool that is torn down while holding the printer still gives it back.
    closeAll();
}

void usb_communicate::log(const char* text) const
{
    if (logging_)
        qDebug().noquote() << text;
}

void usb_communicate::closeAll()
{
    // The handle is closed before the context it belongs to is ended. The pointers are reset, so a
    // later call, such as the destructor's after releaseDevice, does nothing.
    if (handle_ != nullptr)
        libusb_close(handle_);
    handle_ = nullptr;
    if (context_ != nullptr)
        libusb_exit(context_);
    context_ = nullptr;
}

int usb_communicate::initDevice()
{
    closeAll();  // a second open without a release starts afresh instead of leaking
    deviceList_ = nullptr;
    libusb_init(&context_);

    const ssize_t count = libusb_get_device_list(context_, &deviceList_);
    if (count < 0) {
        libusb_free_device_list(deviceList_, 1);
        deviceList_ = nullptr;
        closeAll();
        return kNotFound;
    }

    // The device list only proves enumeration works; the device itself is opened by id, and the
    // list is freed with its devices unreferenced.
    handle_ = libusb_open_device_with_vid_pid(context_, kVendorId, kProductId);
    libusb_free_device_list(deviceList_, 1);
    deviceList_ = nullptr;
    if (handle_ == nullptr) {
        log("find device error");
        closeAll();
        return kNotFound;
    }

    // Only a result of 1 means a driver is bound; 0 and error codes both fall through to kOk.
    if (libusb_kernel_driver_active(handle_, kInterface) == 1) {
        if (libusb_detach_kernel_driver(handle_, kInterface) == 0)
            return kOk;
        log("GET_DEVICE_ERROR");
        closeAll();  // the handle is closed before the context ends
        return kDriverOrRelease;
    }
    log("kernel driver not active");
    return kOk;
}

int usb_communicate::SendCmd(unsigned char* data, unsigned int length)
{
    if (handle_ == nullptr || libusb_claim_interface(handle_, kInterface) < 0) {
        log("Cannot Claim Interface");
        return kSendFailed;
    }
    int transferred = 0;
    const int result = libusb_bulk_transfer(handle_, kEndpointOut, data, static_cast<int>(length),
                                            &transferred, kWriteTimeoutMs);
    // A short write fails: 100 bytes asked, 60 transferred gives kSendFailed.
    if (result == 0 && transferred == static_cast<int>(length))
        return kOk;
    log("Write Error");
    return kSendFailed;
}

int usb_communicate::ReadCmd(unsigned char* buffer, unsigned int size)
{
    if (handle_ == nullptr || libusb_claim_interface(handle_, kInterface) < 0) {
        log("Cannot Claim Interface");
        return kReadFailed;
    }
    int transferred = 0;
    const int result = libusb_bulk_transfer(handle_, kEndpointIn, buffer, static_cast<int>(size),
                                            &transferred, kReadTimeoutMs);
    if (logging_)
        qDebug().noquote() << QStringLiteral("ReadCmd libusb_bulk_transfer return = %1").arg(result);
    // A successful empty read returns 0, which equals kOk. A time-out is a nonzero result and
    // gives kReadFailed even if some bytes arrived.
    if (result == 0 && transferred >= 0)
        return transferred;
    log("read Error");
    return kReadFailed;
}

int usb_communicate::releaseDevice()
{
    if (handle_ == nullptr) {  // nothing held: nothing to give back
        closeAll();
        return kOk;
    }
    // On failure the handle and context stay open, and the destructor closes them later.
    if (libusb_release_interface(handle_, kInterface) != 0) {
        log("Cannot Release Interface");
        return kDriverOrRelease;
    }
    closeAll();
    return kOk;
}
