// The printer's red-plane offsets: "monitor?" reports them, the six offset settings
// ("RedFeedOffSet=+3;" ...) change them and are answered "0020".
#pragma once

#include <string>
#include <string_view>

#include "vprinter/printer.h"

namespace vprinter {

inline constexpr std::string_view kAnswerOffsetSet = "0020";

// Offsets in the printer's units (one unit is 0.1 on the tool's scale).
struct RedOffsets {
    double a4Top = 0;
    double a4Left = 0;
    double b5Top = 0;
    double b5Left = 0;
    double c16kTop = 0;
    double c16kLeft = 0;
};

// "0001,redtopclip:3,redleftclip:-2,B5redtopclip:0,B5redleftclip:1.5,C16Kredtopclip:0,
// C16Kredleftclip:0" (one line): the ready code, then one field per offset.
std::string monitorAnswer(const RedOffsets& offsets);

// Teaches `printer` the family; the handlers read and write `offsets`, which must
// outlive the printer. A value that is not a decimal number is refused ("3065") and
// leaves the offset as it was.
void addMarginFamily(Printer& printer, RedOffsets& offsets);

}  // namespace vprinter
