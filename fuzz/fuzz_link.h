// The filter's printer link played by a fuzzer's input: every read (the stale-answer look
// included) takes the next piece as the printer's answer, an empty piece is a read that
// brought nothing, and once the input is used up the printer stays silent. What the filter
// writes is dropped; waits cost nothing.
#pragma once

#include <cstdio>
#include <cstring>

#include "fuzz_input.h"
#include "pagefeed.h"

struct FuzzLink : PrinterLink {
    FuzzInput* answers = nullptr;

    std::size_t write(const void*, std::size_t length) override { return length; }
    int flush() override { return 0; }
    int drain(int) override { return 1; }
    long read(char* data, std::size_t length, double) override
    {
        if (answers == nullptr || answers->empty())
            return -1;
        const std::string_view piece = answers->piece();
        const std::size_t n = std::min(piece.size(), length);
        std::memcpy(data, piece.data(), n);
        return static_cast<long>(n);
    }
    void pause(unsigned) override {}
};

// The filter's process-wide state as a fresh job starts, its messages dropped.
inline void startFuzzJob(FuzzLink& link, FuzzInput* answers)
{
    static FILE* nowhere = std::fopen("/dev/null", "w");
    messageOut = nowhere;
    link.answers = answers;
    printerLink = &link;
    Flag_Lock = 0;
    Flag_CancelJob = 0;
    Flag_OOM = 0;
    Flag_communication = 0;
}
