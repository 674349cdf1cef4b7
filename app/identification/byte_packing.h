// Packing plain values into the byte messages that the processes of a distributed run exchange.
// The processes of one run are copies of one build on alike machines, so values travel in the
// machine's own byte order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lorix {

using Bytes = std::vector<uint8_t>;

template <class T>
void packValues(Bytes& out, const T* values, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    const size_t size = sizeof(T) * count;
    if (size == 0) return;
    const size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, values, size);
}

template <class T>
void packValue(Bytes& out, T value) {
    packValues(out, &value, 1);
}

inline void packText(Bytes& out, std::string_view text) {
    packValue(out, static_cast<uint32_t>(text.size()));
    packValues(out, text.data(), text.size());
}

// Reads back what the pack functions wrote; every read after a short message fails.
class ByteReader {
public:
    explicit ByteReader(const Bytes& bytes) : bytes_(bytes) {}

    template <class T>
    bool values(T* out, size_t count) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!ok_ || count > (bytes_.size() - offset_) / sizeof(T)) return ok_ = false;
        std::memcpy(out, bytes_.data() + offset_, sizeof(T) * count);
        offset_ += sizeof(T) * count;
        return true;
    }
    template <class T>
    bool value(T& out) {
        return values(&out, 1);
    }
    bool text(std::string& out) {
        uint32_t size = 0;
        if (!value(size) || size > bytes_.size() - offset_) return ok_ = false;
        out.assign(reinterpret_cast<const char*>(bytes_.data() + offset_), size);
        offset_ += size;
        return true;
    }
    bool atEnd() const { return ok_ && offset_ == bytes_.size(); }

private:
    const Bytes& bytes_;
    size_t offset_ = 0;
    bool ok_ = true;
};

}  // namespace lorix
