#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command.h"

namespace lorix::cli {

std::vector<Command>& commandRegistry() {
    static std::vector<Command> commands;
    return commands;
}

namespace {

void printHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: lorix-cli COMMAND [ARGS...]\n"
                 "       lorix-cli --help | --version\n\n"
                 "Lorix fingerprint recognition from the command line.\n");
    auto commands = commandRegistry();
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    if (!commands.empty()) std::fprintf(out, "\nCommands:\n");
    for (const Command& c : commands) std::fprintf(out, "  %-14s %s\n", c.name, c.summary);
    std::fprintf(out, "\n'lorix-cli COMMAND --help' describes one command.\n");
}

}  // namespace

}  // namespace lorix::cli

int main(int argc, char** argv) {
    using namespace lorix::cli;
    if (argc < 2) {
        printHelp(stderr);
        return kExitUsage;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        printHelp(stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("lorix-cli %s\n", LORIX_VERSION);
        return kExitOk;
    }
    for (const Command& c : commandRegistry()) {
        if (first == c.name) return c.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "lorix-cli: unknown command '%s'\n", first.c_str());
    printHelp(stderr);
    return kExitUsage;
}
