#include "engine/database/database_file.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/core/result_codes.h"

namespace lorix {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool resizeFile(const std::string& path, int64_t size) {
    std::error_code error;
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size), error);
    return !error;
}

// Writes all bytes and makes sure they reached the file; false on any failure.
bool writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* raw = std::fopen(path.c_str(), "ab");
    if (!raw) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), raw) == bytes.size();
    const bool flushed = std::fflush(raw) == 0;
    const bool closed = std::fclose(raw) == 0;
    return written && flushed && closed;
}

}  // namespace

int32_t checkDatabaseFile(const std::string& path, DatabaseFileCheck& check) {
    check = DatabaseFileCheck{};
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return error ? E_FAIL : kSuccess;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return E_FAIL;
    check.exists = true;
    const auto size = std::filesystem::file_size(path, error);
    if (error) return E_FAIL;
    check.fileBytes = static_cast<int64_t>(size);

    for (;;) {
        RecordPtr record;
        const RecordReadResult result = readRecord(file.get(), record);
        switch (result.status) {
            case RecordReadStatus::Complete:
                ++check.records;
                check.completeBytes += result.bytesRead;
                continue;
            case RecordReadStatus::EndOfFile:
                return kSuccess;
            case RecordReadStatus::Torn:
                check.torn = true;
                return kSuccess;
            case RecordReadStatus::Damaged:
                check.damaged = true;
                return kSuccess;
            default:
                return E_FAIL;
        }
    }
}

int32_t appendRecordToFile(const std::string& path, std::string_view name, const FingerprintFeatures& features,
                           const SingularPoints& singular, AppendReport* report) {
    AppendReport local;
    AppendReport& out = report ? *report : local;
    out = AppendReport{};
    if (features.minutiaCount <= 0) return E_FAIL;

    DatabaseFileCheck check;
    if (checkDatabaseFile(path, check) != kSuccess) return E_FAIL;
    if (check.damaged) {
        out.damagedFile = true;
        return E_FAIL;
    }
    if (check.torn) {
        if (!resizeFile(path, check.completeBytes)) return E_FAIL;
        out.droppedTailBytes = check.fileBytes - check.completeBytes;
    }

    std::vector<uint8_t> bytes;
    serializeRecord(name, features, singular, bytes);
    if (writeAll(path, bytes)) return kSuccess;
    // Undo a partial write so that the file keeps ending on a record boundary.
    std::error_code error;
    if (check.exists || std::filesystem::exists(path, error)) resizeFile(path, check.completeBytes);
    return E_FAIL;
}

}  // namespace lorix
