// pagepack: the converter of the printer's CUPS chain. Reads the job's CUPS raster, splits
// each page into a black and a red plane at the raster geometry the filter's page header
// announces, writes both as JBIG files into the spool directory and announces each page to
// the filter through the hand-off channel.
#pragma once

#include <cups/raster.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "jobformat.h"
#include "printchain/halftone.h"
#include "watermark.h"

namespace pagepack {

// What the filter's page header will announce for the job, derived from the same PPD and
// options the filter reads.
struct JobSettings {
    std::string paperName;      // "A4", "B5", "C16K", a custom name, or "" when unknown
    int resolutionChoice = kInitialResolution;
    bool color = true;          // the job wants a red plane
    bool watermark = false;     // WatermarkOptions is not "None"
    printchain::Darkness darkness = printchain::Darkness::Normal;  // cupsDarkness
};

// From the queue's PPD with its defaults and the job's options marked. False when the PPD
// cannot be opened.
bool settingsFromPpd(const char* ppdPath, const char* optionsText, JobSettings* settings);

// Without a PPD: paper and resolution as the raster itself says.
JobSettings settingsFromRaster(const cups_page_header2_t& header);

// Size of both planes of a page and the resolution they are drawn at.
struct Geometry {
    unsigned long width = 0;
    unsigned long height = 0;
    unsigned xdpi = 0;
    unsigned ydpi = 0;
};

// A4 and B5 take the printer's fixed geometry (the raster is cropped or padded at the right
// and bottom); other papers keep the raster's size. A raster at another resolution than the
// printer's is scaled to it (nearest pixel), so a page prints at its own size.
Geometry planeGeometry(const JobSettings& settings, const cups_page_header2_t& header);

// Why a page header cannot be converted, or "" when it can.
std::string checkPage(const cups_page_header2_t& header);

enum class PageResult { Ok, Truncated, WriteFailed, Cancelled };

// Converts one page: reads exactly its pixel rows from the raster, halftones them straight into
// the planes' line buffers, lays the watermark (if any) onto the black plane and writes both
// planes. Holds a few lines, never a plane. `cancelled` is polled between lines.
PageResult convertPage(cups_raster_t* raster, const cups_page_header2_t& header, const JobSettings& settings,
                       std::FILE* black, std::FILE* red, const volatile std::sig_atomic_t* cancelled,
                       const Watermark* watermark = nullptr);

// The job's watermark at the plane size of its first page: empty for "None", and empty after a
// "WARNING:" line to `messages` that names the file when the paper has no result file or the
// file cannot be used.
Watermark jobWatermark(const JobSettings& settings, const WatermarkPlace& place, const Geometry& plane,
                       std::FILE* messages);

// The whole filter: CUPS arguments, raster from standard input or argv[6]. `spoolDir` ends
// with '/'. Exit status: 0 done or cancelled, 1 failed (after an "ERROR:" line). The filter is
// told how the pages end: "convert-end", or "convert-failed" after a failure at any point,
// even before the first page. Spool files are created afresh, never through a link.
int run(int argc, char** argv, const std::string& spoolDir, const WatermarkPlace& watermarks);

}  // namespace pagepack
