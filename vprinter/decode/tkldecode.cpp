// tkldecode: explains a captured TKL stream (what a host sent to the printer): one line per
// command with its offset and size, raster packages with their plane and page, then one
// line per page with the decoded planes.
//
//   tkldecode [--pages DIR] [FILE]      (standard input without FILE)
//
// With --pages the pages are also written as DIR/page-1.png, page-2.png, ...
#include "vprinter/page_image.h"

#include <getopt.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Counts for the summary line; garbage counts runs, because the parser merges adjacent bad bytes
// into one command.
struct Totals {
    std::size_t commands = 0;
    std::size_t packages = 0;
    std::size_t rasterBytes = 0;
    std::size_t fillers = 0;
    std::size_t garbage = 0;
};

const char* kindName(vprinter::Kind kind)
{
    switch (kind) {
    case vprinter::Kind::Query: return "query";
    case vprinter::Kind::Setting: return "setting";
    case vprinter::Kind::Raster: return "raster";
    case vprinter::Kind::Filler: return "filler";
    case vprinter::Kind::Garbage: return "garbage";
    }
    // Reached only by a value outside the enum.
    return "?";
}

// Prints the commands parsed so far and forgets them.
void explain(vprinter::Printer& printer, std::size_t* offset, int* page, int* package, Totals* totals)
{
    // The record holds only the commands completed by the latest chunk, because it is cleared
    // below after each call.
    for (const vprinter::Command& cmd : printer.record()) {
        std::string note = kindName(cmd.kind);
        if (cmd.kind == vprinter::Kind::Raster) {
            // The package counter restarts at each EndofPlane and EndOfPage event. The size shown
            // is the full data, because raster bytes are kept.
            note = std::string(cmd.isRed() ? "red" : "black") + " package " + std::to_string(++*package) + " of page " +
                   std::to_string(*page) + ", " + std::to_string(cmd.value.size()) + " bytes";
            ++totals->packages;
            totals->rasterBytes += cmd.value.size();
        } else if (cmd.kind == vprinter::Kind::Filler) {
            ++totals->fillers;
        } else if (cmd.kind == vprinter::Kind::Garbage) {
            ++totals->garbage;
        } else if (cmd.key == "Event" && cmd.value == "EndofPlane") {
            *package = 0;
        } else if (cmd.key == "Event" && cmd.value == "EndOfPage") {
            // The page number counts EndOfPage events and starts at 1, matching Page::number for
            // the first page.
            ++*page;
            *package = 0;
        }
        ++totals->commands;
        // The offset is the running sum of raw sizes, so it is each command's start in the input.
        // Bytes the parser still holds when the input ends are never printed.
        std::printf("%10zu %7zu  %-44s %s\n", *offset, cmd.raw.size(), ((cmd.net ? "NET." : "") + cmd.text()).c_str(),
                    note.c_str());
        *offset += cmd.raw.size();
    }
    // Clearing keeps commands from printing twice and keeps the record from growing over a long
    // capture.
    printer.clearRecord();
}

}  // namespace

int main(int argc, char** argv)
{
    // The short-option string is empty, so every option other than --pages gets the usage message.
    static const option longOptions[] = {{"pages", required_argument, nullptr, 'p'}, {nullptr, 0, nullptr, 0}};
    std::string pagesDir;
    for (int opt; (opt = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
        if (opt != 'p') {
            std::fputs("usage: tkldecode [--pages DIR] [FILE]\n", stderr);
            return 2;
        }
        pagesDir = optarg;
    }
    std::ifstream file;
    if (optind < argc) {
        file.open(argv[optind], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "tkldecode: cannot read %s\n", argv[optind]);
            return 1;
        }
    }
    std::istream& in = optind < argc ? static_cast<std::istream&>(file) : std::cin;

    // Answers are never taken, so queued answers just accumulate while the stream is decoded.
    vprinter::VirtualClock clock;  // nothing is answered in time; only the stream counts
    vprinter::Printer printer(clock);
    vprinter::PageRecorder recorder(pagesDir);
    std::vector<std::string> pageLines;
    // Page lines are collected during the loop and printed after the summary, so they do not
    // interleave with command lines.
    printer.onPage([&](const vprinter::Page& page) { pageLines.push_back(vprinter::describe(recorder(page))); });

    std::printf("%10s %7s  %-44s %s\n", "offset", "bytes", "command", "kind");
    Totals totals;
    std::size_t offset = 0;
    int page = 1;
    int package = 0;
    std::vector<char> chunk(64 * 1024);
    // The final short read sets the fail state, but gcount still holds its bytes, so that last
    // chunk is processed before the loop ends.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        printer.receive(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
        explain(printer, &offset, &page, &package, &totals);
    }
    std::printf("\n%zu commands, %zu raster packages (%zu bytes), %zu fillers, %zu garbage runs\n", totals.commands,
                totals.packages, totals.rasterBytes, totals.fillers, totals.garbage);
    for (const std::string& line : pageLines)
        std::printf("%s\n", line.c_str());
    bool allDecoded = true;
    // Exits with 1 when any page report carries an error.
    for (const vprinter::PageReport& report : recorder.reports())
        allDecoded = allDecoded && report.error.empty();
    return allDecoded ? 0 : 1;
}
