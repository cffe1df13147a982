// TKL streams as the virtual printer and tkldecode read them: the parser (queries, settings,
// raster packages with their counts, fixed-length raw values, fillers, garbage), every command
// family's handler, page assembly and the decoding of each assembled page's JBIG planes. The
// input's first byte says where the stream is cut in two, so that commands also arrive split.
#include "fuzz_input.h"
#include "vprinter/finger.h"
#include "vprinter/margin.h"
#include "vprinter/netip.h"
#include "vprinter/page_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const unsigned cut = input.byte();
    const std::string_view stream = input.rest();
    const std::size_t at = stream.size() * cut / 256;

    vprinter::VirtualClock clock;
    vprinter::Printer printer(clock);
    vprinter::FingerStore fingers;
    vprinter::RedOffsets offsets;
    vprinter::NetAddress address;
    vprinter::addFingerFamily(printer, fingers);
    vprinter::addMarginFamily(printer, offsets);
    vprinter::addNetIpFamily(printer, address);
    vprinter::PageRecorder recorder("");
    printer.onPage([&recorder](const vprinter::Page& page) { vprinter::describe(recorder(page)); });

    printer.receive(stream.substr(0, at));
    printer.receive(stream.substr(at));
    printer.commandTexts();
    clock.advance(vprinter::Millis(60000));
    printer.takeAnswers(clock.now());
    return 0;
}
