// lorix-cli scan: One run of a workflow over the parallel-port scanner, as the window's
// "Compaq scanner" command runs it.
#include <cstdio>
#include <cstring>

#include "app/app_modes.h"
#include "app/lorix_app.h"
#include "app/settings.h"
#include "cli/command.h"
#include "cli/core_session.h"

namespace lorix::cli {
namespace {

constexpr const char* kUsage = "recognize|enroll|generalize [OPTIONS]";

int printHelp() {
    std::printf("Usage: lorix-cli scan %s\n\n"
                "Scans from the parallel-port scanner at the configured port (lorix.cfg) and runs\n"
                "the workflow: one scan to recognise or enroll, three to generalize.\n"
                "LORIX_SIMULATED_SCANNER=DIR scans the first image in DIR instead; the scanner's\n"
                "lorix-scanner-init.bin must lie beside lorix-cli or in the current folder.\n\n"
                "Options:\n%s",
                kUsage, kCoreOptionsHelp);
    return kExitOk;
}

int modeOf(const std::string& word) {
    if (word == "recognize") return Recognition;
    if (word == "enroll") return Enrollment;
    if (word == "generalize") return GeneralizationEnrollment;
    return -1;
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
    CoreOptions options;
    if (!parseCoreOptions({args.begin() + 1, args.end()}, options, false)) return kExitUsage;
    if (options.help) return printHelp();
    options.compaqScanner = true;
    CoreSession session(options);
    if (session.startResult() < 0) return kExitProblem;
    CLorixApp& app = session.app();
    // The mode of this run only: the configuration file keeps its own.
    app.settings().operationMode = mode;
    app.onCompaqScanner();
    return session.ui().problems() > 0 ? kExitProblem : kExitOk;
}

const Registration registration{"scan", "Recognise, enroll or generalize from the parallel-port scanner", &runScan};

}  // namespace
}  // namespace lorix::cli
