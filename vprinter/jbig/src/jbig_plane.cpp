/*
 * Checks a JBIG stream's 20-byte header against the page size the caller gives, then decodes the
 * plane with jbigkit's T.85 decoder into a Bitmap. readBih only slices header bytes. decodePlane
 * refuses multi-layer, multi-plane, wrongly sized, zero-stripe or variable-length headers before
 * any decoding starts. lineOut then copies each decoded line into the bitmap, reached through the
 * DecodeTarget passed as the decoder's user pointer, and success needs every announced line to
 * have arrived.
 */
#include "vprinter/jbig_plane.h"

#include <cstring>

namespace jbigplane {

namespace {

// Reads four bytes as one unsigned number, most significant byte first: 00 00 13 60 gives 4960.
unsigned long bigEndian32(const unsigned char* p)
{
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | static_cast<unsigned long>(p[3]);
}

// Carries the bitmap and the number of lines written through the decoder's void* callback
// argument; lines stays 0 if no line ever arrives.
struct DecodeTarget {
    Bitmap* bitmap;
    unsigned long lines = 0;
};

int lineOut(const jbg85_dec_state*, unsigned char* start, std::size_t len, unsigned long y, void* file)
{
    auto* target = static_cast<DecodeTarget*>(file);
    Bitmap& bitmap = *target->bitmap;
    if (y >= bitmap.height || len != bitmap.bpl)
        return 1;  // stop: more or longer lines than announced
    std::memcpy(bitmap.bits.data() + y * bitmap.bpl, start, len);
    // Stores y + 1, the highest line reached, which decodePlane compares with the announced
    // height.
    target->lines = y + 1;
    return 0;
}

}  // namespace

std::optional<Bih> readBih(std::string_view data, std::string* error)
{
    if (data.size() < kBihSize) {
        *error = "plane of " + std::to_string(data.size()) + " bytes has no JBIG header";
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    Bih bih;
    // Byte 3 is not read; width, height and stripe lines are big-endian words at offsets 4, 8 and
    // 12, and the four single bytes follow at 16 to 19.
    bih.dl = p[0];
    bih.d = p[1];
    bih.planes = p[2];
    bih.width = bigEndian32(p + 4);
    bih.height = bigEndian32(p + 8);
    bih.stripeLines = bigEndian32(p + 12);
    bih.mx = p[16];
    bih.my = p[17];
    bih.order = p[18];
    bih.options = p[19];
    return bih;
}

bool decodePlane(std::string_view data, unsigned long width, unsigned long height, Bitmap* out, std::string* error)
{
    std::optional<Bih> bih = readBih(data, error);
    if (!bih)
        return false;
    // dl and d both 0 means the lowest and highest resolution layers are the same, so there is a
    // single layer.
    if (bih->dl != 0 || bih->d != 0 || bih->planes != 1) {
        *error = "JBIG header announces " + std::to_string(bih->planes) + " plane(s), layers " +
                 std::to_string(bih->dl) + ".." + std::to_string(bih->d) + "; expected one single-layer plane";
        return false;
    }
    if (bih->width != width || bih->height != height) {
        *error = "JBIG header announces " + std::to_string(bih->width) + "x" + std::to_string(bih->height) +
                 ", page header " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    // These streams are refused before decoding, so the decoder only ever sees a fixed height.
    if (bih->stripeLines == 0 || (bih->options & JBG_VLENGTH) != 0) {
        *error = "JBIG header has stripe height 0 or variable length, not supported";
        return false;
    }

    *out = Bitmap(width, height);
    // Working room for the decoder, three plane lines long.
    std::vector<unsigned char> lineBuffer(3 * out->bpl);
    DecodeTarget target{out};
    jbg85_dec_state state{};
    jbg85_dec_init(&state, lineBuffer.data(), lineBuffer.size(), lineOut, &target);
    std::size_t used = 0;
    // jbigkit reads the input only; its interface is not const-correct.
    auto* input = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
    // The whole stream goes in with one call; JBG_EAGAIN means the decoder wants more input, and
    // jbg85_dec_end then finishes the last lines.
    int result = jbg85_dec_in(&state, input, data.size(), &used);
    if (result == JBG_EAGAIN)
        result = jbg85_dec_end(&state);
    if (result != JBG_EOK) {
        *error = std::string("JBIG data: ") + jbg85_strerror(result);
        // This result comes from lineOut returning 1 for a line past the announced height.
        if (result == JBG_EOK_INTR)
            *error = "JBIG data holds more lines than its header announces";
        return false;
    }
    // Catches a stream that stops early: with height 7016 and the last line at y 6999, lines is
    // 7000 and the error reads "ends after 7000 of 7016 lines".
    if (target.lines != height) {
        *error = "JBIG data ends after " + std::to_string(target.lines) + " of " + std::to_string(height) + " lines";
        return false;
    }
    return true;
}

}  // namespace jbigplane
