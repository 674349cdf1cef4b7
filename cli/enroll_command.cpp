// lorix-cli enroll: Enroll each image as a new database record.
#include "cli/core_session.h"
#if LORIX_APP_CORE_READY

#include "app/app_modes.h"
#include "cli/command.h"

namespace lorix::cli {
namespace {

int runEnroll(const std::vector<std::string>& args) {
    return runFilesInMode("enroll", args, Enrollment, "[OPTIONS] FILE...");
}

const Registration registration{"enroll", "Enroll each image as a new database record", &runEnroll};

}  // namespace
}  // namespace lorix::cli

#endif  // LORIX_APP_CORE_READY
