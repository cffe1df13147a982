/*
 * Serves a Printer on two descriptors with one poll loop. Each pass writes the answers due now,
 * waits for input no longer than the next answer's due time, and feeds what it reads to the
 * printer.
 */
#include "vprinter/serve.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace vprinter {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Retries on EINTR and on partial writes until every byte is sent; it returns -1 with errno set on
// any other error.
int writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

int serve_stream(Printer& printer, int in_fd, int out_fd, const std::function<void(Printer&)>& afterReceive) {
    std::string chunk(kReadChunk, '\0');
    for (;;) {
        // Answers are flushed before waiting, so a due answer goes out even when no input arrives.
        const Millis now = printer.clock().now();
        if (writeAll(out_fd, printer.takeAnswers(now)) < 0)
            return -1;
        int timeout = -1;
        if (std::optional<Millis> due = printer.nextAnswerDue())
            timeout = static_cast<int>(std::max<long long>(0, (*due - now).count()));
        pollfd pfd{in_fd, POLLIN, 0};
        int ready = ::poll(&pfd, 1, timeout);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return -1;
        // The timeout expired, so loop back and write the answers now due.
        if (ready == 0)
            continue;
        ssize_t n = ::read(in_fd, chunk.data(), chunk.size());
        // EAGAIN occurs on a non-blocking descriptor with nothing to read.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        printer.receive(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        if (afterReceive)
            afterReceive(printer);
    }
}

}  // namespace vprinter
