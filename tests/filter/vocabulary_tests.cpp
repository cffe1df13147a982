// Status vocabulary, response codes and framing helpers: tables of cases against the exact
// texts CUPS receives.
#include <gtest/gtest.h>

#include <algorithm>

#include "reasons.h"
#include "virtual_link.h"

namespace {

using Lines = std::vector<std::string>;

// The cases pin down how responseCode reads an answer. It skips leading blanks and tabs, then
// reads at most four digits, so "30045" gives 3004. It stops at the first non-digit, so "12ab"
// gives 12 and "1 234" gives 1. Control bytes before the digits give 0, and in "0004;0001;" only
// the first token counts.
TEST(ResponseCode, ReadsFirstTokenUpToFourDigits) {
    const std::vector<std::pair<std::string, unsigned>> cases = {
        {"0002", 2},   {"1002", 1002}, {"30045", 3004}, {"   0001", 1}, {"\t 3038;", 3038},
        {"abc", 0},    {"", 0},         {"12ab", 12},    {"1 234", 1},   {"\x01\x02" "0004", 0},
        {"0004;0001;", 4},
    };
    for (const auto& [answer, code] : cases)
        EXPECT_EQ(responseCode(answer.c_str()), code) << answer;
}

class StatusVocabulary : public FilterTest {};

// Code 1 is paired with several Flag_Lock values because its report depends on them: 0 shows
// ready, 1 shows printing and 2 shows nothing. Code 3 with lock 1 still shows ready.
TEST_F(StatusVocabulary, ReportLinesPerCode) {
    struct Case {
        unsigned code;
        int flagLock;
        Lines lines;
    };
    // A network build writes an extra INFO line ahead of the two STATE lines for the
    // connection-failed code.
    const Lines connectionFailed = kNetBuild ? Lines{"INFO: 打印机连接失败", "STATE: +打印机连接失败", "STATE: +offline-report"}
                                             : Lines{"STATE: +打印机连接失败", "STATE: +offline-report"};
    const std::vector<Case> cases = {
        {0, 0, {"INFO:打印机就绪"}},
        {1, 0, {"INFO:打印机就绪"}},
        {1, 1, {"INFO:打印中…………"}},
        {1, 2, {}},
        {3, 1, {"INFO:打印机就绪"}},
        {2, 0, {"INFO:打印中…………"}},
        {4, 0, {"STATE:+打印任务已删除", "INFO:打印任务已删除"}},
        {8, 0, connectionFailed},
        {205, 0, {"INFO:InstalledMemory=8"}},
        {1010, 0, {"INFO:打印机正在工作中，请等待"}},
        {2008, 0, {"WARNING:纸张尺寸不正确"}},
        {2010, 0, {"WARNING:纸张尺寸不正确"}},
        {3004, 0, {"STATE: +cover-open", "INFO: cover-open", "STATE: +cover-open-error"}},
        {3020, 0, {"STATE: +手动进纸失败", "INFO: 手动进纸失败", "STATE: +media-empty-error"}},
        {3079, 0, {"STATE: +手动进纸失败", "INFO: 手动进纸失败", "STATE: +media-empty-error"}},
        {2006, 0, {"WARNING:墨盒即将用尽", "STATE: +toner-low-warning"}},
        {3070, 0, {"STATE: +打印机卡纸", "INFO: 打印机卡纸", "STATE: +media-jam-error"}},
        {3068, 0, {"STATE: +3068WrongJBIGFormat;", "INFO: 3068WrongJBIGFormat;"}},
        {6096, 0, {"STATE: +选中的指纹不存在", "INFO: 选中的指纹不存在"}},
        {6244, 0, {"STATE: +请离开手指", "INFO: 请离开手指"}},
        {7, 0, {"STATE: +VELQOR未知错误"}},
        {3001, 0, {"STATE: +VELQOR未知错误"}},
        {9999, 0, {"STATE: +VELQOR未知错误"}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty capture, so statusLines holds only this code's report and
        // not the lines of earlier cases.
        clearMessages();
        // reset() is not called between cases, so Flag_Lock carries over unless each case sets it,
        // which every row here does.
        Flag_Lock = c.flagLock;
        Response_status(c.code);
        EXPECT_EQ(statusLines(), c.lines) << "code " << c.code << " Flag_Lock " << c.flagLock;
    }
}

// The printer application knows a state by the keyword or warning text the filter shows for
// its code: each row's text is what the filter writes, and its standard keyword comes last.
TEST_F(StatusVocabulary, EveryStandardReasonFollowsTheFiltersOwnLineForItsCode) {
    // For each standard reason, the last line must set its standard keyword. Some earlier line
    // must end with the row's own keyword. At least two lines are required so that the range
    // before the last line is not empty.
    for (const printchain::StandardReason& row : printchain::standardReasons()) {
        clearMessages();
        Response_status(row.code);
        const Lines lines = statusLines();
        ASSERT_GE(lines.size(), 2u) << row.code;
        EXPECT_EQ(lines.back(), std::string("STATE: +") + row.reason) << row.code;
        const auto shows = [&](const std::string& line) { return line.ends_with(row.keyword); };
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end() - 1, shows)) << row.code;
    }
}

