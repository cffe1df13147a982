// One plane of a page as JBIG (ITU-T T.85 with jbigkit's streaming "jbig85" codec): the
// converter writes planes with PlaneWriter, the virtual printer reads them with decodePlane.
// Both sides use the one profile below, so they stay in step.
//
// Bits are packed MSB first, (width + 7) / 8 bytes per line; a 1 bit is a printed dot.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <jbig85.h>  // jbigkit's header has no C++ guard
}

namespace jbigplane {

// T.85: one layer, no resolution reduction; typical prediction on; 128-line stripes;
// fixed template (no adaptive-template moves).
inline constexpr int kOptions = JBG_TPBON;
inline constexpr unsigned long kStripeLines = 128;
inline constexpr int kMaxAtMove = 0;

inline constexpr std::size_t kBihSize = 20;

inline std::size_t bytesPerLine(unsigned long width) { return (width + 7) / 8; }

// Encodes a plane line by line into a file; holds three lines, never the plane.
class PlaneWriter {
public:
    PlaneWriter(std::FILE* out, unsigned long width, unsigned long height);
    PlaneWriter(const PlaneWriter&) = delete;
    PlaneWriter& operator=(const PlaneWriter&) = delete;

    // The buffer of the next line, bytesPerLine(width) bytes, cleared to white.
    unsigned char* nextLine();
    // Encodes the line filled through nextLine().
    void commitLine();
    // True when every line was written and the file took every byte.
    bool finish();

    unsigned long linesWritten() const { return y_; }

private:
    static void dataOut(unsigned char* start, std::size_t len, void* self);

    std::FILE* out_;
    unsigned long height_;
    std::size_t bpl_;
    std::vector<unsigned char> lines_;  // three lines: current, previous, the one before
    int current_ = 0;
    unsigned long y_ = 0;
    bool writeFailed_ = false;
    jbg85_enc_state state_{};
};

// The fixed 20-byte header (BIH) of a JBIG image.
struct Bih {
    unsigned dl = 0, d = 0, planes = 0;
    unsigned long width = 0, height = 0, stripeLines = 0;
    unsigned mx = 0, my = 0, order = 0, options = 0;
};

// Reads the header; nullopt and a reason when there is none.
std::optional<Bih> readBih(std::string_view data, std::string* error);

struct Bitmap {
    unsigned long width = 0;
    unsigned long height = 0;
    std::size_t bpl = 0;
    std::vector<unsigned char> bits;

    Bitmap() = default;
    Bitmap(unsigned long w, unsigned long h) : width(w), height(h), bpl(bytesPerLine(w)), bits(bpl * h, 0) {}
    bool dot(unsigned long x, unsigned long y) const
    {
        return (bits[y * bpl + x / 8] >> (7 - x % 8)) & 1;
    }
    void set(unsigned long x, unsigned long y)
    {
        bits[y * bpl + x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
    }
};

// Decodes a whole plane whose size the caller knows (from the page header): the stream's own
// header must announce exactly width x height as one single-layer plane, else nothing is
// decoded. The bitmap is sized from the caller's numbers, never from the stream.
bool decodePlane(std::string_view data, unsigned long width, unsigned long height, Bitmap* out, std::string* error);

}  // namespace jbigplane
