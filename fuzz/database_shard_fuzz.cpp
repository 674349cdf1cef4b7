// libFuzzer target: any database file loads into shards exactly as it loads whole. Every shard
// of 1 and of 3 answers as the whole load does, and on success the shards hold the whole
// database's sorted records dealt out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lorix/parts/database_shard.h"
#include "lorix/parts/result_codes.h"

namespace {

// One scratch file per fuzzing process, removed when it ends.
const std::string& scratchFile() {
    static const std::string path = "/tmp/lorix-shard-fuzz-" + std::to_string(getpid()) + ".ndb";
    static const bool removed = std::atexit([] { std::remove(scratchFile().c_str()); }) == 0;
    (void)removed;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratchFile();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) return 0;

    lorix::FingerprintDatabase whole;
    const int32_t answer = whole.loadDatabase(path);
    for (int32_t count : {1, 3}) {
        int32_t held = 0;
        for (int32_t shard = 0; shard < count; ++shard) {
            lorix::FingerprintDatabase part;
            lorix::ShardLayout layout;
            if (lorix::loadDatabaseShard(path, shard, count, part, layout) != answer) __builtin_trap();
            if (answer != lorix::kSuccess) {
                if (part.recordCount() != 0) __builtin_trap();
                continue;
            }
            if (layout.totalRecords != whole.recordCount()) __builtin_trap();
            for (int32_t i = 0; i < part.recordCount(); ++i) {
                const auto& a = part.record(i);
                const auto& b = whole.record(static_cast<int>(lorix::wholeDatabaseIndex(layout, i)));
                // The same record, byte for byte: head, singular points, minutiae and block map.
                if (a.minutiaCount != b.minutiaCount || a.singularCount != b.singularCount ||
                    a.blockMapSize != b.blockMapSize ||
                    std::memcmp(&a, &b, lorix::recordBlockBytes(a.minutiaCount, a.singularCount, a.blockMapSize)) != 0)
                    __builtin_trap();
            }
            held += part.recordCount();
        }
        if (answer == lorix::kSuccess && held != whole.recordCount()) __builtin_trap();
    }
    return 0;
}
