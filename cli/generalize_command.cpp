// lorix-cli generalize: Merge three impressions of one finger into one record.
#include "cli/core_session.h"

#include "app/core/app_modes.h"
#include "cli/command.h"

namespace lorix::cli {
namespace {

CommandRun setupGeneralize(CLI::App& command) {
    return setupFilesInMode(command, GeneralizationEnrollment, "[OPTIONS] F1 F2 F3");
}

const Registration registration{"generalize", "Merge three impressions of one finger into one record",
                                &setupGeneralize};

}  // namespace
}  // namespace lorix::cli
