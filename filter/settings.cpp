// Entry arguments, option lists, the PPD and the job settings they give.
#include <sys/time.h>

#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <ctime>

#include "pagefeed.h"

// Shared job flags. Response_status prints the ready line for Flag_Lock 0 and the printing line
// for 1, and nothing for any other value. The page loop clears Flag_CancelJob and Flag_OOM once it
// has acted on them.
int Flag_Lock = 0;
int Flag_CancelJob = 0;
int Flag_OOM = 0;
int Flag_communication = 0;

// Both stay null until readJobSettings has opened the PPD and found its marked size. The page loop
// reads size->name for every page header after the first, so it needs readJobSettings to have
// succeeded first.
ppd_file_t* ppd = nullptr;
ppd_size_t* size = nullptr;
char media_type[64] = "";
char WatermarkOptions[64] = "";
int waterMark = 0;
char ColorMode[64] = "";
int isColor = 0;
char resolution[64] = "";
// Overwritten by deriveJobSettings. logResolutionChoice reads the derived value, not this initial
// one.
int resolutionChoice = kInitialResolution;

const char* PrinterName = "";
const char* JobID = "";
// Holds argv[4], cut to 63 characters, and is passed to each page header.
char Copies[64] = "";
int num_options = 0;
cups_option_t* options = nullptr;

namespace {

// Copies at most width - 1 characters and always terminates the text, so width must be at least 1.
// A null text gives an empty string.
void copyText(char* to, std::size_t width, const char* text) {
    std::strncpy(to, text ? text : "", width - 1);
    to[width - 1] = '\0';
}

// Returns null when the option has no marked choice. It reads the global ppd, so it only works
// after ppdOpenFile has succeeded.
const char* markedKeyword(const char* option) {
    ppd_choice_t* choice = ppdFindMarkedChoice(ppd, option);
    return choice ? choice->choice : nullptr;
}

// The debug lines of the resolution rule, for the choice it has made. A job without a
// Resolution choice is logged as the rule for a missing resolution ("NULL").
void logResolutionChoice(const char* keyword) {
    // Only 600dpi, 1200dpi, 200dpi, 300dpi or a missing choice produce a log line. Any other
    // keyword logs nothing.
    if (keyword && std::strcmp(keyword, "600dpi") == 0) {
        debugLog("Resolution=600x600;");
    } else if (keyword && std::strcmp(keyword, "1200dpi") == 0) {
        debugLog("Resolution=1200x600;");
    } else if (keyword && std::strcmp(keyword, "200dpi") == 0) {
        debugLog("Resolution=200x200(else);");
    } else if (!keyword || std::strcmp(keyword, "300dpi") == 0) {
        // "else" marks an explicit 300dpi choice and "NULL" marks no choice at all.
        const char* tag = keyword ? "else" : "NULL";
        // For example, 300dpi with waterMark 0 and a derived choice other than kResolution300 logs
        // three lines, ending in 600x600.
        if (resolutionChoice == kResolution300) {
            debugLog("Resolution=300x300(%s);", tag);
        } else if (waterMark == 1) {
            debugLog("Resolution=600x600(%s);", tag);
        } else {
            debugLog("Resolution=300x300(%s);", tag);
            debugLog("But the color mode is black;");
            debugLog("so Resolution=600x600(%s);", tag);
        }
    }
}

// A size in points as a job writes it: two decimals at most, no trailing zeros ("595.28", "600").
const char* pointsText(char* text, std::size_t capacity, float points) {
    // %.2f always writes a point, so the trimming below stops there. Traces: 600.0 becomes
    // "600.00", then "600.", then "600". 612.5 becomes "612.50", then "612.5". 595.2756 becomes
    // "595.28".
    std::snprintf(text, capacity, "%.2f", static_cast<double>(points));
    char* end = text + std::strlen(text) - 1;
    while (*end == '0')
        *end-- = '\0';
    if (*end == '.')
        *end = '\0';
    return text;
}

}  // namespace

ppd_size_t* markedPageSize(ppd_file_t* file) {
    ppd_size_t* marked = ppdPageSize(file, nullptr);
    // Only the size named exactly "Custom" is renamed. Any other size is returned unchanged.
    if (!marked || std::strcmp(marked->name, "Custom") != 0)
        return marked;
    char width[32];
    char length[32];
    // Rewrites the name inside the PPD's own size record, cut to fit the name field. For example,
    // 595.28 by 841.89 points becomes "Custom.595.28x841.89".
    std::snprintf(marked->name, sizeof marked->name, "Custom.%sx%s", pointsText(width, sizeof width, marked->width),
                  pointsText(length, sizeof length, marked->length));
    return marked;
}

