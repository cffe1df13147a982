#include "messages.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

FILE* messageOut = stderr;

namespace {

constexpr std::size_t kLineSize = 2048;
constexpr std::size_t kBurstSize = 64 * 1024;
constexpr std::size_t kSignalLineSize = 128;
constexpr int kSignalSlots = 8;
// Room that signal lines always find after the kept lines.
constexpr std::size_t kLineRoom = kBurstSize - kSignalSlots * kSignalLineSize;

bool bursting = false;
char burst[kBurstSize];
// Bytes of complete lines in burst; a handler that ends the process writes exactly these.
volatile sig_atomic_t kept = 0;
// Lines are kept or one is being added: a signal line waits its turn.
volatile sig_atomic_t busy = 0;

// Lines of signals that came while busy, in order (handler in, main flow out).
struct SignalLine {
    char text[kSignalLineSize];
    std::size_t length;
};
SignalLine signalLines[kSignalSlots];
volatile sig_atomic_t signalIn = 0;
volatile sig_atomic_t signalOut = 0;

void writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

void publish(std::size_t length) {
    std::atomic_signal_fence(std::memory_order_release);
    kept = static_cast<sig_atomic_t>(length);
}

// Moves the lines of signals that came meanwhile behind the kept lines.
void takeSignalLines() {
    while (signalOut != signalIn) {
        const SignalLine& line = signalLines[signalOut % kSignalSlots];
        std::memcpy(burst + kept, line.text, line.length);
        publish(static_cast<std::size_t>(kept) + line.length);
        signalOut = signalOut + 1;
    }
}

void keep(const char* line, std::size_t length) {
    busy = 1;
    if (static_cast<std::size_t>(kept) + length > kLineRoom) {
        flushMessages();
        busy = 1;
    }
    if (length > kLineRoom) {
        std::fwrite(line, 1, length, messageOut);
        std::fflush(messageOut);
    } else {
        std::memcpy(burst + kept, line, length);
        publish(static_cast<std::size_t>(kept) + length);
    }
    takeSignalLines();
}

void emit(const char* line, std::size_t length) {
    if (bursting) {
        keep(line, length);
        return;
    }
    std::fwrite(line, 1, length, messageOut);
}

// One line, one piece: a line formatted in pieces would cost a system call per piece (and
// could interleave with another writer of the same pipe).
void writeLine(const char* head, const char* format, va_list args) {
    char line[kLineSize];
    const int headLength = std::snprintf(line, sizeof line, "%s", head);
    va_list copy;
    va_copy(copy, args);
    const int textLength = std::vsnprintf(line + headLength, sizeof line - static_cast<std::size_t>(headLength) - 1,
                                          format, copy);
    va_end(copy);
    if (textLength < 0)
        return;
    const std::size_t length = static_cast<std::size_t>(headLength + textLength) + 1;
    if (length < sizeof line) {
        line[length - 1] = '\n';
        emit(line, length);
        return;
    }
    std::string longLine(length, '\0');
    std::memcpy(longLine.data(), head, static_cast<std::size_t>(headLength));
    std::vsnprintf(longLine.data() + headLength, static_cast<std::size_t>(textLength) + 1, format, args);
    longLine[length - 1] = '\n';
    emit(longLine.data(), length);
}

}  // namespace

void debugLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(debuginfo, format, args);
    va_end(args);
}

void statusLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine("", format, args);
    va_end(args);
}

std::string lineSafe(const char* text) {
    if (!text)
        return "(null)";
    std::string safe(text);
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            c = '.';
    }
    return safe;
}

void startMessageBursts() {
    if (bursting)
        return;
    bursting = true;
    std::atexit(flushMessages);
}

void flushMessages() {
    if (kept == 0 && signalIn == signalOut) {
        busy = 0;
        return;
    }
    // A SIGTERM handler that ends the process writes the kept lines itself: it must not run
    // while they are being written here.
    sigset_t term;
    sigset_t old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &old);
    for (;;) {
        busy = 1;
        takeSignalLines();
        std::fwrite(burst, 1, static_cast<std::size_t>(kept), messageOut);
        std::fflush(messageOut);
        publish(0);
        busy = 0;
        if (signalIn == signalOut)
            break;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

std::size_t heldMessageBytes() { return static_cast<std::size_t>(kept); }

void signalLine(const char* line, std::size_t length) {
    if (!busy) {
        writeAll(STDERR_FILENO, line, length);
        return;
    }
    const int slot = signalIn;
    if (slot - signalOut >= kSignalSlots || length > kSignalLineSize) {
        writeAll(STDERR_FILENO, line, length);  // out of room: at least not lost
        return;
    }
    SignalLine& entry = signalLines[slot % kSignalSlots];
    std::memcpy(entry.text, line, length);
    entry.length = length;
    std::atomic_signal_fence(std::memory_order_release);
    signalIn = slot + 1;
}

void exitFromSignal(int status) {
    writeAll(STDERR_FILENO, burst, static_cast<std::size_t>(kept));
    for (int i = signalOut; i != signalIn; ++i)
        writeAll(STDERR_FILENO, signalLines[i % kSignalSlots].text, signalLines[i % kSignalSlots].length);
    _exit(status);
}
