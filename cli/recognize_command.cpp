// lorix-cli recognize: Identify each image against the database.
#include "cli/core_session.h"
#if LORIX_APP_CORE_READY

#include "app/app_modes.h"
#include "cli/command.h"

namespace lorix::cli {
namespace {

int runRecognize(const std::vector<std::string>& args) {
    return runFilesInMode("recognize", args, Recognition, "[OPTIONS] FILE...");
}

const Registration registration{"recognize", "Identify each image against the database", &runRecognize};

}  // namespace
}  // namespace lorix::cli

#endif  // LORIX_APP_CORE_READY
