// tb7350dn-printer-app PORT DEVICE_URI STATE_DIR
// tb7350dn-printer-app devices
// Serves one TB7350DN at ipp://127.0.0.1:PORT/ipp/print (with the web interface, and DNS-SD
// when avahi runs) and drives the printer at DEVICE_URI (usb://... or socket://HOST:9100).
// STATE_DIR holds the spool, the jobs' page folders, the log and the saved state (settings,
// printer and job history, kept across restarts). Runs in the foreground
// until SIGTERM or Ctrl-C.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <thread>

#include "printerapp.h"

namespace {

constexpr const char* kPrinterName = "TB7350DN";
// Served on the loopback interface only, so without TLS (PAPPL would otherwise announce
// "tls" security for URIs it never lists to local clients).
// Every page PAPPL has for one printer: status, jobs, media, printing defaults, supplies, and
// the network, log and security pages.
constexpr auto kSystemOptions =
    static_cast<pappl_soptions_t>(PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG | PAPPL_SOPTIONS_WEB_NETWORK |
                                  PAPPL_SOPTIONS_WEB_SECURITY | PAPPL_SOPTIONS_NO_TLS);
constexpr const char* kDeviceId = "MFG:Velqor;MDL:TB7350DN;CMD:TKL;";
constexpr const char* kStateFile = "tb7350dn-printer-app.state";

bool makeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    std::fprintf(stderr, "tb7350dn-printer-app: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

constexpr int kJobEndWaitTenths = 300;  // a cancelled job ends within a few seconds

// PAPPL's main loop notices a shutdown when it wakes; a connection wakes it.
void wakeSystem(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(fd);
}

// Ctrl-C and SIGTERM cancel the jobs as a client would, then stop the system. PAPPL alone
// would wait up to a minute for a job the printer holds and then leave its thread running.
// The signals stay blocked in every thread but this one; job processes unblock SIGTERM.
void stopOnSignal(sigset_t signals, pappl_system_t* system, pappl_printer_t* printer, int port) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0)
        return;
    papplPrinterCancelAllJobs(printer);
    for (int i = 0; i < kJobEndWaitTenths && papplPrinterGetNumberOfActiveJobs(printer) > 0; ++i)
        usleep(100000);
    papplSystemShutdown(system);
    wakeSystem(port);
}

int usage() {
    std::fputs("usage: tb7350dn-printer-app PORT DEVICE_URI STATE_DIR\n"
               "       tb7350dn-printer-app devices\n", stderr);
    return 1;
}

// "devices": the USB printers PAPPL finds, one "URI<tab>description<tab>IEEE 1284 ID" line
// each, so that a user can name one as DEVICE_URI (network printers are named by address).
int listDevices() {
    const auto show = [](const char* info, const char* uri, const char* id, void*) {
        std::printf("%s\t%s\t%s\n", uri, info, id);
        return false;  // every device, not the first
    };
    const auto error = [](const char* message, void*) { std::fprintf(stderr, "tb7350dn-printer-app: %s\n", message); };
    papplDeviceList(PAPPL_DEVTYPE_USB, show, nullptr, error, nullptr);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 2 && std::strcmp(argv[1], "devices") == 0)
        return listDevices();
    if (argc != 4)
        return usage();
    char* end = nullptr;
    const long port = std::strtol(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || port < 1 || port > 65535)
        return usage();
    const char* deviceUri = argv[2];
    const std::string state = argv[3];
    const std::string spool = state + "/spool";
    const std::string jobs = state + "/jobs";
    if (!makeFolder(state) || !makeFolder(spool) || !makeFolder(jobs))
        return 1;
    printerapp::setJobFolder(jobs);

    // A job process that has ended must not end the application with it.
    signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const char* level = std::getenv("TB7350DN_APP_LOGLEVEL");
    const pappl_loglevel_t logLevel = level && std::strcmp(level, "debug") == 0 ? PAPPL_LOGLEVEL_DEBUG
                                                                                 : PAPPL_LOGLEVEL_INFO;
    pappl_system_t* system =
        papplSystemCreate(kSystemOptions, "TB7350DN Printer Application", static_cast<int>(port),
                          "_print,_universal", spool.c_str(), (state + "/app.log").c_str(), logLevel, nullptr, false);
    if (!system) {
        std::fputs("tb7350dn-printer-app: cannot create the IPP system\n", stderr);
        return 1;
    }
    papplSystemSetHostName(system, "127.0.0.1");
    if (!papplSystemAddListeners(system, "127.0.0.1")) {
        std::fprintf(stderr, "tb7350dn-printer-app: cannot listen on 127.0.0.1:%ld\n", port);
        papplSystemDelete(system);
        return 1;
    }
    printerapp::setUpWebInterface(system);
    pappl_pr_driver_t drivers[] = {{printerapp::kDriverName, "Velqor TB7350DN", nullptr, nullptr}};
    papplSystemSetPrinterDrivers(system, 1, drivers, nullptr, nullptr, printerapp::driverCallback, nullptr);
    pappl_printer_t* printer = printerapp::loadState(system, state + "/" + kStateFile, deviceUri);
    if (!printer)
        printer = papplPrinterCreate(system, 0, kPrinterName, printerapp::kDriverName, kDeviceId, deviceUri);
    if (!printer) {
        std::fprintf(stderr, "tb7350dn-printer-app: cannot create the printer for %s\n", deviceUri);
        papplSystemDelete(system);
        return 1;
    }
    // The printer does not report its levels; its supplies are listed with unknown levels.
    pappl_supply_t supplies[] = {{PAPPL_SUPPLY_COLOR_MULTIPLE, "Toner", true, -1, PAPPL_SUPPLY_TYPE_TONER},
                                 {PAPPL_SUPPLY_COLOR_NO_COLOR, "Drum", false, -1, PAPPL_SUPPLY_TYPE_OPC}};
    papplPrinterSetSupplies(printer, 2, supplies);
    std::fprintf(stderr, "tb7350dn-printer-app: ipp://127.0.0.1:%ld/ipp/print drives %s\n", port, deviceUri);
    std::thread stopper(stopOnSignal, stopSignals, system, printer, static_cast<int>(port));
    std::atomic<bool> stopWatch{false};
    std::thread watch(printerapp::watchReachability, printer, std::string(deviceUri), std::cref(stopWatch));
    papplSystemRun(system);
    // Stopped by an IPP request: the waiting stopper takes this signal, else it stays blocked.
    kill(getpid(), SIGTERM);
    stopper.join();
    stopWatch = true;
    watch.join();
    papplSystemDelete(system);
    return 0;
}
