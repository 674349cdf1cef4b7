// Small helpers shared by the extraction stage tests: owned images made from vectors that
// compare by value, random fixtures, and a guard that restores the engine parameters.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <vector>

#include "engine/core/byte_image.h"
#include "engine/core/geometry.h"
#include "lorix/parts/engine_params.h"
#include "lorix/parts/features.h"

namespace lorix::test {

// A row-pointer image backed by one vector, easy to compare and to fill.
class TestImage {
public:
    TestImage(int width, int height, uint8_t fill = 0)
        : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {
        aim();
    }
    TestImage(const TestImage& other) : width_(other.width_), height_(other.height_), pixels_(other.pixels_) { aim(); }
    TestImage& operator=(const TestImage& other) {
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
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    bool operator==(const TestImage& other) const {
        return width_ == other.width_ && height_ == other.height_ && pixels_ == other.pixels_;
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
inline void PrintTo(const TestImage& image, std::ostream* os) {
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

inline TestImage randomImage(int width, int height, std::mt19937& rng, int lo = 0, int hi = 255) {
    TestImage image(width, height);
    std::uniform_int_distribution<int> value(lo, hi);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.at(x, y) = static_cast<uint8_t>(value(rng));
    return image;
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

// Sizes from 1 x 1 up, with thin, square and odd shapes.
inline const std::vector<std::pair<int, int>>& fixtureSizes() {
    static const std::vector<std::pair<int, int>> sizes = {
        {1, 1}, {1, 2}, {2, 1},  {2, 2},   {3, 3},   {1, 9},  {9, 1},   {4, 7},
        {7, 4}, {5, 5}, {13, 6}, {16, 16}, {17, 23}, {31, 9}, {40, 33},
    };
    return sizes;
}

}  // namespace lorix::test

namespace lorix::test {

// Sinusoidal ridges whose flow has the given orientation code (1.5 degree steps from +x towards
// +y), with the given period in pixels, mean 128 and amplitude.
inline TestImage ridgeImage(int width, int height, double code, double period = 8.0, double amplitude = 100.0) {
    TestImage image(width, height);
    const double flow = code * 1.5 * 3.14159265358979323846 / 180.0;
    const double nx = -std::sin(flow), ny = std::cos(flow);  // normal to the flow
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double phase = 2 * 3.14159265358979323846 * (x * nx + y * ny) / period;
            image.at(x, y) = static_cast<uint8_t>(std::lround(128 + amplitude * std::cos(phase)));
        }
    return image;
}

// The folded distance of two orientation codes, 0..60.
inline int codeDistance(int a, int b) {
    const int d = std::abs(a - b) % 120;
    return d > 60 ? 120 - d : d;
}

}  // namespace lorix::test
