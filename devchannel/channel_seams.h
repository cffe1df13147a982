// The tools' seams to the outside world, shared by releaseadmin, marginadjust and netipset.
//
// Every wait, every modal message box and every way to the printer of a tool goes through the
// process-wide `devchannel::seams()`. The defaults are the real things (sleep, usb_communicate,
// QFile); message boxes need widgets, so each program installs its real boxes at start
// (tools/common). A test replaces some seams for its own lifetime with `devchannel::ScopedSeams`,
// before the window is built, because the tools already talk to the printer in their constructors:
//
//     devchannel::ScopedSeams scoped;               // restores the previous seams on scope exit
//     scoped->sleep = [&](std::chrono::milliseconds d) { virtualClock += d; };
//     scoped->messageBox = [&](QWidget*, devchannel::BoxKind, const QString& title,
//                              const QString& text) { boxes.push_back({title, text});
//                                                     return devchannel::BoxButton::Ok; };
//     scoped->makeUsbPort = [&](bool) { return std::make_unique<MyFakePort>(printer); };
//     scoped->makeDeviceFile = [&](const QString& path) { return fakeDeviceFor(path); };
//
// Tools never call ::sleep, QMessageBox or QFile for the printer themselves: they call
// `devchannel::pause`, `devchannel::tellUser` and `devchannel::askUser` (and the channel
// operations of `DeviceChannel`, which use the two port seams). The channel itself writes its
// status line through the `StatusLine` its window hands over.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QIODevice;
class QWidget;

namespace devchannel {

// The bulk transport as the channel sees it: the four operations of usb_communicate.
class UsbPort {
public:
    virtual ~UsbPort() = default;
    virtual int initDevice() = 0;
    virtual int SendCmd(unsigned char* data, unsigned int length) = 0;
    virtual int ReadCmd(unsigned char* buffer, unsigned int size) = 0;
    virtual int releaseDevice() = 0;
};

enum class BoxKind {
    Information,  // QMessageBox::information, button Ok, no default button
    Question,     // QMessageBox::question, buttons Ok and Cancel
};

// The button that closed a box.
enum class BoxButton { Ok, Cancel };

// A window's status line as the channel writes it: the text, and an immediate repaint of the
// window so that the text shows while the channel keeps the event loop waiting.
struct StatusLine {
    std::function<void(const QString& text)> show;
    std::function<void()> repaint;
};

struct Seams {
    // Blocking wait on the user-interface thread (the tools' sleep(1), sleep(2)).
    std::function<void(std::chrono::milliseconds)> sleep;
    // Shows a modal box and returns the button that closed it.
    std::function<BoxButton(QWidget* parent, BoxKind kind, const QString& title, const QString& text)> messageBox;
    // Creates the bulk transport of one window (called once, by the constructor of a build with
    // that transport); `logging` false asks for a silent transport.
    std::function<std::unique_ptr<UsbPort>(bool logging)> makeUsbPort;
    // Creates, not opened, the device file at `path` (called for every device-file exchange).
    std::function<std::unique_ptr<QIODevice>(const QString& path)> makeDeviceFile;
};

// The real seams: blocking wait, this build's bulk transport, QFile. Until a program installs
// its real message boxes, a box goes to the debug log and a question counts as cancelled.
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
