/*
 * Parses scripted answers from command-line entries and script files into per-trigger queues of
 * Reply values, hands them to each new Printer, and afterwards drops the ones that printer used
 * up. addEntry and addFile both go through addStep, which chooses among a silent step, a plain
 * answer and a delayed answer. Steps for one trigger keep the order in which they were added.
 */
#include "script_book.h"

#include <charconv>
#include <fstream>

namespace vprinter {

namespace {

constexpr const char* kSilence = "silence";

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    // Strips spaces, tabs and carriage returns from both ends, so CRLF script files read like LF
    // ones.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool ScriptBook::addStep(const std::string& trigger, const std::string& step, std::string* error)
{
    if (trigger.empty() || step.empty()) {
        *error = "empty trigger or step";
        return false;
    }
    // Only the exact word "silence" makes a silent step.
    if (step == kSilence) {
        steps_[trigger].push_back(Reply::silence());
        return true;
    }
    // The split is at the last '@', so "A@B@20" answers "A@B" after 20 ms.
    const auto at = step.rfind('@');
    if (at == std::string::npos) {
        steps_[trigger].push_back(Reply::answer(step));
        return true;
    }
    long ms = 0;
    const char* begin = step.data() + at + 1;
    const char* end = step.data() + step.size();
    auto [stop, ec] = std::from_chars(begin, end, ms);
    // "@20" with nothing before it, "3004@" and "3004@-5" are all refused.
    if (ec != std::errc{} || stop != end || ms < 0 || at == 0) {
        *error = "\"" + step + "\" is no ANSWER@MILLISECONDS";
        return false;
    }
    steps_[trigger].push_back(Reply::after(Millis{ms}, step.substr(0, at)));
    return true;
}

bool ScriptBook::addEntry(const std::string& entry, std::string* error)
{
    const auto eq = entry.rfind('=');
    // The split is at the last '=', so "A=B=3004" has the trigger "A=B".
    if (eq == std::string::npos || eq == 0 || eq + 1 == entry.size()) {
        *error = "\"" + entry + "\" is no TRIGGER=STEP,...";
        return false;
    }
    const std::string trigger = entry.substr(0, eq);
    std::string steps = entry.substr(eq + 1);
    // After a trailing comma, start equals the size and yields an empty last step, which addStep
    // refuses; "3004,,3005" fails the same way.
    for (std::size_t start = 0; start <= steps.size();) {
        const auto comma = steps.find(',', start);
        const std::string step = steps.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!addStep(trigger, step, error))
            return false;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

bool ScriptBook::addFile(const std::string& path, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        const auto blank = line.find_first_of(" \t");
        // A step's own error is replaced by the file and line reason.
        if (blank == std::string::npos || !addStep(line.substr(0, blank), trimmed(line.substr(blank)), error)) {
            *error = path + ":" + std::to_string(number) + ": expected \"TRIGGER STEP\"";
            return false;
        }
    }
    return true;
}

void ScriptBook::loadInto(Printer& printer) const
{
    // Triggers are pushed in map key order, and each trigger's steps in queue order.
    for (const auto& [trigger, steps] : steps_)
        for (const Reply& reply : steps)
            printer.script(trigger).push(reply);
}

void ScriptBook::keepUnused(Printer& printer)
{
    for (auto it = steps_.begin(); it != steps_.end();) {
        std::deque<Reply>& steps = it->second;
        // Keeps only the last `left` steps: with 3 steps loaded and 1 left in the printer, the
        // first 2 go; min keeps the erase within the queue.
        const std::size_t left = printer.script(it->first).size();
        steps.erase(steps.begin(), steps.end() - static_cast<std::ptrdiff_t>(std::min(left, steps.size())));
        // Triggers with nothing left are removed, so empty() becomes true once every step has been
        // used.
        it = steps.empty() ? steps_.erase(it) : std::next(it);
    }
}

}  // namespace vprinter
