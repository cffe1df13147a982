// The user's watermark: the result bitmap that the watermark tool renders for this queue's
// build, read once per job, scaled to the plane and laid onto the black plane of every page.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pagepack {

// Where the result bitmaps of a build live: its folder (ending in '/') and its name suffix.
struct WatermarkPlace {
    std::string directory;
    std::string suffix;  // "_d.bmp" (USB queue) or "_dn.bmp" (network queue)
};

// A result bitmap and the size the tool renders it at (its template's).
struct WatermarkFile {
    std::string path;
    unsigned long width = 0;
    unsigned long height = 0;
};

// The result for a paper and resolution choice: the 1200 class for 1200 dpi jobs, else the
// standard class; nullopt for a paper the tool renders nothing for.
std::optional<WatermarkFile> watermarkFileFor(const WatermarkPlace& place, const std::string& paperName,
                                              int resolutionChoice);

// A watermark at a plane's size, as packed rows (MSB first, 1 = ink).
class Watermark {
public:
    Watermark() = default;
    Watermark(unsigned long width, unsigned long height);

    bool empty() const { return bits_.empty(); }
    unsigned long width() const { return width_; }
    unsigned long height() const { return height_; }
    unsigned char* row(unsigned long y) { return bits_.data() + y * bpl_; }

    // Prints line y's watermark in black; red gives way, so no pixel is on both planes.
    // `bytes` is the planes' line length.
    void apply(unsigned long y, unsigned char* black, unsigned char* red, std::size_t bytes) const;

private:
    unsigned long width_ = 0;
    unsigned long height_ = 0;
    std::size_t bpl_ = 0;
    std::vector<unsigned char> bits_;
    std::vector<bool> inked_;  // rows that hold any ink
    friend Watermark scaledWatermark(const WatermarkFile&, unsigned long, unsigned long, std::string*);
};

// Reads the bitmap (uncompressed BMP, 1 to 32 bits per pixel) and scales it to the plane
// (nearest pixel). Ink is where the bitmap is dark. An empty watermark and the reason when the
// file is missing, unreadable or not of the expected size.
Watermark scaledWatermark(const WatermarkFile& file, unsigned long planeWidth, unsigned long planeHeight,
                          std::string* error);

}  // namespace pagepack
