// e2e_pages: the known pages of the end-to-end tests. Writes them as a CUPS raster stream (the
// converter's input, so the test knows exactly what the converter received) and checks a page
// image the virtual printer printed against the same pattern.
//
//   e2e_pages raster OUT --pages N --width W --height H --dpi D --space rgb|k [--cut BYTES] [--pwg yes]
//                    [--doc D]
//       N pages of W x H pixels at D dpi; rgb: 8-bit RGB with black and red areas; k: 1-bit
//       black. --cut drops the last BYTES bytes of the stream (a truncated page). --pwg yes writes
//       PWG raster (sRGB or 1-bit black on A4), what IPP Everywhere clients send.
//   e2e_pages check PNG --page P --width W --height H --red yes|no [--doc D] [--tolerance N]
//       The printed page P (1-based) must show the pattern of a W x H raster page in its top
//       left corner, red areas red when --red yes (white when no), and white everywhere else.
//       Prints the mismatch count; exit 0 only when it is at most N (default 0): a page scaled
//       to another resolution differs along the pattern's edges.
//   e2e_pages inks PNG [--box X0,Y0,X1,Y1]
//       Prints "black=N red=M": how many pixels of a printed page carry each ink, on the whole
//       page or within a box given in thousandths of the page's width and height.
//
// Pattern of page P: black block x in [W/10, W/2), y in [H/10, H/10 + P*H/20); red block
// x in [W/2, 9W/10), y in [H/2, 4H/5). The black block's height tells the pages apart. Document
// D (1 to 255; 0, the default, has none) shows its number in binary: black square i, x in
// [(i+1)W/10, (i+1)W/10 + W/20), y in [17H/20, 19H/20), for each bit i set, so that pages of
// different documents printed at once can be told apart.
#include <cups/raster.h>
#include <png.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

enum class Ink { White, Black, Red };

struct Geometry {
    unsigned width = 0;
    unsigned height = 0;
};

Ink expectedInk(unsigned x, unsigned y, unsigned page, unsigned doc, Geometry g) {
    if (x >= g.width || y >= g.height)
        return Ink::White;
    if (y >= 17 * g.height / 20 && y < 19 * g.height / 20 && x >= g.width / 10) {
        const unsigned bit = x / (g.width / 10) - 1;
        const bool inSquare = x - (bit + 1) * (g.width / 10) < g.width / 20;
        return bit < 8 && inSquare && (doc >> bit & 1) ? Ink::Black : Ink::White;
    }
    if (x >= g.width / 10 && x < g.width / 2 && y >= g.height / 10 && y < g.height / 10 + page * g.height / 20)
        return Ink::Black;
    if (x >= g.width / 2 && x < 9 * g.width / 10 && y >= g.height / 2 && y < 4 * g.height / 5)
        return Ink::Red;
    return Ink::White;
}

using Args = std::map<std::string, std::string>;

Args parseArgs(int argc, char** argv, int first) {
    Args args;
    for (int i = first; i + 1 < argc; i += 2)
        args[argv[i]] = argv[i + 1];
    return args;
}

unsigned number(const Args& args, const std::string& key, unsigned fallback = 0) {
    auto it = args.find(key);
    return it == args.end() ? fallback : static_cast<unsigned>(std::strtoul(it->second.c_str(), nullptr, 10));
}

