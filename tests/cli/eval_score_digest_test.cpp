// The score lists of `lorix-cli eval` over the shared FVC sets, against the digests recorded in
// tests/data/eval_score_digests.txt. Faster matching must give every score bit for bit as before:
// a changed digest means a changed score somewhere in the list.
//
// To re-record (only together with a named mend of a fault), run the suite with
// LORIX_RECORD_EVAL_DIGESTS=FILE; every computed line is appended to FILE.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "cli_fixture.h"

namespace lorix::testing {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

const fs::path kDigestFile = fs::path(LORIX_TEST_SOURCE_DIR) / "data" / "eval_score_digests.txt";

// 64-bit FNV-1a: enough to tell one score list from another.
uint64_t fnv1a(const std::string& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string hex(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// "set images level" -> digest, from the recorded file.
std::map<std::string, std::string> recordedDigests() {
    std::map<std::string, std::string> digests;
    std::ifstream in(kDigestFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string set, images, level, digest;
        if (fields >> set >> images >> level >> digest) digests[set + " " + images + " " + level] = digest;
    }
    return digests;
}

struct Case {
    const char* set;
    bool sample;        // the first four impressions of the first five fingers, else all 80 images
    const char* level;  // "default": the settings' matching level (4)
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.set << (c.sample ? " sample" : " all") << " level " << c.level;
}

class EvalScoreDigest : public CliTest, public ::testing::WithParamInterface<Case> {
protected:
    // The folder eval reads: the whole shared set, or a sample of it linked into the scratch folder.
    std::string evalFolder(const std::string& set, bool sample) {
        if (!sample) return set;
        const fs::path folder = fs::path(dir_) / "sample";
        fs::create_directories(folder);
        for (int finger = 101; finger <= 105; ++finger)
            for (int impression = 1; impression <= 4; ++impression) {
                const std::string name = std::to_string(finger) + "_" + std::to_string(impression) + ".tif";
                fs::create_symlink(fs::path(set) / name, folder / name);
            }
        return folder.string();
    }
};

TEST_P(EvalScoreDigest, ScoreListIsTheRecordedOne) {
    const Case c = GetParam();
    if (kUnderSanitizer && (!c.sample || std::string(c.level) != "default"))
        GTEST_SKIP() << "under the sanitizers only the samples at the default level run";
    const std::string set = sharedSet(c.set);
    if (set.empty()) GTEST_SKIP() << "the shared set " << c.set << " is not in " << LORIX_SHARED_DATA;
    std::string args = "eval '" + evalFolder(set, c.sample) + "' --scores scores.csv";
    if (std::string(c.level) != "default") args += std::string(" --matching-level ") + c.level;
    const Result r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string csv = readFile("scores.csv");
    ASSERT_GT(csv.size(), 100u);
    const std::string key = std::string(c.set) + " " + (c.sample ? "sample" : "all") + " " + c.level;
    const std::string digest = hex(fnv1a(csv));
    if (const char* record = std::getenv("LORIX_RECORD_EVAL_DIGESTS")) {
        std::ofstream(record, std::ios::app) << key << " " << digest << "\n";
        return;
    }
    const auto digests = recordedDigests();
    const auto found = digests.find(key);
    ASSERT_NE(found, digests.end()) << "no digest recorded for '" << key << "' in " << kDigestFile;
    EXPECT_EQ(digest, found->second) << "the score list of '" << key << "' changed";
}

constexpr Case kCases[] = {
    {"fvc2002-db1b", true, "default"}, {"fvc2004-db2b", true, "default"}, {"fvc2002-db1b", false, "0"},
    {"fvc2002-db1b", false, "1"},      {"fvc2002-db1b", false, "2"},      {"fvc2002-db1b", false, "3"},
    {"fvc2002-db1b", false, "4"},      {"fvc2002-db1b", false, "5"},      {"fvc2004-db2b", false, "0"},
    {"fvc2004-db2b", false, "1"},      {"fvc2004-db2b", false, "2"},      {"fvc2004-db2b", false, "3"},
    {"fvc2004-db2b", false, "4"},      {"fvc2004-db2b", false, "5"},
};

INSTANTIATE_TEST_SUITE_P(SharedSets, EvalScoreDigest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = std::string(info.param.set) + (info.param.sample ? "_sample_" : "_all_") + info.param.level;
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name;
});

}  // namespace
}  // namespace lorix::testing
