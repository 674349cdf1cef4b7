// The processes of one distributed run (the ranks of an MPI job) as the distributed workflows
// see them: a handful of collective exchanges of bytes. Every process must make the same calls
// in the same order. Process 0 is the root: it holds the probe, talks to the user and reports.
// app/mpi/distributed_run.h gives it over MPI; this header needs no MPI.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/identification/byte_packing.h"

namespace lorix {

class ProcessGroup {
public:
    virtual ~ProcessGroup() = default;
    virtual int rank() const = 0;
    virtual int size() const = 0;
    bool isRoot() const { return rank() == 0; }

    // The root's bytes replace every other process's.
    virtual void broadcast(Bytes& bytes) = 0;
    // Every value becomes the smallest of that value over all processes.
    virtual void minimum(std::span<int64_t> values) = 0;
    // Every process's bytes, in rank order, on the root; empty on the others.
    virtual std::vector<Bytes> gather(const Bytes& bytes) = 0;
    // Every process's bytes, in rank order, on every process.
    virtual std::vector<Bytes> allGather(const Bytes& bytes) = 0;
};

// Agreement on failure: every process passes its own error ("" when it is fine) and all of them
// get back the first failing process's message, prefixed with its rank when there are several
// processes ("" when none failed).
std::string firstFailure(ProcessGroup& group, const std::string& error);

}  // namespace lorix
