// The PAPPL driver of the TB7350DN: what the printer offers, and the raster callbacks that
// feed each job's process and carry its status lines back into the printer's state.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "jobformat.h"
#include "printerapp.h"

namespace printerapp {

namespace {

std::string jobFolder = "/tmp";

constexpr int kPollMs = 200;

// Papers with the printer's own geometry, then the custom range. The widest custom page is
// the printer's widest paper; the longest is A4, what the converter takes.
const char* const kMedia[] = {"iso_a4_210x297mm", "jis_b5_182x257mm", "om_16k_195x270mm",
                              "custom_min_76.2x127mm", "custom_max_215.9x297mm"};

constexpr const char* kSource = "main";

// The filter's paper name of an IPP media size (hundredths of millimetres).
std::string paperName(const pappl_media_col_t& media) {
    if (std::strcmp(media.size_name, "iso_a4_210x297mm") == 0)
        return "A4";
    if (std::strcmp(media.size_name, "jis_b5_182x257mm") == 0)
        return "B5";
    if (std::strcmp(media.size_name, "om_16k_195x270mm") == 0)
        return "C16K";
    char name[64];
    std::snprintf(name, sizeof name, "Custom.%.2fx%.2f", media.size_width * 72.0 / 2540.0,
                  media.size_length * 72.0 / 2540.0);
    return name;
}

// One job's process and the thread that reads its status lines.
struct RunningJob {
    pid_t pid = -1;
    int rasterFd = -1;
    cups_raster_t* raster = nullptr;
    std::thread statusReader;
    std::atomic<bool> terminated{false};
    std::atomic<bool> cancelledByPrinter{false};
    std::atomic<bool> failed{false};  // the process wrote an "ERROR:" line
    bool unreachable = false;         // the printer stopped answering this job
    std::string folder;
};

// The job's message. Once the printer has stopped answering (and not because the job was
// cancelled, whose end says the same), that stays its message: the filter's later "ready"
// would hide why the job ended.
void setJobMessage(pappl_job_t* job, RunningJob* running, const PrinterStates& states) {
    const Language language = applicationLanguage();
    if (!running->terminated && (states.reasons() & PAPPL_PREASON_OFFLINE) && !running->unreachable) {
        running->unreachable = true;
        papplJobSetMessage(job, "%s", unreachableMessage(language).c_str());
    }
    if (!running->unreachable && !states.message().empty())
        papplJobSetMessage(job, "%s", jobMessage(states.message(), language).c_str());
}

void applyLine(pappl_job_t* job, RunningJob* running, PrinterStates& states, const std::string& line) {
    pappl_printer_t* printer = papplJobGetPrinter(job);
    if (line.rfind("DEBUG", 0) == 0) {
        papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "%s", line.c_str());
        return;
    }
    if (line.rfind("ERROR:", 0) == 0)
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", line.c_str() + 6);
    if (line == "This Job has been canceled;")
        papplLogJob(job, PAPPL_LOGLEVEL_INFO, "%s", line.c_str());
    const pappl_preason_t before = states.reasons();
    const std::string messageBefore = states.message();
    if (!states.take(line))
        return;
    const pappl_preason_t after = states.reasons();
    if (after != before)
        papplPrinterSetReasons(printer, after, static_cast<pappl_preason_t>(before & ~after));
    if (!states.message().empty() && states.message() != messageBefore) {
        setJobMessage(job, running, states);
        papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "%s", states.message().c_str());
    } else if (after != before) {
        setJobMessage(job, running, states);
    }
}

// Reads the process's status lines until it closes them; stops the process when the job is
// cancelled by any client, as CUPS stops a filter.
void readStatus(pappl_job_t* job, RunningJob* running, int fd) {
    pappl_printer_t* printer = papplJobGetPrinter(job);
    PrinterStates states;
    std::string pending;
    char data[4096];
    for (;;) {
        if (!running->terminated && papplJobIsCanceled(job)) {
            running->terminated = true;
            kill(running->pid, SIGTERM);
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0)
            continue;
        const ssize_t n = read(fd, data, sizeof data);
        if (n <= 0)
            break;
        pending.append(data, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "This Job has been canceled;")
                running->cancelledByPrinter = true;
            if (line.rfind("ERROR:", 0) == 0)
                running->failed = true;
            applyLine(job, running, states, line);
        }
    }
    close(fd);
    // Nothing of this job stays on the printer's state once it has ended, except a printer
    // that stopped answering: that stays until it answers again (reach.cpp).
    unsigned ended = states.reasons();
    if (running->unreachable)
        ended &= ~static_cast<unsigned>(PAPPL_PREASON_OFFLINE);
    papplPrinterSetReasons(printer, running->unreachable ? PAPPL_PREASON_OFFLINE : PAPPL_PREASON_NONE,
                           static_cast<pappl_preason_t>(ended));
}

