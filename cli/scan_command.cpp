// lorix-cli scan: the workflows over a scanner. The parallel-port scanner runs one round of the
// workflow, as the window's "Compaq scanner" command runs it; the U.are.U scanner captures as
// the window's "U.are.U scanner" command does, each image taken through the scanner-event
// workflow on this thread, until the asked number of images or Ctrl+C.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/core/app_modes.h"
#include "app/core/lorix_app.h"
#include "app/core/settings.h"
#include "app/sources/uareu_input.h"
#include "cli/command.h"
#include "cli/core_session.h"
#include "cli/help_layout.h"

namespace lorix::cli {
namespace {

constexpr const char* kDescription =
    "Runs the workflow on fingerprints from a scanner.\n\n"
    "--compaq (the default) scans from the parallel-port scanner at the configured port\n"
    "(lorix.cfg): one scan to recognise or enroll, three to generalize.\n"
    "LORIX_SIMULATED_SCANNER=DIR scans the first image in DIR instead; the scanner's\n"
    "lorix-scanner-init.bin must lie beside lorix-cli or in the current folder.\n\n"
    "--uareu captures from the first reader libfprint 2 can take images from (the\n"
    "U.are.U 4000, 4000B and 4500 among them) and runs the workflow on each image,\n"
    "until N images have been taken (--count; 1 to recognise or enroll, 3 to\n"
    "generalize) or Ctrl+C; three images make one generalized record. The exit code\n"
    "is 1 when fewer images came.\n";

const std::map<std::string, int> kWorkflows = {
    {"recognize", Recognition}, {"enroll", Enrollment}, {"generalize", GeneralizationEnrollment}};

struct ScanOptions {
    std::string workflow;  // a key of kWorkflows
    bool uareu = false;    // otherwise the parallel-port scanner
    int count = 0;         // 0: the mode's own
    CoreOptions core;
};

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

int runScan(const ScanOptions& scan) {
    CoreOptions options = scan.core;
    options.compaqScanner = !scan.uareu;
    options.uareuScanner = scan.uareu;
    CoreSession session(options);
    if (session.startResult() < 0) return kExitProblem;
    CLorixApp& app = session.app();
    const int mode = kWorkflows.at(scan.workflow);
    // The mode of this run only: the configuration file keeps its own.
    app.settings().operationMode = mode;
    if (scan.uareu) {
        const int count = scan.count > 0 ? scan.count : (mode == GeneralizationEnrollment ? 3 : 1);
        return scanFromUareU(session, count);
    }
    app.onCompaqScanner();
    return session.ui().problems() > 0 ? kExitProblem : kExitOk;
}

CommandRun setupScan(CLI::App& command) {
    auto scan = std::make_shared<ScanOptions>();
    describeCommand(command, "recognize|enroll|generalize [--compaq | --uareu [--count N]] [OPTIONS]", kDescription);
    command.add_option("WORKFLOW", scan->workflow)->required()->check(CLI::IsMember(kWorkflows));
    static const std::string compaqHelp = "the parallel-port scanner";  // the default: binds nothing
    CLI::Option* compaq = command.add_flag("--compaq", compaqHelp);
    CLI::Option* uareu = command.add_flag("--uareu", scan->uareu, "the U.are.U scanner");
    compaq->excludes(uareu);
    command.add_option("--count", scan->count, "with --uareu: the number of images to take")
        ->option_text("N")
        ->check(CLI::Range(1, 1000000))
        ->needs(uareu);
    addCoreOptions(command, scan->core);
    return [scan] { return runScan(*scan); };
}

const Registration registration{"scan", "Recognise, enroll or generalize from a scanner", &setupScan};

}  // namespace
}  // namespace lorix::cli
