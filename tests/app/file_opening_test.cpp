// Every file the system reads, given a FIFO without a writer or a link to /dev/zero: refused at
// once with a reason, never a hang or an endless read. Each case runs in a child process with
// an alarm, so a fault ends the child and fails the case instead of hanging the run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <filesystem>
#include <functional>
#include <string>

#include "app/core/settings.h"
#include "app/workflows/file_list.h"
#include "lorix/parts/database_file.h"
#include "lorix/parts/features.h"
#include "lorix/parts/fingerprint_database.h"
#include "lorix/parts/fingerprint_image.h"
#include "test_files.h"

namespace lorix {
namespace {

using testing::ScratchDir;

struct OpenerCase {
    const char* what;
    const char* fileName;                             // the name the opener needs (its extension)
    std::function<bool(const std::string&)> refuses;  // true when it refused the file
};

const OpenerCase kOpeners[] = {
    {"image reader", "image.tif", [](const std::string& p) { return FingerprintImage().loadFromFile(p) != 0; }},
    {"database load", "base.ndb",
     [](const std::string& p) {
         FingerprintDatabase db;
         return db.loadDatabase(p) != 0 && db.recordCount() == 0 && !db.lastLoadReport().error.empty();
     }},
    {"database append", "base.ndb",
     [](const std::string& p) {
         FeaturesBuffer f;
         f->minutiaCount = 1;
         AppendReport report;
         return appendRecordToFile(p, "n", *f, SingularPoints{}, &report) != 0 && !report.error.empty();
     }},
    {"file list", "list.fls",
     [](const std::string& p) {
         FileList list;
         std::string error;
         return readFileList(p, list, &error) != 0 && list.empty() && !error.empty();
     }},
    {"settings", "lorix.cfg",
     [](const std::string& p) {
         AppSettings s;
         s.configFileName = std::filesystem::path(p).filename().string();
         SettingsLoadReport report;
         return loadSettings(s, std::filesystem::path(p).parent_path().string(), &report) != 0 && !report.missing &&
                !report.message().empty();
     }},
};

// Runs the opener in a child with a time bound; true when it refused the file in time.
bool refusesInTime(const OpenerCase& opener, const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(10);
        _exit(opener.refuses(path) ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileOpening, FifosAndEndlessDevicesAreRefusedWithoutWaiting) {
    for (const OpenerCase& opener : kOpeners) {
        SCOPED_TRACE(opener.what);
        ScratchDir dir;
        const std::string path = dir.file(opener.fileName);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        EXPECT_TRUE(refusesInTime(opener, path)) << "FIFO";
        std::filesystem::remove(path);
        std::filesystem::create_symlink("/dev/zero", path);
        EXPECT_TRUE(refusesInTime(opener, path)) << "/dev/zero";
    }
}

}  // namespace
}  // namespace lorix
