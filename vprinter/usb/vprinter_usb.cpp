// The virtual printer behind the USB front-end: reads the host's bulk OUT bytes on standard
// input and writes the printer's answers, as they fall due, on standard output. The umockdev
// device emulation (usbprinter.py) runs one of these per emulated device.
//
//   vprinter-usb [--answer TRIGGER=BYTES]... [--silence TRIGGER]... [--finger NAME]...
//                [--present NAME] [--record FILE] [--out DIR]
//
//   --answer   queue one scripted answer for TRIGGER ("Status?", "FingerName?", ...);
//              BYTES may hold \xHH escapes and "*N" at the end repeats the answer N times
//   --silence  queue one unanswered TRIGGER (the host's read times out)
//   --finger   a fingerprint stored before the start
//   --present  the finger the owner puts on the reader
//   --record   at the end, write every received command (one text per line) to FILE
//   --out      (instead of --record) print jobs as vprinterd does: DIR receives transcript.txt (every command as it
//              arrives), pages.txt and page-N.png; a printer started again on the same DIR
//              (plugged in again) appends, numbering its pages on
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "vprinter/finger.h"
#include "vprinter/margin.h"
#include "vprinter/netip.h"
#include "vprinter/page_image.h"
#include "vprinter/printer.h"
#include "vprinter/serve.h"

namespace {

// Every command family the tools talk to over USB; a new family is one more line here.
struct Families {
    vprinter::FingerStore fingers;
    vprinter::RedOffsets offsets;
    vprinter::NetAddress address;

    void teach(vprinter::Printer& printer) {
        vprinter::addFingerFamily(printer, fingers);
        vprinter::addMarginFamily(printer, offsets);
        vprinter::addNetIpFamily(printer, address);
    }
};

std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += static_cast<char>(std::strtol(std::string(text.substr(i + 2, 2)).c_str(), nullptr, 16));
            i += 3;
            continue;
        }
        out += text[i];
    }
    return out;
}

bool scriptAnswer(vprinter::Printer& printer, std::string_view entry) {
    // The trigger itself may hold "=" ("RegisterFinger=Ann;"), so split after "?" or ";" first.
    const std::size_t end = entry.find_first_of("?;");
    if (end == std::string_view::npos || end + 1 >= entry.size() || entry[end + 1] != '=')
        return false;
    const std::string trigger(entry.substr(0, end + 1));
    std::string answer(entry.substr(end + 2));
    int times = 1;
    if (const std::size_t star = answer.rfind('*'); star != std::string::npos && star + 1 < answer.size() &&
                                                    answer.find_first_not_of("0123456789", star + 1) == std::string::npos) {
        times = std::atoi(answer.c_str() + star + 1);
        answer.resize(star);
    }
    for (int i = 0; i < times; ++i)
        printer.script(trigger).answer(unescape(answer));
    return true;
}

// Decodes pages on a thread of its own: decoding a page takes longer than the host waits for
// the answer to "Event=EndOfPage;", and the printer answers from the serving thread alone.
class PageOutput {
public:
    explicit PageOutput(const std::string& dir) : dir_(dir), log_(dir + "/pages.txt", std::ios::app) {
        std::ifstream earlier(dir + "/pages.txt");
        for (std::string line; std::getline(earlier, line);)
            ++number_;
        worker_ = std::thread([this] { run(); });
    }
    ~PageOutput() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }
    bool ok() const { return static_cast<bool>(log_); }
    void add(const vprinter::Page& page) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            queue_.push_back(page);
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            wake_.wait(hold, [this] { return done_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            const vprinter::Page page = std::move(queue_.front());
            queue_.pop_front();
            hold.unlock();
            log_ << vprinter::describe(vprinter::renderPage(page, ++number_, dir_)) << '\n' << std::flush;
            hold.lock();
        }
    }

    std::string dir_;
    std::ofstream log_;
    int number_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<vprinter::Page> queue_;
    bool done_ = false;
    std::thread worker_;
};

int usage() {
    std::fprintf(stderr, "usage: vprinter-usb [--answer TRIGGER=BYTES] [--silence TRIGGER] [--finger NAME] "
                         "[--present NAME] [--record FILE] [--out DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    vprinter::Printer printer;
    Families families;
    families.teach(printer);
    std::string recordPath;
    std::string outDir;

    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string_view value = argv[++i];
        if (option == "--answer" && scriptAnswer(printer, value))
            continue;
        if (option == "--silence")
            printer.script(std::string(value)).silence();
        else if (option == "--finger")
            families.fingers.names.emplace_back(value);
        else if (option == "--present")
            families.fingers.presented = value;
        else if (option == "--record")
            recordPath = value;
        else if (option == "--out")
            outDir = value;
        else
            return usage();
    }

    if (!outDir.empty() && !recordPath.empty())
        return usage();  // the transcript is the record of a printer that prints
    int result = 0;
    if (outDir.empty()) {
        result = vprinter::serve_stream(printer, STDIN_FILENO, STDOUT_FILENO);
    } else {
        std::ofstream transcript(outDir + "/transcript.txt", std::ios::app);
        PageOutput pages(outDir);
        if (!transcript || !pages.ok()) {
            std::fprintf(stderr, "vprinter-usb: cannot write into %s\n", outDir.c_str());
            return 1;
        }
        printer.onPage([&pages](const vprinter::Page& page) { pages.add(page); });
        printer.keepRasterData(false);
        // Each command reaches the transcript as it arrives, so a watcher sees the job progress.
        result = vprinter::serve_stream(printer, STDIN_FILENO, STDOUT_FILENO, [&](vprinter::Printer& p) {
            for (const std::string& line : vprinter::texts(p.record()))
                transcript << line << '\n';
            transcript.flush();
            p.clearRecord();
        });
    }
    if (!recordPath.empty()) {
        std::ofstream record(recordPath);
        for (const std::string& text : printer.commandTexts())
            record << text << '\n';
    }
    return result == 0 ? 0 : 1;
}
