// Whether the printer can be reached. PAPPL 1.3 only stops the printer and retries every five
// seconds when it cannot open the device, with no reason to show for it; and a job whose
// printer stopped answering ends with the filter's "ready" line. So while there is reason to
// think the printer is gone, it is probed, and printer-state-reasons carries "offline" and
// the job waiting for it says why until it answers again.
#include <unistd.h>

#include <string>

#include "printerapp.h"

namespace printerapp {

namespace {

constexpr unsigned kProbeSeconds = 2;

bool reachable(const std::string& deviceUri) {
    pappl_device_t* device = papplDeviceOpen(deviceUri.c_str(), "probe", nullptr, nullptr);
    if (!device)
        return false;
    papplDeviceClose(device);
    return true;
}

// A printer that PAPPL stopped while it has jobs could not be opened for the next one (or was
// paused: then the probe finds it there and nothing changes).
bool mayBeGone(pappl_printer_t* printer) {
    if (papplPrinterGetReasons(printer) & PAPPL_PREASON_OFFLINE)
        return true;
    return papplPrinterGetState(printer) == IPP_PSTATE_STOPPED && papplPrinterGetNumberOfActiveJobs(printer) > 0;
}

struct JobMessage {
    std::string unreachable;
    bool gone;
};

// The job that waits for the printer says that it cannot be reached, and no more once it can.
void tellWaitingJob(pappl_job_t* job, void* data) {
    const auto* message = static_cast<JobMessage*>(data);
    if (papplJobGetState(job) != IPP_JSTATE_PROCESSING)
        return;
    const char* current = papplJobGetMessage(job);
    const bool says = current && message->unreachable == current;
    if (message->gone && !says)
        papplJobSetMessage(job, "%s", message->unreachable.c_str());
    else if (!message->gone && says)
        papplJobSetMessage(job, "%s", jobMessage("打印机就绪", applicationLanguage()).c_str());
}

}  // namespace

void watchReachability(pappl_printer_t* printer, std::string deviceUri, const std::atomic<bool>& stop) {
    JobMessage message{unreachableMessage(applicationLanguage()), false};
    while (!stop) {
        for (unsigned i = 0; i < kProbeSeconds * 10 && !stop; ++i)
            usleep(100000);
        if (stop || !mayBeGone(printer))
            continue;
        message.gone = !reachable(deviceUri);
        if (message.gone)
            papplPrinterSetReasons(printer, PAPPL_PREASON_OFFLINE, PAPPL_PREASON_NONE);
        else
            papplPrinterSetReasons(printer, PAPPL_PREASON_NONE, PAPPL_PREASON_OFFLINE);
        papplPrinterIterateActiveJobs(printer, tellWaitingJob, &message, 1, 0);
    }
}

}  // namespace printerapp
