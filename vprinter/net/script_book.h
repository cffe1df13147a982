// Scripted printer answers given on a front-end's command line or in a file, kept across
// connections: a step taken by one job is gone for the next, as on a real printer.
#pragma once

#include <deque>
#include <map>
#include <string>

#include "vprinter/printer.h"

namespace vprinter {

class ScriptBook {
public:
    // "TRIGGER=STEP,STEP,...", split at the last '='. A STEP is an answer ("3004"), "silence"
    // (no answer), or ANSWER@MS (answered MS milliseconds late). False with a reason when the
    // text is not of that form.
    bool addEntry(const std::string& entry, std::string* error);

    // A script file: one step per line, "TRIGGER STEP" (the step may hold commas and blanks);
    // blank lines and lines starting with '#' are skipped.
    bool addFile(const std::string& path, std::string* error);

    // Gives the printer the steps not yet taken.
    void loadInto(Printer& printer) const;
    // Forgets the steps the printer took.
    void keepUnused(Printer& printer);

    bool empty() const { return steps_.empty(); }

private:
    bool addStep(const std::string& trigger, const std::string& step, std::string* error);

    std::map<std::string, std::deque<Reply>> steps_;
};

}  // namespace vprinter
