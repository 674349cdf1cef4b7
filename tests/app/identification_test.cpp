#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/identification/identification.h"

namespace lorix {
namespace {

// Scores each reference by the key stored in its first minutia's x.
class TableMatcher : public ReferenceMatcher {
public:
    int32_t matchReference(const FingerprintFeatures& probe, FingerprintFeatures& reference, int32_t allowedRotation,
                           int32_t threshold, bool newProbe) override {
        seenKeys.push_back(reference.minutiaX[0]);
        newProbeFlags.push_back(newProbe);
        lastRotation = allowedRotation;
        lastThreshold = threshold;
        lastProbe = &probe;
        reference.minutiaX[0] = -999;  // the matcher may consume its reference
        return scores.at(seenKeys.back());
    }
    std::map<int, int32_t> scores;
    std::vector<int> seenKeys;
    std::vector<bool> newProbeFlags;
    int32_t lastRotation = 0, lastThreshold = 0;
    const FingerprintFeatures* lastProbe = nullptr;
};

class RecordingList : public SimilarityListSink {
public:
    void clearLines() override {
        lines.clear();
        ++clears;
    }
    void addLine(std::string_view line) override { lines.emplace_back(line); }
    void fitColumnWidth(int chars) override { width = chars; }
    std::vector<std::string> lines;
    int clears = 0;
    int width = -1;
};

// Two counter reads per identification: start, then stop.
class FixedCounter : public StopwatchCounter {
public:
    bool readFrequency(int64_t& f) override {
        f = 1'000'000;
        return true;
    }
    bool readCount(int64_t& c) override {
        c = next++ == 0 ? 0 : stopCount;
        return works;
    }
    int64_t stopCount = 0;
    int next = 0;
    bool works = true;
};

class IdentificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousSink_ = registerLogSink(&log_);
        previousCounter_ = setStopwatchCounter(&counter_);
        area_.matcher = &matcher_;
        probe_->minutiaCount = 1;
    }
    void TearDown() override {
        registerLogSink(previousSink_);
        setStopwatchCounter(previousCounter_);
    }

    void addRecord(const std::string& name, int key, uint8_t share, int32_t score) {
        FeaturesBuffer f;
        f->minutiaCount = 1;
        f->minutiaX[0] = key;
        SingularPoints sp;
        sp.unsaturatedShare = share;
        ASSERT_EQ(db_.addRecord(makeRecord(*f, name, sp)), 0);
        matcher_.scores[key] = score;
    }

    IdentificationOutcome identify(uint8_t share, int64_t elapsedCounts) {
        counter_.stopCount = elapsedCounts;
        counter_.next = 0;
        return identifyFingerprint(*probe_, share, db_, settings_, &list_, messageText_, area_);
    }

    StringLogSink log_;
    LogSink* previousSink_ = nullptr;
    FixedCounter counter_;
    StopwatchCounter* previousCounter_ = nullptr;
    TableMatcher matcher_;
    RecordingList list_;
    IdentificationArea area_;
    FeaturesBuffer probe_;
    FingerprintDatabase db_;
    AppSettings settings_;
    std::string messageText_ = "before\n";
};

TEST_F(IdentificationTest, OneRecordBelowTheThreshold) {
    addRecord("single", 7, 100, 12);
    const IdentificationOutcome outcome = identify(100, 1500);
    EXPECT_TRUE(outcome.searched);
    EXPECT_FALSE(outcome.recognised);
    EXPECT_EQ(outcome.compared, 1);
    EXPECT_EQ(list_.lines, std::vector<std::string>{"single: 12"});
    EXPECT_EQ(list_.width, 10);
    const std::string statistics =
        "Total matching time:\t\t0 sec 1 mls 500 mcs.\nSamples matched:\t\t1.\nMatching time per sample:\t1500 mcs.\n"
        "Matching rate:\t666 smpl/sec.\nSamples in the database:\t1.\nEffective time per sample:\t1500 mcs.\n"
        "Effective matching rate:\t666 smpl/sec.";
    EXPECT_EQ(log_.text(), "<#FF0000>Recognized fingerprint:\tNot recognized.\n</#>" + statistics);
    EXPECT_EQ(messageText_, "before\nRecognized fingerprint:\tNot recognized.\n" + statistics);
    EXPECT_EQ(matcher_.lastRotation, 360);
    EXPECT_EQ(matcher_.lastThreshold, 40);
    EXPECT_EQ(matcher_.lastProbe, &*probe_);
}

