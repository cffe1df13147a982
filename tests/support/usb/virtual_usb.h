// In-process stand-ins for the tools' printer: the virtual printer (with the fingerprint
// family) on a virtual clock, reached through the channel's two port seams, plus recorders for
// sleeps and message boxes. Header-only; link vprinter_finger and a devchannel library.
//
//     usbtest::VirtualPrinter vp;                         // printer + virtual clock
//     usbtest::InstalledSeams seams(vp);                  // ports, sleep and boxes -> vp
//     vp.printer.script("Status?").answer("1003;");       // scripted answers come first
//     Finger finger;                                      // talks to vp from its constructor
//     QCOMPARE(seams.boxes.at(0).text, "...");
//
// Bulk port: SendCmd feeds the printer; ReadCmd returns the answers due by now, or waits on
// the virtual clock for one due within the 1000 ms read time-out, or times out (254) after
// moving the clock by 1000 ms. Device files: the paths in `vp.deviceFiles` exist and lead to
// the same printer; a read returns what the printer has answered so far (0 bytes when nothing).
#pragma once

#include <QIODevice>
#include <QSet>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "channel_seams.h"
#include "vprinter/finger.h"
#include "vprinter/printer.h"

namespace usbtest {

using namespace std::chrono_literals;

struct UsbFaults {
    int initResult = 0;      // initDevice: 0, 252 (absent), 255 (driver not detachable)
    int releaseResult = 0;   // releaseDevice
    bool claimFails = false; // SendCmd 253 / ReadCmd 254
    int shortWrite = -1;     // >= 0: an OUT transfer moves at most this many bytes
    bool zeroReads = false;  // every read succeeds with no bytes
};

struct VirtualPrinter {
    vprinter::VirtualClock clock;
    vprinter::Printer printer{clock};
    vprinter::FingerStore fingers;
    UsbFaults faults;
    QSet<QString> deviceFiles{QStringLiteral("/dev/usb/lp0")};
    std::string unread;  // answered bytes not yet read by the host
    int initCalls = 0;
    int releaseCalls = 0;
    std::vector<std::chrono::milliseconds> sleeps;  // every pause the tool took, in order

    VirtualPrinter() { vprinter::addFingerFamily(printer, fingers); }

    std::chrono::milliseconds now() const { return clock.now(); }
    std::vector<std::string> sent() const { return printer.commandTexts(); }
    int countSent(const std::string& text) const {
        const auto all = sent();
        return static_cast<int>(std::count(all.begin(), all.end(), text));
    }
    void collect() { unread += printer.takeAnswers(clock.now()); }
    // Waits (on the virtual clock) up to `limit` for an answer; false when none came.
    bool awaitAnswer(std::chrono::milliseconds limit) {
        collect();
        if (!unread.empty())
            return true;
        const auto due = printer.nextAnswerDue();
        if (due && *due <= clock.now() + limit) {
            clock.advanceTo(*due);
            collect();
            return true;
        }
        clock.advance(limit);
        return false;
    }
};

class VirtualUsbPort final : public devchannel::UsbPort {
public:
    explicit VirtualUsbPort(VirtualPrinter& vp) : vp_(vp) {}
    int initDevice() override {
        ++vp_.initCalls;
        return vp_.faults.initResult;
    }
    int SendCmd(unsigned char* data, unsigned int length) override {
        if (vp_.faults.claimFails)
            return 253;
        unsigned int moved = length;
        if (vp_.faults.shortWrite >= 0)
            moved = std::min(length, static_cast<unsigned int>(vp_.faults.shortWrite));
        vp_.printer.receive(std::string_view(reinterpret_cast<const char*>(data), moved));
        return moved == length ? 0 : 253;
    }
    int ReadCmd(unsigned char* buffer, unsigned int size) override {
        if (vp_.faults.claimFails)
            return 254;
        if (vp_.faults.zeroReads)
            return 0;
        if (!vp_.awaitAnswer(1000ms))
            return 254;
        const std::size_t count = std::min<std::size_t>(size, vp_.unread.size());
        std::memcpy(buffer, vp_.unread.data(), count);
        vp_.unread.erase(0, count);
        return static_cast<int>(count);
    }
    int releaseDevice() override {
        ++vp_.releaseCalls;
        return vp_.faults.releaseResult;
    }

private:
    VirtualPrinter& vp_;
};

class VirtualDeviceFile final : public QIODevice {
public:
    VirtualDeviceFile(VirtualPrinter& vp, QString path) : vp_(vp), path_(std::move(path)) {}
    bool open(OpenMode mode) override {
        if (!vp_.deviceFiles.contains(path_))
            return false;  // a missing device file never opens (QFile with ExistingOnly)
        return QIODevice::open(mode);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        vp_.collect();
        return QIODevice::bytesAvailable() + static_cast<qint64>(vp_.unread.size());
    }
protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (!answerSeen_)
            answerSeen_ = vp_.awaitAnswer(10ms);
        vp_.collect();
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(maxSize), vp_.unread.size());
        std::memcpy(data, vp_.unread.data(), count);
        vp_.unread.erase(0, count);
        return static_cast<qint64>(count);
    }
    qint64 writeData(const char* data, qint64 size) override {
        vp_.printer.receive(std::string_view(data, static_cast<std::size_t>(size)));
        return size;
    }

private:
    VirtualPrinter& vp_;
    QString path_;
    bool answerSeen_ = false;
};

struct Box {
    devchannel::BoxKind kind;
    QString title;
    QString text;
};

// Points every seam at `vp` for its lifetime: ports, virtual sleeps, recorded boxes (each
// answered with `boxAnswer`, Ok unless a test says otherwise).
class InstalledSeams {
public:
    explicit InstalledSeams(VirtualPrinter& vp) {
        scoped_->sleep = [&vp](std::chrono::milliseconds d) {
            vp.sleeps.push_back(d);
            vp.clock.advance(d);
        };
        scoped_->messageBox = [this](QWidget*, devchannel::BoxKind kind, const QString& title, const QString& text) {
            boxes.push_back({kind, title, text});
            return boxAnswer;
        };
        scoped_->makeUsbPort = [&vp](bool) { return std::make_unique<VirtualUsbPort>(vp); };
        scoped_->makeDeviceFile = [&vp](const QString& path) { return std::make_unique<VirtualDeviceFile>(vp, path); };
    }
    std::vector<Box> boxes;
    devchannel::BoxButton boxAnswer = devchannel::BoxButton::Ok;

private:
    devchannel::ScopedSeams scoped_;
};

}  // namespace usbtest
