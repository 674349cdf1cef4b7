// Helpers for the tests of the later extraction stages: owned images that compare by value,
// random and drawn fixtures, skeleton drawing, and a guard that restores the engine parameters.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"

namespace lorix::stagetest {

// A row-pointer image backed by one vector.
class Image {
public:
    Image(int width, int height, uint8_t fill = 0)
        : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {
        aim();
    }
    Image(const Image& other)
        : width_(other.width_), height_(other.height_), pixels_(other.pixels_) {
        aim();
    }
    Image& operator=(const Image& other) {
        width_ = other.width_;
        height_ = other.height_;
        pixels_ = other.pixels_;
        aim();
        return *this;
    }

    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t** rows() { return rows_.data(); }
    uint8_t& at(int x, int y) { return rows_[y][x]; }
    uint8_t at(int x, int y) const { return rows_[y][x]; }
    bool operator==(const Image& o) const {
        return width_ == o.width_ && height_ == o.height_ && pixels_ == o.pixels_;
    }
    int count(uint8_t value) const {
        int n = 0;
        for (uint8_t p : pixels_) n += p == value;
        return n;
    }

private:
    void aim() {
        rows_.resize(static_cast<size_t>(height_));
        for (int y = 0; y < height_; ++y) rows_[y] = pixels_.data() + static_cast<size_t>(y) * width_;
    }
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t*> rows_;
};

// Shown by gtest on a failed comparison: small images as text, '#' black, '.' white.
inline void PrintTo(const Image& image, std::ostream* os) {
    *os << image.width() << "x" << image.height();
    if (image.width() > 40 || image.height() > 40) return;
    for (int y = 0; y < image.height(); ++y) {
        *os << "\n";
        for (int x = 0; x < image.width(); ++x) {
            const int p = image.at(x, y);
            *os << (p == 0 ? '#' : p == 255 ? '.' : '+');
        }
    }
}

inline Image randomImage(int width, int height, std::mt19937& rng, int lo = 0, int hi = 255) {
    Image image(width, height);
    std::uniform_int_distribution<int> value(lo, hi);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.at(x, y) = static_cast<uint8_t>(value(rng));
    return image;
}

// A white skeleton image with black pixels where the picture has '#'; rows of equal length.
inline Image fromPicture(const std::vector<std::string>& picture) {
    Image image(static_cast<int>(picture[0].size()), static_cast<int>(picture.size()), 255);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (picture[y][x] == '#') image.at(x, y) = 0;
    return image;
}

// Black pixels along the engine's line walk, end point included.
inline void drawLine(Image& image, int x1, int y1, int x2, int y2) {
    walkLine(x1, y1, x2, y2, [&](int x, int y) { image.at(x, y) = 0; });
    image.at(x2, y2) = 0;
}

// Sizes from 1 x 1 up, thin, square and odd shapes.
inline const std::vector<std::pair<int, int>>& fixtureSizes() {
    static const std::vector<std::pair<int, int>> sizes = {
        {1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 3}, {1, 9}, {9, 1}, {4, 7}, {7, 4}, {5, 5},
        {12, 13}, {13, 12}, {14, 6}, {16, 16}, {17, 23}, {31, 9}, {40, 33},
    };
    return sizes;
}

// Restores the parameter set that was current when it was made.
class ParamsGuard {
public:
    ParamsGuard() { getEngineParams(saved_); }
    ~ParamsGuard() { setEngineParams(saved_); }
    ParamsGuard(const ParamsGuard&) = delete;
    ParamsGuard& operator=(const ParamsGuard&) = delete;

private:
    EngineParams saved_;
};

}  // namespace lorix::stagetest
