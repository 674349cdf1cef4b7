// The process group over MPI: the ranks of MPI_COMM_WORLD. Only the thread that joined calls
// MPI; the comparing threads of a process never do.
#include <mpi.h>

#include <climits>
#include <cstdio>
#include <numeric>

#include "app/mpi/distributed_run.h"

namespace lorix {

namespace {

// Messages longer than MPI's int counts cannot travel in one piece; no run comes near.
int messageSize(size_t bytes) {
    if (bytes > static_cast<size_t>(INT_MAX)) {
        std::fputs("lorix: a message between the processes exceeds 2 GiB\n", stderr);
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    return static_cast<int>(bytes);
}

class MpiProcessGroup : public ProcessGroup {
public:
    MpiProcessGroup() {
        MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
        MPI_Comm_size(MPI_COMM_WORLD, &size_);
    }
    ~MpiProcessGroup() override { MPI_Finalize(); }

    int rank() const override { return rank_; }
    int size() const override { return size_; }

    void broadcast(Bytes& bytes) override {
        uint64_t size = bytes.size();
        MPI_Bcast(&size, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
        bytes.resize(size);
        MPI_Bcast(bytes.data(), messageSize(size), MPI_BYTE, 0, MPI_COMM_WORLD);
    }

    void minimum(std::span<int64_t> values) override {
        MPI_Allreduce(MPI_IN_PLACE, values.data(), messageSize(values.size()), MPI_INT64_T, MPI_MIN, MPI_COMM_WORLD);
    }

    std::vector<Bytes> gather(const Bytes& bytes) override {
        // One message per process: a whole search's records may pass 2 GiB together.
        constexpr int kTag = 20;
        const int size = messageSize(bytes.size());
        std::vector<int> sizes(static_cast<size_t>(size_));
        MPI_Gather(&size, 1, MPI_INT, sizes.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
        if (rank_ != 0) {
            MPI_Send(bytes.data(), size, MPI_BYTE, 0, kTag, MPI_COMM_WORLD);
            return {};
        }
        std::vector<Bytes> all(static_cast<size_t>(size_));
        all[0] = bytes;
        for (int r = 1; r < size_; ++r) {
            all[static_cast<size_t>(r)].resize(static_cast<size_t>(sizes[static_cast<size_t>(r)]));
            MPI_Recv(all[static_cast<size_t>(r)].data(), sizes[static_cast<size_t>(r)], MPI_BYTE, r, kTag,
                     MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        }
        return all;
    }

    std::vector<Bytes> allGather(const Bytes& bytes) override {
        const int size = messageSize(bytes.size());
        std::vector<int> sizes(static_cast<size_t>(size_));
        MPI_Allgather(&size, 1, MPI_INT, sizes.data(), 1, MPI_INT, MPI_COMM_WORLD);
        std::vector<int> offsets(sizes.size(), 0);
        std::exclusive_scan(sizes.begin(), sizes.end(), offsets.begin(), 0);
        const size_t total = static_cast<size_t>(offsets.back()) + static_cast<size_t>(sizes.back());
        Bytes joined(static_cast<size_t>(messageSize(total)));
        MPI_Allgatherv(bytes.data(), size, MPI_BYTE, joined.data(), sizes.data(), offsets.data(), MPI_BYTE,
                       MPI_COMM_WORLD);
        std::vector<Bytes> all(sizes.size());
        for (size_t r = 0; r < sizes.size(); ++r)
            all[r].assign(joined.begin() + offsets[r], joined.begin() + offsets[r] + sizes[r]);
        return all;
    }

private:
    int rank_ = 0;
    int size_ = 1;
};

}  // namespace

std::unique_ptr<ProcessGroup> joinDistributedRun(std::string& error) {
    int provided = 0;
    if (MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
        error = "MPI could not be started";
        return nullptr;
    }
    return std::make_unique<MpiProcessGroup>();
}

bool distributedRunsBuiltIn() { return true; }

}  // namespace lorix
