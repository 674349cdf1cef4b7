// A recognition run of a distributed job: the root runs the application core and identifies
// item after item; the other processes follow every identification until the root ends the run.
#pragma once

#include "app/identification/distributed_identification.h"

namespace lorix {

class CLorixApp;

// On the root: makes app's recognition runs search the processes' shards (see
// identifyDistributed). A process that fails ends the run with its message in error, for the
// front end to report.
void searchDistributed(CLorixApp& app, ProcessGroup& group, DistributedDatabase& database,
                       const DistributedSearchOptions& options, std::string& error);

// On the root, once its runs are over: lets the other processes go.
void endDistributedSearches(ProcessGroup& group);

// On the other processes: takes part in every identification of the root until it ends them.
void serveDistributedSearches(ProcessGroup& group, DistributedDatabase& database,
                              const DistributedSearchOptions& options);

}  // namespace lorix
