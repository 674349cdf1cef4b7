// lorix-cli scan: the workflows over a scanner. The parallel-port scanner runs one round of the
// workflow, as the window's "Compaq scanner" command runs it; the U.are.U scanner captures as
// the window's "U.are.U scanner" command does, each image taken through the scanner-event
// workflow on this thread, until the asked number of images or Ctrl+C.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_modes.h"
#include "app/lorix_app.h"
#include "app/settings.h"
#include "app/uareu_input.h"
#include "cli/command.h"
#include "cli/core_session.h"

namespace lorix::cli {
namespace {

constexpr const char* kUsage = "recognize|enroll|generalize [--compaq | --uareu [--count N]] [OPTIONS]";

int printHelp() {
    std::printf("Usage: lorix-cli scan %s\n\n"
                "Runs the workflow on fingerprints from a scanner.\n\n"
                "--compaq (the default) scans from the parallel-port scanner at the configured port\n"
                "(lorix.cfg): one scan to recognise or enroll, three to generalize.\n"
                "LORIX_SIMULATED_SCANNER=DIR scans the first image in DIR instead; the scanner's\n"
                "lorix-scanner-init.bin must lie beside lorix-cli or in the current folder.\n\n"
                "--uareu captures from the first reader libfprint 2 can take images from (the\n"
                "U.are.U 4000, 4000B and 4500 among them) and runs the workflow on each image,\n"
                "until N images have been taken (--count; 1 to recognise or enroll, 3 to\n"
                "generalize) or Ctrl+C; three images make one generalized record. The exit code\n"
                "is 1 when fewer images came.\n\n"
                "Options:\n"
                "  --compaq           the parallel-port scanner\n"
                "  --uareu            the U.are.U scanner\n"
                "  --count N          with --uareu: the number of images to take\n%s",
                kUsage, kCoreOptionsHelp);
    return kExitOk;
}

int modeOf(const std::string& word) {
    if (word == "recognize") return Recognition;
    if (word == "enroll") return Enrollment;
    if (word == "generalize") return GeneralizationEnrollment;
    return -1;
}

enum class Scanner { Compaq, UareU };

struct ScanOptions {
    Scanner scanner = Scanner::Compaq;
    bool scannerGiven = false;
    int count = 0;  // 0: the mode's own
    std::vector<std::string> rest;  // for the core
};

// Takes the scanner options out of args; false (after a message) for wrong usage.
bool parseScanOptions(const std::vector<std::string>& args, ScanOptions& out) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--compaq" || a == "--uareu") {
            const Scanner chosen = a == "--uareu" ? Scanner::UareU : Scanner::Compaq;
            if (out.scannerGiven && chosen != out.scanner) {
                std::fprintf(stderr, "lorix-cli scan: --compaq and --uareu exclude each other\n");
                return false;
            }
            out.scanner = chosen;
            out.scannerGiven = true;
        } else if (a == "--count") {
            char* end = nullptr;
            const long n = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : 0;
            if (i + 1 >= args.size() || *end != '\0' || n < 1 || n > 1000000) {
                std::fprintf(stderr, "lorix-cli scan: --count needs a number from 1 to 1000000\n");
                return false;
            }
            out.count = int(n);
            ++i;
        } else {
            out.rest.push_back(a);
        }
    }
    if (out.count != 0 && out.scanner != Scanner::UareU) {
        std::fprintf(stderr, "lorix-cli scan: --count goes with --uareu\n");
        return false;
    }
    return true;
}

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }

// Ctrl+C ends the capture for the length of a scope, instead of the process.
class InterruptStopsCapture {
public:
    InterruptStopsCapture() {
        interrupted = 0;
        struct sigaction action {};
        action.sa_handler = &onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous_);
    }
    ~InterruptStopsCapture() { sigaction(SIGINT, &previous_, nullptr); }
    InterruptStopsCapture(const InterruptStopsCapture&) = delete;
    InterruptStopsCapture& operator=(const InterruptStopsCapture&) = delete;

private:
    struct sigaction previous_ {};
};

int scanFromUareU(CoreSession& session, int count) {
    CLorixApp& app = session.app();
    if (app.settings().uareuAvailable == 0) {
        app.onUareUScanner();  // its warning, as in the window
        return kExitProblem;
    }
    InterruptStopsCapture interruptStops;
    if (app.setInputSource(UareUScanner) != 0) return kExitProblem;  // the FAILED line is out
    std::fprintf(stderr, "Put a finger on the U.are.U scanner (%d image%s; Ctrl+C stops)\n", count,
                 count == 1 ? "" : "s");
    CUareUInput& input = *session.uareu();
    // Between waits: the images the capture thread posted, and a removed reader, which ends
    // the input.
    constexpr std::chrono::milliseconds kWaitSlice{100};
    while (input.imagesTaken() < count && !interrupted && app.inputSource() == UareUScanner)
        session.workQueue().runPending(kWaitSlice);
    app.setInputSource(NotSelected);
    session.workQueue().clear();
    if (input.imagesTaken() < count) return kExitProblem;
    return session.ui().problems() > 0 ? kExitProblem : kExitOk;
}

int runScan(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "lorix-cli scan: which workflow? %s (see --help)\n", kUsage);
        return kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h") return printHelp();
    const int mode = modeOf(args[0]);
    if (mode < 0) {
        std::fprintf(stderr, "lorix-cli scan: unknown workflow '%s'\n", args[0].c_str());
        return kExitUsage;
    }
    ScanOptions scan;
    if (!parseScanOptions({args.begin() + 1, args.end()}, scan)) return kExitUsage;
    CoreOptions options;
    if (!parseCoreOptions(scan.rest, options, false)) return kExitUsage;
    if (options.help) return printHelp();
    options.compaqScanner = scan.scanner == Scanner::Compaq;
    options.uareuScanner = scan.scanner == Scanner::UareU;
    CoreSession session(options);
    if (session.startResult() < 0) return kExitProblem;
    CLorixApp& app = session.app();
    // The mode of this run only: the configuration file keeps its own.
    app.settings().operationMode = mode;
    if (scan.scanner == Scanner::UareU) {
        const int count = scan.count > 0 ? scan.count : (mode == GeneralizationEnrollment ? 3 : 1);
        return scanFromUareU(session, count);
    }
    app.onCompaqScanner();
    return session.ui().problems() > 0 ? kExitProblem : kExitOk;
}

const Registration registration{"scan", "Recognise, enroll or generalize from a scanner", &runScan};

}  // namespace
}  // namespace lorix::cli
