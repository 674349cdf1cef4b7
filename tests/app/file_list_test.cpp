#include "app/workflows/file_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lorix/parts/result_codes.h"
#include "test_files.h"

namespace lorix {
namespace {

using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

std::vector<std::string> readEntries(const std::string& bytes) {
    ScratchDir dir;
    writeBytes(dir.file("list.fls"), bytes);
    FileList list;
    EXPECT_EQ(readFileList(dir.file("list.fls"), list), 0);
    return list.entries();
}

TEST(FileList, AppendAndClearMoveLastIndex) {
    FileList list;
    EXPECT_EQ(list.lastIndex(), -1);
    list.append("a.tif");
    list.append("b.tif");
    EXPECT_EQ(list.lastIndex(), 1);
    EXPECT_EQ(list[1], "b.tif");
    list.clear();
    EXPECT_EQ(list.lastIndex(), -1);
}

struct ReadCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> entries;
};

TEST(FileList, ReadsLinesAsTheFormatSays) {
    const std::string line127(127, 'a');
    const std::string line126(126, 'b');
    const std::string line200(200, 'c');
    const ReadCase cases[] = {
        {"empty file", "", {}},
        {"last line without newline", "x.tif\r\ny.tif", {"x.tif", "y.tif"}},
        {"final newline gives no extra entry", "x.tif\r\ny.tif\r\n", {"x.tif", "y.tif"}},
        {"LF line ends", "x.tif\ny.tif\n", {"x.tif", "y.tif"}},
        {"empty line in the middle", "x.tif\r\n\r\ny.tif", {"x.tif", "", "y.tif"}},
        {"127 characters and its newline", line127 + "\r\nz", {line127, "", "z"}},
        {"126 characters fit with the newline", line126 + "\r\nz", {line126, "z"}},
        {"200 characters in two pieces", line200, {std::string(127, 'c'), std::string(73, 'c')}},
        {"lone CR dropped", "x\r.tif\r\n", {"x.tif"}},
        {"blanks kept", " my file.tif \r\n", {" my file.tif "}},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(readEntries(c.bytes), c.entries) << c.what;
    }
}

TEST(FileList, ReadAppendsToWhatTheListHolds) {
    ScratchDir dir;
    writeBytes(dir.file("one.fls"), "a\r\nb");
    writeBytes(dir.file("two.fls"), "c");
    FileList list;
    ASSERT_EQ(readFileList(dir.file("one.fls"), list), 0);
    ASSERT_EQ(readFileList(dir.file("two.fls"), list), 0);
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(FileList, MissingFileFailsAndAppendsNothing) {
    ScratchDir dir;
    FileList list;
    list.append("kept");
    EXPECT_EQ(readFileList(dir.file("absent.fls"), list), E_FAIL);
    EXPECT_EQ(list.entries(), std::vector<std::string>{"kept"});
}

TEST(FileList, ListsBeyondTheBoundsAreRefusedWhole) {
    ScratchDir dir;
    FileList list;
    list.append("kept.tif");
    std::string error;
    writeBytes(dir.file("many.fls"), std::string(size_t(kMaxFileListEntries) + 1, '\n'));
    EXPECT_EQ(readFileList(dir.file("many.fls"), list, &error), E_FAIL);
    EXPECT_EQ(error, "more than 1000000 entries");
    writeBytes(dir.file("huge.fls"), "x");
    std::filesystem::resize_file(dir.file("huge.fls"), uintmax_t(kMaxFileListBytes) + 1);
    EXPECT_EQ(readFileList(dir.file("huge.fls"), list, &error), E_FAIL);
    EXPECT_EQ(error, "larger than the 67108864 bytes such a file may hold");
    EXPECT_EQ(list.entries(), std::vector<std::string>{"kept.tif"});
}

TEST(FileList, WritesCrLfBetweenEntriesAndNoneAfterTheLast) {
    ScratchDir dir;
    FileList list;
    ASSERT_EQ(writeFileList(dir.file("empty.fls"), list), 0);
    EXPECT_EQ(readBytes(dir.file("empty.fls")), "");

    list.append("/data/101_1.tif");
    list.append("");
    list.append("/data/a b.bmp");
    ASSERT_EQ(writeFileList(dir.file("l.fls"), list), 0);
    EXPECT_EQ(readBytes(dir.file("l.fls")), "/data/101_1.tif\r\n\r\n/data/a b.bmp");

    FileList again;
    ASSERT_EQ(readFileList(dir.file("l.fls"), again), 0);
    EXPECT_EQ(again.entries(), list.entries());
}

TEST(FileList, WriteToUnwritablePlaceFails) {
    ScratchDir dir;
    EXPECT_EQ(writeFileList(dir.file("no/such/folder/l.fls"), FileList{}), E_FAIL);
}

TEST(FileList, ExtensionTestIgnoresCase) {
    EXPECT_TRUE(hasExtension3("a/list.FLS", "fls"));
    EXPECT_TRUE(hasExtension3("x.Cfg", "cfg"));
    EXPECT_TRUE(hasExtension3("fls", "fls"));
    EXPECT_FALSE(hasExtension3("ls", "fls"));
    EXPECT_FALSE(hasExtension3("list.fl", "fls"));
    EXPECT_FALSE(hasExtension3("image.tif", "fls"));
}

}  // namespace
}  // namespace lorix
