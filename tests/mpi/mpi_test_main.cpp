// The MPI test program: every rank runs the same tests in the same order (their collective
// exchanges must meet). The root prints gtest's report; the other ranks print only failures,
// with their rank. mpirun fails the run when any rank does.
#include <gtest/gtest.h>

#include <cstdio>

#include "mpi/mpi_group.h"

namespace lorix::testing {

ProcessGroup* mpiGroup = nullptr;

namespace {

class FailurePrinter : public ::testing::EmptyTestEventListener {
public:
    explicit FailurePrinter(int rank) : rank_(rank) {}
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed()) return;
        std::fprintf(stderr, "rank %d: %s:%d: %s\n", rank_, result.file_name() ? result.file_name() : "?",
                     result.line_number(), result.summary());
    }

private:
    int rank_;
};

}  // namespace
}  // namespace lorix::testing

int main(int argc, char** argv) {
    std::string error;
    std::unique_ptr<lorix::ProcessGroup> group = lorix::joinDistributedRun(error);
    if (!group) {
        std::fprintf(stderr, "lorix_mpi_tests: %s\n", error.c_str());
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (!group->isRoot()) {
        ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
        delete listeners.Release(listeners.default_result_printer());
        listeners.Append(new lorix::testing::FailurePrinter(group->rank()));
    }
    lorix::testing::mpiGroup = group.get();
    const int result = RUN_ALL_TESTS();
    lorix::testing::mpiGroup = nullptr;
    return result;
}
