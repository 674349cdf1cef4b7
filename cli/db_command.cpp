// lorix-cli db: the records of the configured database, or emptying it.
#include "cli/core_session.h"

#include <cstdio>

#include "app/lorix_app.h"
#include "cli/command.h"
#include "engine/database/fingerprint_database.h"

namespace lorix::cli {
namespace {

int runDb(const std::vector<std::string>& args) {
    CoreOptions options;
    std::vector<std::string> rest = args;
    std::string action = rest.empty() ? "" : rest.front();
    if (!rest.empty() && action[0] != '-') rest.erase(rest.begin());
    if (!parseCoreOptions(rest, options, false)) return kExitUsage;
    if (options.help || action == "--help" || action == "-h") {
        std::printf("Usage: lorix-cli db list|empty [OPTIONS]\n\n"
                    "  list    one line per record: name, minutiae, unsaturatedShare\n"
                    "  empty   delete all records (asks first; --yes answers)\n\nOptions:\n%s",
                    kCoreOptionsHelp);
        return kExitOk;
    }
    if (action != "list" && action != "empty") {
        std::fprintf(stderr, "lorix-cli db: say list or empty (see --help)\n");
        return kExitUsage;
    }
    CoreSession session(options);
    if (session.startResult() < 0) return kExitProblem;
    FingerprintDatabase& db = session.app().database();
    if (action == "empty") {
        session.app().onEmptyDatabase();
        return db.recordCount() == 0 ? kExitOk : kExitProblem;
    }
    for (int i = 0; i < db.recordCount(); ++i) {
        const DatabaseRecord& r = db.record(i);
        std::printf("%s\t%d\t%d\n", r.name, r.minutiaCount, r.unsaturatedShare);
    }
    return kExitOk;
}

const Registration registration{"db", "List or empty the configured database", &runDb};

}  // namespace
}  // namespace lorix::cli

