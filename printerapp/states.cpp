// The filter's status lines as IPP printer states.
#include <cstring>
#include <string_view>

#include "printerapp.h"
#include "reasons.h"

namespace printerapp {

namespace {

// Pairs a standard keyword, without its severity suffix, with the PAPPL bit that stands for it.
struct NamedReason {
    const char* name;
    pappl_preason_t reason;
};

// PAPPL's reasons by their standard names, which the shared table uses with a severity suffix.
const NamedReason kPapplReasons[] = {
    {"media-jam", PAPPL_PREASON_MEDIA_JAM},
    {"media-empty", PAPPL_PREASON_MEDIA_EMPTY},
    {"cover-open", PAPPL_PREASON_COVER_OPEN},
    {"marker-waste-full", PAPPL_PREASON_MARKER_WASTE_FULL},
    {"marker-supply-empty", PAPPL_PREASON_MARKER_SUPPLY_EMPTY},
    {"marker-supply-low", PAPPL_PREASON_MARKER_SUPPLY_LOW},
    {"toner-low", PAPPL_PREASON_TONER_LOW},
    {"offline", PAPPL_PREASON_OFFLINE},
};

// Removes at most one severity suffix, then matches exactly. For example, "media-jam-error"
// becomes "media-jam" and gives PAPPL_PREASON_MEDIA_JAM. Any name not in kPapplReasons gives
// PAPPL_PREASON_OTHER.
pappl_preason_t papplReason(std::string_view standard) {
    for (const char* suffix : {"-error", "-warning", "-report"})
        if (standard.ends_with(suffix)) {
            standard.remove_suffix(std::strlen(suffix));
            // The loop stops after the first suffix it removes, so "x-report-warning" becomes
            // "x-report" and is not stripped again.
            break;
        }
    for (const NamedReason& row : kPapplReasons)
        if (standard == row.name)
            return row.reason;
    return PAPPL_PREASON_OTHER;
}

bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// Leading tabs and spaces are removed, and trailing CR and LF as well, so a line ending in CRLF
// still yields a clean keyword or message.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// Keywords that are already standard map straight to PAPPL. The filter's own keywords go through
// the shared table first. An unknown keyword still shows, as OTHER.
pappl_preason_t reasonOfKeyword(const std::string& keyword) {
    if (printchain::isStandardReason(keyword))
        return papplReason(keyword);
    const char* standard = printchain::standardReasonOfKeyword(keyword);
    if (!standard)
        return PAPPL_PREASON_OTHER;
    return papplReason(standard);
}

// Unlike reasonOfKeyword, a text with no entry gives NONE, so a warning that is only informational
// adds no reason.
pappl_preason_t reasonOfWarning(const std::string& text) {
    const char* standard = printchain::standardReasonOfKeyword(text);
    if (!standard)
        return PAPPL_PREASON_NONE;
    return papplReason(standard);
}

// The prefixes are case-sensitive and must begin the line. substr(6) skips "STATE:".
bool PrinterStates::take(const std::string& line) {
    std::string_view text = line;
    if (startsWith(text, "STATE:")) {
        text = trimmed(text.substr(6));
        if (text.empty() || (text.front() != '+' && text.front() != '-'))
            return false;
        const bool add = text.front() == '+';
        // The keyword is trimmed after the sign, so "STATE: + media-jam" and "STATE:+media-jam"
        // set the same keyword.
        const std::string keyword(trimmed(text.substr(1)));
        if (keyword.empty())
            return false;
        // The set holds each keyword once, so a repeated "+x" changes nothing, and "-x" for an
        // absent x is harmless.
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
    // 5 and 8 are the lengths of "INFO:" and "WARNING:".
    message_ = std::string(trimmed(text.substr(info ? 5 : 8)));
    // Every INFO or WARNING line first clears the previous warning's reason. The reason is then
    // set again only when this line is itself a warning.
    warning_ = PAPPL_PREASON_NONE;
    if (warning)
        warning_ = reasonOfWarning(message_);
    return true;
}

pappl_preason_t PrinterStates::reasons() const {
    // The result is the OR of the warning's bit and every keyword's bit. Several keywords that
    // each map to OTHER still give the single OTHER bit.
    unsigned bits = warning_;
    for (const std::string& keyword : keywords_)
        bits |= reasonOfKeyword(keyword);
    return static_cast<pappl_preason_t>(bits);
}

}  // namespace printerapp