// Starts a process with a status pipe read by a thread; `body` runs in the child.
template <typename Body>
bool startProcess(pappl_job_t* job, RunningJob* running, Body body) {
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(status[0]);
        close(status[1]);
        return false;
    }
    if (pid == 0) {
        close(status[0]);
        body(status[1]);
    }
    close(status[1]);
    running->pid = pid;
    running->statusReader = std::thread(readStatus, job, running, status[0]);
    return true;
}

// Waits for the process; true when it ended normally and was not cancelled.
bool finishProcess(RunningJob* running) {
    int status = 0;
    while (waitpid(running->pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (running->statusReader.joinable())
        running->statusReader.join();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool endJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

// A job that cannot start: its process (if any) is stopped and its folder removed.
bool abandonJob(pappl_job_t* job, pappl_device_t* device) {
    auto* running = static_cast<RunningJob*>(papplJobGetData(job));
    if (running->pid > 0) {
        running->terminated = true;
        kill(running->pid, SIGTERM);
    }
    endJob(job, nullptr, device);
    return false;
}

// PAPPL 1.3 prints PWG and Apple raster while it arrives, whatever job-hold-until says (a
// released job no longer carries the reason). Such a job ends at once, saying why, rather than
// printing when its sender asked for it to wait.
bool refuseHeldRaster(pappl_job_t* job) {
    if (!(papplJobGetReasons(job) & PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED))
        return false;
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "A raster job cannot be held: ended without printing.");
    papplJobSetMessage(job, "%s", heldRasterMessage(applicationLanguage()).c_str());
    // PAPPL 1.3 does not list the hold's own reason; this one it does.
    papplJobSetReasons(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_JOB_HOLD_UNTIL_SPECIFIED);
    return true;
}

bool startJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
    if (refuseHeldRaster(job))
        return false;
    auto* running = new RunningJob;
    papplJobSetData(job, running);

    JobOrder order;
    order.paperName = paperName(options->media);
    order.color = options->print_color_mode == PAPPL_COLOR_MODE_COLOR;
    const PrinterSettings settings = jobSettings(job, options);
    order.darkness = settings.darkness;
    order.watermark = settings.watermark;
    // A watermark is printed at 600 dpi, as the PPD queues print it.
    order.resolutionChoice =
        options->printer_resolution[0] >= 600 || order.watermark ? kResolution600 : kResolution300;
    // PAPPL prints image files copy by copy itself; raster jobs leave the copies to the printer.
    const char* format = papplJobGetFormat(job);
    const bool pappMakesCopies = format && std::strncmp(format, "image/", 6) == 0;
    order.copies = pappMakesCopies ? 1 : std::max(1, options->copies);
    order.printerName = papplPrinterGetName(papplJobGetPrinter(job));
    order.jobId = std::to_string(papplJobGetID(job));
    order.userName = papplJobGetUsername(job) ? papplJobGetUsername(job) : "";
    order.fileName = papplJobGetName(job) ? papplJobGetName(job) : "";

    std::string folder = jobFolder + "/tb7350dn-job" + order.jobId + "-XXXXXX";
    if (!mkdtemp(folder.data())) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to create the job's page folder in %s: %s", jobFolder.c_str(),
                    std::strerror(errno));
        return abandonJob(job, device);
    }
    running->folder = folder;
    order.spoolDir = folder + "/";

    int raster[2];
    if (pipe2(raster, O_CLOEXEC) != 0)
        return abandonJob(job, device);
    const bool started = startProcess(job, running, [&](int statusFd) {
        close(raster[1]);
        runJobProcess(order, raster[0], statusFd, device);
    });
    close(raster[0]);
    running->rasterFd = raster[1];
    if (!started) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to start the job's process: %s", std::strerror(errno));
        return abandonJob(job, device);
    }
    running->raster = cupsRasterOpen(raster[1], CUPS_RASTER_WRITE);
    return running->raster ? true : abandonJob(job, device);
}

bool startPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
    auto* running = static_cast<RunningJob*>(papplJobGetData(job));
    return cupsRasterWriteHeader2(running->raster, &options->header) != 0;
}

bool writeLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned, const unsigned char* line) {
    auto* running = static_cast<RunningJob*>(papplJobGetData(job));
    if (running->terminated)
        return false;
    return cupsRasterWritePixels(running->raster, const_cast<unsigned char*>(line), options->header.cupsBytesPerLine) ==
           options->header.cupsBytesPerLine;
}

bool endPage(pappl_job_t*, pappl_pr_options_t*, pappl_device_t*, unsigned) { return true; }

