// lorix-cli subcommands. Each lives in a file of its own and registers itself:
//   static const lorix::cli::Registration reg{"name", "one-line summary", &setupName};
// setupName declares the command's arguments and options on its CLI11 subcommand (binding them
// to an options struct it owns) and returns the function that runs the command once the command
// line is parsed. main parses, prints help and usage errors, and calls that function. See
// cli/README.md for the pattern.
#pragma once

#include <functional>
#include <vector>

namespace CLI {
class App;
}

namespace lorix::cli {

// Runs the parsed command; the exit code.
using CommandRun = std::function<int()>;
using CommandSetup = CommandRun (*)(CLI::App& command);

struct Command {
    const char* name;
    const char* summary;
    CommandSetup setup;
};

std::vector<Command>& commandRegistry();

struct Registration {
    Registration(const char* name, const char* summary, CommandSetup setup) {
        commandRegistry().push_back({name, summary, setup});
    }
};

// Exit codes: 0 success, 1 a non-match or a run with problems, 2 wrong usage.
inline constexpr int kExitOk = 0;
inline constexpr int kExitProblem = 1;
inline constexpr int kExitUsage = 2;

}  // namespace lorix::cli
