// The virtual printer's reading of a JBIG plane (ITU-T T.85, jbigkit's streaming "jbig85"
// decoder). It takes any single-layer T.85 stream of the announced size, so it judges what a
// converter wrote without sharing the converter's encoder.
//
// Bits are packed MSB first, (width + 7) / 8 bytes per line; a 1 bit is a printed dot.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <jbig85.h>  // jbigkit's header has no C++ guard
}

namespace jbigplane {

inline constexpr std::size_t kBihSize = 20;

inline std::size_t bytesPerLine(unsigned long width) { return (width + 7) / 8; }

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