// The cases sit at the edges of each level: 2999 against 3000, 3038 as the one level-7 code
// between 3037 and 3039, 4001 against 4002, and 6002 set apart from its neighbours 6001 and 6003.
TEST(StatusLevel, Boundaries) {
    const std::vector<std::pair<unsigned, int>> cases = {
        {0, 0},    {1, 0},    {2, 2},    {3, 3},    {4, 6},    {7, 0},    {2999, 0}, {3000, 5},
        {3037, 5}, {3038, 7}, {3039, 5}, {4001, 5}, {4002, 0}, {5002, 0}, {6001, 0}, {6002, 5},
        {6003, 0}, {6244, 0},
    };
    for (const auto& [code, level] : cases)
        EXPECT_EQ(static_cast<int>(Response_status_lever(code)), level) << code;
}

// ClearStatus writes one "STATE: -" line per keyword: the filter's 56 first, then the 8 standard
// ones, which makes 64, with the first standard keyword at index 56.
TEST_F(StatusVocabulary, ClearRemovesEveryKeywordTheReportCanSet) {
    ClearStatus();
    const std::string all = messages();
    EXPECT_TRUE(all.starts_with("DEBUG[pagefeed]:ClearStatus() Entry.\n"));
    Lines lines = statusLines();
    // The filter's own 56, then each standard keyword once.
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines.front(), "STATE: -打印任务已删除");
    EXPECT_EQ(lines[1], "STATE: -打印机连接失败");
    EXPECT_EQ(lines[55], "STATE: -指纹模块通讯错误");
    EXPECT_EQ(lines[56], "STATE: -offline-report");
    EXPECT_EQ(lines.back(), "STATE: -media-jam-error");
    // Every keyword a report sets is among them.
    for (unsigned code = 0; code < 7000; ++code) {
        clearMessages();
        Response_status(code);
        for (const std::string& line : statusLines()) {
            // INFO and WARNING lines are skipped because ClearStatus only removes STATE keywords.
            if (!line.starts_with("STATE:"))
                continue;
            // The keyword is the text after '+', which covers both the "STATE:+" and the "STATE:
            // +" forms that reports use.
            const std::string keyword = line.substr(line.find('+') + 1);
            EXPECT_NE(std::find(lines.begin(), lines.end(), "STATE: -" + keyword), lines.end()) << code;
        }
    }
}

// The cases show that only ';'-terminated codes count and the highest one wins. "0001;3004;0002;"
// gives 3004, a bare "0001" gives 0, and "0005;abc" gives 5 because the unterminated tail is
// ignored.
TEST_F(StatusVocabulary, SplitCmdsTakesHighestTerminatedCode) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"0001;3004;0002;", 3004}, {"0001", 0}, {"", 0}, {"0005;abc", 5}, {";;", 0}, {"6244;0003;", 6244},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(splitCmds(text.c_str()), code) << text;
}

// The digit count is capped at five, so 100000 also gives 5.
TEST(CalNumLen, StopsAtFive) {
    const std::vector<std::pair<long, int>> cases = {
        {0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {9999, 4}, {10000, 5}, {32768, 5}, {100000, 5},
    };
    for (const auto& [n, digits] : cases)
        EXPECT_EQ(CalNumLen(n), digits) << n;
}

class Framing : public FilterTest {};

TEST_F(Framing, EndOfCmdLastPadsWholePackagesOf64) {
    const std::vector<std::tuple<long, int, std::string>> cases = {
        {32768, 0, ";"}, {39, 0, ";"}, {42, 1, "; "},
    };
    for (const auto& [n, result, written] : cases) {
        // write only appends to unflushed until a flush, so it is cleared first to compare just
        // the bytes of this call. With 42 a blank follows the ';' and the result is 1; with 39 and
        // 32768 only ";" is written.
        link->unflushed.clear();
        EXPECT_EQ(EndOfCmdLast(n), result) << n;
        EXPECT_EQ(link->unflushed, written) << n;
    }
    // The capture is never cleared inside the loop, so this finds the debug line of the 42 case
    // among all three.
    EXPECT_NE(messages().find("N=42;LenStr=2;DataLenP=64;"), std::string::npos);
}

}  // namespace
