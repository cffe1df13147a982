#include "reasons.h"

namespace printchain {

namespace {

// Only the states a desktop has words for; every other state keeps the filter's own keyword.
const StandardReason kReasons[] = {
    {8, "打印机连接失败", "offline-report"},                 // connection failed
    {2006, "墨盒即将用尽", "toner-low-warning"},             // toner nearly empty
    {2007, "硒鼓即将用尽", "marker-supply-low-warning"},     // drum nearly worn out
    {3004, "cover-open", "cover-open-error"},
    {3009, "墨粉溢出", "marker-waste-full-error"},           // toner overflow
    {3010, "硒鼓已到使用寿命", "marker-supply-empty-error"}, // drum at end of life
    {3019, "纸仓搓纸失败", "media-empty-error"},             // tray pick-up failed
    {3020, "手动进纸失败", "media-empty-error"},             // manual feed failed
    {3079, "手动进纸失败", "media-empty-error"},
    {3025, "输出卡纸", "media-jam-error"},                   // jam at the output
    {3030, "未安装硒鼓", "marker-supply-empty-error"},       // no drum
    {3070, "打印机卡纸", "media-jam-error"},                 // paper jam
    {3078, "送纸错误", "media-jam-error"},                   // paper feed error
};

}  // namespace

std::span<const StandardReason> standardReasons() { return kReasons; }

const char* standardReasonOfCode(unsigned code) {
    for (const StandardReason& row : kReasons)
        if (row.code == code)
            return row.reason;
    return nullptr;
}

const char* standardReasonOfKeyword(std::string_view keyword) {
    for (const StandardReason& row : kReasons)
        if (keyword == row.keyword)
            return row.reason;
    return nullptr;
}

bool isStandardReason(std::string_view keyword) {
    for (const StandardReason& row : kReasons)
        if (keyword == row.reason)
            return true;
    return false;
}

}  // namespace printchain
