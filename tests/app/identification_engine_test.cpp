#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/identification/identification.h"
#include "app/synthetic_minutiae.h"

namespace lorix {
namespace {

using testing::movedCopy;
using testing::randomMinutiae;

class RecordingList : public SimilarityListSink {
public:
    void clearLines() override { lines.clear(); }
    void addLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

class EngineIdentificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(engineInit(), nullptr);
        previousSink_ = registerLogSink(&log_);
    }
    void TearDown() override {
        registerLogSink(previousSink_);
        engineShutdown();
    }

    // records random records with shares 0..255, plus copies of the probe at the given shares.
    void fill(int records, const std::vector<uint8_t>& copyShares) {
        std::mt19937 rng(7);
        randomMinutiae(rng, *probe_, 35);
        for (int i = 0; i < records; ++i) {
            FeaturesBuffer f;
            randomMinutiae(rng, *f, 25 + i % 20);
            SingularPoints sp;
            sp.unsaturatedShare = static_cast<uint8_t>(i * 37 % 256);
            db_.addRecord(makeRecord(*f, "random_" + std::to_string(i), sp));
        }
        for (size_t i = 0; i < copyShares.size(); ++i) {
            FeaturesBuffer f;
            movedCopy(*probe_, *f, 5 + int(i), -3);
            SingularPoints sp;
            sp.unsaturatedShare = copyShares[i];
            db_.addRecord(makeRecord(*f, "dir/copy_" + std::to_string(i), sp));
        }
        db_.sortRecords();
    }

    struct Run {
        IdentificationOutcome outcome;
        std::vector<std::string> lines;
        std::string message;
    };
    Run identify(int workers) {
        IdentificationArea area;
        return identifyIn(area, workers);
    }
    Run identifyIn(IdentificationArea& area, int workers) {
        area.workerCount = workers;
        RecordingList list;
        Run run;
        run.outcome = identifyFingerprint(*probe_, 128, db_, settings_, &list, run.message, area);
        run.lines = list.lines;
        return run;
    }

    StringLogSink log_;
    LogSink* previousSink_ = nullptr;
    FeaturesBuffer probe_;
    FingerprintDatabase db_;
    AppSettings settings_;
};

TEST_F(EngineIdentificationTest, ParallelSearchGivesTheSerialOutcome) {
    // Copies far from the probe's share come late in search order: the first of them found in
    // that order must win, in both ways of comparing.
    fill(300, {250, 5, 3});
    const Run serial = identify(1);
    ASSERT_TRUE(serial.outcome.recognised);
    EXPECT_GT(serial.outcome.compared, 200);
    EXPECT_EQ(serial.outcome.recordName, "dir/copy_0");
    EXPECT_EQ(serial.lines.back(), "copy_0: " + std::to_string(serial.outcome.score));
    for (int workers : {2, 5, 16}) {
        SCOPED_TRACE(workers);
        const Run parallel = identify(workers);
        EXPECT_EQ(parallel.outcome.recognised, serial.outcome.recognised);
        EXPECT_EQ(parallel.outcome.recordIndex, serial.outcome.recordIndex);
        EXPECT_EQ(parallel.outcome.score, serial.outcome.score);
        EXPECT_EQ(parallel.outcome.compared, serial.outcome.compared);
        EXPECT_EQ(parallel.lines, serial.lines);
    }
}

TEST_F(EngineIdentificationTest, ParallelSearchWithoutAMatchListsEveryRecord) {
    fill(150, {});
    const Run serial = identify(1);
    EXPECT_FALSE(serial.outcome.recognised);
    EXPECT_EQ(serial.outcome.compared, 150);
    const Run parallel = identify(6);
    EXPECT_EQ(parallel.lines, serial.lines);
    EXPECT_EQ(parallel.outcome.compared, 150);
}

TEST_F(EngineIdentificationTest, OneAreaServesSearchesWithAnyNumberOfWorkers) {
    // The area keeps its threads from one search to the next, as the window's does.
    fill(200, {40});
    const Run serial = identify(1);
    ASSERT_TRUE(serial.outcome.recognised);
    IdentificationArea area;
    for (int workers : {3, 8, 2, 1, 8, 5}) {
        SCOPED_TRACE(workers);
        const Run run = identifyIn(area, workers);
        EXPECT_EQ(run.outcome.recordIndex, serial.outcome.recordIndex);
        EXPECT_EQ(run.outcome.score, serial.outcome.score);
        EXPECT_EQ(run.outcome.compared, serial.outcome.compared);
        EXPECT_EQ(run.lines, serial.lines);
    }
}

}  // namespace
}  // namespace lorix
