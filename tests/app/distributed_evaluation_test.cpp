// An evaluation dealt out over 1 to 3 processes (threads of the test standing in for MPI ranks)
// gives every process the features of one run alone, and the root its score matrix.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/evaluation/distributed_evaluation.h"
#include "app/identification/features_packing.h"
#include "app/thread_process_group.h"

namespace lorix {
namespace {

namespace fs = std::filesystem;

const fs::path kSet = fs::path(LORIX_SHARED_DATA) / "fvc2002-db1b";

Bytes packedFeatures(const std::vector<ExtractedImage>& extracted) {
    Bytes bytes;
    for (const ExtractedImage& e : extracted) {
        packValue(bytes, e.ok);
        if (e.ok) packFeatures(bytes, **e.features);
    }
    return bytes;
}

struct ProcessResult {
    Bytes features;
    std::vector<int> matrix;
    std::vector<int64_t> comparisons;
    bool whole = false;
};

ProcessResult evaluate(const EvaluationWork& work, const std::vector<SetImage>& images) {
    ProcessResult result;
    std::vector<ExtractedImage> extracted;
    result.whole = extractEverywhere(work, images, extracted);
    result.features = packedFeatures(extracted);
    PairScores scores(static_cast<int>(images.size()));
    result.whole = scoreEverywhere(work, extracted, scores) && result.whole;
    result.matrix = scores.matrix;
    result.comparisons = scores.probeComparisons;
    return result;
}

class DistributedEvaluation : public ::testing::TestWithParam<int> {};

TEST_P(DistributedEvaluation, EveryProcessHoldsTheFeaturesAndTheRootTheScoresOfOneProcess) {
    if (!fs::exists(kSet / "101_1.tif")) GTEST_SKIP() << "the shared FVC set is not at " << kSet;
    std::vector<SetImage> images = fvcSetImages({"101_1.tif", "101_2.tif", "102_1.tif"}, kSet.string());
    images.push_back({(kSet / "absent" / "103_1.tif").string(), 103, 1});  // never read: left out everywhere
    EvaluationWork work;
    work.threads = 2;
    work.rotation = 360;
    const ProcessResult alone = evaluate(work, images);
    ASSERT_TRUE(alone.whole);
    EXPECT_EQ(alone.comparisons, (std::vector<int64_t>{2, 2, 2, 0}));
    EXPECT_GT(alone.matrix[1], 0);  // 101_1 against 101_2

    const int size = GetParam();
    std::vector<ProcessResult> results(static_cast<size_t>(size));
    testing::runProcesses(size, [&](ProcessGroup& group) {
        EvaluationWork shared = work;
        shared.group = &group;
        results[static_cast<size_t>(group.rank())] = evaluate(shared, images);
    });
    for (const ProcessResult& r : results) {
        EXPECT_TRUE(r.whole);
        EXPECT_EQ(r.features, alone.features);
    }
    EXPECT_EQ(results[0].matrix, alone.matrix);
    EXPECT_EQ(results[0].comparisons, alone.comparisons);
}

INSTANTIATE_TEST_SUITE_P(Processes, DistributedEvaluation, ::testing::Values(1, 2, 3));

}  // namespace
}  // namespace lorix
