// lorix-cli extract and match, run as a person runs them.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "cli_fixture.h"

namespace {

using lorix::testing::CliTest;
using lorix::testing::Result;
using lorix::testing::sharedSet;

// The small images of tests/data.
const std::filesystem::path kTestData = std::filesystem::path(LORIX_TEST_SOURCE_DIR) / "data";

// One shell word holding text exactly.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The value after "label\t...\t" on its line, as a number; -1 when the line is missing.
int field(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    if (at == std::string::npos) return -1;
    const size_t value = out.find_first_not_of('\t', at + label.size());
    return std::stoi(out.substr(value));
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(CliTest, ExtractAndMatchUsage) {
    writeFile("empty.ndb", "");
    writeFile("torn.ndb", std::string(30, 'a'));
    writeFile("noise.tif", std::string("II*\0garbage", 11));
    const struct {
        const char* args;
        int exitCode;
    } cases[] = {
        {"extract", 2},
        {"extract a.tif b.tif", 2},
        {"extract --ratio 0 a.tif", 2},
        {"extract --ratio 1001 a.tif", 2},
        {"extract --ratio ten a.tif", 2},
        {"extract --ratio=0 a.tif", 2},
        {"extract --ratio=100 missing.tif", 1},  // --opt=value as --opt value
        {"extract --config absent.cfg missing.tif", 2},
        {"extract --enhanced out.jpg a.tif", 2},
        {"extract --enhanced", 2},
        {"extract --frobnicate a.tif", 2},
        {"extract empty.ndb", 2},  // a template, not an image
        {"extract --help", 0},
        {"extract missing.tif", 1},
        {"extract noise.tif", 1},
        {"match", 2},
        {"match a.tif", 2},
        {"match a.tif b.tif c.tif", 2},
        {"match --rotation 361 a.tif b.tif", 2},
        {"match --threshold -1 a.tif b.tif", 2},
        {"match --help", 0},
        {"match missing.tif empty.ndb", 1},
        {"match empty.ndb empty.ndb", 1},
        {"match torn.ndb torn.ndb", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.args).exitCode, c.exitCode) << c.args;
}

// The file name as JSON text, whatever bytes it holds: quotes, backslashes and control characters
// escaped, UTF-8 kept, a byte that is not UTF-8 replaced (U+FFFD) so that the output stays JSON.
TEST_F(CliTest, ExtractJsonEscapesEveryFileName) {
    const std::string name = std::string("q\"uote \\back \x01\x1f\t\n \xc3\xa9\xe6\x8c\x87 \xff 'it'.bmp");
    std::filesystem::copy_file(kTestData / "bmp/colours16_windows_8.bmp", file(name));
    const Result r = run("extract --json " + shellQuoted(name));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find(R"("file": "q\"uote \\back \u0001\u001f\t\n )"
                         "\xc3\xa9"),
              std::string::npos)
        << r.out;
    const nlohmann::json features = nlohmann::json::parse(r.out);
    EXPECT_EQ(features["file"], std::string("q\"uote \\back \x01\x1f\t\n \xc3\xa9\xe6\x8c\x87 \xef\xbf\xbd 'it'.bmp"));
    EXPECT_EQ(features["width"], 13);
}

TEST_F(CliTest, ExtractPrintsTheFeaturesAndWritesPictureAndTemplate) {
    const std::string set = sharedSet("fvc2002-db1b");
    if (set.empty()) GTEST_SKIP() << "the shared FVC images are not at " << LORIX_SHARED_DATA;
    const std::string image = set + "/101_1.tif";
    const Result text = run("extract '" + image + "' --enhanced e.png --template t.ndb");
    ASSERT_EQ(text.exitCode, 0) << text.out;
    const int minutiae = field(text.out, "Minutiae:");
    ASSERT_GT(minutiae, 0) << text.out;
    EXPECT_EQ(text.out.rfind("Fingerprint file:\t" + image + "\n", 0), 0u);
    // One line per minutia and per singular point, each starting with two blanks.
    EXPECT_EQ(countOf(text.out, "\n  "), size_t(minutiae + field(text.out, "Singular points:")));
    EXPECT_EQ(field(text.out, "Block map size:"), 388 / 16);  // the longer side in blocks

    const Result json = run("extract '" + image + "' --json");
    ASSERT_EQ(json.exitCode, 0);
    const nlohmann::json features = nlohmann::json::parse(json.out);
    EXPECT_EQ(countOf(json.out, "\"curvature\""), size_t(minutiae));
    ASSERT_EQ(features["minutiae"].size(), size_t(minutiae));
    EXPECT_EQ(features["minutiae"][0].size(), 4u) << "x, y, direction, curvature";
    EXPECT_EQ(features["width"], 388);
    EXPECT_EQ(features["height"], 374);
    EXPECT_EQ(features["file"], image);

    const std::string png = readFile("e.png");
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\x84\0\0\x01\x76", 8));  // 388 x 374
    ASSERT_EQ(run("extract '" + image + "' --enhanced e.pgm").exitCode, 0);
    EXPECT_EQ(readFile("e.pgm").rfind("P5\n388 374\n255\n", 0), 0u);

    // The template is the same fingerprint: matching it gives the image's own scores.
    const std::string probe = "'" + set + "/101_2.tif'";
    const Result byImage = run("match " + probe + " '" + image + "'");
    const Result byTemplate = run("match " + probe + " t.ndb");
    EXPECT_EQ(byTemplate.out, byImage.out);
    EXPECT_EQ(byTemplate.exitCode, byImage.exitCode);
    const Result self = run("match t.ndb t.ndb --threshold 0");
    EXPECT_EQ(self.exitCode, 0) << self.out;
    EXPECT_GT(field(self.out, "Similarity score:"), field(byImage.out, "Similarity score:"));
}

TEST_F(CliTest, MatchDecidesAtTheThreshold) {
    const std::string set = sharedSet("fvc2002-db1b");
    if (set.empty()) GTEST_SKIP() << "the shared FVC images are not at " << LORIX_SHARED_DATA;
    ASSERT_EQ(run("extract '" + set + "/101_1.tif' --template a.ndb").exitCode, 0);
    ASSERT_EQ(run("extract '" + set + "/101_2.tif' --template b.ndb").exitCode, 0);
    const int score = field(run("match a.ndb b.ndb --threshold 0").out, "Similarity score:");
    ASSERT_GT(score, 0);
    const struct {
        int threshold;
        int exitCode;
        const char* decision;
    } cases[] = {{score, 0, "Decision:\t\tmatch\n"}, {score + 1, 1, "Decision:\t\tno match\n"}};
    for (const auto& c : cases) {
        const Result r = run("match a.ndb b.ndb --threshold " + std::to_string(c.threshold));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.out.find(c.decision), std::string::npos) << r.out;
    }
}

}  // namespace
