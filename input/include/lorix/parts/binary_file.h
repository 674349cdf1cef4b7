// Read-only access to a regular file by offset, for the image readers.
// The file is opened as every file is (ReadableFile: regular files only, never blocking), and
// every read is checked against the length taken when the file was opened.
// The same reads can run over bytes in memory (tests and fuzzing feed the readers so).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lorix/readable_file.h"

namespace lorix {

class BinaryFile {
public:
    explicit BinaryFile(const std::string& path);
    // Reads from size bytes at data, which must outlive this object.
    BinaryFile(const uint8_t* data, size_t size) : memory_(data), length_(size) {}
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    bool isOpen() const { return file_.isOpen() || memory_ != nullptr; }
    // Why the file could not be opened; empty when it is open.
    const std::string& openError() const { return file_.error(); }
    uint64_t length() const { return length_; }

    // Reads up to size bytes at offset; answers how many were read (short at the end).
    size_t readAt(uint64_t offset, void* buffer, size_t size) const;
    // True only when all size bytes at offset were read.
    bool readExactly(uint64_t offset, void* buffer, size_t size) const { return readAt(offset, buffer, size) == size; }
    // True when [offset, offset + size) lies inside the file.
    bool contains(uint64_t offset, uint64_t size) const { return offset <= length_ && size <= length_ - offset; }

private:
    ReadableFile file_;
    const uint8_t* memory_ = nullptr;
    uint64_t length_ = 0;
};

// Sequential reading from an offset through a small buffer.
class ByteStream {
public:
    ByteStream(const BinaryFile& file, uint64_t offset) : file_(file), offset_(offset) {}
    // False at the end of the file.
    bool next(uint8_t& byte);

private:
    const BinaryFile& file_;
    uint64_t offset_;
    std::vector<uint8_t> buffer_;
    size_t position_ = 0;
};

}  // namespace lorix