int writeRaster(const std::string& path, const Args& args) {
    const unsigned pages = number(args, "--pages", 1);
    const Geometry g{number(args, "--width"), number(args, "--height")};
    const unsigned dpi = number(args, "--dpi", 600);
    const bool rgb = args.count("--space") == 0 || args.at("--space") == "rgb";
    const unsigned cut = number(args, "--cut");
    const unsigned doc = number(args, "--doc");
    // PWG raster, what IPP Everywhere clients send: sRGB or 1-bit black.
    const bool pwg = args.count("--pwg") != 0 && args.at("--pwg") == "yes";

    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        return 1;
    }
    cups_raster_t* ras = cupsRasterOpen(fd, pwg ? CUPS_RASTER_WRITE_PWG : CUPS_RASTER_WRITE);
    for (unsigned page = 1; page <= pages; ++page) {
        cups_page_header2_t h;
        std::memset(&h, 0, sizeof h);
        h.HWResolution[0] = h.HWResolution[1] = dpi;
        h.PageSize[0] = g.width * 72 / dpi;
        h.PageSize[1] = g.height * 72 / dpi;
        h.cupsWidth = g.width;
        h.cupsHeight = g.height;
        h.cupsColorOrder = CUPS_ORDER_CHUNKED;
        h.cupsColorSpace = rgb ? (pwg ? CUPS_CSPACE_SRGB : CUPS_CSPACE_RGB) : CUPS_CSPACE_K;
        h.cupsBitsPerColor = rgb ? 8 : 1;
        h.cupsBitsPerPixel = rgb ? 24 : 1;
        h.cupsBytesPerLine = rgb ? 3 * g.width : (g.width + 7) / 8;
        h.NumCopies = 1;
        std::snprintf(h.cupsPageSizeName, sizeof h.cupsPageSizeName, "%s", pwg ? "iso_a4_210x297mm" : "e2e");
        cupsRasterWriteHeader2(ras, &h);
        std::vector<unsigned char> line(h.cupsBytesPerLine);
        for (unsigned y = 0; y < g.height; ++y) {
            std::fill(line.begin(), line.end(), static_cast<unsigned char>(rgb ? 255 : 0));
            for (unsigned x = 0; x < g.width; ++x) {
                Ink ink = expectedInk(x, y, page, doc, g);
                if (rgb && ink != Ink::White) {
                    line[3 * x] = ink == Ink::Red ? 255 : 0;
                    line[3 * x + 1] = 0;
                    line[3 * x + 2] = 0;
                } else if (!rgb && ink == Ink::Black) {
                    line[x / 8] = static_cast<unsigned char>(line[x / 8] | (0x80u >> (x % 8)));
                }
            }
            cupsRasterWritePixels(ras, line.data(), h.cupsBytesPerLine);
        }
    }
    cupsRasterClose(ras);
    if (cut > 0) {
        off_t size = lseek(fd, 0, SEEK_END);
        if (ftruncate(fd, size > cut ? size - cut : 0) != 0) {
            std::perror("ftruncate");
            return 1;
        }
    }
    close(fd);
    return 0;
}

Ink inkOf(const unsigned char* rgb) {
    const bool r = rgb[0] >= 128, gr = rgb[1] >= 128, b = rgb[2] >= 128;
    if (r && gr && b)
        return Ink::White;
    if (r && !gr && !b)
        return Ink::Red;
    return Ink::Black;
}

struct RgbImage {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> pixels;  // 3 bytes a pixel
    const unsigned char* at(unsigned x, unsigned y) const {
        return &pixels[3 * (static_cast<std::size_t>(y) * width + x)];
    }
};

bool readPng(const std::string& path, RgbImage* out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    out->width = image.width;
    out->height = image.height;
    out->pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

int checkPng(const std::string& path, const Args& args) {
    const unsigned page = number(args, "--page", 1);
    const Geometry g{number(args, "--width"), number(args, "--height")};
    const bool red = args.count("--red") == 0 || args.at("--red") == "yes";
    const unsigned doc = number(args, "--doc");

    RgbImage image;
    if (!readPng(path, &image))
        return 1;
    unsigned long mismatches = 0;
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            Ink want = expectedInk(x, y, page, doc, g);
            if (want == Ink::Red && !red)
                want = Ink::White;
            if (inkOf(image.at(x, y)) != want)
                ++mismatches;
        }
    }
    std::printf("%s: %ux%u, %lu pixels differ\n", path.c_str(), image.width, image.height, mismatches);
    return mismatches <= number(args, "--tolerance") ? 0 : 1;
}

int countInks(const std::string& path, const Args& args) {
    RgbImage image;
    if (!readPng(path, &image))
        return 1;
    unsigned box[4] = {0, 0, 1000, 1000};
    if (args.count("--box") != 0 &&
        std::sscanf(args.at("--box").c_str(), "%u,%u,%u,%u", &box[0], &box[1], &box[2], &box[3]) != 4) {
        std::fprintf(stderr, "e2e_pages: --box wants X0,Y0,X1,Y1\n");
        return 2;
    }
    const auto scaled = [](unsigned thousandths, unsigned size) {
        return static_cast<unsigned>(static_cast<unsigned long>(std::min(thousandths, 1000u)) * size / 1000);
    };
    unsigned long black = 0, red = 0;
    for (unsigned y = scaled(box[1], image.height); y < scaled(box[3], image.height); ++y) {
        for (unsigned x = scaled(box[0], image.width); x < scaled(box[2], image.width); ++x) {
            Ink ink = inkOf(image.at(x, y));
            black += ink == Ink::Black;
            red += ink == Ink::Red;
        }
    }
    std::printf("black=%lu red=%lu\n", black, red);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: e2e_pages raster|check|inks FILE [--key value]...\n");
        return 2;
    }
    const std::string command = argv[1];
    const Args args = parseArgs(argc, argv, 3);
    if (command == "raster")
        return writeRaster(argv[2], args);
    if (command == "check")
        return checkPng(argv[2], args);
    if (command == "inks")
        return countInks(argv[2], args);
    std::fprintf(stderr, "e2e_pages: unknown command %s\n", command.c_str());
    return 2;
}
