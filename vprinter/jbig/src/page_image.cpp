/*
 * Turns a printed page's black and red JBIG planes into a report and, when an output directory is
 * given, into a 2-bit palette PNG. renderPage takes the plane size from the page's RasterObject
 * settings, or else from the black plane's own header, and checks it against the bounds. It
 * decodes both planes at that size, counts the dots on each plane and on both, then calls
 * writePagePng. writePagePng expands each plane byte through a spread table into output pixels,
 * drawing red only where black is absent. Processing stops at the first failing step, which leaves
 * its reason in the report's error text.
 */
#include "vprinter/page_image.h"

#include <png.h>

#include <array>
#include <bit>
#include <cstdint>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace vprinter {

namespace {

constexpr const char* kWidthKey = "RasterObject.Width";
constexpr const char* kHeightKey = "RasterObject.Height";

constexpr int kBitDepth = 2;  // palette: 0 white, 1 black, 2 red
// Four pixels per PNG byte, so one plane byte of eight dots fills two PNG bytes.
constexpr int kPixelsPerByte = 8 / kBitDepth;

// Each bit of a byte moved to the low bit of its own 2-bit pair, MSB first.
std::array<std::uint16_t, 256> spreadTable()
{
    // Example: 0xA0 has bits 7 and 5 set and gives 0x4400, since bit 7 moves to bit 14 and bit 5
    // to bit 10; shifting that left by one puts the red index 10 in the same pairs.
    std::array<std::uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit)
            if (byte & (1u << bit))
                table[byte] = static_cast<std::uint16_t>(table[byte] | (1u << (2 * bit)));
    return table;
}

// Returns nullopt only when the key is absent; a present value that is not a plain number, such as
// "4960px", gives 0, so withinBounds rejects it instead of falling back to the JBIG header.
std::optional<unsigned long> settingNumber(const Page& page, const char* key)
{
    auto it = page.settings.find(key);
    if (it == page.settings.end())
        return std::nullopt;
    unsigned long value = 0;
    const std::string& text = it->second;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size())
        return 0;  // present but no number: out of bounds below
    return value;
}

bool withinBounds(unsigned long width, unsigned long height)
{
    // Zero is refused too, so neither a zero setting nor a zero header size can produce an empty
    // bitmap.
    return width > 0 && height > 0 && width <= kMaxPlaneWidth && height <= kMaxPlaneHeight;
}

std::size_t countDots(const jbigplane::Bitmap& bitmap)
{
    std::size_t dots = 0;
    for (unsigned char byte : bitmap.bits)
        dots += static_cast<std::size_t>(std::popcount(byte));
    return dots;
}

// Dots the printer would lay twice: on the black and on the red plane at the same pixel.
std::size_t countBothDots(const jbigplane::Bitmap& black, const jbigplane::Bitmap& red)
{
    // Planes of different byte size, which includes a red plane left empty for a page without red,
    // count as having no overlap.
    if (red.bits.size() != black.bits.size())
        return 0;
    std::size_t dots = 0;
    for (std::size_t i = 0; i < black.bits.size(); ++i)
        dots += static_cast<std::size_t>(std::popcount(static_cast<unsigned char>(black.bits[i] & red.bits[i])));
    return dots;
}

// The plane size the page is decoded at, or an error.
bool planeSize(const Page& page, unsigned long* width, unsigned long* height, std::string* error)
{
    std::optional<unsigned long> w = settingNumber(page, kWidthKey);
    std::optional<unsigned long> h = settingNumber(page, kHeightKey);
    // The settings are used only when both are present; one alone falls back to the black plane's
    // header for both numbers.
    if (w && h) {
        *width = *w;
        *height = *h;
    } else {
        // readBih fills in the error when the black plane is shorter than 20 bytes.
        std::optional<jbigplane::Bih> bih = jbigplane::readBih(page.black, error);
        if (!bih)
            return false;
        *width = bih->width;
        *height = bih->height;
    }
    if (!withinBounds(*width, *height)) {
        *error = "plane size " + std::to_string(*width) + "x" + std::to_string(*height) + " out of bounds (at most " +
                 std::to_string(kMaxPlaneWidth) + "x" + std::to_string(kMaxPlaneHeight) + ")";
        return false;
    }
    return true;
}

