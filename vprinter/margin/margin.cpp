/*
 * Serves the red-offset family: "monitor" reports all six offsets after the ready code, and each
 * of six setting names writes one RedOffsets field, chosen through a member pointer from a fixed
 * table. Numbers are printed with %g and parsed with strtod over the whole text.
 */
#include "vprinter/margin.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace vprinter {

namespace {

struct OffsetKey {
    const char* key;
    double RedOffsets::*value;
};

// Each row becomes one handler in addMarginFamily, which writes the field that row points to.
constexpr std::array<OffsetKey, 6> kOffsetKeys{{
    {"RedFeedOffSet", &RedOffsets::a4Top},
    {"RedScanOffSet", &RedOffsets::a4Left},
    {"B5RedFeedOffSet", &RedOffsets::b5Top},
    {"B5RedScanOffSet", &RedOffsets::b5Left},
    {"C16KRedFeedOffSet", &RedOffsets::c16kTop},
    {"C16KRedScanOffSet", &RedOffsets::c16kLeft},
}};

std::string number(double value) {
    std::array<char, 32> text{};
    // %g keeps six significant digits and drops trailing zeros: 1.5 prints as 1.5 and 3.0 as 3.
    std::snprintf(text.data(), text.size(), "%g", value);
    return text.data();
}

bool readNumber(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole text must be consumed by the parse: "+3" gives 3, while "3mm" is refused.
    return end == text.c_str() + text.size();
}

}  // namespace

std::string monitorAnswer(const RedOffsets& offsets) {
    return std::string(kAnswerReady) + ",redtopclip:" + number(offsets.a4Top) +
           ",redleftclip:" + number(offsets.a4Left) + ",B5redtopclip:" + number(offsets.b5Top) +
           ",B5redleftclip:" + number(offsets.b5Left) + ",C16Kredtopclip:" + number(offsets.c16kTop) +
           ",C16Kredleftclip:" + number(offsets.c16kLeft);
}

void addMarginFamily(Printer& printer, RedOffsets& offsets) {
    printer.on("monitor", [&offsets](Printer&, const Command&) {
        return Reply::answer(monitorAnswer(offsets));
    });
    for (const OffsetKey& entry : kOffsetKeys) {
        printer.on(entry.key, [&offsets, field = entry.value](Printer&, const Command& cmd) {
            double value = 0;
            // A query form of an offset name is refused just like a value that is not a number.
            if (cmd.kind != Kind::Setting || !readNumber(cmd.value, value))
                return Reply::answer(std::string(kAnswerNotUnderstood));
            offsets.*field = value;
            return Reply::answer(std::string(kAnswerOffsetSet));
        });
    }
}

}  // namespace vprinter
