// vprinterd: the virtual printer on a loopback TCP port, speaking TKL like the network
// printer. One job per connection; when the host half-closes, the job's pages are decoded
// into PNG files, its commands are in the transcript, and the connection is closed.
//
//   vprinterd [--port N] [--out DIR] [--script TRIGGER=STEP,...]... [--script-file FILE] [--jobs N]
//
// The first line on standard output is the port (useful with --port 0, a free port). DIR
// receives transcript.txt (every command, one per line, as received, appended job after
// job), pages.txt (one line per page) and page-1.png, page-2.png, ...
#include "script_book.h"
#include "vprinter/page_image.h"
#include "vprinter/serve.h"

#include <arpa/inet.h>
#include <getopt.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Options {
    int port = 0;
    std::string out = ".";
    long jobs = 0;  // 0: serve until stopped
    vprinter::ScriptBook script;
};

void usage()
{
    std::fputs("usage: vprinterd [--port N] [--out DIR] [--script TRIGGER=STEP,...]... [--script-file FILE] [--jobs N]\n"
               "  STEP: an answer (\"3004\"), \"silence\", or ANSWER@MS (MS milliseconds late)\n",
               stderr);
}

bool parseOptions(int argc, char** argv, Options* options)
{
    static const option longOptions[] = {{"port", required_argument, nullptr, 'p'},
                                         {"out", required_argument, nullptr, 'o'},
                                         {"script", required_argument, nullptr, 's'},
                                         {"script-file", required_argument, nullptr, 'f'},
                                         {"jobs", required_argument, nullptr, 'j'},
                                         {nullptr, 0, nullptr, 0}};
    std::string error;
    for (int opt; (opt = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
        char* end = nullptr;
        switch (opt) {
        case 'p':
            options->port = static_cast<int>(std::strtol(optarg, &end, 10));
            if (*end != '\0' || options->port < 0 || options->port > 65535) {
                std::fprintf(stderr, "vprinterd: bad port %s\n", optarg);
                return false;
            }
            break;
        case 'o': options->out = optarg; break;
        case 'j':
            options->jobs = std::strtol(optarg, &end, 10);
            if (*end != '\0' || options->jobs < 0) {
                std::fprintf(stderr, "vprinterd: bad job count %s\n", optarg);
                return false;
            }
            break;
        case 's':
        case 'f':
            if (!(opt == 's' ? options->script.addEntry(optarg, &error) : options->script.addFile(optarg, &error))) {
                std::fprintf(stderr, "vprinterd: %s\n", error.c_str());
                return false;
            }
            break;
        default: usage(); return false;
        }
    }
    if (optind != argc) {
        usage();
        return false;
    }
    return true;
}

int listenOnLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1)
        return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == -1 || listen(fd, 4) == -1) {
        close(fd);
        return -1;
    }
    return fd;
}

int boundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Writes each command to the transcript as it arrives, so a watcher sees the job progress.
void transcribe(vprinter::Printer& printer, std::ofstream& transcript)
{
    for (const std::string& line : vprinter::texts(printer.record()))
        transcript << line << '\n';
    transcript.flush();
    printer.clearRecord();
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, &options))
        return 2;
    std::error_code ec;
    std::filesystem::create_directories(options.out, ec);
    std::ofstream transcript(options.out + "/transcript.txt", std::ios::app);
    std::ofstream pageLog(options.out + "/pages.txt", std::ios::app);
    if (!transcript || !pageLog) {
        std::fprintf(stderr, "vprinterd: cannot write into %s\n", options.out.c_str());
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);  // a host that went away is seen as a failed write
    const int server = listenOnLoopback(options.port);
    if (server == -1) {
        std::fprintf(stderr, "vprinterd: cannot listen on 127.0.0.1:%d: %s\n", options.port, std::strerror(errno));
        return 1;
    }
    std::printf("%d\n", boundPort(server));
    std::fflush(stdout);

    vprinter::PageRecorder recorder(options.out);
    for (long job = 1; options.jobs == 0 || job <= options.jobs; ++job) {
        const int fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd == -1) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            std::fprintf(stderr, "vprinterd: accept: %s\n", std::strerror(errno));
            break;
        }
        vprinter::Printer printer(vprinter::systemClock());
        options.script.loadInto(printer);
        // Pages are decoded when the job is over, so decoding never delays an answer.
        std::vector<vprinter::Page> pages;
        printer.onPage([&pages](const vprinter::Page& page) { pages.push_back(page); });
        std::fprintf(stderr, "vprinterd: job %ld connected\n", job);
        // Served until the host half-closes or the connection fails.
        vprinter::serve_stream(printer, fd, fd,
                               [&transcript](vprinter::Printer& p) { transcribe(p, transcript); });
        options.script.keepUnused(printer);
        for (const vprinter::Page& page : pages) {
            const std::string line = vprinter::describe(recorder(page));
            pageLog << line << '\n';
            std::fprintf(stderr, "vprinterd: %s\n", line.c_str());
        }
        pageLog.flush();
        close(fd);
        std::fprintf(stderr, "vprinterd: job %ld done, %zu page(s)\n", job, pages.size());
    }
    close(server);
    return 0;
}
