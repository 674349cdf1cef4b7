#include "engine/extraction/image_filters/image_filters.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/extraction/image_filters/clipped_window_mean.h"
#include "engine/extraction/image_filters/contrast_stretch_rows.h"
#include "engine/extraction/threads/extraction_workspace.h"
#include "engine/extraction/windows/window_means.h"
#include "engine/extraction/windows/window_sums.h"
#include "lorix/parts/extraction_threads.h"

namespace lorix {

namespace {

// The same for windows up to kFastWindowRadius through FastWindowMeans, the ring of rows in the
// thread's scratch.
template <class LoadRow, class EmitRow>
void fastWindowMean(int width, int height, int radius, int firstRow, int endRow, LoadRow&& loadRow, EmitRow&& emitRow) {
    // A spare slot lets the entering row be loaded while the leaving one is still there, so that
    // both change the column sums in one pass.
    const int slots = std::max(1, std::min(2 * radius + 2, height));
    const size_t stride = (static_cast<size_t>(width) + 63) & ~size_t{63};
    ScratchLease scratch(stride * (static_cast<size_t>(slots) + 1));
    auto ringRow = [&](int y) { return scratch.at<uint8_t>(stride * static_cast<size_t>(y % slots)); };
    auto* means = scratch.at<uint8_t>(stride * static_cast<size_t>(slots));
    FastWindowMeans window(width, height, radius);
    for (int y = std::max(firstRow - radius, 0); y <= std::min(firstRow + radius, height - 1); ++y) {
        loadRow(y, ringRow(y));
        window.update(ringRow(y), nullptr);
    }
    for (int y = firstRow; y < endRow; ++y) {
        window.means(clippedSpan(y, radius, height), means);
        emitRow(y, means);
        if (y + 1 == endRow) break;
        const bool enters = y + radius + 1 < height;
        if (enters) loadRow(y + radius + 1, ringRow(y + radius + 1));
        window.update(enters ? ringRow(y + radius + 1) : nullptr, y - radius >= 0 ? ringRow(y - radius) : nullptr);
    }
}

template <class LoadRow, class EmitRow>
void windowMeanRows(int width, int height, int radius, int firstRow, int endRow, LoadRow&& loadRow, EmitRow&& emitRow) {
    if (radius <= kFastWindowRadius)
        fastWindowMean(width, height, radius, firstRow, endRow, loadRow, emitRow);
    else
        clippedWindowMean(width, height, radius, firstRow, endRow, loadRow, emitRow);
}

// The 3 x 3 mean of rows filled in one after the other from the top (into entering()): once the
// row below y is in, the means of row y are written to outRow(y) (the last row's at finish).
class Smooth3x3Stream {
public:
    Smooth3x3Stream(int width, int height)
        : height_(height),
          stride_((static_cast<size_t>(width) + 63) & ~size_t{63}),
          scratch_(stride_ * 4),
          window_(width, height, 1) {}

    uint8_t* entering() const { return slot(next_); }
    // Takes the row filled in entering(); returns the row whose means it wrote, -1 when none.
    template <class OutRow>
    int push(OutRow&& outRow) {
        // The spare fourth slot keeps the leaving row until the entering one is in.
        window_.update(slot(next_), next_ >= 3 ? slot(next_ - 3) : nullptr);
        ++next_;
        return next_ >= 2 ? emit(next_ - 2, outRow) : -1;
    }
    template <class OutRow>
    void finish(OutRow&& outRow) {
        window_.update(nullptr, next_ >= 3 ? slot(next_ - 3) : nullptr);
        emit(next_ - 1, outRow);
    }

private:
    uint8_t* slot(int y) const { return scratch_.at<uint8_t>(stride_ * static_cast<size_t>(y % 4)); }
    template <class OutRow>
    int emit(int y, OutRow& outRow) {
        window_.means(clippedSpan(y, 1, height_), outRow(y));
        return y;
    }

