// The tools' bulk transport in-process: a UsbPort whose far end is a virtual printer on a
// virtual clock, so window tests run every exchange without USB and without waiting.
// Result codes and the read time-out behave as usb_communicate's do.
#pragma once

#include <QMessageBox>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "channel_seams.h"
#include "usb_communicate.h"
#include "vprinter/printer.h"

// What the test sets up and observes of the USB link.
struct UsbLink {
    bool present = true;  // false: initDevice finds no printer
    bool open = false;
    int inits = 0;
    int releases = 0;
    std::vector<std::string> sent;  // every bulk write, byte for byte
};

class VirtualUsbPort : public devchannel::UsbPort {
public:
    VirtualUsbPort(vprinter::Printer& printer, vprinter::VirtualClock& clock, UsbLink& link)
        : printer_(printer), clock_(clock), link_(link) {}

    int initDevice() override {
        ++link_.inits;
        if (!link_.present)
            return usb_communicate::kNotFound;
        link_.open = true;
        return usb_communicate::kOk;
    }

    int SendCmd(unsigned char* data, unsigned int length) override {
        if (!link_.open)
            return usb_communicate::kSendFailed;
        const std::string bytes(reinterpret_cast<const char*>(data), length);
        link_.sent.push_back(bytes);
        printer_.receive(bytes);
        return usb_communicate::kOk;
    }

    int ReadCmd(unsigned char* buffer, unsigned int size) override {
        if (!link_.open)
            return usb_communicate::kReadFailed;
        auto due = printer_.nextAnswerDue();
        if (!due || *due > clock_.now() + kReadTimeout) {
            clock_.advance(kReadTimeout);
            return usb_communicate::kReadFailed;
        }
        clock_.advanceTo(*due);
        // An answer scripted as empty is a read that succeeds with no bytes.
        const std::string answer = printer_.takeAnswers(clock_.now());
        const unsigned int count = std::min<unsigned int>(size, static_cast<unsigned int>(answer.size()));
        std::memcpy(buffer, answer.data(), count);
        return static_cast<int>(count);
    }

    int releaseDevice() override {
        ++link_.releases;
        link_.open = false;
        return usb_communicate::kOk;
    }

private:
    static constexpr std::chrono::milliseconds kReadTimeout{usb_communicate::kReadTimeoutMs};
    vprinter::Printer& printer_;
    vprinter::VirtualClock& clock_;
    UsbLink& link_;
};

struct ShownBox {
    QString title;
    QString text;
};

// Puts a window's printer, pauses and message boxes in the test's hands for the rig's
// lifetime. Build the window after the rig: the channel takes its port when it is built.
struct ToolRig {
    vprinter::VirtualClock clock;
    vprinter::Printer printer{clock};
    UsbLink link;
    std::vector<ShownBox> boxes;
    std::chrono::milliseconds slept{0};
    devchannel::ScopedSeams seams;

    ToolRig() {
        seams->makeUsbPort = [this](bool) { return std::make_unique<VirtualUsbPort>(printer, clock, link); };
        seams->sleep = [this](std::chrono::milliseconds d) {
            slept += d;
            clock.advance(d);
        };
        seams->messageBox = [this](QWidget*, devchannel::BoxKind, const QString& title, const QString& text) {
            boxes.push_back({title, text});
            return QMessageBox::Ok;
        };
    }

    // The commands the printer received, as texts ("Status?", "RedFeedOffSet=+4;").
    std::vector<std::string> received() const { return printer.commandTexts(); }
    std::vector<std::string> received(const std::string& key) const {
        std::vector<std::string> out;
        for (const vprinter::Command& c : printer.record())
            if (c.key == key)
                out.push_back(c.text());
        return out;
    }
};
