// lorix-cli scan: the three workflows over the simulated parallel-port scanner, and what keeps
// the scanner from being used.
#include <cstdlib>
#include <string>

#include "cli_fixture.h"

namespace {

using lorix::testing::CliTest;
using lorix::testing::Result;

constexpr const char* kScannerVariable = "LORIX_SIMULATED_SCANNER";

class ScanCommandTest : public CliTest {
protected:
    void TearDown() override {
        unsetenv(kScannerVariable);
        CliTest::TearDown();
    }
    // Any sequence of the right length does for the simulated scanner.
    void writeInitFile() { writeFile("lorix-scanner-init.bin", std::string(15837, '\0')); }
    // The simulated scanner streams the first image in its folder; impression "" leaves it empty.
    void scannerShows(const std::string& impression) {
        const std::string folder = file("scanner");
        std::filesystem::create_directories(folder);
        std::filesystem::remove(folder + "/finger.tif");
        if (!impression.empty()) std::filesystem::create_symlink(impression, folder + "/finger.tif");
        setenv(kScannerVariable, folder.c_str(), 1);
    }
};

TEST_F(ScanCommandTest, UsageErrorsAndHelp) {
    const struct {
        const char* args;
        int exitCode;
    } cases[] = {{"scan", 2},
                 {"scan sideways", 2},
                 {"scan enroll extra.tif", 2},
                 {"scan --help", 0},
                 {"scan recognize --help", 0}};
    for (const auto& c : cases) EXPECT_EQ(run(c.args).exitCode, c.exitCode) << c.args;
}

TEST_F(ScanCommandTest, WithoutTheInitialisationFileTheScannerIsUnavailable) {
    scannerShows("");
    const Result r = run("scan enroll");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Compaq scanner initialization failed.\n\n");  // and no run
}

TEST_F(ScanCommandTest, SilentScannerIsAProblemAndStoresNothing) {
    writeInitFile();
    scannerShows("");
    const Result r = run("scan enroll --name A");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.find("Scanner event"), std::string::npos) << r.out;
    EXPECT_EQ(run("db list").out, "");
}

TEST_F(ScanCommandTest, EnrollGeneralizeAndRecognizeFromTheScanner) {
    const std::string set = lorix::testing::sharedSet("fvc2002-db1b");
    if (set.empty()) GTEST_SKIP() << "the shared FVC images are not at " << LORIX_SHARED_DATA;
    writeInitFile();

    scannerShows(set + "/101_1.tif");
    // Scans are named automatically (the default naming policy): the name is read back.
    Result r = run("scan enroll");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\nEnrolled fingerprint file:\tScanner event\n"), std::string::npos) << r.out;
    const std::string stored = "Stored fingerprint name:\t";
    const size_t at = r.out.find(stored);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string name = r.out.substr(at + stored.size(), r.out.find('\n', at) - at - stored.size());
    EXPECT_FALSE(name.empty());

    // Three scans of one picture agree with each other.
    scannerShows(set + "/102_1.tif");
    r = run("scan generalize");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    size_t scans = 0;
    for (size_t p = 0; (p = r.out.find("\nFingerprint file:\tScanner event\n", p)) != std::string::npos; ++p) ++scans;
    EXPECT_EQ(scans, 3u) << r.out;
    EXPECT_NE(r.out.find("Evaluation completed"), std::string::npos) << r.out;

    scannerShows(set + "/101_1.tif");
    r = run("scan recognize");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\nTest fingerprint file:\t\tScanner event\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Recognized fingerprint:\t" + name + ": "), std::string::npos) << r.out;
}

}  // namespace
