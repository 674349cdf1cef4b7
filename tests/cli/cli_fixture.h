// Runs lorix-cli as a person does, in a scratch folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace lorix::testing {

struct Result {
    int exitCode;
    std::string out;
    std::string err;  // runCapturingErrors only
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

    Result run(const std::string& args) { return finish(start(args)); }

    // Runs with standard error kept and a time bound: a run that hangs is killed (exit 124).
    Result runCapturingErrors(const std::string& args) {
        const std::string errors = dir_ + "/.stderr";
        const std::string command =
            "cd '" + dir_ + "' && timeout -s KILL 60 '" + cli_ + "' " + args + " 2>'" + errors + "' </dev/null";
        Result r = finish(popen(command.c_str(), "r"));
        if (r.exitCode == -1) r.exitCode = 124;
        std::ifstream in(errors, std::ios::binary);
        r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::filesystem::remove(errors);
        return r;
    }

    // Runs start at once and may overlap; finish waits for one and collects its output.
    FILE* start(const std::string& args) {
        const std::string command = "cd '" + dir_ + "' && '" + cli_ + "' " + args + " 2>/dev/null </dev/null";
        return popen(command.c_str(), "r");
    }
    static Result finish(FILE* p) {
        Result r{-1, {}, {}};
        if (!p) return r;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
        const int status = pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    std::string file(const std::string& name) const { return dir_ + "/" + name; }
    std::string readFile(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void writeFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }

    std::string dir_;
    std::string cli_;
};

// The folder of one of the shared image sets, or "" when it is not there.
inline std::string sharedSet(const char* set) {
    const std::string dir = std::string(LORIX_SHARED_DATA) + "/" + set;
    return std::filesystem::is_directory(dir) ? dir : std::string();
}

}  // namespace lorix::testing
