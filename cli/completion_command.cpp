// lorix-cli completion bash: a bash completion script, generated from the commands' declared
// options, so that it knows every command and option of this very build:
//   source <(lorix-cli completion bash)
// Options whose value is a FILE complete file names, DIR directories; positionals that take one
// of a few words (db list|empty) complete those words, other positionals file names.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/help_layout.h"

namespace lorix::cli {
namespace {

constexpr const char* kDescription =
    "Prints a bash completion script for lorix-cli. Load it for this shell with\n"
    "  source <(lorix-cli completion bash)\n"
    "or for every shell with\n"
    "  lorix-cli completion bash > ~/.local/share/bash-completion/completions/lorix-cli\n";

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// The words a positional takes, as CLI11 describes a CLI::IsMember check: "TEXT:{list,empty}".
std::vector<std::string> choicesOf(const CLI::Option& positional) {
    const std::string type = positional.get_type_name();
    const size_t open = type.rfind('{'), close = type.rfind('}');
    std::vector<std::string> choices;
    if (open == std::string::npos || close == std::string::npos || close < open) return choices;
    std::string word;
    for (char c : type.substr(open + 1, close - open - 1)) {
        if (c != ',') {
            word += c;
        } else if (!word.empty()) {
            choices.push_back(word);
            word.clear();
        }
    }
    if (!word.empty()) choices.push_back(word);
    return choices;
}

// One command's arm of the case statement: its options, which of them take a file or a
// directory or another value, and what its positionals complete.
std::string commandCase(const CLI::App& command) {
    std::vector<std::string> options, fileValues, directoryValues, otherValues, words;
    std::string positionals;  // "", "files" or "dirs"
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_positional()) {
            std::vector<std::string> choices = choicesOf(*option);
            words.insert(words.end(), choices.begin(), choices.end());
            if (choices.empty()) positionals = option->get_name() == "DIR" ? "dirs" : "files";
            continue;
        }
        for (const std::string& name : option->get_lnames()) {
            const std::string flag = "--" + name;
            options.push_back(flag);
            if (option->get_expected_max() == 0) continue;  // a flag
            const std::string& value = option->get_option_text();
            if (value.find("FILE") != std::string::npos) {
                fileValues.push_back(flag);
            } else if (value.find("DIR") != std::string::npos) {
                directoryValues.push_back(flag);
            } else {
                otherValues.push_back(flag);
            }
        }
    }
    return "    " + command.get_name() + ")\n" + "      options='" + joined(options) + "'; file_values='" +
           joined(fileValues) + "'\n" + "      dir_values='" + joined(directoryValues) + "'; other_values='" +
           joined(otherValues) + "'\n" + "      words='" + joined(words) + "'; positionals='" + positionals + "' ;;\n";
}

std::string bashScript(const CLI::App& program) {
    std::vector<std::string> commands;
    std::string cases;
    for (const CLI::App* command : program.get_subcommands({})) {
        commands.push_back(command->get_name());
        cases += commandCase(*command);
    }
    return "# bash completion for lorix-cli (lorix-cli completion bash)\n"
           "_lorix_cli() {\n"
           "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "  # --opt=value: bash splits at the '=', the option stays the word before it\n"
           "  [[ $cur == = ]] && { prev=${COMP_WORDS[COMP_CWORD-1]}; cur=; }\n"
           "  [[ $prev == = ]] && prev=${COMP_WORDS[COMP_CWORD-2]}\n"
           "  if ((COMP_CWORD == 1)); then\n"
           "    mapfile -t COMPREPLY < <(compgen -W '" +
           joined(commands) +
           " --help --version' -- \"$cur\")\n"
           "    return\n"
           "  fi\n"
           "  local options file_values dir_values other_values words positionals\n"
           "  case ${COMP_WORDS[1]} in\n" +
           cases +
           "    *) return ;;\n"
           "  esac\n"
           "  local word\n"
           "  for word in $file_values; do [[ $prev == \"$word\" ]] && { _lorix_cli_paths -f; return; }; done\n"
           "  for word in $dir_values; do [[ $prev == \"$word\" ]] && { _lorix_cli_paths -d; return; }; done\n"
           "  for word in $other_values; do [[ $prev == \"$word\" ]] && { COMPREPLY=(); return; }; done\n"
           "  if [[ $cur == -* ]]; then\n"
           "    mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
           "    return\n"
           "  fi\n"
           "  local given\n"
           "  for word in $words; do\n"
           "    for given in \"${COMP_WORDS[@]:2:COMP_CWORD-2}\"; do [[ $given == \"$word\" ]] && words=; done\n"
           "  done\n"
           "  mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$cur\")\n"
           "  [[ $positionals == files ]] && _lorix_cli_paths -f append\n"
           "  [[ $positionals == dirs ]] && _lorix_cli_paths -d append\n"
           "  return 0\n"
           "}\n"
           "# File or directory names (compgen -f or -d) into COMPREPLY, after what is there with append.\n"
           "_lorix_cli_paths() {\n"
           "  compopt -o filenames 2>/dev/null\n"
           "  [[ $2 == append ]] || COMPREPLY=()\n"
           "  local path\n"
           "  while IFS= read -r path; do COMPREPLY+=(\"$path\"); done < <(compgen \"$1\" -- \"$cur\")\n"
           "}\n"
           "complete -F _lorix_cli lorix-cli\n";
}

CommandRun setupCompletion(CLI::App& command) {
    describeCommand(command, "bash", kDescription);
    command.add_option("SHELL")->required()->check(CLI::IsMember({"bash"}));
    const CLI::App* program = command.get_parent();
    return [program] {
        std::fputs(bashScript(*program).c_str(), stdout);
        return kExitOk;
    };
}

const Registration registration{"completion", "Print a bash completion script (source <(lorix-cli completion bash))",
                                &setupCompletion};

}  // namespace
}  // namespace lorix::cli