void deriveJobSettings() {
    if (const char* k = markedKeyword("MediaType"))
        copyText(media_type, sizeof media_type, k);
    else
        media_type[0] = '\0';
    debugLog("media_type=%s", media_type);

    if (const char* k = markedKeyword("WatermarkOptions")) {
        copyText(WatermarkOptions, sizeof WatermarkOptions, k);
        // Any marked choice other than "None" turns the watermark on.
        waterMark = std::strcmp(k, "None") == 0 ? 0 : 1;
        if (waterMark)
            statusLine("DEBUG:[VELQOR-TB7350D][pagepack]waterMark =%s", k);
    } else {
        waterMark = 0;
        debugLog("WatermarkOptions =NULL");
    }

    if (const char* k = markedKeyword("ColorMode")) {
        copyText(ColorMode, sizeof ColorMode, k);
    } else {
        debugLog("ColorMode =NULL");
    }
    // colorModeOf receives null when ColorMode has no choice. The ColorMode text then keeps its
    // earlier content.
    isColor = colorModeOf(markedKeyword("ColorMode"));

    const char* keyword = markedKeyword("Resolution");
    // A null keyword leaves resolution as an empty text.
    copyText(resolution, sizeof resolution, keyword);
    if (!keyword)
        debugLog("resolution = ;");
    // No Resolution choice at all: the rule for a missing resolution, the same outcome as
    // "300dpi"; the log's resolution field stays an empty text.
    resolutionChoice = resolutionChoiceFor(keyword ? keyword : "300dpi", waterMark == 1, isColor);
    // Must follow the derivation, because it logs from resolutionChoice and waterMark as they now
    // stand.
    logResolutionChoice(keyword);

    // These three options are only logged, never stored.
    for (const char* option : {"InputSlot", "cupsDarkness", "SupportFingerOptions"}) {
        if (const char* k = markedKeyword(option))
            debugLog("%s =%s", option, k);
        else
            debugLog("%s =NULL", option);
    }
}

int readJobSettings(int argc, char* argv[]) {
    timeval tv{};
    struct timezone tz{};
    gettimeofday(&tv, &tz);
    const time_t now = tv.tv_sec;
    debugLog("StartTime:%s", std::ctime(&now));
    debugLog("tv_sec:%d", static_cast<int>(tv.tv_sec));
    debugLog("tv_usec:%d", static_cast<int>(tv.tv_usec));
    debugLog("tz_minuteswest:%d", tz.tz_minuteswest);
    debugLog("tz_dsttime:%d", tz.tz_dsttime);

    // Checked before any argv index is read. Failure returns 1 after a usage line.
    if (argc < kMinArguments) {
        statusLine("ERROR: Usage: %s job-id user title copies options [file]", argc > 0 ? argv[0] : "pagefeed");
        return 1;
    }
    // Uses the CUPS filter argument order: printer, job id, user, title, copies, options.
    PrinterName = argv[0];
    JobID = argv[1];
    copyText(Copies, sizeof Copies, argv[4]);

    // The parsed list stays in the globals for later use. A negative count returns 0 at once,
    // before the PPD is opened.
    num_options = cupsParseOptions(argv[5], 0, &options);
    if (num_options < 0) {
        debugLog("illegal option.return 0");
        return 0;
    }
    debugLog("re_option_num= %d,argv_5= %s", num_options, lineSafe(argv[5]).c_str());

    const char* ppdPath = std::getenv("PPD");
    // An unset variable and an empty one are refused alike.
    if (!ppdPath || !*ppdPath) {
        statusLine("ERROR: No PPD file: the PPD environment variable is not set");
        return 1;
    }
    ppd = ppdOpenFile(ppdPath);
    if (!ppd) {
        int line = 0;
        // ppdLastError supplies the error status and the line where the PPD failed.
        const ppd_status_t status = ppdLastError(&line);
        statusLine("ERROR: Unable to open PPD file %s: %s on line %d", ppdPath, ppdErrorString(status), line);
        return 1;
    }
    cups_option_t* markOptions = nullptr;
    // Parses a second, separate list just for marking and frees it after use, so the global
    // options list is left untouched.
    const int markCount = cupsParseOptions(argv[5], 0, &markOptions);
    if (markCount > 0)
        debugLog("(FLPTEST)num_options=%d;", markCount);
    // Defaults are marked first so the job's own options override them. Reversing the order would
    // let the defaults win.
    ppdMarkDefaults(ppd);
    cupsMarkOptions(ppd, markCount, markOptions);
    cupsFreeOptions(markCount, markOptions);

    debugLog("(FLPTEST)CALL ppdPageSize");
    size = markedPageSize(ppd);
    if (!size) {
        statusLine("ERROR: The PPD file %s has no marked page size", ppdPath);
        return 1;
    }
    debugLog("size->bottom=%f", static_cast<double>(size->bottom));
    debugLog("size->left=%f", static_cast<double>(size->left));
    debugLog("size->length=%f", static_cast<double>(size->length));
    debugLog("size->marked=%d", size->marked);
    debugLog("size->name=%s", size->name);
    debugLog("size->right=%f", static_cast<double>(size->right));
    debugLog("size->top=%f", static_cast<double>(size->top));
    debugLog("size->width=%f", static_cast<double>(size->width));

    // Reads the marked choices, so it has to run after cupsMarkOptions.
    deriveJobSettings();
    return kSettingsOk;
}
