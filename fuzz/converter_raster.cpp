// CUPS raster streams as the converter reads them: any header (no pixels, huge or odd sizes,
// line lengths that disagree with the width, unsupported depths and colour spaces) and any
// page data, truncated pages included, through the page check and the conversion into both
// JBIG planes. The input's first byte picks the darkness and whether the job is black only;
// paper and resolution come from the raster, as for a queue without a PPD; the rest is the
// stream.
#include <cstdio>
#include <cstring>

#include "fuzz_input.h"
#include "pagepack.h"

namespace {

constexpr int kMaxPages = 3;

struct Stream {
    std::string_view bytes;
};

ssize_t readStream(void* context, unsigned char* data, std::size_t length)
{
    auto* stream = static_cast<Stream*>(context);
    const std::size_t n = std::min(length, stream->bytes.size());
    std::memcpy(data, stream->bytes.data(), n);
    stream->bytes.remove_prefix(n);
    return static_cast<ssize_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::FILE* black = std::fopen("/dev/null", "wb");
    static std::FILE* red = std::fopen("/dev/null", "wb");
    static const volatile std::sig_atomic_t notCancelled = 0;
    FuzzInput input(data, size);
    const unsigned choice = input.byte();
    Stream stream{input.rest()};
    cups_raster_t* raster = cupsRasterOpenIO(readStream, &stream, CUPS_RASTER_READ);
    if (raster == nullptr)
        return 0;
    cups_page_header2_t header{};
    for (int page = 0; page < kMaxPages && cupsRasterReadHeader2(raster, &header); ++page) {
        if (!pagepack::checkPage(header).empty())
            break;
        pagepack::JobSettings settings = pagepack::settingsFromRaster(header);
        settings.darkness = static_cast<printchain::Darkness>(choice % 3);
        settings.color = settings.color && (choice & 4) == 0;
        if (pagepack::convertPage(raster, header, settings, black, red, &notCancelled) != pagepack::PageResult::Ok)
            break;
    }
    cupsRasterClose(raster);
    return 0;
}
