// The evaluation report: its figures and pairs, its self-containment, and the page as headless
// Chromium loads it (images decoded, charts laid out with their elements).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/evaluation/evaluation_report.h"
#include "lorix/parts/fingerprint_image.h"
#include "lorix/parts/image_writer.h"
#include "tests/app/test_files.h"

namespace lorix {
namespace {

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A small set: four grey images with two minutiae each, every ordered pair scored.
struct SmallSet {
    testing::ScratchDir dir;
    std::vector<std::unique_ptr<FeaturesBuffer>> features;
    std::vector<SingularPoints> singular;
    std::unique_ptr<ScoreStatistics> statistics;
    EvaluationReportInput input;

    SmallSet() {
        singular.resize(4);
        for (int i = 0; i < 4; ++i) {
            FingerprintImage image;
            image.resize(120, 100);
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 120; ++x) image.rowPointers()[y][x] = static_cast<uint8_t>((x + y * i) % 200 + 30);
            const std::string path = dir.file(std::to_string(101 + i / 2) + "_" + std::to_string(1 + i % 2) + ".bmp");
            EXPECT_EQ(writeBitmap(image, path), 0);
            auto& f = features.emplace_back(std::make_unique<FeaturesBuffer>());
            (*f)->minutiaCount = 2;
            (*f)->minutiaX[0] = 30, (*f)->minutiaY[0] = 40, (*f)->minutiaDirection[0] = 90;
            (*f)->minutiaX[1] = 80, (*f)->minutiaY[1] = 60, (*f)->minutiaDirection[1] = 200;
            input.images.push_back({path, &**f, &singular[size_t(i)]});
        }
        std::vector<int> genuine, impostor;
        for (int p = 0; p < 4; ++p)
            for (int r = 0; r < 4; ++r) {
                if (p == r) continue;
                const bool same = p / 2 == r / 2;
                const int score = same ? 60 + 10 * p + r : 5 * p + r;
                input.pairs.push_back({p, r, score, same});
                (same ? genuine : impostor).push_back(score);
            }
        statistics = std::make_unique<ScoreStatistics>(genuine, impostor);
        input.set = "small <set>";
        input.settings = {{"Matching level", "1"}, {"Ratio", "100 %"}};
        input.machine = describeMachine();
        input.protocols = {{"FVC protocol", statistics.get()}, {"full matrix", statistics.get()}};
        input.thresholds = {{"FAR 0,1 %", 30}, {"FAR 0,01 %", 40}, {"FAR 0,001 %", 50}};
        input.extractionMs = {12.5, 14.0, 13.1, 30.2};
        input.pairsShown = 2;
    }
};

TEST(Probit, IsTheInverseOfTheNormalDistribution) {
    EXPECT_NEAR(probit(0.5), 0, 1e-9);
    EXPECT_NEAR(probit(0.975), 1.959964, 1e-5);
    EXPECT_NEAR(probit(0.01), -2.326348, 1e-5);
    EXPECT_NEAR(probit(1e-4), -3.719016, 1e-5);
    EXPECT_EQ(probit(0), probit(1e-7));  // clipped, never infinite
    EXPECT_TRUE(std::isfinite(probit(1)));
}

TEST(EvaluationReport, PicksTheWorstGenuineAndTheHighestImpostorPairs) {
    const std::vector<ScoredPair> pairs{{0, 1, 70, true},  {1, 0, 61, true},  {2, 3, 61, true},
                                        {0, 2, 40, false}, {2, 0, 45, false}, {1, 3, 2, false}};
    const auto worst = worstGenuinePairs(pairs, 2);
    ASSERT_EQ(worst.size(), 2u);
    EXPECT_EQ(worst[0].probe, 1);  // ties go by probe
    EXPECT_EQ(worst[1].probe, 2);
    const auto highest = highestImpostorPairs(pairs, 5);
    ASSERT_EQ(highest.size(), 3u);
    EXPECT_EQ(highest[0].score, 45);
    EXPECT_EQ(highest[2].score, 2);
    EXPECT_TRUE(worstGenuinePairs(pairs, 0).empty());
}

TEST(EvaluationReport, IsOneSelfContainedPageWithEveryPart) {
    SmallSet set;
    const std::string html = evaluationReportHtml(set.input);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(html.find("small &lt;set&gt;"), std::string::npos);
    // Nothing is fetched: no script, no style sheet, no address but the SVG name space.
    EXPECT_EQ(occurrences(html, "<script"), 0u);
    EXPECT_EQ(occurrences(html, "<link"), 0u);
    EXPECT_EQ(occurrences(html, "http"), occurrences(html, "xmlns=\"http://www.w3.org/2000/svg\""));
    for (const char* part : {"id=\"settings\"", "id=\"machine\"", "id=\"rates\"", "id=\"thresholds\"",
                             "id=\"worst-genuine\"", "id=\"highest-impostor\"", "chart det-curve",
                             "chart score-histogram", "chart time-histogram", "EER", "FMR100", "FMR1000", "ZeroFMR"})
        EXPECT_NE(html.find(part), std::string::npos) << part;
    // Two pairs of each kind, two thumbnails a pair.
    EXPECT_EQ(occurrences(html, "<img class=\"thumbnail\""), 8u);
    EXPECT_EQ(occurrences(html, "src=\"data:image/png;base64,"), 8u);
    EXPECT_EQ(occurrences(html, "<polyline class=\"curve\""), 2u);
    EXPECT_EQ(occurrences(html, "class=\"threshold\""), 3u + 1u);  // three thresholds, the median time
    // The genuine scores of this set never fall below 60: no genuine pair fails at threshold 50.
    EXPECT_NE(html.find("<td class=\"number\">0.00 %</td>"), std::string::npos);
}

TEST(EvaluationReport, ThumbnailsShowTheImageWithItsMinutiae) {
    SmallSet set;
    const ReportImage& image = set.input.images[0];
    const RgbPicture picture = reportThumbnail(image.path, image.features, image.singular, 100, 60);
    EXPECT_EQ(picture.width, 60);
    EXPECT_EQ(picture.height, 50);
    int red = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) red += picture.at(x, y) == kFeatureRed;
    EXPECT_GT(red, 10);
    EXPECT_EQ(reportThumbnail(set.dir.file("missing.bmp"), nullptr, nullptr, 100, 60).width, 0);
    EXPECT_EQ(pngDataUri(RgbPicture{}).rfind("data:image/png;base64,", 0), 0u);
}

