// Opening files for reading: only regular files, never blocking, within the size a format allows.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lorix/readable_file.h"

namespace lorix {
namespace {

namespace fs = std::filesystem;

struct OpenCase {
    const char* what;
    std::string path;
    int64_t maxBytes;
    bool opens;
    const char* reason;  // part of error()
};

TEST(ReadableFile, OpensOnlyRegularFilesWithoutBlocking) {
    const fs::path dir = fs::path(LORIX_TEST_BINARY_DIR) / "readable_file";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string regular = (dir / "ten.bin").string(), fifo = (dir / "fifo").string();
    std::ofstream(regular) << "0123456789";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.fls");

    const OpenCase cases[] = {
        {"regular file", regular, kAnySize, true, ""},
        {"regular file at its bound", regular, 10, true, ""},
        {"regular file above its bound", regular, 9, false, "larger than the 9 bytes"},
        {"missing file", (dir / "absent").string(), kAnySize, false, "No such file"},
        {"directory", dir.string(), kAnySize, false, "a directory"},
        {"FIFO without a writer", fifo, kAnySize, false, "a FIFO"},
        {"link to /dev/zero", (dir / "zero.fls").string(), kAnySize, false, "a device"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // In a child with an alarm: a blocking open ends the child, not the test run.
        const pid_t child = fork();
        if (child == 0) {
            alarm(5);
            ReadableFile file(c.path, c.maxBytes);
            const bool asExpected = file.isOpen() == c.opens && file.error().find(c.reason) != std::string::npos &&
                                    (!c.opens || (file.size() == 10 && file.stream() != nullptr));
            _exit(asExpected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the open blocked or crashed";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        ReadableFile file(c.path, c.maxBytes);  // the child came back: safe here too
        EXPECT_EQ(file.isOpen(), c.opens) << file.error();
        EXPECT_EQ(file.missing(), std::string(c.what) == "missing file");
    }
    fs::remove_all(dir);
}

TEST(ReadableFile, StreamReadsTheFile) {
    const std::string path = std::string(LORIX_TEST_BINARY_DIR) + "/readable_stream.txt";
    std::ofstream(path) << "line\n";
    ReadableFile file(path, 64);
    ASSERT_TRUE(file.isOpen());
    char text[8] = {};
    ASSERT_NE(std::fgets(text, sizeof text, file.stream()), nullptr);
    EXPECT_STREQ(text, "line\n");
    EXPECT_EQ(fileError("a.cfg", "a FIFO, not a regular file"), "a.cfg: a FIFO, not a regular file");
    fs::remove(path);
}

}  // namespace
}  // namespace lorix
