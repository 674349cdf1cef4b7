// lorix-cli recognize --distributed: the recognition run of an MPI job. Every process loads its
// share of the database; the root (rank 0) runs the core and prints what recognize prints, the
// other processes only compare.
#pragma once

#include "cli/core_session.h"

namespace lorix::cli {

struct DistributedOptions {
    bool on = false;  // --distributed
    int threads = 1;  // --threads: comparing threads in each process
};

// Declares --distributed and --threads on command.
void addDistributedOptions(CLI::App& command, DistributedOptions& out);

// The exit code of this process: 2 when the build has no MPI, 1 when a process failed (the root
// prints the message) or the run had problems.
int runDistributedRecognition(const CoreOptions& core, const DistributedOptions& options);

}  // namespace lorix::cli
