// The virtual printer's red-plane margin family, fed as the tool sends.
#include <gtest/gtest.h>

#include "vprinter/margin.h"

namespace {

// The margin family is wired to `offsets`, so a test can set a field and read it back through
// "monitor?", or send a setting and check the field.
struct MarginPrinter : ::testing::Test {
    vprinter::VirtualClock clock;
    vprinter::Printer printer{clock};
    vprinter::RedOffsets offsets;

    MarginPrinter() { vprinter::addMarginFamily(printer, offsets); }

    std::string exchange(std::string_view command) {
        printer.receive(command);
        return printer.takeAnswers(clock.now());
    }
};

// The six fields come in the order A4, B5, C16K, each as top then left. Whole numbers are printed
// without decimals and 1.5 as written.
TEST_F(MarginPrinter, MonitorReportsTheClipFieldsTheToolReads) {
    offsets.a4Top = 3;
    offsets.a4Left = -2;
    offsets.b5Left = 1.5;
    EXPECT_EQ(exchange("monitor?"),
              "0001,redtopclip:3,redleftclip:-2,B5redtopclip:0,B5redleftclip:1.5,"
              "C16Kredtopclip:0,C16Kredleftclip:0");
}

// Each row pairs a command with the `RedOffsets` member it must set. A leading "+" or "-" is
// accepted, and every accepted setting is answered "0020".
TEST_F(MarginPrinter, EachOffsetSettingIsStoredAndAnswered0020) {
    const struct {
        const char* command;
        double vprinter::RedOffsets::*field;
        double value;
    } cases[] = {
        {"RedFeedOffSet=+4;", &vprinter::RedOffsets::a4Top, 4},
        {"RedScanOffSet=-2;", &vprinter::RedOffsets::a4Left, -2},
        {"B5RedFeedOffSet=+0;", &vprinter::RedOffsets::b5Top, 0},
        {"B5RedScanOffSet=+2.5;", &vprinter::RedOffsets::b5Left, 2.5},
        {"C16KRedFeedOffSet=-1;", &vprinter::RedOffsets::c16kTop, -1},
        {"C16KRedScanOffSet=+7;", &vprinter::RedOffsets::c16kLeft, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(exchange(c.command), "0020");
        EXPECT_EQ(offsets.*c.field, c.value);
    }
    EXPECT_EQ(exchange("monitor?"),
              "0001,redtopclip:4,redleftclip:-2,B5redtopclip:0,B5redleftclip:2.5,"
              "C16Kredtopclip:-1,C16Kredleftclip:7");
}

// An empty value, letters, and a number with trailing junk are each refused with "3065", and
// `a4Top` keeps 3.
TEST_F(MarginPrinter, AValueThatIsNoNumberIsRefusedAndChangesNothing) {
    offsets.a4Top = 3;
    for (const char* command : {"RedFeedOffSet=;", "RedFeedOffSet=abc;", "RedFeedOffSet=+3x;"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(exchange(command), "3065");
        EXPECT_EQ(offsets.a4Top, 3);
    }
}

}  // namespace
