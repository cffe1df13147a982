// The standard IPP printer-state-reasons of the printer's status codes. The filter sets them
// next to its own keywords, so that desktops show the state in their user's language; the
// printer application turns them into its printer-state-reasons. One table for both.
#pragma once

#include <span>
#include <string_view>

namespace printchain {

struct StandardReason {
    unsigned code;        // the printer's response code
    const char* keyword;  // what the filter shows for it: its STATE keyword, or its WARNING text
    const char* reason;   // the standard keyword, with its severity suffix
};

std::span<const StandardReason> standardReasons();
// The standard keyword of a response code, or nullptr when it has none.
const char* standardReasonOfCode(unsigned code);
// The standard keyword that goes with a keyword or warning text of the filter, or nullptr.
const char* standardReasonOfKeyword(std::string_view keyword);
// True for a keyword that is one of the table's standard keywords.
bool isStandardReason(std::string_view keyword);

}  // namespace printchain
