#include "cli/help_layout.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace lorix::cli {
namespace {

constexpr std::size_t kHelpColumn = 21;  // at least; 3 spaces after the longest "  --option VALUE"
constexpr std::size_t kHelpGap = 3;
constexpr std::size_t kIndent = 2;     // format_help's
constexpr int kCommandNameWidth = 14;  // the command list on the program's page

class HelpLayout : public CLI::Formatter {
public:
    HelpLayout(std::string usage, std::string description)
        : usage_(std::move(usage)), description_(std::move(description)) {}

    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override {
        helpColumn_ = kHelpColumn;
        for (const CLI::Option* option : app->get_options())
            if (option->nonpositional() && !option->get_group().empty())
                helpColumn_ = std::max(helpColumn_, kIndent + optionColumn(option).size() + kHelpGap);
        std::string page = "Usage: " + usage_ + "\n";
        if (!description_.empty()) page += "\n" + description_;
        page += make_groups(app, mode);
        page += make_subcommands(app, mode);
        if (!app->get_footer().empty()) page += "\n" + app->get_footer();
        return page;
    }

    std::string make_option(const CLI::Option* option, bool positional) const override {
        std::stringstream line;
        CLI::detail::format_help(line, optionColumn(option, positional), make_option_desc(option), helpColumn_);
        return line.str();
    }

    // Long names only ("--yes | --no"): -h stays accepted, the page shows --help as it always has.
    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        if (positional || option->get_lnames().empty()) return Formatter::make_option_name(option, positional);
        std::string names;
        for (const std::string& name : option->get_lnames()) names += (names.empty() ? "--" : " | --") + name;
        return names;
    }

    // The value's placeholder only ("N", "FILE"): what the value may be is in the help text.
    std::string make_option_opts(const CLI::Option* option) const override {
        if (!option->get_option_text().empty()) return " " + option->get_option_text();
        if (option->get_expected_max() > 0) return " " + option->get_type_name();
        return {};
    }

    std::string make_subcommand(const CLI::App* command) const override {
        char line[256];
        std::snprintf(line, sizeof line, "  %-*s %s\n", kCommandNameWidth, command->get_name().c_str(),
                      command->get_description().c_str());
        return line;
    }

private:
    // "--ratio N", without the indent format_help adds.
    std::string optionColumn(const CLI::Option* option, bool positional = false) const {
        return make_option_name(option, positional) + make_option_opts(option);
    }

    std::string usage_;
    std::string description_;
    mutable std::size_t helpColumn_ = kHelpColumn;  // of the page being made
};

}  // namespace

std::shared_ptr<CLI::FormatterBase> helpLayout(std::string usage, std::string description) {
    return std::make_shared<HelpLayout>(std::move(usage), std::move(description));
}

void describeCommand(CLI::App& command, const std::string& usage, std::string description) {
    command.formatter(helpLayout("lorix-cli " + command.get_name() + " " + usage, std::move(description)));
}

}  // namespace lorix::cli
