// JBIG planes as the virtual printer decodes a page: the plane size from the page header or,
// without one, from the black plane's own JBIG header, the bounds on it, the header check
// against it and jbigkit's decoder. The input's first byte says whether the page header gives
// a size (then the next four bytes, width and height) and where the rest is cut into the
// black and the red plane (none: a page without red).
#include <string>

#include "fuzz_input.h"
#include "vprinter/page_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const unsigned mode = input.byte();
    vprinter::Page page;
    if (mode & 1) {
        unsigned width = input.byte() << 8;
        width |= input.byte();
        unsigned height = input.byte() << 8;
        height |= input.byte();
        page.settings["RasterObject.Width"] = std::to_string(width);
        page.settings["RasterObject.Height"] = std::to_string(height);
    }
    const std::string_view planes = input.rest();
    const std::size_t cut = (mode >> 1) == 0 ? planes.size() : planes.size() * (mode >> 1) / 128;
    page.black.assign(planes.substr(0, cut));
    page.red.assign(planes.substr(cut));
    vprinter::renderPage(page, 1, "");
    return 0;
}
