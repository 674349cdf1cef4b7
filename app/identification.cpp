#include "app/identification.h"

#include <cstdio>

#include "app/log.h"

namespace lorix {

namespace {

// Matching rate in samples per second for a time per sample; a time below one microsecond
// (rounded to 0) is taken from the totals, and no time at all (no counter) gives 0.
uint32_t samplesPerSecond(uint32_t perSample, uint32_t total, uint32_t samples) {
    if (perSample != 0) return 1000000u / perSample;
    if (total == 0) return 0;
    return static_cast<uint32_t>(uint64_t{1000000} * samples / total);
}

std::string resultLine(const IdentificationOutcome& outcome) {
    if (!outcome.recognised) return "Recognized fingerprint:\tNot recognized.\n";
    return "Recognized fingerprint:\t" + outcome.recordName + ": " + std::to_string(outcome.score) + ".\n";
}

}  // namespace

std::string_view listedName(std::string_view recordName) {
    const size_t cut = recordName.find_last_of("/\\");
    return cut == std::string_view::npos ? recordName : recordName.substr(cut + 1);
}

std::string identificationStatistics(const Stopwatch& stopwatch, int32_t compared, int32_t recordCount) {
    // The time is divided as an unsigned value, as the statistics always have been.
    const auto total = static_cast<uint32_t>(stopwatch.elapsedMicroseconds);
    const auto samples = static_cast<uint32_t>(compared > 0 ? compared : 1);
    const auto records = static_cast<uint32_t>(recordCount > 0 ? recordCount : 1);
    const uint32_t perSample = total / samples;
    const uint32_t effective = total / records;
    char text[640];
    std::snprintf(text, sizeof text,
                  "Total matching time:\t\t%s.\nSamples matched:\t\t%d.\nMatching time per sample:\t%d mcs.\n"
                  "Matching rate:\t%d smpl/sec.\nSamples in the database:\t%d.\nEffective time per sample:\t%d mcs.\n"
                  "Effective matching rate:\t%d smpl/sec.",
                  stopwatch.text, compared, static_cast<int32_t>(perSample),
                  static_cast<int32_t>(samplesPerSecond(perSample, total, samples)), recordCount,
                  static_cast<int32_t>(effective), static_cast<int32_t>(samplesPerSecond(effective, total, records)));
    return text;
}

IdentificationOutcome identifyFingerprint(const FingerprintFeatures& probe, uint8_t unsaturatedShare,
                                          FingerprintDatabase& database, const AppSettings& settings,
                                          SimilarityListSink* list, std::string& messageText,
                                          IdentificationArea& area) {
    IdentificationOutcome outcome;
    if (list) list->clearLines();

    Stopwatch stopwatch;
    startStopwatch(stopwatch);
    int32_t index = -1;
    database.startSearch(unsaturatedShare, index);
    if (index == -1 || !area.matcher) return outcome;
    outcome.searched = true;

    size_t longestLine = 0;
    bool newProbe = true;
    std::string line;
    while (index != -1) {
        const int32_t current = index;
        const char* name = database.record(current).name;
        database.copyRecordFeatures(current, *area.reference);
        database.nextSearchIndex(index);

        const int32_t score = area.matcher->matchReference(probe, *area.reference, settings.maxRotation,
                                                           settings.matchThreshold, newProbe);
        newProbe = false;

        line.assign(listedName(name)).append(": ").append(std::to_string(score));
        if (list) list->addLine(line);
        if (line.size() > longestLine) longestLine = line.size();
        ++outcome.compared;

        if (score >= settings.matchThreshold) {
            outcome.recognised = true;
            outcome.recordIndex = current;
            outcome.score = score;
            outcome.recordName = name;
            break;
        }
    }
    stopStopwatch(stopwatch);
    outcome.elapsedMicroseconds = stopwatch.elapsedMicroseconds;
    if (list) list->fitColumnWidth(static_cast<int>(longestLine));

    const std::string result = resultLine(outcome);
    if (outcome.recognised)
        logColoredText(result, kSuccessColour);
    else
        logColoredText(result, kFailureColour);
    messageText += result;

    const std::string statistics = identificationStatistics(stopwatch, outcome.compared, database.recordCount());
    logText(statistics);
    messageText += statistics;
    return outcome;
}

}  // namespace lorix
