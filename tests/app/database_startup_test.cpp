// What the operator is told when the database file is damaged, torn or unreadable, and that
// nothing is stored behind damage or into a file that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app_fixture.h"
#include "lorix/parts/database_file.h"
#include "lorix/parts/record_serialization.h"

namespace lorix::testing {
namespace {

using DatabaseStartupTest = AppTest;

std::string recordBytes(const char* name, int minutiae) {
    FeaturesBuffer f;
    f->minutiaCount = minutiae;
    for (int i = 0; i < minutiae; ++i) f->minutiaX[i] = i;
    std::vector<uint8_t> out;
    serializeRecord(name, *f, SingularPoints{}, out);
    return std::string(out.begin(), out.end());
}

struct StartupCase {
    const char* what;
    std::string (*file)();  // the database bytes
    int recordsKept;
    const char* told;  // part of the warning box and the log
};

const StartupCase kStartupCases[] = {
    {"a minutia count of 2000 after two records",
     [] {
         std::string bad = recordBytes("c", 3);
         bad[41] = char(0xd0);
         bad[42] = 0x07;
         return recordBytes("a", 3) + recordBytes("b", 4) + bad + recordBytes("d", 5);
     },
     2, "holds a damaged record after 2 good ones; the records after it were not loaded"},
    {"a zero tail", [] { return recordBytes("a", 3) + std::string(4096, '\0'); }, 1, "damaged record after 1 good"},
    {"a torn last record", [] { return recordBytes("a", 3) + recordBytes("b", 4).substr(0, 50); }, 1,
     "ends inside an incomplete record (50 bytes"},
};

TEST_F(DatabaseStartupTest, TroubleInTheFileIsShownWithWhatWasKept) {
    for (const StartupCase& c : kStartupCases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir.file("default.ndb"), c.file());
        ui.boxes.clear();
        ui.log.clear();
        CLorixApp& app = start();
        EXPECT_EQ(app.database().recordCount(), c.recordsKept);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].rfind("WARNING|Ok|", 0), 0u) << ui.boxes[0];
        EXPECT_NE(ui.boxes[0].find(c.told), std::string::npos) << ui.boxes[0];
        EXPECT_NE(ui.log.text().find(c.told), std::string::npos);
        app_->shutDown();
        app_.reset();
    }
}

TEST_F(DatabaseStartupTest, UnreadableDatabaseIsShownAndNeverWritten) {
    ASSERT_EQ(mkfifo(dir.file("default.ndb").c_str(), 0600), 0);
    CLorixApp& app = start();
    EXPECT_EQ(app.database().recordCount(), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].find("can not be read (a FIFO, not a regular file)"), std::string::npos) << ui.boxes[0];

    runFiles(Enrollment, {image("one.bmp", 5, 10, true, 1)});
    EXPECT_EQ(ui.boxes.back(), "Error|Ok|Can't open default.ndb database file for writing");
    EXPECT_EQ(app.database().recordCount(), 0);
}

TEST_F(DatabaseStartupTest, NothingIsAppendedBehindDamage) {
    std::string bytes = recordBytes("a", 3) + std::string(100, '\0');
    writeBytes(dir.file("default.ndb"), bytes);
    CLorixApp& app = start();
    runFiles(Enrollment, {image("one.bmp", 5, 10, true, 1)});
    EXPECT_EQ(ui.boxes.back(), "Error|Ok|Can't open default.ndb database file for writing");
    EXPECT_NE(ui.log.text().find("holds a damaged record; the new record was not stored"), std::string::npos);
    EXPECT_EQ(readBytes(dir.file("default.ndb")), bytes);
    EXPECT_EQ(app.database().recordCount(), 1);
}

TEST_F(DatabaseStartupTest, EmptyingAFileThatCannotBeWrittenKeepsTheRecords) {
    writeBytes(dir.file("default.ndb"), recordBytes("a", 3));
    CLorixApp& app = start();
    ASSERT_EQ(app.database().recordCount(), 1);
    // A directory in the file's place: nothing can be opened for writing there.
    app.settings().databaseFile = dir.file("sub");
    std::filesystem::create_directory(dir.file("sub"));
    app.onEmptyDatabase();
    EXPECT_EQ(ui.boxes.back(), "Error|Ok|Can't open " + dir.file("sub") + " database file for writing");
    EXPECT_EQ(app.database().recordCount(), 1);
}

}  // namespace
}  // namespace lorix::testing
