// The tools' seams to the outside world, shared by releaseadmin, marginadjust and netipset.
//
// Every wait, every modal message box and every way to the printer of a tool goes through the
// process-wide `devchannel::seams()`. The defaults are the real things (sleep, QMessageBox,
// usb_communicate, QFile); a test replaces some of them for its own lifetime with
// `devchannel::ScopedSeams`, before the window is built, because the tools already talk to the
// printer in their constructors:
//
//     devchannel::ScopedSeams scoped;               // restores the previous seams on scope exit
//     scoped->sleep = [&](std::chrono::milliseconds d) { virtualClock += d; };
//     scoped->messageBox = [&](QWidget*, devchannel::BoxKind, const QString& title,
//                              const QString& text) { boxes.push_back({title, text});
//                                                     return QMessageBox::Ok; };
//     scoped->makeUsbPort = [&](bool) { return std::make_unique<MyFakePort>(printer); };
//     scoped->makeDeviceFile = [&](const QString& path) { return fakeDeviceFor(path); };
//
// Tools never call ::sleep, QMessageBox or QFile for the printer themselves: they call
// `devchannel::pause`, `devchannel::tellUser` and `devchannel::askUser` (and the channel
// operations of `DeviceChannel`, which use the two port seams).
#pragma once

#include <QMessageBox>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QIODevice;
class QWidget;

namespace devchannel {

#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
// The bulk transport as the channel sees it: the four operations of usb_communicate.
class UsbPort {
public:
    virtual ~UsbPort() = default;
    virtual int initDevice() = 0;
    virtual int SendCmd(unsigned char* data, unsigned int length) = 0;
    virtual int ReadCmd(unsigned char* buffer, unsigned int size) = 0;
    virtual int releaseDevice() = 0;
};
#endif

enum class BoxKind {
    Information,  // QMessageBox::information, button Ok, no default button
    Question,     // QMessageBox::question, buttons Ok and Cancel
};

struct Seams {
    // Blocking wait on the user-interface thread (the tools' sleep(1), sleep(2)).
    std::function<void(std::chrono::milliseconds)> sleep;
    // Shows a modal box and returns the button that closed it.
    std::function<QMessageBox::StandardButton(QWidget* parent, BoxKind kind, const QString& title,
                                              const QString& text)>
        messageBox;
#ifndef VELQOR_DEVCHANNEL_DEVICE_FILE_ONLY
    // Creates the bulk transport of one window (called once, by the DeviceChannel constructor);
    // `logging` false asks for a silent transport.
    std::function<std::unique_ptr<UsbPort>(bool logging)> makeUsbPort;
#endif
    // Creates, not opened, the device file at `path` (called for every device-file exchange).
    std::function<std::unique_ptr<QIODevice>(const QString& path)> makeDeviceFile;
};

// The real seams: ::sleep-like blocking wait, QMessageBox, usb_communicate, QFile.
Seams realSeams();
// The seams in force for the whole process.
Seams& seams();

// Replaces the process-wide seams for its lifetime (starting from the ones in force).
class ScopedSeams {
public:
    ScopedSeams() : saved_(seams()) {}
    ~ScopedSeams() { seams() = saved_; }
    ScopedSeams(const ScopedSeams&) = delete;
    ScopedSeams& operator=(const ScopedSeams&) = delete;
    Seams* operator->() { return &seams(); }

private:
    Seams saved_;
};

// What the tools call.
void pause(std::chrono::milliseconds duration);
void tellUser(QWidget* parent, const QString& title, const QString& text);  // information box
bool askUser(QWidget* parent, const QString& title, const QString& text);   // true: Ok chosen

}  // namespace devchannel
