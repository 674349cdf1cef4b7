// The start of a distributed run: the process group of the MPI job this process belongs to.
// Builds without MPI have the same function, which says so.
#pragma once

#include <memory>
#include <string>

#include "app/identification/process_group.h"

namespace lorix {

// Joins the MPI job that started this process (under mpirun or a batch scheduler; a process
// started alone is a job of one) for the life of the returned group, which ends MPI with it.
// Once per process. nullptr, with error set, in a build without MPI.
std::unique_ptr<ProcessGroup> joinDistributedRun(std::string& error);

// Whether this build can run distributed.
bool distributedRunsBuiltIn();

}  // namespace lorix
