#include "lorix/parts/binary_file.h"
#include "input/images/try_resize.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

namespace lorix {

BinaryFile::BinaryFile(const std::string& path) : file_(path), length_(uint64_t(file_.size())) {}

size_t BinaryFile::readAt(uint64_t offset, void* buffer, size_t size) const {
    if (!isOpen() || size == 0 || offset >= length_) return 0;
    if (size > length_ - offset) size = size_t(length_ - offset);
    if (memory_) {
        std::memcpy(buffer, memory_ + offset, size);
        return size;
    }
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < size) {
        ssize_t n = ::pread(file_.fd(), out + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    return done;
}

bool ByteStream::next(uint8_t& byte) {
    if (position_ == buffer_.size()) {
        buffer_.resize(64 * 1024);
        size_t n = file_.readAt(offset_, buffer_.data(), buffer_.size());
        buffer_.resize(n);
        offset_ += n;
        position_ = 0;
        if (n == 0) return false;
    }
    byte = buffer_[position_++];
    return true;
}

bool tryResize(std::vector<uint8_t>& buffer, size_t size) {
    try {
        buffer.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

}  // namespace lorix
