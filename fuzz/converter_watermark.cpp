// Watermark result bitmaps as the converter reads them for a job: any member of the printer
// administrators' group can write these files. The input's first two bytes choose the plane's
// width and height (1 to 256, so that scaling both up and down is reached); the rest is the
// file. The expected size is the one the file's own header gives, so that the pixel rows are
// read rather than refused for a size the tool would not have rendered; sizes above the tool's
// largest template are refused as the converter's caller would.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "watermark.h"

namespace {

constexpr long kLargestTemplateSide = 10000;

long headerField(std::string_view file, std::size_t at)
{
    if (file.size() < at + 4)
        return 0;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(file[at + static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const int fd = memfd_create("watermark", 0);
    FuzzInput input(data, size);
    const unsigned long planeWidth = input.byte() + 1;
    const unsigned long planeHeight = input.byte() + 1;
    const std::string_view file = input.rest();
    const long width = headerField(file, 18);
    const long height = headerField(file, 22);
    if (width > kLargestTemplateSide || height > kLargestTemplateSide || height < -kLargestTemplateSide)
        return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()))
        return 0;
    pagepack::WatermarkFile result{"/proc/self/fd/" + std::to_string(fd), static_cast<unsigned long>(width),
                                   static_cast<unsigned long>(height < 0 ? -height : height)};
    std::string error;
    pagepack::scaledWatermark(result, planeWidth, planeHeight, &error);
    return 0;
}
