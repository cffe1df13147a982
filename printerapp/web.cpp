// The web interface PAPPL serves: the footer every page ends with, the version in its header,
// the product's icon, and the names of the printer's own settings on its pages.
#include <cstdio>

#include "printerapp.h"
#include "printerapp_icon.h"

namespace printerapp {

namespace {

// PAPPL ends every page with the footer and looks it up as a localised string, so a page
// without one cannot be served at all.
constexpr const char* kFooter = "Velqor TB7350DN Printer Application " PRINTERAPP_VERSION;

// The names PAPPL shows for the printer's own settings (attribute, then attribute.keyword),
// added to its English texts. PAPPL 1.3 has no Chinese texts of its own to add them to.
constexpr const char* kStringsPath = "/tb7350dn-en.strings";
constexpr const char* kStringsEn = R"("toner-density" = "Toner Density";
"toner-density.light" = "Light";
"toner-density.normal" = "Normal";
"toner-density.dark" = "Dark";
"watermark" = "Watermark";
"watermark.none" = "None";
"watermark.user-text" = "User Watermark";
)";

}  // namespace

void setUpWebInterface(pappl_system_t* system) {
    papplSystemSetFooterHTML(system, kFooter);
    pappl_version_t version{};
    std::snprintf(version.name, sizeof version.name, "tb7350dn-printer-app");
    std::snprintf(version.sversion, sizeof version.sversion, "%s", PRINTERAPP_VERSION);
    std::sscanf(PRINTERAPP_VERSION, "%hu.%hu.%hu", &version.version[0], &version.version[1], &version.version[2]);
    papplSystemSetVersions(system, 1, &version);
    // PAPPL 1.3 appends printer-strings-languages-supported to the printer's attributes on
    // every Get-Printer-Attributes while any strings resource is served, so the texts are
    // merged into PAPPL's English ones and the resource itself is taken away again.
    papplSystemAddStringsData(system, kStringsPath, "en", kStringsEn);
    papplSystemRemoveResource(system, kStringsPath);
    // Added before the system runs, these replace PAPPL's own page icons.
    papplSystemAddResourceData(system, "/favicon.png", "image/png", kPrinterIcon, sizeof kPrinterIcon);
    papplSystemAddResourceData(system, "/navicon.png", "image/png", kPrinterIcon, sizeof kPrinterIcon);
}

void setPrinterIcons(pappl_pr_driver_data_t* data) {
    for (pappl_icon_t& icon : data->icons) {
        icon.data = kPrinterIcon;
        icon.datalen = sizeof kPrinterIcon;
    }
}

}  // namespace printerapp
