// Printed pages as pictures: the virtual printer decodes each page's two JBIG planes and
// writes the page as a PNG, black over red over white paper.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vprinter/jbig_plane.h"
#include "vprinter/printer.h"

namespace vprinter {

// Planes whose page header gives no size (papers without a geometry entry) take the size
// from their own JBIG header, within these bounds (A4 at 1200 dpi fits).
inline constexpr unsigned long kMaxPlaneWidth = 10000;
inline constexpr unsigned long kMaxPlaneHeight = 14200;

// Writes a 2-bit palette PNG: white, black dots, and red dots where the black plane has none.
// `red` may be empty (0x0) for a page without red.
bool writePagePng(const std::string& path, const jbigplane::Bitmap& black, const jbigplane::Bitmap& red,
                  std::string* error);

struct PageReport {
    int number = 0;
    std::size_t blackBytes = 0;
    std::size_t redBytes = 0;
    unsigned long width = 0;   // plane size used for decoding
    unsigned long height = 0;
    std::size_t blackDots = 0;
    std::size_t redDots = 0;
    std::size_t bothDots = 0;  // pixels inked on both planes
    std::string png;           // file written, empty when the page could not be decoded
    std::string error;         // why not
};

// One line per page for transcripts: "page 1: 4960x7016, black 1234 bytes (56 dots), ...".
std::string describe(const PageReport& report);

// Decodes one page (sizes from its page header, checked against each plane's JBIG header).
// Writes it as "page-<number>.png" into `outDir` when that is not empty.
PageReport renderPage(const Page& page, int number, const std::string& outDir);

// A page listener for Printer::onPage that renders every page and keeps the reports. Pages
// are numbered 1, 2, 3, ... over the recorder's life, across printers and connections.
class PageRecorder {
public:
    explicit PageRecorder(std::string outDir) : outDir_(std::move(outDir)) {}
    const PageReport& operator()(const Page& page)
    {
        reports_.push_back(renderPage(page, static_cast<int>(reports_.size()) + 1, outDir_));
        return reports_.back();
    }
    const std::vector<PageReport>& reports() const { return reports_; }

private:
    std::string outDir_;
    std::vector<PageReport> reports_;
};

}  // namespace vprinter
