// lorix-cli: the commands registered in cli/*_command.cpp under one CLI11 program. Parsing,
// help pages and usage errors are handled here; each command's run gets parsed values only.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/help_layout.h"

namespace lorix::cli {

std::vector<Command>& commandRegistry() {
    static std::vector<Command> commands;
    return commands;
}

namespace {

constexpr const char* kHelpText = "this text";
constexpr const char* kDescription = "Lorix fingerprint recognition from the command line.\n";

struct Program {
    CLI::App app{kDescription, "lorix-cli"};
    std::vector<std::pair<CLI::App*, CommandRun>> runs;
};

// "lorix-cli help [COMMAND]": the page of the program or of one command.
void addHelpCommand(Program& program, const std::vector<std::string>& names) {
    CLI::App* help = program.app.add_subcommand("help", "");
    help->group("");  // not listed: the usage line names --help
    auto command = std::make_shared<std::string>();
    help->add_option("COMMAND", *command)->check(CLI::IsMember(names));
    program.runs.emplace_back(help, [&program, command] {
        // The program's own page: help() would delegate to the chosen command, this one.
        const CLI::App* page = command->empty() ? &program.app : program.app.get_subcommand(*command);
        std::cout << page->get_formatter()->make_help(page, "", CLI::AppFormatMode::Normal);
        return kExitOk;
    });
}

void declare(Program& program) {
    CLI::App& app = program.app;
    app.formatter(helpLayout("lorix-cli COMMAND [ARGS...]\n       lorix-cli --help | --version", kDescription));
    // An option given twice takes its last value, as it always has.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.require_subcommand(1);  // also keeps a file named like a command an argument
    app.set_help_flag("-h,--help", kHelpText)->group("");
    app.set_version_flag("--version", std::string("lorix-cli ") + LORIX_VERSION)->group("");

    auto commands = commandRegistry();
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    std::vector<std::string> names;
    for (const Command& c : commands) {
        CLI::App* command = app.add_subcommand(c.name, c.summary);
        command->group("Commands");
        command->set_help_flag();  // declared after the command's own, so its page lists it last
        program.runs.emplace_back(command, c.setup(*command));
        command->set_help_flag("-h,--help", kHelpText);
        names.emplace_back(c.name);
    }
    addHelpCommand(program, names);
    app.footer("'lorix-cli COMMAND --help' describes one command.\n");  // after: commands would inherit it
}

// CLI11's words, but "--ratio needs a value" where it names the value's type and validators.
std::string usageMessage(const CLI::ParseError& error) {
    static const std::regex missingValue("^(-[^:]*): 1 required .* missing$");
    return std::regex_replace(error.what(), missingValue, "$1 needs a value");
}

// A usage error: what is wrong, from the command that met it; the program's page when no command
// was recognised.
int reportUsageError(const Program& program, const CLI::ParseError& error) {
    const std::vector<CLI::App*> chosen = program.app.get_subcommands();
    if (!chosen.empty()) {
        std::fprintf(stderr, "lorix-cli %s: %s (see --help)\n", chosen.front()->get_name().c_str(),
                     usageMessage(error).c_str());
        return kExitUsage;
    }
    const std::vector<std::string> rest = program.app.remaining();
    if (!rest.empty()) {
        std::fprintf(stderr, "lorix-cli: unknown command '%s'\n", rest.front().c_str());
    } else if (dynamic_cast<const CLI::RequiredError*>(&error) == nullptr) {
        std::fprintf(stderr, "lorix-cli: %s\n", error.what());
    }
    std::cerr << program.app.help();
    return kExitUsage;
}

}  // namespace

}  // namespace lorix::cli

int main(int argc, char** argv) try {
    using namespace lorix::cli;
    Program program;
    declare(program);
    try {
        program.app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end the parse with exit code 0; CLI11 prints their page.
        if (error.get_exit_code() == 0) return program.app.exit(error);
        return reportUsageError(program, error);
    }
    for (auto& [command, run] : program.runs)
        if (command->parsed()) return run();
    return kExitUsage;
} catch (const std::exception& error) {
    // Only what a command did not expect reaches here (no normal run throws out of it): said
    // once, as a run with problems, instead of terminate's abort.
    std::fprintf(stderr, "lorix-cli: %s\n", error.what());
    return lorix::cli::kExitProblem;
} catch (...) {
    std::fprintf(stderr, "lorix-cli: unexpected error\n");
    return lorix::cli::kExitProblem;
}