// Unlocks the printer after a cancelled job: the filter's cancellation leaves it locked.
void unlockAfterCancel(pappl_job_t* job, pappl_device_t* device) {
    RunningJob unlock;
    unlock.terminated = true;  // the unlock itself is never stopped
    if (startProcess(job, &unlock, [&](int statusFd) { runUnlockProcess(statusFd, device); }))
        finishProcess(&unlock);
}

bool endJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    auto* running = static_cast<RunningJob*>(papplJobGetData(job));
    if (!running)
        return false;
    if (running->raster)
        cupsRasterClose(running->raster);
    if (running->rasterFd >= 0)
        close(running->rasterFd);
    bool ok = running->pid > 0 && finishProcess(running);
    const bool cancelled = running->terminated || running->cancelledByPrinter;
    if (running->terminated && running->pid > 0)
        unlockAfterCancel(job, device);
    if (!running->folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(running->folder, ignored);
    }
    const bool failed = running->failed;
    papplJobSetData(job, nullptr);
    delete running;
    return ok && !cancelled && !failed;
}

}  // namespace

void setJobFolder(const std::string& folder) { jobFolder = folder; }

bool driverCallback(pappl_system_t*, const char*, const char*, const char*, pappl_pr_driver_data_t* data,
                    ipp_t** attrs, void*) {
    data->rstartjob_cb = startJob;
    data->rstartpage_cb = startPage;
    data->rwriteline_cb = writeLine;
    data->rendpage_cb = endPage;
    data->rendjob_cb = endJob;

    std::snprintf(data->make_and_model, sizeof data->make_and_model, "Velqor TB7350DN");
    data->format = "application/vnd.velqor-tb7350dn";
    data->ppm = 30;
    data->ppm_color = 30;
    data->kind = PAPPL_KIND_DOCUMENT;
    data->color_supported = static_cast<pappl_color_mode_t>(PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR |
                                                            PAPPL_COLOR_MODE_MONOCHROME);
    // Black and red is what the printer is for: a client that asks for nothing gets both.
    data->color_default = PAPPL_COLOR_MODE_COLOR;
    data->raster_types = static_cast<pappl_raster_type_t>(PAPPL_PWG_RASTER_TYPE_BLACK_1 | PAPPL_PWG_RASTER_TYPE_SGRAY_8 |
                                                          PAPPL_PWG_RASTER_TYPE_SRGB_8);
    data->num_resolution = 2;
    data->x_resolution[0] = data->y_resolution[0] = 300;
    data->x_resolution[1] = data->y_resolution[1] = 600;
    data->x_default = data->y_default = 600;
    data->sides_supported = PAPPL_SIDES_ONE_SIDED;
    data->sides_default = PAPPL_SIDES_ONE_SIDED;
    data->duplex = PAPPL_DUPLEX_NONE;
    data->borderless = false;
    data->left_right = 423;  // the printer's origin is 50 dots in at 1200 dpi
    data->bottom_top = 423;

    data->num_media = static_cast<int>(std::size(kMedia));
    for (int i = 0; i < data->num_media; ++i)
        data->media[i] = kMedia[i];
    // The printer's one tray. PAPPL adds "auto" of its own, so naming "auto" here would list
    // it twice, and the PPDs that clients make from the attributes would then be invalid.
    data->num_source = 1;
    data->source[0] = kSource;
    data->num_type = 1;
    data->type[0] = "stationery";

    pappl_media_col_t& media = data->media_default;
    std::snprintf(media.size_name, sizeof media.size_name, "%s", kMedia[0]);
    std::snprintf(media.source, sizeof media.source, "%s", kSource);
    std::snprintf(media.type, sizeof media.type, "stationery");
    media.size_width = 21000;
    media.size_length = 29700;
    media.left_margin = media.right_margin = data->left_right;
    media.bottom_margin = media.top_margin = data->bottom_top;
    data->media_ready[0] = media;

    data->orient_default = IPP_ORIENT_PORTRAIT;
    data->has_supplies = true;
    // Darkness is the printer's own toner density (options.cpp), not PAPPL's percentages.
    data->darkness_supported = 0;
    setPrinterIcons(data);

    // What IPP Everywhere asks of every printer and PAPPL leaves to the driver: the printer
    // renders one way, prints one side, and has no preferred-attributes service.
    *attrs = ippNew();
    addPrinterSettings(data, *attrs);
    ippAddBoolean(*attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "print-rendering-intent-default", nullptr, "auto");
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "print-rendering-intent-supported", nullptr,
                 "auto");
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "pwg-raster-document-sheet-back", nullptr,
                 "normal");
    return true;
}

}  // namespace printerapp
