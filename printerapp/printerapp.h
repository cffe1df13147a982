// tb7350dn-printer-app: an IPP Everywhere printer application for the TB7350DN on PAPPL.
// PAPPL serves IPP and hands the job's raster lines over; each job then runs in a child
// process that converts the lines to JBIG planes with the converter's code and drives the
// printer with the filter's own commands through a printer link on PAPPL's device I/O.
//   states.cpp    the filter's status lines as IPP printer-state-reasons
//   messages.cpp  the job messages in the application's language
//   reach.cpp     printer-state-reasons "offline" while the printer cannot be reached
//   jobchild.cpp  the job process: raster in, TKL out
//   driver.cpp    the PAPPL driver: attributes and the raster callbacks
//   options.cpp   the printer's own settings (vendor attributes): toner density, watermark
//   web.cpp       the web interface: footer, version, icon, names of the printer's settings
//   state.cpp     the state kept across restarts
//   main.cpp      the system with its one printer
// Built once per printer link like the filter: the network build for socket:// printers,
// the USB build for usb:// printers.
#pragma once

#include <pappl/pappl.h>

#include <atomic>
#include <set>
#include <string>

#include "printchain/halftone.h"

namespace printerapp {

// ---- states.cpp ---------------------------------------------------------------------------

// The printer-state-reasons and message that the status lines of a job give, in order.
// "STATE: +x" and "STATE: -x" set and clear keyword x, "INFO:" and "WARNING:" lines replace
// the message; a warning's reason lasts as long as its message.
class PrinterStates {
public:
    // Takes one status line; false when the line is none (debug and other lines).
    bool take(const std::string& line);
    pappl_preason_t reasons() const;
    const std::string& message() const { return message_; }

private:
    std::set<std::string> keywords_;
    std::string message_;
    pappl_preason_t warning_ = PAPPL_PREASON_NONE;
};

// The IPP reason of a filter keyword, or of the standard keyword the filter sets beside it
// (the shared table, printchain/reasons): the standard reason where one exists, else "other".
pappl_preason_t reasonOfKeyword(const std::string& keyword);
// The IPP reason a warning text carries, or none.
pappl_preason_t reasonOfWarning(const std::string& text);

// ---- messages.cpp -------------------------------------------------------------------------

// PAPPL 1.3 keeps one job-state-message per job and not the language of the client that sent
// it, so the messages follow the application's own language (its locale): Chinese, as the
// filter writes them, or English.
enum class Language { English, Chinese };
Language languageOf(const char* locale);
Language applicationLanguage();
// A status text of the filter in the language; texts without a translation stay as they are.
std::string jobMessage(const std::string& text, Language language);
// The message of a job while the printer cannot be reached.
std::string unreachableMessage(Language language);
// The message of a PWG or Apple raster job that asked to be held, which PAPPL 1.3 cannot do.
std::string heldRasterMessage(Language language);

// ---- reach.cpp ----------------------------------------------------------------------------

// Until `stop`: while the printer may be gone, probes its device every two seconds and sets
// or clears printer-state-reasons "offline" and the waiting job's message.
void watchReachability(pappl_printer_t* printer, std::string deviceUri, const std::atomic<bool>& stop);

// ---- jobchild.cpp -------------------------------------------------------------------------

struct JobOrder {
    std::string paperName;  // "A4", "B5", "C16K" or "Custom.WxH" (points)
    int resolutionChoice = 0;
    bool color = true;
    printchain::Darkness darkness = printchain::Darkness::Normal;
    bool watermark = false;  // the watermark tool's result laid onto every page
    int copies = 1;
    std::string printerName;
    std::string jobId;
    std::string userName;
    std::string fileName;
    std::string spoolDir;   // the job's own folder, ends with '/'
};

// The job process: reads the CUPS raster stream from rasterFd, writes its status lines to
// statusFd and drives the printer on `device`. Never returns.
[[noreturn]] void runJobProcess(const JobOrder& order, int rasterFd, int statusFd, pappl_device_t* device);
// A process that only unlocks the printer, after a cancelled job. Never returns.
[[noreturn]] void runUnlockProcess(int statusFd, pappl_device_t* device);

// ---- driver.cpp ---------------------------------------------------------------------------

inline constexpr const char* kDriverName = "tb7350dn";
bool driverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri, const char* deviceId,
                    pappl_pr_driver_data_t* data, ipp_t** attrs, void* context);
// Where the jobs' page folders go.
void setJobFolder(const std::string& folder);

// ---- options.cpp --------------------------------------------------------------------------

struct PrinterSettings {
    printchain::Darkness darkness = printchain::Darkness::Normal;
    bool watermark = false;
};
// Adds the printer's own settings to the driver's data and attributes.
void addPrinterSettings(pappl_pr_driver_data_t* data, ipp_t* attrs);
// The job's settings: its own values, else the printer's defaults.
PrinterSettings jobSettings(pappl_job_t* job, const pappl_pr_options_t* options);

// ---- web.cpp ------------------------------------------------------------------------------

// Footer, version, page icons and the names of the printer's settings; before the system runs.
void setUpWebInterface(pappl_system_t* system);
// The product's icon as the printer's icons.
void setPrinterIcons(pappl_pr_driver_data_t* data);

// ---- state.cpp ----------------------------------------------------------------------------

// Saves the state to `file` from now on, and loads what is saved there with the printer now
// driving `deviceUri`. The loaded printer, or nullptr when none was saved.
pappl_printer_t* loadState(pappl_system_t* system, const std::string& file, const char* deviceUri);

}  // namespace printerapp
