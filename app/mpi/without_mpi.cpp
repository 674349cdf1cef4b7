// The distributed run of a build without MPI.
#include "app/mpi/distributed_run.h"

namespace lorix {

std::unique_ptr<ProcessGroup> joinDistributedRun(std::string& error) {
    error = "this build of Lorix has no MPI: distributed runs need Open MPI (libopenmpi-dev) at build time";
    return nullptr;
}

bool distributedRunsBuiltIn() { return false; }

}  // namespace lorix
