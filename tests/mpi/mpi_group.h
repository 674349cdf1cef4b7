// The MPI job's process group, for the tests of the MPI test program.
#pragma once

#include "app/mpi/distributed_run.h"

namespace lorix::testing {

extern ProcessGroup* mpiGroup;

}  // namespace lorix::testing
