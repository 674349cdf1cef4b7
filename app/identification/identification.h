// Identification of the current fingerprint against the database: records are compared in the
// database's search order until one reaches the similarity threshold. Every comparison is listed
// in the similarity list; the result and the timing statistics go to the log and to the item's
// message text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/settings.h"
#include "lorix/engine.h"
#include "lorix/database.h"

namespace lorix {

// The similarity list of the window (or the terminal's stand-in).
class SimilarityListSink {
public:
    virtual ~SimilarityListSink() = default;
    virtual void clearLines() = 0;
    virtual void addLine(std::string_view line) = 0;
    // The list's columns should fit lines of this many characters.
    virtual void fitColumnWidth(int /*longestLineChars*/) {}
};

// Compares the probe with one reference record, which it may change (a scratch copy is passed).
// newProbe is true for the first comparison of an identification, when the probe's tables must
// be built.
class ReferenceMatcher {
public:
    virtual ~ReferenceMatcher() = default;
    virtual int32_t matchReference(const FingerprintFeatures& probe, FingerprintFeatures& reference,
                                   int32_t allowedRotation, int32_t threshold, bool newProbe) = 0;
};

// The engine's matcher in its basic form: no singular points, the probe's tables built at the
// first comparison of each identification.
class EngineMatcher : public ReferenceMatcher {
public:
    explicit EngineMatcher(MatchWorkspace* workspace = nullptr) { context_.workspace = workspace; }
    int32_t matchReference(const FingerprintFeatures& probe, FingerprintFeatures& reference, int32_t allowedRotation,
                           int32_t threshold, bool newProbe) override;

private:
    MatchContext context_;
};

struct IdentificationWorker;
class IdentificationPool;

// A worker count that suits this machine (its hardware threads, at most 16).
int suggestedIdentificationWorkers();

// The application's identification work area: the scratch reference record, the matcher and,
// for large databases, the parallel workers with a workspace each.
class IdentificationArea {
public:
    IdentificationArea();
    ~IdentificationArea();
    IdentificationArea(const IdentificationArea&) = delete;
    IdentificationArea& operator=(const IdentificationArea&) = delete;

    FeaturesBuffer reference;
    // nullptr: the engine's matcher on its default workspace.
    ReferenceMatcher* matcher = nullptr;
    // Threads that compare records ahead in search order when the engine's matcher is used and
    // the database holds at least kParallelRecords records. The decision, the list and the
    // statistics are those of the serial search; only the time differs. 1 compares serially.
    int workerCount = suggestedIdentificationWorkers();
    static constexpr int kParallelRecords = 64;

    EngineMatcher engineMatcher;
    std::vector<std::unique_ptr<IdentificationWorker>> workers;
    // The threads beyond the caller's, kept from one search to the next (ended before the
    // workers' workspaces are freed).
    std::unique_ptr<IdentificationPool> pool;
};

struct IdentificationOutcome {
    bool searched = false;     // false for an empty database: nothing listed or logged
    bool recognised = false;
    int32_t recordIndex = -1;  // the recognised record
    int32_t score = 0;         // its score
    int32_t compared = 0;      // records compared, the recognised one included
    int32_t elapsedMicroseconds = 0;
    std::string recordName;    // the recognised record's full name
};

// The part of a record name after its last '/' or '\' (the whole name without one).
std::string_view listedName(std::string_view recordName);

// The result line of an identification ("Recognized fingerprint:\t...").
std::string identificationResultLine(const IdentificationOutcome& outcome);

// The statistics text that follows the result line (no final newline).
std::string identificationStatistics(const Stopwatch& stopwatch, int32_t compared, int32_t recordCount);

// Identifies probe (with its unsaturatedShare) against database, with the settings' maxRotation
// and matchThreshold. list may be nullptr (no similarity list window). The result line and the
// statistics are logged and appended to messageText.
IdentificationOutcome identifyFingerprint(const FingerprintFeatures& probe, uint8_t unsaturatedShare,
                                          FingerprintDatabase& database, const AppSettings& settings,
                                          SimilarityListSink* list, std::string& messageText,
                                          IdentificationArea& area);

}  // namespace lorix
