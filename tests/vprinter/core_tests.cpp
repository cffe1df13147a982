// The virtual printer's parser and answer logic: what the filter and the tools rely on when
// they compare whole command sequences.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "vprinter/printer.h"
#include "vprinter/serve.h"

namespace {

using namespace std::string_literals;
using vprinter::Command;
using vprinter::Kind;
using vprinter::Millis;
using vprinter::Parser;
using vprinter::Printer;
using vprinter::Reply;
using vprinter::VirtualClock;

using Texts = std::vector<std::string>;

// The seven blanks between "Resolution=600x600;" and the raster command give one filler run. The
// count in "Data#5" covers "a;b;c", so its two inner semicolons stay data. "#0=" is a zero-length
// raster whose ";" follows the "=" at once.
const std::string kStream = "NET.Status?Resolution=600x600;"s + "       " + "RasterObject.Data#5=a;b;c;" +
                            "Event=EndofPlane;" + "RasterObject.RedData#0=;" + "CancelJob?";
// Raster values appear only as their byte count, and a blank run only as its length. So any
// chunking that parses correctly has to reproduce exactly this list once split filler runs are
// summed.
const Texts kStreamTexts = {"NET.Status?",
                            "Resolution=600x600;",
                            "<filler 7>",
                            "RasterObject.Data#5=<5 bytes>;",
                            "Event=EndofPlane;",
                            "RasterObject.RedData#0=<0 bytes>;",
                            "CancelJob?"};

// Each piece is a `substr` of at most `chunk` bytes, and the last piece is shorter when the size
// does not divide evenly. Only commands returned by `feed` are collected, so anything still
// buffered at the end is left for the caller to check through `pending()`.
std::vector<Command> parseInChunks(Parser& parser, const std::string& stream, std::size_t chunk) {
    std::vector<Command> all;
    for (std::size_t i = 0; i < stream.size(); i += chunk)
        for (auto& c : parser.feed(std::string_view(stream).substr(i, chunk)))
            all.push_back(std::move(c));
    return all;
}

// A fresh parser is used for each chunk size: the whole stream in one feed, one byte per feed, and
// two sizes that do not line up with any command boundary.
TEST(Parser, SameCommandsWhateverTheChunking) {
    for (std::size_t chunk : {kStream.size(), std::size_t{1}, std::size_t{3}, std::size_t{11}}) {
        Parser parser;
        Texts got = vprinter::texts(parseInChunks(parser, kStream, chunk));
        // A blank run is cut where a chunk ends: merge the pieces back for the comparison.
        Texts merged;
        // Consecutive filler pieces are summed. For example, "NET.Status?Resolution=600x600;" is
        // 30 bytes, so with chunk 3 the blanks at 30..36 arrive as 3+3+1. With chunk 11 they
        // arrive as 3+4. Both give "<filler 7>".
        int blanks = 0;
        for (const auto& t : got) {
            if (t.starts_with("<filler ")) {
                blanks += std::stoi(t.substr(8));
                continue;
            }
            // A filler total is written out only when the next non-filler text arrives, and it
            // goes in just before that text.
            if (blanks)
                merged.push_back("<filler " + std::to_string(blanks) + ">");
            blanks = 0;
            merged.push_back(t);
        }
        EXPECT_EQ(merged, kStreamTexts) << "chunk " << chunk;
        // The stream ends on the complete "CancelJob?", so the parser must hold no leftover bytes.
        EXPECT_EQ(parser.pending(), 0u);
    }
}

// The data holds ";", "=", "?", "NET.", a NUL and 0xff. The `s` literal keeps the embedded NUL, so
// the count is 13 and the header reads "#13=". With 4-byte chunks, the header and the data are
// split across several feeds.
TEST(Parser, RasterDataIsCountedNotDelimited) {
    const std::string data = ";;=?NET.\0\xff  x"s;
    const std::string stream = "NET.RasterObject.RedData#" + std::to_string(data.size()) + "=" + data + ";Status?";
    Parser parser;
    auto cmds = parseInChunks(parser, stream, 4);
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].kind, Kind::Raster);
    EXPECT_TRUE(cmds[0].net);
    EXPECT_TRUE(cmds[0].isRed());
    EXPECT_EQ(cmds[0].value, data);
    // `raw` is the whole raster command, including the "NET." prefix and its closing ";". That is
    // everything except the trailing 7 bytes "Status?".
    EXPECT_EQ(cmds[0].raw, stream.substr(0, stream.size() - 7));
    EXPECT_EQ(cmds[1].text(), "Status?");
}

