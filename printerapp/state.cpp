// The application's state across restarts, in PAPPL's own state file: the system's and the
// printer's settings (location, organisation, defaults, the printer's own settings), the
// printer's identity and its job history. PAPPL saves it through the save callback whenever
// something changed, and when the system stops.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "printerapp.h"

namespace printerapp {

namespace {

std::string stateFile;

// PAPPL's quoting of a value in a "<Printer ...>" line.
std::string quoted(const char* value) {
    std::string text = "\"";
    for (const char* c = value; *c; ++c) {
        if (*c == '\\' || *c == '"')
            text += '\\';
        text += *c;
    }
    return text + '"';
}

// The "<Printer ...>" line with the device URI replaced; other lines as they are.
std::string withDeviceUri(const std::string& line, const char* deviceUri) {
    constexpr std::string_view kHead = "<Printer ";
    if (line.rfind(kHead, 0) != 0 || line.back() != '>')
        return line;
    const std::string values = line.substr(kHead.size(), line.size() - kHead.size() - 1);
    cups_option_t* options = nullptr;
    int count = cupsParseOptions(values.c_str(), 0, &options);
    count = cupsAddOption("uri", deviceUri, count, &options);
    std::string rebuilt = "<Printer";
    for (int i = 0; i < count; ++i)
        rebuilt += std::string(" ") + options[i].name + "=" + quoted(options[i].value);
    cupsFreeOptions(count, options);
    return rebuilt + ">";
}

// PAPPL 1.3 cannot change a printer's device URI, and the command line names the printer's
// device: the saved printer is given that URI before it is loaded, so its address may change
// while its settings and jobs stay.
bool pointStateAt(const std::string& file, const char* deviceUri) {
    std::ifstream in(file);
    if (!in)
        return false;
    std::ostringstream text;
    for (std::string line; std::getline(in, line);)
        text << withDeviceUri(line, deviceUri) << '\n';
    const std::string temporary = file + ".new";
    std::ofstream out(temporary, std::ios::trunc);
    out << text.str();
    out.close();
    return out && std::rename(temporary.c_str(), file.c_str()) == 0;
}

// Written next to the state file and renamed over it, so a stop during the save never leaves
// half a state.
bool saveState(pappl_system_t* system, void*) {
    const std::string temporary = stateFile + ".new";
    if (!papplSystemSaveState(system, temporary.c_str()))
        return false;
    if (std::rename(temporary.c_str(), stateFile.c_str()) == 0)
        return true;
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to replace '%s': %s", stateFile.c_str(), std::strerror(errno));
    return false;
}

}  // namespace

pappl_printer_t* loadState(pappl_system_t* system, const std::string& file, const char* deviceUri) {
    stateFile = file;
    papplSystemSetSaveCallback(system, saveState, nullptr);
    if (!pointStateAt(file, deviceUri) || !papplSystemLoadState(system, file.c_str()))
        return nullptr;
    return papplSystemFindPrinter(system, nullptr, papplSystemGetDefaultPrinterID(system), nullptr);
}

}  // namespace printerapp
