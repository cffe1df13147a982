// In-process printer link: the virtual printer behind the filter's link seam, in virtual
// time, so resends, time-outs and sleeps are asserted exactly and cost nothing.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pagefeed.h"
#include "vprinter/printer.h"

struct VirtualLink : PrinterLink {
    vprinter::VirtualClock clock;
    vprinter::Printer printer{clock};
    std::string unflushed;
    std::string unread;              // answer bytes that did not fit the last read
    std::vector<int> drainTimeouts;  // s, in order
    std::vector<unsigned> pauses;    // µs, in order
    std::vector<long> readTimeoutsMs;

    static constexpr int kDrainOk = 1;

    std::size_t write(const void* data, std::size_t length) override {
        unflushed.append(static_cast<const char*>(data), length);
        return length;
    }
    int flush() override {
        printer.receive(unflushed);
        unflushed.clear();
        return 0;
    }
    int drain(int timeoutSeconds) override {
        drainTimeouts.push_back(timeoutSeconds);
        return kDrainOk;
    }
    long read(char* data, std::size_t length, double timeoutSeconds) override {
        const auto timeout = vprinter::Millis(static_cast<long>(timeoutSeconds * 1000));
        readTimeoutsMs.push_back(timeout.count());
        if (unread.empty()) {
            auto due = printer.nextAnswerDue();
            if (!due || *due > clock.now() + timeout) {
                clock.advance(timeout);
                return -1;
            }
            clock.advanceTo(*due);
            unread = printer.takeAnswers(clock.now());
        }
        const std::size_t n = std::min(length, unread.size());
        std::memcpy(data, unread.data(), n);
        unread.erase(0, n);
        return static_cast<long>(n);
    }
    void pause(unsigned microseconds) override {
        pauses.push_back(microseconds);
        clock.advance(vprinter::Millis(microseconds / 1000));
    }

    std::vector<std::string> commands() const { return printer.commandTexts(); }
};

// Puts a VirtualLink behind the filter and captures its messages; resets the job state.
class FilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture = open_memstream(&captureData, &captureSize);
        messageOut = capture;
        reset();
    }
    // A fresh printer and job state, for each case of a table.
    void reset() {
        linkOwner = std::make_unique<VirtualLink>();
        link = linkOwner.get();
        printerLink = link;
        Flag_Lock = Flag_CancelJob = Flag_OOM = Flag_communication = 0;
        printPage = 0;
        PageInc = 0;
        resolutionChoice = 2;
    }
    void TearDown() override {
        messageOut = stderr;
        printerLink = &cupsPrinterLink();
        std::fclose(capture);
        std::free(captureData);
    }

    std::string messages() {
        flushMessages();
        std::fflush(capture);
        return std::string(captureData, captureSize);
    }
    // Lines other than the debug lines: what CUPS shows.
    std::vector<std::string> statusLines() {
        std::vector<std::string> out;
        std::istringstream in(messages());
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with("DEBUG"))
                out.push_back(line);
        return out;
    }
    void clearMessages() {
        flushMessages();
        std::fclose(capture);
        std::free(captureData);
        captureData = nullptr;
        capture = open_memstream(&captureData, &captureSize);
        messageOut = capture;
    }

    std::unique_ptr<VirtualLink> linkOwner;
    VirtualLink* link = nullptr;
    FILE* capture = nullptr;
    char* captureData = nullptr;
    std::size_t captureSize = 0;
};

inline std::string net(const std::string& command) { return (kNetBuild ? "NET." : "") + command; }