// After `setFixedLength`, the value of "SetIP" is taken as exactly 12 bytes. Here those bytes
// include a ";" and a NUL, and 5-byte chunks cut through the value.
TEST(Parser, FixedLengthValueMayHoldAnyByte) {
    Parser parser;
    parser.setFixedLength("SetIP", 12);
    const std::string ip = "\xc0\xa8;\x01\xff\xff\xff\0\xc0\xa8\x01\x01"s;
    auto cmds = parseInChunks(parser, "SetIP=" + ip + ";CheckIP?", 5);
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].kind, Kind::Setting);
    EXPECT_EQ(cmds[0].key, "SetIP");
    EXPECT_EQ(cmds[0].value, ip);
    EXPECT_EQ(cmds[1].text(), "CheckIP?");
}

TEST(Parser, GarbageIsRecordedAndSkipped) {
    struct Case {
        std::string stream;
        Texts expected;
    };
    // Worked lengths: "Key=va\x01lue;" is 11 bytes, so the whole command is dropped, including its
    // ";". "RasterObject.Data#x=ab;" is 18+5 = 23 bytes. In the wrong-count case, the 20-byte head
    // plus the 2 counted bytes make 22. In "Status Status?", the bare "Status" costs 6 bytes and
    // the blank becomes filler. A doubled "NET." is still accepted as one command.
    const std::vector<Case> cases = {
        {"\x01\x02\x03Status?", {"<garbage 3>", "Status?"}},
        {";=?Status?", {"<garbage 3>", "Status?"}},
        {"Key=va\x01lue;Status?", {"<garbage 11>", "Status?"}},
        {"RasterObject.Data#x=ab;Status?", {"<garbage 23>", "Status?"}},
        // A wrong count drops head and counted bytes; parsing resumes right after them.
        {"RasterObject.Data#2=abcStatus?", {"<garbage 22>", "cStatus?"}},
        {"Status Status?", {"<garbage 6>", "<filler 1>", "Status?"}},
        {"NET.NET.Status?", {"NET.NET.Status?"}},
    };
    for (const Case& c : cases) {
        Parser parser;
        // Each case is fed in one piece, so every garbage entry comes from the content of the
        // bytes, not from a chunk boundary.
        Texts got = vprinter::texts(parseInChunks(parser, c.stream, c.stream.size()));
        // Garbage split by a resync point is summed, so a case states only what was skipped.
        Texts merged;
        for (const auto& t : got) {
            // Only adjacent garbage entries are merged. A command or filler between two garbage
            // entries keeps them separate.
            if (t.starts_with("<garbage ") && !merged.empty() && merged.back().starts_with("<garbage ")) {
                int n = std::stoi(merged.back().substr(9)) + std::stoi(t.substr(9));
                merged.back() = "<garbage " + std::to_string(n) + ">";
            } else {
                merged.push_back(t);
            }
        }
        EXPECT_EQ(merged, c.expected) << c.stream;
    }
}

// A key with no terminator, one byte longer than `kMaxKeyLength`, has to be reported as garbage at
// once instead of being buffered. The same goes for a value longer than `kMaxValueLength`.
TEST(Parser, EndlessKeyOrValueBecomesGarbageInsteadOfGrowing) {
    Parser parser;
    auto cmds = parser.feed(std::string(vprinter::kMaxKeyLength + 1, 'K'));
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].kind, Kind::Garbage);
    cmds = parser.feed("Key=" + std::string(vprinter::kMaxValueLength + 1, 'v'));
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].kind, Kind::Garbage);
    // Both overlong runs were discarded whole, so nothing is left buffered.
    EXPECT_EQ(parser.pending(), 0u);
}

// The script is consumed one step per matching command: the first is answered "3004", the second
// gets no answer, and the third gets "0002" 1500 ms after it was received. The clock is never
// advanced, so receipt time stays 0. Once the script is spent, built-in answers take over, and a
// command with no answer gets "3065".
TEST(Printer, AnswersFromScriptThenHandlerThenDefaults) {
    VirtualClock clock;
    Printer printer(clock);
    printer.script("Status?").answer("3004").silence().after(Millis{1500}, "0002");
    printer.on("monitor", [](Printer&, const Command&) { return Reply::answer("redtopclip:5,"); });

    printer.receive("NET.Status?");
    EXPECT_EQ(printer.takeAnswers(clock.now()), "3004");
    printer.receive("Status?");
    // After the `silence()` step nothing is queued at all, so no due time exists.
    EXPECT_FALSE(printer.nextAnswerDue());
    printer.receive("Status?");
    EXPECT_EQ(printer.takeAnswers(Millis{1499}), "");
    EXPECT_EQ(printer.nextAnswerDue(), Millis{1500});
    EXPECT_EQ(printer.takeAnswers(Millis{1500}), "0002");
    printer.receive("Status?LockPrinter?UnlockPrinter?CancelJob?Event=EndofPlane;Event=EndOfPage;");
    // Each query gets its own built-in answer: 0001 through 0004 in order. Each of the two
    // "Event=" settings yields "0000".
    EXPECT_EQ(printer.takeAnswers(clock.now()), "000100020003000400000000");
    printer.receive("monitor?Unknown?OSVersion=Linux;       ");
    // The "monitor" handler answers "monitor?", and "Unknown?" gets 3065. The "OSVersion" setting
    // and the blank run add nothing.
    EXPECT_EQ(printer.takeAnswers(clock.now()), "redtopclip:5,3065");
}

