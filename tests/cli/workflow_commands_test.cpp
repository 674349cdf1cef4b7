// lorix-cli's workflow subcommands, run as a person runs them, in a scratch folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/core_dependencies.h"

namespace {

struct Result {
    int exitCode;
    std::string out;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lorix-cli-test-XXXXXX";
        dir_ = mkdtemp(pattern);
        cli_ = std::filesystem::absolute(LORIX_TEST_BINARY_DIR "/../cli/lorix-cli").string();
        if (!std::filesystem::exists(cli_)) GTEST_SKIP() << "lorix-cli is not built at " << cli_;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Result run(const std::string& args) {
        const std::string command = "cd '" + dir_ + "' && '" + cli_ + "' " + args + " 2>/dev/null </dev/null";
        Result r{-1, {}};
        FILE* p = popen(command.c_str(), "r");
        if (!p) return r;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
        const int status = pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    std::string dir_;
    std::string cli_;
};

TEST_F(CliTest, UsageErrorsAndHelp) {
#if !LORIX_APP_CORE_READY
    GTEST_SKIP() << "the workflow subcommands need the image, database and settings layers";
#endif
    const struct {
        const char* args;
        int exitCode;
    } cases[] = {
        {"recognize", 2}, {"enroll --bogus a.tif", 2}, {"generalize --db", 2}, {"db", 2},
        {"db frobnicate", 2}, {"recognize --help", 0}, {"db --help", 0}, {"enroll --help", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.args).exitCode, c.exitCode) << c.args;
}

TEST_F(CliTest, RecognitionOfAnEmptyDatabaseIsAProblem) {
#if !LORIX_APP_CORE_READY
    GTEST_SKIP() << "the workflow subcommands need the image, database and settings layers";
#endif
    const Result r = run("recognize a.tif");
    EXPECT_EQ(r.exitCode, 1);
    const std::string rule = "********************************************************\n";
    ASSERT_EQ(r.out.rfind(rule + "Recognition:    ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 20), "\nDatabase is empty\n\n");
}

TEST_F(CliTest, UnreadableFilesMakeTheEnrollmentAProblem) {
#if !LORIX_APP_CORE_READY
    GTEST_SKIP() << "the workflow subcommands need the image, database and settings layers";
#endif
    const Result r = run("enroll missing.tif");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\nCan not read file\n\n"), std::string::npos) << r.out;
    EXPECT_EQ(run("db list").out, "");
}

}  // namespace
