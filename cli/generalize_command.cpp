// lorix-cli generalize: Merge three impressions of one finger into one record.
#include "cli/core_session.h"
#if LORIX_APP_CORE_READY

#include "app/app_modes.h"
#include "cli/command.h"

namespace lorix::cli {
namespace {

int runGeneralize(const std::vector<std::string>& args) {
    return runFilesInMode("generalize", args, GeneralizationEnrollment, "[OPTIONS] F1 F2 F3");
}

const Registration registration{"generalize", "Merge three impressions of one finger into one record", &runGeneralize};

}  // namespace
}  // namespace lorix::cli

#endif  // LORIX_APP_CORE_READY
