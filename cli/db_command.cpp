// lorix-cli db: the records of the configured database, or emptying it.
#include "cli/core_session.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "app/lorix_app.h"
#include "cli/command.h"
#include "cli/help_layout.h"
#include "engine/database/fingerprint_database.h"

namespace lorix::cli {
namespace {

int runDb(const std::string& action, const CoreOptions& options) {
    CoreSession session(options);
    if (session.startResult() < 0) return kExitProblem;
    FingerprintDatabase& db = session.app().database();
    if (action == "empty") {
        session.app().onEmptyDatabase();
        return db.recordCount() == 0 ? kExitOk : kExitProblem;
    }
    for (int i = 0; i < db.recordCount(); ++i) {
        const DatabaseRecord& r = db.record(i);
        std::printf("%s\t%d\t%d\n", r.name, r.features.minutiaCount, r.singular.unsaturatedShare);
    }
    return kExitOk;
}

CommandRun setupDb(CLI::App& command) {
    auto action = std::make_shared<std::string>();
    auto options = std::make_shared<CoreOptions>();
    describeCommand(command, "list|empty [OPTIONS]",
                    "  list    one line per record: name, minutiae, unsaturatedShare\n"
                    "  empty   delete all records (asks first; --yes answers)\n");
    command.add_option("ACTION", *action)->required()->check(CLI::IsMember({"list", "empty"}));
    addCoreOptions(command, *options);
    return [action, options] { return runDb(*action, *options); };
}

const Registration registration{"db", "List or empty the configured database", &setupDb};

}  // namespace
}  // namespace lorix::cli