// The delayed answer is due at receipt time plus delay, 0+3000. "CancelJob?", received at 1000, is
// due at once. So a take at 2000 returns only "0004", even though the delayed answer was queued
// first.
TEST(Printer, DelayedAnswerKeepsTimeOrder) {
    VirtualClock clock;
    Printer printer(clock);
    printer.script("Status?").after(Millis{3000}, "late");
    printer.receive("Status?");
    clock.advance(Millis{1000});
    printer.receive("CancelJob?");
    EXPECT_EQ(printer.takeAnswers(Millis{2000}), "0004");
    EXPECT_EQ(printer.takeAnswers(Millis{3000}), "late");
}

// Settings carry over to later pages, as "Copies" on page 2 shows. Black raster pieces are
// concatenated ("ab;" then "c"), and "EndofPlane" does not close a page. Only "EndOfPage" hands a
// page to the listener, numbered from 1.
TEST(Printer, PageListenerGetsHeaderAndPlanes) {
    VirtualClock clock;
    Printer printer(clock);
    std::vector<vprinter::Page> pages;
    printer.onPage([&](const vprinter::Page& p) { pages.push_back(p); });
    printer.receive("Event=StartOfJob0;Resolution=600x600;Copies=2;RasterObject.Width=4960;"
                    "RasterObject.Data#3=ab;;RasterObject.Data#1=c;Event=EndofPlane;"
                    "RasterObject.RedData#2=xy;Event=EndOfPage;"
                    "RasterObject.Data#1=d;RasterObject.RedData#0=;Event=EndOfPage;");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].number, 1);
    EXPECT_EQ(pages[0].settings.at("Resolution"), "600x600");
    EXPECT_EQ(pages[0].settings.at("Copies"), "2");
    EXPECT_EQ(pages[0].settings.at("RasterObject.Width"), "4960");
    EXPECT_EQ(pages[0].black, "ab;c");
    EXPECT_EQ(pages[0].red, "xy");
    EXPECT_EQ(pages[1].number, 2);
    EXPECT_EQ(pages[1].black, "d");
    EXPECT_EQ(pages[1].red, "");
    EXPECT_EQ(pages[1].settings.at("Copies"), "2");
}

// With raster data not kept, the page listener still receives the bytes. The record keeps only
// their count: the text shows "<3 bytes>" while the stored value is empty.
TEST(Printer, RasterBytesCanBeDroppedKeepingTheirCount) {
    VirtualClock clock;
    Printer printer(clock);
    std::string black;
    printer.onPage([&](const vprinter::Page& p) { black = p.black; });
    printer.keepRasterData(false);
    printer.receive("RasterObject.Data#3=a;b;Event=EndOfPage;");
    EXPECT_EQ(black, "a;b");
    EXPECT_EQ(printer.commandTexts(), (Texts{"RasterObject.Data#3=<3 bytes>;", "Event=EndOfPage;"}));
    EXPECT_TRUE(printer.record()[0].value.empty());
}

// `serve_stream` reads commands from `toPrinter[0]` and writes answers to `fromPrinter[1]`.
// Closing `toPrinter[1]` gives it end of file, and it then returns 0. The printer here has no
// virtual clock, so the 50 ms delay passes in real time, and the 4-byte `read` blocks until the
// answer arrives.
TEST(ServeStream, AnswersOnDescriptorsAndStopsAtEndOfFile) {
    int toPrinter[2], fromPrinter[2];
    ASSERT_EQ(pipe(toPrinter), 0);
    ASSERT_EQ(pipe(fromPrinter), 0);
    Printer printer;
    printer.script("Status?").after(Millis{50}, "3004");
    std::thread server([&] { EXPECT_EQ(vprinter::serve_stream(printer, toPrinter[0], fromPrinter[1]), 0); });
    ASSERT_EQ(write(toPrinter[1], "NET.Status?", 11), 11);
    // The buffer starts zeroed, so the four bytes read are NUL-terminated for `EXPECT_STREQ`.
    char answer[8] = {};
    ASSERT_EQ(read(fromPrinter[0], answer, 4), 4);
    EXPECT_STREQ(answer, "3004");
    close(toPrinter[1]);
    server.join();
    // The record is read only after `join`, once the server thread has stopped touching the
    // printer.
    EXPECT_EQ(printer.commandTexts(), Texts{"NET.Status?"});
    close(toPrinter[0]);
    close(fromPrinter[0]);
    close(fromPrinter[1]);
}

}  // namespace