TEST_F(IdentificationTest, FirstRecordInSearchOrderThatReachesTheThresholdWins) {
    // Search order for share 22 over keys 10, 20, 30, 40 is 20, 10, 30, 40.
    addRecord("C:\\prints\\ten.tif", 10, 10, 50);
    addRecord("/data/twenty.tif", 20, 20, 5);
    addRecord("thirty", 30, 30, 90);  // scores higher but comes later
    addRecord("forty", 40, 40, -1);
    settings_.maxRotation = 45;
    settings_.matchThreshold = 50;
    const IdentificationOutcome outcome = identify(22, 2'000'000);
    EXPECT_TRUE(outcome.recognised);
    EXPECT_EQ(outcome.recordIndex, 0);
    EXPECT_EQ(outcome.score, 50);
    EXPECT_EQ(outcome.compared, 2);
    EXPECT_EQ(matcher_.seenKeys, (std::vector<int>{20, 10}));
    EXPECT_EQ(matcher_.newProbeFlags, (std::vector<bool>{true, false}));
    EXPECT_EQ(matcher_.lastRotation, 45);
    EXPECT_EQ(list_.lines, (std::vector<std::string>{"twenty.tif: 5", "ten.tif: 50"}));
    EXPECT_EQ(list_.width, 13);
    EXPECT_EQ(log_.text().substr(0, 60), "<#00C864>Recognized fingerprint:\tC:\\prints\\ten.tif: 50.\n</#>");
    EXPECT_NE(log_.text().find("Samples matched:\t\t2.\nMatching time per sample:\t1000000 mcs.\n"
                               "Matching rate:\t1 smpl/sec.\nSamples in the database:\t4.\n"
                               "Effective time per sample:\t500000 mcs.\nEffective matching rate:\t2 smpl/sec."),
              std::string::npos);
    // The database itself is untouched by the matcher consuming its scratch copy.
    EXPECT_EQ(db_.record(0).minutiaX()[0], 10);
}

TEST_F(IdentificationTest, NoRecordReachesTheThresholdAndMatcherFailuresAreListed) {
    addRecord("a", 1, 1, -1);
    addRecord("b", 2, 2, 39);
    identify(0, 30);
    EXPECT_EQ(list_.lines, (std::vector<std::string>{"a: -1", "b: 39"}));
    EXPECT_EQ(log_.text().rfind("<#FF0000>Recognized fingerprint:\tNot recognized.\n</#>", 0), 0u);
    // 15 microseconds per sample; the rates follow.
    EXPECT_NE(log_.text().find("Matching time per sample:\t15 mcs.\nMatching rate:\t66666 smpl/sec."),
              std::string::npos);
}

TEST_F(IdentificationTest, EmptyDatabaseListsAndLogsNothing) {
    list_.lines = {"old line"};
    const IdentificationOutcome outcome = identify(50, 10);
    EXPECT_FALSE(outcome.searched);
    EXPECT_TRUE(list_.lines.empty());
    EXPECT_EQ(list_.clears, 1);
    EXPECT_EQ(log_.text(), "");
    EXPECT_EQ(messageText_, "before\n");
}

TEST_F(IdentificationTest, ListIsOptional) {
    addRecord("a", 1, 1, 80);
    const IdentificationOutcome outcome = identifyFingerprint(*probe_, 1, db_, settings_, nullptr, messageText_, area_);
    EXPECT_TRUE(outcome.recognised);
}

TEST(IdentificationStatistics, TimesOfZeroAndTooLongHaveDefinedRates) {
    Stopwatch sw;
    std::snprintf(sw.text, sizeof sw.text, "Not supported");
    sw.elapsedMicroseconds = 0;  // no counter: every time and rate is 0
    EXPECT_EQ(identificationStatistics(sw, 3, 10),
              "Total matching time:\t\tNot supported.\nSamples matched:\t\t3.\nMatching time per sample:\t0 mcs.\n"
              "Matching rate:\t0 smpl/sec.\nSamples in the database:\t10.\nEffective time per sample:\t0 mcs.\n"
              "Effective matching rate:\t0 smpl/sec.");

    sw.elapsedMicroseconds = 4;  // under a microsecond per record: the rate comes from the totals
    std::snprintf(sw.text, sizeof sw.text, "0 sec 0 mls 4 mcs");
    const std::string fast = identificationStatistics(sw, 3, 10);
    EXPECT_NE(fast.find("Matching time per sample:\t1 mcs.\nMatching rate:\t1000000 smpl/sec."), std::string::npos);
    EXPECT_NE(fast.find("Effective time per sample:\t0 mcs.\nEffective matching rate:\t2500000 smpl/sec."),
              std::string::npos);

    sw.elapsedMicroseconds = -1;  // too long: divided as an unsigned value
    std::snprintf(sw.text, sizeof sw.text, "To big interval");
    const std::string slow = identificationStatistics(sw, 1, 1);
    EXPECT_NE(slow.find("Total matching time:\t\tTo big interval.\n"), std::string::npos);
    EXPECT_NE(slow.find("Matching time per sample:\t-1 mcs.\nMatching rate:\t0 smpl/sec."), std::string::npos);
}

TEST(ListedName, AfterTheLastSeparator) {
    EXPECT_EQ(listedName("C:\\images\\101_1.tif"), "101_1.tif");
    EXPECT_EQ(listedName("/data/fvc/101_1.tif"), "101_1.tif");
    EXPECT_EQ(listedName("dir/sub\\x"), "x");
    EXPECT_EQ(listedName("plain"), "plain");
    EXPECT_EQ(listedName("ends\\"), "");
}

}  // namespace
}  // namespace lorix
