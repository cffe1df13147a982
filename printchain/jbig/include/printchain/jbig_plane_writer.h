// One plane of a page as the printer takes it: JBIG (ITU-T T.85) written line by line with
// jbigkit's streaming "jbig85" encoder, in the one profile below.
//
// Bits are packed MSB first, (width + 7) / 8 bytes per line; a 1 bit is a printed dot.
//
// Usage: for each line, fill nextLine() (it comes cleared to white) and call commitLine();
// finish() tells whether the whole plane reached the file. The writer keeps the three lines
// the encoder's context needs, never the plane, so a caller can draw straight into them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

extern "C" {
#include <jbig85.h>  // jbigkit's header has no C++ guard
}

namespace printchain {

// T.85: one layer, no resolution reduction; typical prediction on; 128-line stripes;
// fixed template (no adaptive-template moves). jbigkit's own tool writes the same stream with
// `pbmtojbg85 -s 128 -m 0 -p 8`.
inline constexpr int kJbigOptions = JBG_TPBON;
inline constexpr unsigned long kJbigStripeLines = 128;
inline constexpr int kJbigMaxAtMove = 0;

inline std::size_t bytesPerLine(unsigned long width) { return (width + 7) / 8; }

class JbigPlaneWriter {
public:
    JbigPlaneWriter(std::FILE* out, unsigned long width, unsigned long height);
    JbigPlaneWriter(const JbigPlaneWriter&) = delete;
    JbigPlaneWriter& operator=(const JbigPlaneWriter&) = delete;

    // The buffer of the next line, bytesPerLine(width) bytes, cleared to white.
    unsigned char* nextLine();
    // Encodes the line filled through nextLine().
    void commitLine();
    // True when every line was written and the file took every byte.
    bool finish();

    unsigned long width() const { return width_; }
    unsigned long linesWritten() const { return y_; }

private:
    static void dataOut(unsigned char* start, std::size_t len, void* self);

    std::FILE* out_;
    unsigned long width_;
    unsigned long height_;
    std::size_t bpl_;
    std::vector<unsigned char> lines_;  // three lines: current, previous, the one before
    int current_ = 0;
    unsigned long y_ = 0;
    bool writeFailed_ = false;
    jbg85_enc_state state_{};
};

}  // namespace printchain
