// libFuzzer target: any bytes as an .fls file list must read or fail cleanly, within the bounds,
// and no entry may keep a line end.
#include <cstddef>
#include <cstdint>

#include "app/workflows/file_list.h"
#include "fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lorix;
    const fuzzing::MemoryFile input(data, size);
    FileList list;
    std::string error;
    if (readFileList(input.path(), list, &error) != 0) {
        if (!list.empty() || error.empty()) __builtin_trap();
        return 0;
    }
    if (list.size() > kMaxFileListEntries) __builtin_trap();
    for (const std::string& entry : list.entries())
        if (int(entry.size()) > kFileListPiece || entry.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    return 0;
}
