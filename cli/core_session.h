// What the subcommands that run the application core share: the common options, a started
// core over a terminal, and the exit code of a run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/terminal_ui.h"

#include "cli/work_queue.h"

namespace lorix { class CLorixApp; class CCompaqInput; class CUareUScanner; class CUareUInput; }

namespace lorix::cli {

struct CoreOptions {
    std::string databaseFile;  // --db
    std::string configFile;    // --config
    TerminalOptions terminal;
    std::optional<int> dialogs;  // --dialogs / --no-dialogs
    std::vector<std::string> files;
    bool help = false;
    bool compaqScanner = false;  // bring up the parallel-port scanner at start-up
    bool uareuScanner = false;   // load the U.are.U scanner's library at start-up
};

// The options every core subcommand takes, for --help.
extern const char* const kCoreOptionsHelp;

// Parses args; false (after a message on stderr) for wrong usage.
bool parseCoreOptions(const std::vector<std::string>& args, CoreOptions& out, bool takesFiles);

class CoreSession {
public:
    explicit CoreSession(const CoreOptions& options);
    ~CoreSession();
    // 0, or a failure code when the core could not start.
    int startResult() const { return startResult_; }
    CLorixApp& app() { return *app_; }
    TerminalUi& ui() { return ui_; }
    // The U.are.U input (null unless asked for) and the queue its capture thread posts to.
    CUareUInput* uareu() { return uareu_.get(); }
    TerminalWorkQueue& workQueue() { return workQueue_; }

private:
    TerminalUi ui_;
    TerminalWorkQueue workQueue_;  // outlives the input that posts to it
    std::unique_ptr<CLorixApp> app_;
    std::unique_ptr<CCompaqInput> compaq_;
    std::unique_ptr<CUareUScanner> scanner_;
    std::unique_ptr<CUareUInput> uareu_;  // goes first: its end stops the capture thread
    int startResult_ = 0;
};

// Runs the files through the core in the given operation mode; the exit code.
int runFilesInMode(const std::string& command, const std::vector<std::string>& args, int mode,
                   const char* usage);

}  // namespace lorix::cli
