// lorix-cli scan --uareu: the U.are.U input through libfprint's virtual_image driver, which
// reads each image from the Unix socket that FP_VIRTUAL_IMAGE names. The runs are bounded by
// timeout(1), whose SIGINT is the Ctrl+C that ends a capture. Skips where libfprint or the
// driver cannot run.
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "input/scanners/virtual_image_feed.h"
#include "lorix/parts/fingerprint_image.h"
#include "lorix/parts/fprint_backend.h"
#include "lorix/parts/uareu_scanner.h"

namespace {

using lorix::testing::CliTest;
using lorix::testing::Result;

constexpr const char* kVirtualImageVariable = "FP_VIRTUAL_IMAGE";
constexpr const char* kStartDone = "Start capturing from U.are.U scanner ...\t\t!!! DONE !!!\n\n";
constexpr const char* kStopDone = "Stop capturing from U.are.U scanner ...\t\t!!! DONE !!!\n\n";

// The first device libfprint lists here, by driver name; "" when there is none or no libfprint.
std::string firstDeviceDriver() {
    lorix::CUareUScanner scanner(lorix::makeFprintBackend());
    if (scanner.loadUareULibrary() != 1) return {};
    int32_t count = 1;
    lorix::UareUDevice first;
    if (scanner.listUareUDevices(&first, count) != 1 || count != 1) return {};
    return first.driver;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t p = 0; (p = text.find(part, p)) != std::string::npos; p += part.size()) ++n;
    return n;
}

TEST_F(CliTest, UareUScanUsage) {
    const struct {
        const char* args;
        int exitCode;
    } cases[] = {{"scan enroll --uareu --compaq", 2},  {"scan enroll --count 2", 2},
                 {"scan enroll --uareu --count 0", 2}, {"scan enroll --uareu --count x", 2},
                 {"scan enroll --uareu --count", 2},   {"scan generalize --uareu --help", 0},
                 {"scan enroll --uareu extra.tif", 2}};
    for (const auto& c : cases) EXPECT_EQ(run(c.args).exitCode, c.exitCode) << c.args;
}

class UareUScanCommandTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (IsSkipped()) return;
        useSocket("probe");
        if (firstDeviceDriver() != "virtual_image")
            GTEST_SKIP() << "libfprint's virtual_image driver is not the first device here";
    }
    void TearDown() override {
        unsetenv(kVirtualImageVariable);
        CliTest::TearDown();
    }
    // Each run gets a socket of its own: the driver leaves its socket file behind.
    void useSocket(const std::string& name) {
        socket_ = file(name + ".sock");
        setenv(kVirtualImageVariable, socket_.c_str(), 1);
    }
    // A run that SIGINT ends after seconds at the latest (and SIGKILL 5 s later); the exit code
    // is the program's own.
    FILE* startBounded(const std::string& args, int seconds) {
        const std::string command = "cd '" + dir_ + "' && timeout --preserve-status -k 5 -s INT " +
                                    std::to_string(seconds) + " '" + cli_ + "' " + args + " 2>/dev/null </dev/null";
        return popen(command.c_str(), "r");
    }
    // Reads the run's output into out until marker has come n times; false when the run ended
    // first.
    static bool readUntil(FILE* p, const std::string& marker, size_t n, std::string& out) {
        char line[4096];
        while (occurrences(out, marker) < n) {
            if (!std::fgets(line, sizeof line, p)) return false;
            out += line;
        }
        return true;
    }
    // Sends the impression to the driver once the run's device listens (start-up may take a
    // while under the sanitizers).
    bool sendImpression(const std::string& path) {
        lorix::FingerprintImage image;
        if (image.readTiff(path) != 0) return false;
        std::vector<uint8_t> pixels;
        for (int y = 0; y < image.height(); ++y)
            pixels.insert(pixels.end(), image.rowPointers()[y], image.rowPointers()[y] + image.width());
        for (int attempt = 0; attempt < 5; ++attempt)
            if (lorix::testing::sendImage(socket_, image.width(), image.height(), pixels)) return true;
        return false;
    }

    std::string socket_;
};

TEST_F(UareUScanCommandTest, GeneralizeThreeImpressionsThenRecognizeAFourth) {
    const std::string set = lorix::testing::sharedSet("fvc2002-db1b");
    if (set.empty()) GTEST_SKIP() << "the shared FVC images are not at " << LORIX_SHARED_DATA;

    useSocket("generalize");
    FILE* p = startBounded("scan generalize --uareu", 60);
    Result r{-1, {}, {}};
    // The next impression goes out once the last one has been taken.
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(sendImpression(set + "/101_" + std::to_string(i) + ".tif")) << "impression " << i;
        ASSERT_TRUE(readUntil(p, "Scan one more time\n", size_t(i), r.out)) << r.out;
    }
    ASSERT_TRUE(sendImpression(set + "/101_3.tif"));
    Result rest = finish(p);
    r.out += rest.out;
    EXPECT_EQ(rest.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.rfind(kStartDone, 0), 0u) << r.out;
    EXPECT_EQ(occurrences(r.out, "Scanner event: "), 3u) << r.out;
    EXPECT_EQ(occurrences(r.out, "Scan one more time\n"), 2u) << r.out;
    // Scans are named automatically (the default naming policy): the name is read back.
    const std::string stored = "Stored fingerprint name:\t";
    const size_t at = r.out.find(stored);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string name = r.out.substr(at + stored.size(), r.out.find('\n', at) - at - stored.size());
    ASSERT_FALSE(name.empty());
    EXPECT_NE(r.out.find("Evaluation completed\n\n"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with(kStopDone)) << r.out;
    EXPECT_NE(run("db list").out.find(name), std::string::npos);

    useSocket("recognize");
    p = startBounded("scan recognize --uareu", 60);
    ASSERT_TRUE(sendImpression(set + "/101_4.tif"));
    r = finish(p);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(occurrences(r.out, "Scanner event: "), 1u) << r.out;
    EXPECT_NE(r.out.find("Recognized fingerprint:\t" + name + ": "), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with(kStopDone)) << r.out;
}

TEST_F(UareUScanCommandTest, InterruptStopsAWaitingCaptureCleanly) {
    useSocket("interrupt");
    const Result r = finish(startBounded("scan enroll --uareu", 2));
    EXPECT_EQ(r.exitCode, 1);  // fewer images than asked
    EXPECT_EQ(r.out, std::string(kStartDone) + kStopDone);
}

TEST_F(UareUScanCommandTest, WithoutAReaderTheStartFailsAndNothingRuns) {
    unsetenv(kVirtualImageVariable);
    if (!firstDeviceDriver().empty()) GTEST_SKIP() << "a reader is attached here";
    const Result r = finish(startBounded("scan recognize --uareu", 30));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Start capturing from U.are.U scanner ...\t\t!!! FAILED !!!\n\n");
}

}  // namespace