    int height_;
    size_t stride_;
    ScratchLease scratch_;  // before window_: leases end in the reverse order
    FastWindowMeans window_;
    int next_ = 0;
};

// smooth3x3 twice over rows filled in from the top (into entering()), the result written into
// image two rows behind the last row filled in (rows the caller no longer reads).
class SmoothTwiceStream {
public:
    SmoothTwiceStream(int width, int height, uint8_t** image)
        : image_(image), first_(width, height), second_(width, height) {}

    uint8_t* entering() const { return first_.entering(); }
    void push() {
        if (first_.push([this](int) { return second_.entering(); }) >= 0) second_.push(imageRow());
    }
    void finish() {
        first_.finish([this](int) { return second_.entering(); });
        second_.push(imageRow());
        second_.finish(imageRow());
    }

private:
    struct ImageRow {
        uint8_t** image;
        uint8_t* operator()(int y) const { return image[y]; }
    };
    ImageRow imageRow() const { return {image_}; }

    uint8_t** image_;
    Smooth3x3Stream first_, second_;
};

uint8_t* bandMeansPlane(size_t pixels) {
    thread_local std::vector<uint8_t> plane;
    return keptBuffer(plane, pixels);
}

// The window means of every row, in bands of rows on threads when given. The rows a band reads
// around it are written by the bands there: a band's means wait in a plane until the bands
// within its window's reach have read their rows (one run, two steps of each band).
template <class LoadRow, class EmitRow>
void windowMean(ExtractionThreads* threads, int width, int height, int radius, LoadRow&& loadRow, EmitRow&& emitRow) {
    const int bands = std::min(rowBandCount(threads, height), kMaxStepBands);
    if (bands <= 1) return windowMeanRows(width, height, radius, 0, height, loadRow, emitRow);
    uint8_t* plane = bandMeansPlane(static_cast<size_t>(width) * height);
    auto rowOf = [&](int y) { return plane + static_cast<size_t>(y) * width; };
    forEachBandStep(threads, bands, 2, bandReach(height, bands, radius + 1), [&](int band, int step) {
        const int first = bandStart(height, bands, band), end = bandStart(height, bands, band + 1);
        if (step == 0)
            windowMeanRows(width, height, radius, first, end, loadRow, [&](int y, const uint8_t* means) {
                std::memcpy(rowOf(y), means, static_cast<size_t>(width));
            });
        else
            for (int y = first; y < end; ++y) emitRow(y, rowOf(y));
        return true;
    });
}

void meanInPlace(int width, int height, uint8_t** image, int radius, ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    radius = usefulRadius(radius, width, height);
    windowMean(
        threads, width, height, radius,
        [&](int y, uint8_t* dst) { std::memcpy(dst, image[y], static_cast<size_t>(width)); },
        [&](int y, const uint8_t* means) { std::memcpy(image[y], means, static_cast<size_t>(width)); });
}

}  // namespace

void smooth3x3(int width, int height, uint8_t** image, ExtractionThreads* threads) {
    meanInPlace(width, height, image, 1, threads);
}

void boxMean(int width, int height, uint8_t** image, int radius, ExtractionThreads* threads) {
    meanInPlace(width, height, image, radius, threads);
}

void stretchContrast(int width, int height, uint8_t** input, uint8_t** meanImage, int radius,
                     ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    radius = usefulRadius(radius, width, height);
    // A row enters the window before the output reaches it, so its means are still unwritten.
    windowMean(
        threads, width, height, radius,
        [&](int y, uint8_t* dst) { absoluteDifferenceRow(width, meanImage[y], input[y], dst); },
        [&](int y, const uint8_t* deviation) { stretchRow(width, input[y], deviation, meanImage[y]); });
}

void smooth3x3Twice(int width, int height, uint8_t** image, ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    if (rowBandCount(threads, height) > 1) {  // bands: the two passes one after the other
        smooth3x3(width, height, image, threads);
        smooth3x3(width, height, image, threads);
        return;
    }
    SmoothTwiceStream twice(width, height, image);
    for (int y = 0; y < height; ++y) {
        std::memcpy(twice.entering(), image[y], static_cast<size_t>(width));
        twice.push();
    }
    twice.finish();
}

void boxMeanInto(int width, int height, uint8_t* const* src, uint8_t** dst, int radius, ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    radius = usefulRadius(radius, width, height);
    windowMean(
        threads, width, height, radius,
        [&](int y, uint8_t* row) { std::memcpy(row, src[y], static_cast<size_t>(width)); },
        [&](int y, const uint8_t* means) { std::memcpy(dst[y], means, static_cast<size_t>(width)); });
}

namespace {

// What one band of the majority filter works in: two rows and the column sums of one.
struct MajorityScratch {
    uint8_t* rows;
    int* columnSums;
};

// The majority vote of rows first .. end - 1 in place, and their copy when asked. The rows just
// outside them come from above and below: the rows as they were before the filter.
void majorityRows(int width, int height, uint8_t** image, int first, int end, const uint8_t* above,
                  const uint8_t* below, uint8_t** copy, MajorityScratch scratch) {
    if (width >= 3 && height >= 3) {
        uint8_t* previous = scratch.rows;
        uint8_t* current = previous + width;
        int* columnSum = scratch.columnSums;
        const int from = std::max(first, 1), to = std::min(end, height - 1);
        if (from < to) std::memcpy(previous, from == first ? above : image[from - 1], static_cast<size_t>(width));
        for (int y = from; y < to; ++y) {
            std::memcpy(current, image[y], static_cast<size_t>(width));
            const uint8_t* next = y + 1 < end ? image[y + 1] : below;  // not written yet
            for (int x = 0; x < width; ++x) columnSum[x] = previous[x] + current[x] + next[x];
            uint8_t* out = image[y];
            for (int x = 1; x <= width - 2; ++x)
                out[x] = columnSum[x - 1] + columnSum[x] + columnSum[x + 1] >= 1152 ? 255 : 0;
            std::swap(previous, current);
        }
    }
    for (int y = first; y < end; ++y) {
        if (y == 0 || y == height - 1) {
            std::memset(image[y], 255, static_cast<size_t>(width));
        } else {
            image[y][0] = 255;
            image[y][width - 1] = 255;
        }
        if (copy) std::memcpy(copy[y], image[y], static_cast<size_t>(width));
    }
}

}  // namespace

void majority3x3(int width, int height, uint8_t** image, uint8_t** copy, ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    const int bands = rowBandCount(threads, height);
    // Per band: the rows on either side of its upper edge as they were (both neighbours read
    // them), and its scratch; kept by the caller, so that no band allocates.
    thread_local std::vector<uint8_t> keptRows;
    thread_local std::vector<int> keptSums;
    uint8_t* rows = keptBuffer(keptRows, 4 * static_cast<size_t>(bands) * width);
    int* sums = keptBuffer(keptSums, static_cast<size_t>(bands) * width);
    auto edge = [&](int band, int side) { return rows + (4 * static_cast<size_t>(band) + side) * width; };
    auto scratch = [&](int band) { return MajorityScratch{edge(band, 2), sums + static_cast<size_t>(band) * width}; };
    if (bands <= 1) return majorityRows(width, height, image, 0, height, nullptr, nullptr, copy, scratch(0));
    for (int band = 1; band < bands; ++band) {
        const int start = bandStart(height, bands, band);
        std::memcpy(edge(band, 0), image[start - 1], static_cast<size_t>(width));
        std::memcpy(edge(band, 1), image[start], static_cast<size_t>(width));
    }
    forEachNumberedBand(threads, bands, height, [&](int band, int first, int end) {
        majorityRows(width, height, image, first, end, band > 0 ? edge(band, 0) : nullptr,
                     band + 1 < bands ? edge(band + 1, 1) : nullptr, copy, scratch(band));
    });
}

}  // namespace lorix
