// The printer's own settings, as PAPPL vendor attributes: they show on the printing defaults
// page, are set with Set-Printer-Attributes (xxx-default) and may be given per job (xxx).
//   toner-density  light, normal, dark: the converter's tone curves, the PPD's cupsDarkness
//   watermark      none, user-text: the text the watermark tool rendered last, the PPD's
//                  WatermarkOptions
#include <cstring>
#include <string>

#include "printerapp.h"

namespace printerapp {

namespace {

struct Keyword {
    const char* keyword;
    int value;
};

constexpr const char* kTonerDensity = "toner-density";
constexpr Keyword kDensities[] = {{"light", static_cast<int>(printchain::Darkness::Light)},
                                  {"normal", static_cast<int>(printchain::Darkness::Normal)},
                                  {"dark", static_cast<int>(printchain::Darkness::Dark)}};
constexpr const char* kWatermark = "watermark";
constexpr Keyword kWatermarks[] = {{"none", 0}, {"user-text", 1}};

template <std::size_t N>
void addSetting(ipp_t* attrs, const char* name, const Keyword (&keywords)[N], const char* fallback) {
    const char* values[N];
    for (std::size_t i = 0; i < N; ++i)
        values[i] = keywords[i].keyword;
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), (std::string(name) + "-supported").c_str(),
                  static_cast<int>(N), nullptr, values);
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), (std::string(name) + "-default").c_str(),
                 nullptr, fallback);
}

template <std::size_t N>
const Keyword* find(const Keyword (&keywords)[N], const char* keyword) {
    for (const Keyword& k : keywords)
        if (keyword && std::strcmp(keyword, k.keyword) == 0)
            return &k;
    return nullptr;
}

// The job's value of a setting: its own, else the printer's default, else `fallback`.
// PAPPL 1.3 hands the driver only the values a job names itself; it looks for the printer's
// xxx-default among the job's attributes, where it never is.
template <std::size_t N>
int settingOf(pappl_job_t* job, const pappl_pr_options_t* options, const char* name, const Keyword (&keywords)[N],
              int fallback) {
    if (const Keyword* own = find(keywords, cupsGetOption(name, options->num_vendor, options->vendor)))
        return own->value;
    ipp_t* attrs = papplPrinterGetDriverAttributes(papplJobGetPrinter(job));
    const Keyword* printerDefault = find(
        keywords, ippGetString(ippFindAttribute(attrs, (std::string(name) + "-default").c_str(), IPP_TAG_KEYWORD), 0,
                               nullptr));
    ippDelete(attrs);
    return printerDefault ? printerDefault->value : fallback;
}

}  // namespace

void addPrinterSettings(pappl_pr_driver_data_t* data, ipp_t* attrs) {
    data->num_vendor = 2;
    data->vendor[0] = kTonerDensity;
    data->vendor[1] = kWatermark;
    addSetting(attrs, kTonerDensity, kDensities, "normal");
    addSetting(attrs, kWatermark, kWatermarks, "none");
}

PrinterSettings jobSettings(pappl_job_t* job, const pappl_pr_options_t* options) {
    PrinterSettings settings;
    settings.darkness = static_cast<printchain::Darkness>(
        settingOf(job, options, kTonerDensity, kDensities, static_cast<int>(printchain::Darkness::Normal)));
    settings.watermark = settingOf(job, options, kWatermark, kWatermarks, 0) != 0;
    return settings;
}

}  // namespace printerapp
