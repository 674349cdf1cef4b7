// lorix-cli's workflow subcommands, run as a person runs them, in a scratch folder.
#include "cli_fixture.h"

namespace {

using lorix::testing::CliTest;
using lorix::testing::Result;

TEST_F(CliTest, UsageErrorsAndHelp) {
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
    const Result r = run("recognize a.tif");
    EXPECT_EQ(r.exitCode, 1);
    const std::string rule = "********************************************************\n";
    ASSERT_EQ(r.out.rfind(rule + "Recognition:    ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 20), "\nDatabase is empty\n\n");
}

TEST_F(CliTest, UnreadableFilesMakeTheEnrollmentAProblem) {
    const Result r = run("enroll missing.tif");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("\nCan not read file\n\n"), std::string::npos) << r.out;
    EXPECT_EQ(run("db list").out, "");
}

}  // namespace