// Lets the unique_ptr close the file on every return path, including the one taken after libpng
// jumps back to setjmp.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool writePagePng(const std::string& path, const jbigplane::Bitmap& black, const jbigplane::Bitmap& red,
                  std::string* error)
{
    // Red is drawn only when it has the black plane's size and bits; renderPage leaves red as a
    // default 0x0 bitmap for a page without red.
    const bool hasRed = red.width == black.width && red.height == black.height && !red.bits.empty();
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // The row holds width / 4 bytes, rounded up: a width of 4961 gives 1241 bytes while black.bpl
    // is 621, so the second half of the last plane byte can fall beyond the row.
    std::vector<unsigned char> row((black.width + kPixelsPerByte - 1) / kPixelsPerByte);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A null png also leaves info null, so this one check covers both failed creations.
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *error = "libpng: out of memory";
        return false;
    }
    // libpng reports write errors by jumping back here; the write structs are freed before
    // returning.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "libpng: cannot write " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_set_compression_level(png, 1);  // pages are large and mostly white: speed over size
    png_set_IHDR(png, info, static_cast<png_uint_32>(black.width), static_cast<png_uint_32>(black.height), kBitDepth,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette order matches the 2-bit indices built below: 0 white, 1 black, 2 red.
    png_color palette[3] = {{255, 255, 255}, {0, 0, 0}, {220, 0, 0}};
    png_set_PLTE(png, info, palette, 3);
    png_write_info(png, info);
    const std::array<std::uint16_t, 256> spread = spreadTable();
    for (unsigned long y = 0; y < black.height; ++y) {
        // Eight dots of each plane become eight 2-bit palette indices: black 01, red 10.
        const unsigned char* blackBits = black.bits.data() + y * black.bpl;
        const unsigned char* redBits = hasRed ? red.bits.data() + y * red.bpl : nullptr;
        for (std::size_t i = 0; i < black.bpl; ++i) {
            // Red dots under black are masked out, so a pixel never gets index 3: black 0xF0 and
            // red 0x3C give redOnly 0x0C.
            const unsigned redOnly = redBits ? static_cast<unsigned>(redBits[i] & ~blackBits[i]) & 0xFFu : 0u;
            // The black spread sets the low bit of each pair and the red spread, shifted by one,
            // sets the high bit; the top 8 of the 16 bits hold the first four pixels.
            const unsigned indices = spread[blackBits[i]] | static_cast<unsigned>(spread[redOnly] << 1);
            row[2 * i] = static_cast<unsigned char>(indices >> 8);
            // Skipped when the row ends mid-byte, as in the 4961-wide example above.
            if (2 * i + 1 < row.size())
                row[2 * i + 1] = static_cast<unsigned char>(indices & 0xFFu);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fflush makes buffered data that fails to reach the file show up as an error here.
    if (std::fflush(file.get()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string describe(const PageReport& report)
{
    std::string text = "page " + std::to_string(report.number) + ": ";
    // A width of 0 leaves the size out of the line.
    if (report.width != 0)
        text += std::to_string(report.width) + "x" + std::to_string(report.height) + ", ";
    text += "black " + std::to_string(report.blackBytes) + " bytes";
    // Dot counts and the overlap are shown only for a page without an error; an error line ends
    // with its reason instead.
    if (report.error.empty())
        text += " (" + std::to_string(report.blackDots) + " dots)";
    text += ", red " + std::to_string(report.redBytes) + " bytes";
    if (report.error.empty())
        text += " (" + std::to_string(report.redDots) + " dots)";
    if (!report.png.empty())
        text += " -> " + report.png;
    if (report.error.empty())
        text += "; " + std::to_string(report.bothDots) + " dots on both planes";
    if (!report.error.empty())
        text += "; not decoded: " + report.error;
    return text;
}

PageReport renderPage(const Page& page, int number, const std::string& outDir)
{
    PageReport report;
    report.number = number;
    report.blackBytes = page.black.size();
    report.redBytes = page.red.size();
    // On failure the report keeps the byte counts and whatever size planeSize found.
    if (!planeSize(page, &report.width, &report.height, &report.error))
        return report;

    jbigplane::Bitmap black;
    if (!jbigplane::decodePlane(page.black, report.width, report.height, &black, &report.error)) {
        report.error = "black plane: " + report.error;
        return report;
    }
    jbigplane::Bitmap red;  // an empty red plane is a page without red
    // An empty red plane is skipped; a non-empty one must decode at the same size as black.
    if (!page.red.empty() && !jbigplane::decodePlane(page.red, report.width, report.height, &red, &report.error)) {
        report.error = "red plane: " + report.error;
        return report;
    }
    report.blackDots = countDots(black);
    // The default red bitmap counts 0 dots.
    report.redDots = countDots(red);
    report.bothDots = countBothDots(black, red);
    if (outDir.empty())
        return report;

    const std::string path = outDir + "/page-" + std::to_string(number) + ".png";
    // A failed write leaves png empty and its reason in error, so describe shows the page as not
    // decoded even though its dots were counted.
    if (writePagePng(path, black, red, &report.error))
        report.png = path;
    return report;
}

}  // namespace vprinter
