// lorix-cli enroll: Enroll each image as a new database record.
#include "cli/core_session.h"

#include "app/core/app_modes.h"
#include "cli/command.h"

namespace lorix::cli {
namespace {

CommandRun setupEnroll(CLI::App& command) { return setupFilesInMode(command, Enrollment, "[OPTIONS] FILE..."); }

const Registration registration{"enroll", "Enroll each image as a new database record", &setupEnroll};

}  // namespace
}  // namespace lorix::cli
