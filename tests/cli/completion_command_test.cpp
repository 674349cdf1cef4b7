// lorix-cli completion bash: the script, loaded into bash, completes what each command takes.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace {

using lorix::testing::CliTest;

class CompletionTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (IsSkipped()) return;
        if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "bash is not installed";
        for (const char* name : {"e1.png", "e2.tif", "sp ace.tif"}) writeFile(name, "");
        std::filesystem::create_directory(file("sub"));
        writeFile("complete.sh",
                  "source <(\"$LORIX_CLI\" completion bash)\n"
                  "COMP_WORDS=(\"$@\")\n"
                  "COMP_CWORD=$(($# - 1))\n"
                  "_lorix_cli\n"
                  "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    }

    // What bash offers for the words typed so far, the last one under the cursor; sorted.
    std::vector<std::string> completions(const std::string& words) {
        const std::string command =
            "cd '" + dir_ + "' && LORIX_CLI='" + cli_ + "' bash complete.sh lorix-cli " + words + " 2>&1";
        std::istringstream lines(finish(popen(command.c_str(), "r")).out);
        std::vector<std::string> offered;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) offered.push_back(line);
        std::sort(offered.begin(), offered.end());
        return offered;
    }
};

TEST_F(CompletionTest, OffersCommandsOptionsWordsAndFiles) {
    using Words = std::vector<std::string>;
    const struct {
        const char* typed;
        Words offered;
    } cases[] = {
        {"ex", {"extract"}},
        {"help m", {"match"}},
        {"extract --en", {"--enhanced"}},
        {"extract --enhanced e", {"e1.png", "e2.tif"}},
        {"extract sp", {"sp ace.tif"}},
        {"extract --ratio ''", {}},
        {"match --config = e", {"e1.png", "e2.tif"}},       // --config=e, as bash splits it
        {"db e", {"e1.png", "e2.tif", "empty", "export"}},  // export DIR and import FILE... take paths
        {"db im", {"import"}},
        {"scan enroll --c", {"--compaq", "--config", "--count"}},
        {"eval ''", {"sub"}},
        {"frobnicate ''", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(completions(c.typed), c.offered) << c.typed;
}

TEST_F(CompletionTest, OnlyBashIsKnown) {
    EXPECT_EQ(run("completion").exitCode, 2);
    EXPECT_EQ(run("completion zsh").exitCode, 2);
    EXPECT_NE(run("completion bash").out.find("complete -F _lorix_cli lorix-cli\n"), std::string::npos);
}

}  // namespace
