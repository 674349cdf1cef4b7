// lorix-cli's help pages, generated from the declared options in the layout the commands have
// always had: the usage line, the description, one line per option with its help at column 21,
// and a closing note (the command's footer).
#pragma once

#include <memory>
#include <string>

namespace CLI {
class App;
class FormatterBase;
}  // namespace CLI

namespace lorix::cli {

// The layout for a page that starts "Usage: USAGE" and goes on with the description.
std::shared_ptr<CLI::FormatterBase> helpLayout(std::string usage, std::string description);

// Gives a command its page: "Usage: lorix-cli NAME USAGE", then the description (paragraphs,
// each line ending in '\n'), then the options in their declared order.
void describeCommand(CLI::App& command, const std::string& usage, std::string description);

}  // namespace lorix::cli
