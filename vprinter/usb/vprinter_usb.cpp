// The virtual printer behind the USB front-end: reads the host's bulk OUT bytes on standard
// input and writes the printer's answers, as they fall due, on standard output. The umockdev
// device emulation (usbprinter.py) runs one of these per emulated device.
//
//   vprinter-usb [--answer TRIGGER=BYTES]... [--silence TRIGGER]... [--finger NAME]...
//                [--present NAME] [--record FILE]
//
//   --answer   queue one scripted answer for TRIGGER ("Status?", "FingerName?", ...);
//              BYTES may hold \xHH escapes and "*N" at the end repeats the answer N times
//   --silence  queue one unanswered TRIGGER (the host's read times out)
//   --finger   a fingerprint stored before the start
//   --present  the finger the owner puts on the reader
//   --record   at the end, write every received command (one text per line) to FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "vprinter/finger.h"
#include "vprinter/margin.h"
#include "vprinter/netip.h"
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

int usage() {
    std::fprintf(stderr, "usage: vprinter-usb [--answer TRIGGER=BYTES] [--silence TRIGGER] [--finger NAME] "
                         "[--present NAME] [--record FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    vprinter::Printer printer;
    Families families;
    families.teach(printer);
    std::string recordPath;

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
        else
            return usage();
    }

    const int result = vprinter::serve_stream(printer, STDIN_FILENO, STDOUT_FILENO);
    if (!recordPath.empty()) {
        std::ofstream record(recordPath);
        for (const std::string& text : printer.commandTexts())
            record << text << '\n';
    }
    return result == 0 ? 0 : 1;
}