TEST(EvaluationReport, WritingToAMissingFolderFailsNamingTheFile) {
    SmallSet set;
    std::string error;
    EXPECT_FALSE(writeEvaluationReport(set.input, set.dir.file("no/such/report.html"), error));
    EXPECT_NE(error.find("no/such/report.html"), std::string::npos);
    EXPECT_TRUE(writeEvaluationReport(set.input, set.dir.file("report.html"), error)) << error;
}

// Loads the report in an iframe of a checking page that reads its document after loading and
// writes what it found into its own DOM, which Chromium then prints.
constexpr const char* kCheckingPage = R"(<!DOCTYPE html><html><body><iframe id="report" src="report.html"
 width="1200" height="2000"></iframe><pre id="found">not loaded</pre><script>
document.getElementById('report').onload = function () {
  var d = this.contentDocument, out = [];
  var count = function (selector) { return d.querySelectorAll(selector).length; };
  var images = d.querySelectorAll('img'), decoded = 0;
  for (var i = 0; i < images.length; ++i) if (images[i].complete && images[i].naturalWidth > 0) ++decoded;
  out.push('images ' + images.length + ' decoded ' + decoded);
  var laidOut = 0, charts = d.querySelectorAll('svg.chart');
  for (var i = 0; i < charts.length; ++i) if (charts[i].getBoundingClientRect().width > 0) ++laidOut;
  out.push('charts ' + charts.length + ' laid-out ' + laidOut);
  var drawn = 0, curves = d.querySelectorAll('svg.det-curve polyline.curve');
  for (var i = 0; i < curves.length; ++i) if (curves[i].getTotalLength() > 0) ++drawn;
  out.push('curves ' + curves.length + ' drawn ' + drawn);
  out.push('genuine-bars ' + count('svg.score-histogram rect.bar.genuine'));
  out.push('impostor-bars ' + count('svg.score-histogram rect.bar.impostor'));
  out.push('thresholds ' + count('svg.score-histogram line.threshold'));
  out.push('time-bars ' + count('svg.time-histogram rect.bar'));
  out.push('resources ' + this.contentWindow.performance.getEntriesByType('resource').length);
  document.getElementById('found').textContent = out.join('\n');
};
</script></body></html>)";

const char* const kChromium = "/usr/bin/chromium";

TEST(EvaluationReport, LoadsInHeadlessChromiumWithItsChartsDrawn) {
    if (!std::filesystem::exists(kChromium)) GTEST_SKIP() << "no " << kChromium;
    SmallSet set;
    std::string error;
    ASSERT_TRUE(writeEvaluationReport(set.input, set.dir.file("report.html"), error)) << error;
    testing::writeBytes(set.dir.file("check.html"), kCheckingPage);
    const std::string command = std::string(kChromium) +
                                " --headless --no-sandbox --disable-gpu --allow-file-access-from-files"
                                " --virtual-time-budget=10000 --dump-dom file://" +
                                set.dir.file("check.html") + " 2>" + set.dir.file("stderr.txt");
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string dom;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) dom.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << testing::readBytes(set.dir.file("stderr.txt"));
    std::smatch found;
    ASSERT_TRUE(std::regex_search(dom, found, std::regex("<pre id=\"found\">([^<]*)</pre>"))) << dom;
    const std::string report = found[1];
    for (const char* line :
         {"images 8 decoded 8", "charts 3 laid-out 3", "curves 2 drawn 2", "thresholds 3", "resources 0"})
        EXPECT_NE(report.find(line), std::string::npos) << line << " in\n" << report;
    for (const char* bars : {"genuine-bars ", "impostor-bars ", "time-bars "}) {
        const size_t at = report.find(bars);
        ASSERT_NE(at, std::string::npos) << bars;
        EXPECT_GT(std::stoi(report.substr(at + std::strlen(bars))), 0) << bars;
    }
    // No page error reached the browser's log.
    const std::string log = testing::readBytes(set.dir.file("stderr.txt"));
    EXPECT_EQ(log.find("Uncaught"), std::string::npos) << log;
    EXPECT_EQ(log.find("net::ERR"), std::string::npos) << log;
}

}  // namespace
}  // namespace lorix
