// The filter's messages to CUPS: status lines and debug lines on standard error.
//
// Standard error is unbuffered, and cupsd reads and parses every write of it. Once bursts are
// started, lines are kept and written together, one write() per burst, with the same bytes in
// the same order. The filter writes the burst out before anything that can block or end the
// process (a drain, a back-channel wait, a semaphore wait, a sleep, cupsCancelJob, exit), so
// what CUPS sees is never stale. Without bursts (the converter, the tests) each line is written
// at once.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Where the messages go: standard error in production, a capture in tests.
extern FILE* messageOut;

// The filter's debug tag, spelled once; debug lines carry it after "DEBUG:".
inline constexpr const char* debuginfo = "DEBUG:[VELQOR-TB7350D][pagefeed]";
inline constexpr const char* kPagefeedTag = debuginfo + sizeof("DEBUG:") - 1;

// Debug line: the debuginfo tag, the formatted text and a newline.
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A status line (or any line) written as given, with a newline.
void statusLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text from outside the filter (printer answers, hand-off slots, job arguments) as it may be
// echoed inside a message line: every control byte, newline included, is shown as '.', so the
// text can never begin a line of its own that CUPS would act on ("ERROR:", "PPD:", "ATTR:",
// "STATE:"). A null text is shown as "(null)".
std::string lineSafe(const char* text);

// From now on lines are kept until flushMessages(); the kept lines are also written at exit().
void startMessageBursts();
// Writes the kept lines in one write().
void flushMessages();
// Bytes of lines kept and not yet written.
std::size_t heldMessageBytes();

// For signal handlers (async-signal-safe). A line of a signal: written at once when no line is
// kept, else after the kept lines, so the order of lines stays the order of events.
void signalLine(const char* line, std::size_t length);
// For a handler that ends the process: writes every complete kept line, then _exit(status).
[[noreturn]] void exitFromSignal(int status);
