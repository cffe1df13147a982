// The filter's status lines as IPP printer states.
#include <cstring>
#include <string_view>

#include "printerapp.h"

namespace printerapp {

namespace {

struct KeywordReason {
    const char* keyword;
    pappl_preason_t reason;
};

// Keywords with a standard IPP reason; every other keyword the filter sets is "other".
const KeywordReason kKeywordReasons[] = {
    {"输出卡纸", PAPPL_PREASON_MEDIA_JAM},         // jam at the output
    {"打印机卡纸", PAPPL_PREASON_MEDIA_JAM},       // paper jam
    {"送纸错误", PAPPL_PREASON_MEDIA_JAM},         // paper feed error
    {"纸仓搓纸失败", PAPPL_PREASON_MEDIA_EMPTY},   // tray pick-up failed
    {"手动进纸失败", PAPPL_PREASON_MEDIA_EMPTY},   // manual feed failed
    {"cover-open", PAPPL_PREASON_COVER_OPEN},
    {"墨粉溢出", PAPPL_PREASON_MARKER_WASTE_FULL}, // toner overflow
    {"硒鼓已到使用寿命", PAPPL_PREASON_MARKER_SUPPLY_EMPTY},  // drum at end of life
    {"未安装硒鼓", PAPPL_PREASON_MARKER_SUPPLY_EMPTY},        // no drum
    {"打印机连接失败", PAPPL_PREASON_OFFLINE},     // connection failed
};

const KeywordReason kWarningReasons[] = {
    {"墨盒即将用尽", PAPPL_PREASON_TONER_LOW},          // toner nearly empty
    {"硒鼓即将用尽", PAPPL_PREASON_MARKER_SUPPLY_LOW},  // drum nearly worn out
};

bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

pappl_preason_t reasonOfKeyword(const std::string& keyword) {
    for (const KeywordReason& row : kKeywordReasons)
        if (keyword == row.keyword)
            return row.reason;
    return PAPPL_PREASON_OTHER;
}

pappl_preason_t reasonOfWarning(const std::string& text) {
    for (const KeywordReason& row : kWarningReasons)
        if (text == row.keyword)
            return row.reason;
    return PAPPL_PREASON_NONE;
}

bool PrinterStates::take(const std::string& line) {
    std::string_view text = line;
    if (startsWith(text, "STATE:")) {
        text = trimmed(text.substr(6));
        if (text.empty() || (text.front() != '+' && text.front() != '-'))
            return false;
        const bool add = text.front() == '+';
        const std::string keyword(trimmed(text.substr(1)));
        if (keyword.empty())
            return false;
        if (add)
            keywords_.insert(keyword);
        else
            keywords_.erase(keyword);
        return true;
    }
    const bool info = startsWith(text, "INFO:");
    const bool warning = startsWith(text, "WARNING:");
    if (!info && !warning)
        return false;
    message_ = std::string(trimmed(text.substr(info ? 5 : 8)));
    warning_ = PAPPL_PREASON_NONE;
    if (warning)
        warning_ = reasonOfWarning(message_);
    return true;
}

pappl_preason_t PrinterStates::reasons() const {
    unsigned bits = warning_;
    for (const std::string& keyword : keywords_)
        bits |= reasonOfKeyword(keyword);
    return static_cast<pappl_preason_t>(bits);
}

}  // namespace printerapp
