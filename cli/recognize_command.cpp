// lorix-cli recognize: Identify each image against the database.
#include "cli/core_session.h"

#include "app/app_modes.h"
#include "cli/command.h"

namespace lorix::cli {
namespace {

CommandRun setupRecognize(CLI::App& command) { return setupFilesInMode(command, Recognition, "[OPTIONS] FILE..."); }

const Registration registration{"recognize", "Identify each image against the database", &setupRecognize};

}  // namespace
}  // namespace lorix::cli

