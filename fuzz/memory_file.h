// A file in memory with a path, for fuzzing the loaders that take paths: the bytes go into a
// memfd, reached as /proc/self/fd/N, which every opener sees as a regular file.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace lorix::fuzzing {

class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("lorix-fuzz", MFD_CLOEXEC)) {
        for (size_t done = 0; fd_ >= 0 && done < size;) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0) __builtin_trap();
            done += size_t(n);
        }
    }
    MemoryFile() : MemoryFile(nullptr, 0) {}
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string directory() const { return "/proc/self/fd"; }
    std::string name() const { return std::to_string(fd_); }
    std::string path() const { return directory() + "/" + name(); }

private:
    int fd_;
};

}  // namespace lorix::fuzzing
