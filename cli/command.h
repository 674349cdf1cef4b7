// lorix-cli subcommands. Each lives in a file of its own and registers itself:
//   static const lorix::cli::Registration reg{"name", "one-line summary", &runName};
// A command gets its arguments after the subcommand name and returns the exit code:
// 0 success, 1 a non-match or a run with problems, 2 wrong usage.
#pragma once

#include <string>
#include <vector>

namespace lorix::cli {

using CommandFunction = int (*)(const std::vector<std::string>& args);

struct Command {
    const char* name;
    const char* summary;
    CommandFunction run;
};

std::vector<Command>& commandRegistry();

struct Registration {
    Registration(const char* name, const char* summary, CommandFunction run) {
        commandRegistry().push_back({name, summary, run});
    }
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitProblem = 1;
inline constexpr int kExitUsage = 2;

}  // namespace lorix::cli
