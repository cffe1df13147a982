// Option texts as CUPS hands them to the filter and the converter (argument 5), with the copy
// count (argument 4): the input's first line is the copy count, the rest the option text. Each
// goes through cupsParseOptions, the marking against both shipped PPDs, the marked page size
// (custom sizes renamed), the job settings and the page header the filter then sends, and the
// converter's reading of the same PPD and options.
#include <cstdlib>
#include <string>

#include "fuzz_link.h"
#include "pagepack.h"

namespace {

const char* const kPpds[] = {VELQOR_PPD_USB, VELQOR_PPD_NET};

void filterSettings(const char* ppdPath, std::string& copies, std::string& optionText)
{
    setenv("PPD", ppdPath, 1);
    char program[] = "TB7350DN";
    char job[] = "7";
    char user[] = "fuzz";
    char title[] = "fuzz";
    char* argv[] = {program, job, user, title, copies.data(), optionText.data(), nullptr};
    if (readJobSettings(kMinArguments, argv) == kSettingsOk) {
        StartPageHeader(Copies, size->name);
        char paper[5];
        setField(paper, sizeof paper, size->name);
    }
    if (ppd != nullptr)
        ppdClose(ppd);
    ppd = nullptr;
    size = nullptr;
    cupsFreeOptions(num_options, options);
    num_options = 0;
    options = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length)
{
    const std::string input(reinterpret_cast<const char*>(data), length);
    const std::size_t newline = input.find('\n');
    std::string copies = input.substr(0, newline);
    std::string optionText = newline == std::string::npos ? std::string() : input.substr(newline + 1);
    static FuzzLink link;
    for (const char* ppdPath : kPpds) {
        startFuzzJob(link, nullptr);
        filterSettings(ppdPath, copies, optionText);
        pagepack::JobSettings settings;
        pagepack::settingsFromPpd(ppdPath, optionText.c_str(), &settings);
    }
    return 0;
}
