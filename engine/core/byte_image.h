// The engine's working images: a table of row pointers over zero-filled rows of bytes.
// Pixel (x, y) is rows[y][x]. Stages receive (width, height, rows) and work in place.
#pragma once

#include <cstdint>
#include <utility>

namespace lorix {

// An array of height row pointers, each to width zero bytes.
uint8_t** allocImage(int width, int height);
// Frees the height rows (none when height <= 0), then the array.
void freeImage(uint8_t** rows, int height);
// Copies width bytes of each of the height rows of src into the same row of dst.
void copyImage(int width, int height, uint8_t* const* src, uint8_t** dst);

// Owns one image made by allocImage, so that no path of a stage leaks it.
class ByteImage {
public:
    ByteImage() = default;
    ByteImage(int width, int height) : width_(width), height_(height), rows_(allocImage(width, height)) {}
    ~ByteImage() { freeImage(rows_, height_); }
    ByteImage(const ByteImage&) = delete;
    ByteImage& operator=(const ByteImage&) = delete;
    ByteImage(ByteImage&& other) noexcept { swap(other); }
    ByteImage& operator=(ByteImage&& other) noexcept {
        swap(other);
        return *this;
    }

    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t** rows() const { return rows_; }
    uint8_t* operator[](int y) const { return rows_[y]; }
    explicit operator bool() const { return rows_ != nullptr; }

private:
    void swap(ByteImage& other) noexcept {
        std::swap(width_, other.width_);
        std::swap(height_, other.height_);
        std::swap(rows_, other.rows_);
    }

    int width_ = 0;
    int height_ = 0;
    uint8_t** rows_ = nullptr;
};

}  // namespace lorix
