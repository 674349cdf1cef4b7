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
        {"recognize", 2},
        {"enroll --bogus a.tif", 2},
        {"generalize --db", 2},
        {"db", 2},
        {"db frobnicate", 2},
        {"recognize --help", 0},
        {"db --help", 0},
        {"enroll --help", 0},
        {"", 2},
        {"frobnicate", 2},
        {"--version", 0},
        {"help", 0},
        {"help db", 0},
        {"help frobnicate", 2},
        {"enroll --dialogs --no-dialogs a.tif", 2},
        {"enroll db", 1},                                  // a file named db
        {"enroll --name \"$(printf 'a\\rb')\" a.tif", 2},  // control characters in names
        {"db list --db \"$(printf 'x\\033.ndb')\"", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.args).exitCode, c.exitCode) << c.args;
}

// The pages keep their layout: usage line, description, one option a line with its help at column 21.
TEST_F(CliTest, HelpPagesListTheirOptionsInOrder) {
    const Result program = run("--help");
    EXPECT_EQ(program.out.rfind("Usage: lorix-cli COMMAND [ARGS...]\n", 0), 0u) << program.out;
    EXPECT_NE(program.out.find("\n  enroll         Enroll each image as a new database record\n"), std::string::npos);
    EXPECT_EQ(run("help").out, program.out);
    const Result enroll = run("recognize --help");
    EXPECT_EQ(enroll.out.rfind("Usage: lorix-cli recognize [OPTIONS] FILE...\n\nEach FILE is", 0), 0u) << enroll.out;
    EXPECT_NE(enroll.out.find("\nOptions:\n  --db FILE          database file"), std::string::npos) << enroll.out;
    EXPECT_NE(enroll.out.find("\n  --yes | --no       the answer"), std::string::npos) << enroll.out;
    EXPECT_TRUE(enroll.out.ends_with("\n  --help             this text\n")) << enroll.out;
    EXPECT_EQ(run("help recognize").out, enroll.out);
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

// Generalization over the engine: three impressions of one finger make one record that
// recognises a fourth; three different fingers are refused and store nothing.
TEST_F(CliTest, GeneralizationOverTheEngine) {
    const std::string set = lorix::testing::sharedSet("fvc2002-db1b");
    if (set.empty()) GTEST_SKIP() << "the shared FVC images are not at " << LORIX_SHARED_DATA;
    auto images = [&](std::initializer_list<const char*> names) {
        std::string args;
        for (const char* n : names) args += " '" + set + "/" + n + ".tif'";
        return args;
    };
    const Result mixed = run("generalize" + images({"101_1", "102_2", "103_3"}));
    EXPECT_EQ(mixed.exitCode, 1);
    EXPECT_NE(mixed.out.find("Evaluation failed\n\n"), std::string::npos) << mixed.out;
    EXPECT_EQ(run("db list").out, "");

    // The default naming policy names the merged record automatically.
    const Result same = run("generalize" + images({"101_1", "101_2", "101_3"}));
    EXPECT_EQ(same.exitCode, 0);
    const std::string stored = "Stored fingerprint name:\t";
    const size_t at = same.out.find(stored);
    ASSERT_NE(at, std::string::npos) << same.out;
    const std::string name = same.out.substr(at + stored.size(), same.out.find('\n', at) - at - stored.size());
    EXPECT_TRUE(name.ends_with(".sce")) << name;
    EXPECT_EQ(same.out.substr(at + stored.size() + name.size()), "\nEvaluation completed\n\n");
    EXPECT_EQ(run("db list").out.rfind(name + "\t", 0), 0u);
    const Result probe = run("recognize" + images({"101_4"}));
    EXPECT_NE(probe.out.find("Recognized fingerprint:\t" + name + ": "), std::string::npos) << probe.out;
}

}  // namespace
