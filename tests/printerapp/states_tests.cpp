// The filter's status lines as IPP printer states: what each line sets and clears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printerapp.h"

using printerapp::PrinterStates;

namespace {

struct LineCase {
    const char* name;
    const char* line;
    pappl_preason_t reason;
};

class KeywordReason : public testing::TestWithParam<LineCase> {};

TEST_P(KeywordReason, SetByItsStateLineAndClearedByItsClearLine) {
    PrinterStates states;
    const std::string line = GetParam().line;
    ASSERT_TRUE(states.take(line));
    EXPECT_EQ(states.reasons(), GetParam().reason);
    const std::string keyword = line.substr(line.find_first_of("+") + 1);
    EXPECT_TRUE(states.take("STATE: -" + keyword));
    EXPECT_EQ(states.reasons(), PAPPL_PREASON_NONE);
}

INSTANTIATE_TEST_SUITE_P(Table, KeywordReason,
                         testing::Values(
                                         LineCase{"printer_jam", "STATE: +打印机卡纸", PAPPL_PREASON_MEDIA_JAM},
                                         LineCase{"output_jam", "STATE: +输出卡纸", PAPPL_PREASON_MEDIA_JAM},
                                         LineCase{"feed_error", "STATE: +送纸错误", PAPPL_PREASON_MEDIA_JAM},
                                         LineCase{"tray_pick_up", "STATE: +纸仓搓纸失败", PAPPL_PREASON_MEDIA_EMPTY},
                                         LineCase{"manual_feed", "STATE: +手动进纸失败", PAPPL_PREASON_MEDIA_EMPTY},
                                         LineCase{"cover_open", "STATE: +cover-open", PAPPL_PREASON_COVER_OPEN},
                                         LineCase{"toner_overflow", "STATE: +墨粉溢出", PAPPL_PREASON_MARKER_WASTE_FULL},
                                         LineCase{"drum_end_of_life", "STATE: +硒鼓已到使用寿命", PAPPL_PREASON_MARKER_SUPPLY_EMPTY},
                                         LineCase{"no_drum", "STATE: +未安装硒鼓", PAPPL_PREASON_MARKER_SUPPLY_EMPTY},
                                         LineCase{"connection_failed", "STATE: +打印机连接失败", PAPPL_PREASON_OFFLINE},
                                         LineCase{"standard_jam", "STATE: +media-jam-error", PAPPL_PREASON_MEDIA_JAM},
                                         LineCase{"standard_offline", "STATE: +offline-report", PAPPL_PREASON_OFFLINE},
                                         LineCase{"standard_toner_low", "STATE: +toner-low-warning", PAPPL_PREASON_TONER_LOW},
                                         LineCase{"standard_drum_low", "STATE: +marker-supply-low-warning", PAPPL_PREASON_MARKER_SUPPLY_LOW},
                                         LineCase{"heating", "STATE: +加热异常", PAPPL_PREASON_OTHER},
                                         LineCase{"unknown", "STATE: +VELQOR未知错误", PAPPL_PREASON_OTHER},
                                         LineCase{"job_deleted", "STATE:+打印任务已删除", PAPPL_PREASON_OTHER}),
                         [](const testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

TEST(PrinterStates, OtherStaysWhileAnyOfItsKeywordsIsSet) {
    PrinterStates states;
    states.take("STATE: +加热异常");
    states.take("STATE: +机器过热");
    states.take("STATE: -加热异常");
    EXPECT_EQ(states.reasons(), PAPPL_PREASON_OTHER);
    states.take("STATE: -机器过热");
    EXPECT_EQ(states.reasons(), PAPPL_PREASON_NONE);
}

TEST(PrinterStates, TheFiltersClearRemovesEverything) {
    PrinterStates states;
    for (const char* line : {"STATE: +打印机卡纸", "STATE: +cover-open", "WARNING:墨盒即将用尽"})
        states.take(line);
    EXPECT_EQ(states.reasons(), PAPPL_PREASON_MEDIA_JAM | PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_TONER_LOW);
    for (const char* keyword : {"打印任务已删除", "打印机连接失败", "cover-open", "打印机卡纸"})
        states.take(std::string("STATE: -") + keyword);
    states.take("INFO:打印机就绪");
    EXPECT_EQ(states.reasons(), PAPPL_PREASON_NONE);
}

TEST(PrinterStates, AWarningLastsAsLongAsItsMessage) {
    PrinterStates states;
    states.take("WARNING:硒鼓即将用尽");
    EXPECT_EQ(states.reasons(), PAPPL_PREASON_MARKER_SUPPLY_LOW);
    EXPECT_EQ(states.message(), "硒鼓即将用尽");
    states.take("WARNING:墨盒即将用尽");
    EXPECT_EQ(states.reasons(), PAPPL_PREASON_TONER_LOW);
    states.take("INFO:打印中…………");
    EXPECT_EQ(states.reasons(), PAPPL_PREASON_NONE);
    EXPECT_EQ(states.message(), "打印中…………");
}

TEST(PrinterStates, MessagesKeepTheTextAfterTheColon) {
    PrinterStates states;
    states.take("INFO: 打印机卡纸");
    EXPECT_EQ(states.message(), "打印机卡纸");
    states.take("WARNING:纸张尺寸不正确");
    EXPECT_EQ(states.message(), "纸张尺寸不正确");
    EXPECT_EQ(states.reasons(), PAPPL_PREASON_NONE);
}

TEST(PrinterStates, OtherLinesAreNoStatus) {
    PrinterStates states;
    const std::vector<std::string> lines = {"DEBUG:[VELQOR-TB7350D][pagefeed] x", "STATE: ", "STATE: +", "STATE: cover-open",
                                            "This Job has been canceled;", "ERROR: page 1 cannot be converted", ""};
    for (const std::string& line : lines)
        EXPECT_FALSE(states.take(line)) << line;
    EXPECT_EQ(states.reasons(), PAPPL_PREASON_NONE);
    EXPECT_EQ(states.message(), "");
}

}  // namespace
