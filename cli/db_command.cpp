// lorix-cli db: the records of the configured database, or emptying it.
#include "cli/core_session.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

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
    // Without a terminal nobody can answer the question: unless --yes says so, the answer is No.
    if (action == "empty" && !options.terminal.answer && !isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "lorix-cli db empty: no terminal to ask whether to delete every record; --yes answers\n");
        return kExitProblem;
    }
    CoreSession session(options);
    if (session.startResult() < 0) return kExitProblem;
    FingerprintDatabase& db = session.app().database();
    if (action == "empty") {
        session.app().onEmptyDatabase();
        return db.recordCount() == 0 && session.ui().problems() == 0 ? kExitOk : kExitProblem;
    }
    for (int i = 0; i < db.recordCount(); ++i) {
        const DatabaseRecord& r = db.record(i);
        std::printf("%s\t%d\t%d\n", r.name, r.minutiaCount, r.unsaturatedShare);
    }
    // A damaged or unreadable file was told on stderr: the list is not the whole database.
    return session.ui().problems() > 0 ? kExitProblem : kExitOk;
}

CommandRun setupDb(CLI::App& command) {
    auto action = std::make_shared<std::string>();
    auto options = std::make_shared<CoreOptions>();
    describeCommand(command, "list|empty [OPTIONS]",
                    "  list    one line per record: name, minutiae, unsaturatedShare\n"
                    "  empty   delete all records (asks first; --yes answers; without a terminal, No)\n");
    command.add_option("ACTION", *action)->required()->check(CLI::IsMember({"list", "empty"}));
    addCoreOptions(command, *options);
    return [action, options] { return runDb(*action, *options); };
}

const Registration registration{"db", "List or empty the configured database", &setupDb};

}  // namespace
}  // namespace lorix::cli

