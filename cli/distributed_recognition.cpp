#include "cli/distributed_recognition.h"

#include <CLI/CLI.hpp>

#include <cstdio>

#include "app/core/app_modes.h"
#include "app/core/lorix_app.h"
#include "app/core/settings.h"
#include "app/identification/distributed_recognition.h"
#include "app/mpi/distributed_run.h"

namespace lorix::cli {

namespace {

constexpr const char* kCommand = "lorix-cli recognize";

// The root's database path for every process; "" when the root's core did not start.
std::string shareDatabasePath(ProcessGroup& group, CoreSession* session) {
    Bytes path;
    if (session && session->startResult() >= 0) {
        const CLorixApp& app = session->app();
        const std::string resolved = app.resolveDatabasePath(app.settings().databaseFile);
        path.assign(resolved.begin(), resolved.end());
    }
    group.broadcast(path);
    return std::string(path.begin(), path.end());
}

}  // namespace

void addDistributedOptions(CLI::App& command, DistributedOptions& out) {
    CLI::Option* distributed = command.add_flag(
        "--distributed", out.on, "search the database spread over the processes of an MPI job (start under mpirun)");
    command.add_option("--threads", out.threads, "comparing threads in each process of a distributed search (1)")
        ->option_text("N")
        ->check(CLI::Range(1, 64))
        ->needs(distributed);
}

int runDistributedRecognition(const CoreOptions& core, const DistributedOptions& options) {
    std::string error;
    const std::unique_ptr<ProcessGroup> group = joinDistributedRun(error);
    if (!group) {
        std::fprintf(stderr, "%s: --distributed: %s\n", kCommand, error.c_str());
        return kExitUsage;
    }
    DistributedSearchOptions search;
    search.threads = options.threads;

    std::unique_ptr<CoreSession> session;
    if (group->isRoot()) {
        CoreOptions rootOptions = core;
        rootOptions.loadDatabase = false;  // the root holds its share only
        // mpirun gives every rank a pseudo-terminal wherever its own output goes: no colours.
        rootOptions.colourAllowed = false;
        session = std::make_unique<CoreSession>(rootOptions);
    }
    const std::string path = shareDatabasePath(*group, session.get());
    if (path.empty()) return kExitProblem;  // the root's core did not start and said why

    DistributedDatabase database;
    error = loadDistributedDatabase(*group, path, database);
    if (!error.empty()) {
        if (group->isRoot()) std::fprintf(stderr, "%s: %s\n", kCommand, error.c_str());
        return kExitProblem;
    }
    if (!group->isRoot()) {
        serveDistributedSearches(*group, database, search);
        return kExitOk;
    }
    searchDistributed(session->app(), *group, database, search, error);
    const int exitCode = runFilesInMode(*session, core, Recognition);
    endDistributedSearches(*group);
    if (error.empty()) return exitCode;
    std::fprintf(stderr, "%s: %s\n", kCommand, error.c_str());
    return kExitProblem;
}

}  // namespace lorix::cli
