#include <cstdio>

#include "lorix/identification.h"

namespace lorix {

namespace {

// Matching rate in samples per second for a time per sample; a time below one microsecond
// (rounded to 0) is taken from the totals, and no time at all (no counter) gives 0.
uint32_t samplesPerSecond(uint32_t perSample, uint32_t total, uint32_t samples) {
    if (perSample != 0) return 1000000u / perSample;
    if (total == 0) return 0;
    return static_cast<uint32_t>(uint64_t{1000000} * samples / total);
}

}  // namespace

std::string identificationResultLine(const IdentificationOutcome& outcome) {
    if (!outcome.recognised) return "Recognized fingerprint:\tNot recognized.\n";
    return "Recognized fingerprint:\t" + outcome.recordName + ": " + std::to_string(outcome.score) + ".\n";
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

}  // namespace lorix
