#include "cli/core_session.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "app/compaq_input.h"
#include "app/lorix_app.h"
#include "app/settings.h"
#include "app/uareu_input.h"
#include "input/scanners/fprint_backend.h"
#include "input/scanners/uareu_scanner.h"
#include "cli/command.h"

namespace lorix::cli {

const char* const kCoreOptionsHelp =
    "  --db FILE          database file instead of the configured one\n"
    "  --config FILE      configuration file instead of lorix.cfg here\n"
    "  --similarity       print the similarity list of each identification\n"
    "  --dialogs          stop after each item with its message, as the window does\n"
    "  --no-dialogs       never stop after an item\n"
    "  --yes | --no       the answer to every Yes/No question\n"
    "  --name NAME        the record name wherever the window would ask for one\n"
    "  --help             this text\n";

bool parseCoreOptions(const std::vector<std::string>& args, CoreOptions& out, bool takesFiles) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "lorix-cli: %s needs a value\n", a.c_str());
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--db") {
            if (!value(out.databaseFile)) return false;
        } else if (a == "--config") {
            if (!value(out.configFile)) return false;
        } else if (a == "--name") {
            std::string n;
            if (!value(n)) return false;
            out.terminal.recordName = n;
        } else if (a == "--similarity") {
            out.terminal.similarity = true;
        } else if (a == "--dialogs") {
            out.dialogs = 1;
        } else if (a == "--no-dialogs") {
            out.dialogs = 0;
        } else if (a == "--yes" || a == "--no") {
            out.terminal.answer = a == "--yes";
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "lorix-cli: unknown option '%s'\n", a.c_str());
            return false;
        } else if (takesFiles) {
            out.files.push_back(a);
        } else {
            std::fprintf(stderr, "lorix-cli: unexpected argument '%s'\n", a.c_str());
            return false;
        }
    }
    out.terminal.interactive = isatty(STDIN_FILENO) != 0;
    out.terminal.colour = isatty(STDOUT_FILENO) != 0;
    return true;
}

namespace {

// The configuration file is found relative to the start-up directory.
std::string configRelativeTo(const std::string& startup, const std::string& file) {
    if (file.empty()) return {};
    std::error_code ec;
    const auto relative = std::filesystem::relative(std::filesystem::absolute(file, ec), startup, ec);
    return ec ? file : relative.string();
}

}  // namespace

CoreSession::CoreSession(const CoreOptions& options) : ui_(options.terminal) {
    app_ = std::make_unique<CLorixApp>(ui_);
    ScannerHooks hooks;
    if (options.compaqScanner) {
        compaq_ = std::make_unique<CCompaqInput>(*app_);
        compaq_->addHooks(hooks);
    }
    if (options.uareuScanner) {
        scanner_ = std::make_unique<CUareUScanner>(makeFprintBackend());
        uareu_ = std::make_unique<CUareUInput>(*app_, *scanner_, [this](std::function<void()> work) {
            workQueue_.post(std::move(work));
        });
        uareu_->addHooks(hooks);
    }
    app_->setScannerHooks(hooks);
    StartupOptions startup;
    startup.startupDirectory = std::filesystem::current_path().string();
    startup.configFileName = configRelativeTo(startup.startupDirectory, options.configFile);
    startup.databaseFile = options.databaseFile;
    startResult_ = app_->startUp(startup);
    if (options.dialogs) {
        app_->settings().showRecognitionDialogs = *options.dialogs;
        app_->settings().showEnrollmentDialogs = *options.dialogs;
    }
}

CoreSession::~CoreSession() {
    app_->shutDown();
    uareu_.reset();
    scanner_.reset();
}

int runFilesInMode(const std::string& command, const std::vector<std::string>& args, int mode,
                   const char* usage) {
    CoreOptions options;
    if (!parseCoreOptions(args, options, true)) return kExitUsage;
    if (options.help) {
        std::printf("Usage: lorix-cli %s %s\n\n%s\nOptions:\n%s", command.c_str(), usage,
                    "Each FILE is an image (BMP, TIFF, raw .dat) or an .fls file list.\n", kCoreOptionsHelp);
        return kExitOk;
    }
    if (options.files.empty()) {
        std::fprintf(stderr, "lorix-cli %s: no files given (see --help)\n", command.c_str());
        return kExitUsage;
    }
    CoreSession session(options);
    if (session.startResult() < 0) return kExitProblem;
    CLorixApp& app = session.app();
    // The mode of this run only: the configuration file keeps its own.
    app.settings().operationMode = mode;
    app.runChosenFiles(options.files, "fls");
    return session.ui().problems() > 0 ? kExitProblem : kExitOk;
}

}  // namespace lorix::cli

