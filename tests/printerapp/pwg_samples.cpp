// pwg_samples: the PWG raster sample files that ipp-everywhere.test names, written under DIR
// as pwg-raster-samples-<dpi>dpi/<type>/<document>-<type>-<dpi>dpi.pwg.
//   pwg_samples DIR
// The resolutions and raster types the printer application offers get real pages (a black
// frame, a black bar and a red bar); the others are empty files, present only because ipptool
// opens every file a test names before it decides to skip the test.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Document {
    const char* name;
    const char* media;
    double widthInches;
    double heightInches;
    unsigned pages;
};

const Document kDocuments[] = {
    {"color.jpg-4x6", "na_index-4x6_4x6in", 4.0, 6.0, 1},
    {"gray.jpg-4x6", "na_index-4x6_4x6in", 4.0, 6.0, 1},
    {"document-a4", "iso_a4_210x297mm", 8.27, 11.69, 2},
    {"document-letter", "na_letter_8.5x11in", 8.5, 11.0, 2},
    {"onepage-a4", "iso_a4_210x297mm", 8.27, 11.69, 1},
    {"onepage-letter", "na_letter_8.5x11in", 8.5, 11.0, 1},
};
const unsigned kAllDpi[] = {150, 180, 300, 360, 600, 720};
const char* const kAllTypes[] = {"black-1", "cmyk-8", "sgray-8", "srgb-8", "srgb-16"};

bool offered(unsigned dpi, const std::string& type) {
    return (dpi == 300 || dpi == 600) && (type == "black-1" || type == "sgray-8" || type == "srgb-8");
}

enum class Ink { Paper, Black, Red };

Ink inkAt(unsigned x, unsigned y, unsigned width, unsigned height) {
    const unsigned border = width / 20;
    const bool frame = (x >= border && x < border + 8) || (y >= border && y < border + 8) ||
                       (x + border + 8 > width && x + border <= width) || (y + border + 8 > height && y + border <= height);
    if (frame)
        return Ink::Black;
    if (y > height / 4 && y < height / 4 + height / 20 && x > width / 5 && x < width * 4 / 5)
        return Ink::Black;
    if (y > height / 2 && y < height / 2 + height / 20 && x > width / 5 && x < width * 4 / 5)
        return Ink::Red;
    return Ink::Paper;
}

bool writeDocument(const std::string& path, const Document& doc, unsigned dpi, const std::string& type) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        return false;
    }
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
    const bool black = type == "black-1";
    const bool rgb = type == "srgb-8";
    for (unsigned page = 1; page <= doc.pages; ++page) {
        cups_page_header2_t h;
        const char* typeName = black ? "black_1" : rgb ? "srgb_8" : "sgray_8";
        cupsRasterInitPWGHeader(&h, pwgMediaForPWG(doc.media), typeName, static_cast<int>(dpi), static_cast<int>(dpi),
                                "one-sided", nullptr);
        cupsRasterWriteHeader2(raster, &h);
        std::vector<unsigned char> line(h.cupsBytesPerLine);
        for (unsigned y = 0; y < h.cupsHeight; ++y) {
            std::fill(line.begin(), line.end(), black ? 0x00 : 0xFF);
            for (unsigned x = 0; x < h.cupsWidth; ++x) {
                const Ink ink = inkAt(x, y, h.cupsWidth, h.cupsHeight);
                if (ink == Ink::Paper)
                    continue;
                if (black)
                    line[x / 8] = static_cast<unsigned char>(line[x / 8] | (0x80u >> (x % 8)));
                else if (rgb) {
                    line[3 * x] = ink == Ink::Red ? 0xFF : 0x00;
                    line[3 * x + 1] = line[3 * x + 2] = 0x00;
                } else
                    line[x] = ink == Ink::Red ? 0x60 : 0x00;
            }
            cupsRasterWritePixels(raster, line.data(), h.cupsBytesPerLine);
        }
    }
    cupsRasterClose(raster);
    return close(fd) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: pwg_samples DIR\n", stderr);
        return 1;
    }
    for (unsigned dpi : kAllDpi)
        for (const char* type : kAllTypes) {
            const std::string folder =
                std::string(argv[1]) + "/pwg-raster-samples-" + std::to_string(dpi) + "dpi/" + type;
            std::filesystem::create_directories(folder);
            for (const Document& doc : kDocuments) {
                const std::string path = folder + "/" + doc.name + "-" + type + "-" + std::to_string(dpi) + "dpi.pwg";
                if (!offered(dpi, type)) {
                    std::FILE* empty = std::fopen(path.c_str(), "w");
                    if (!empty || std::fclose(empty) != 0)
                        return 1;
                } else if (!writeDocument(path, doc, dpi, type)) {
                    return 1;
                }
            }
        }
    return 0;
}
