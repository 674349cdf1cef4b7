#include "engine/extraction/ridge_smoothing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/features.h"
#include "engine/extraction/extraction_threads.h"
#include "engine/extraction/extraction_workspace.h"
#include "engine/extraction/ridge_smoothing_runs.h"

namespace lorix {

namespace {

constexpr int kMeanKernel = 120;  // codes 120..127: the 3 x 3 mean

// What the filter keeps between calls on one thread: the copy of the image it reads, one row of
// results, the kernels as offsets for the current width, and the runs of one row.
struct SmoothingScratch {
    std::vector<uint8_t> smoothed;
    int kernelWidth = -1;
    RunKernel kernels[kMeanKernel + 1];
    std::vector<PixelRun> runs;
    std::vector<uint8_t> keys;
    std::vector<int32_t> starts;

    void prepare(int width) {
        keptBuffer(smoothed, static_cast<size_t>(width) + kRunSlack);
        keptBuffer(runs, static_cast<size_t>(width) + 1);
        keptBuffer(keys, static_cast<size_t>(width) + 1);
        keptBuffer(starts, static_cast<size_t>(width) + 1);
        if (kernelWidth == width) return;
        kernelWidth = width;
        for (int c = 0; c < 120; ++c) {
            const RidgeKernel& k = ridgeKernel[c];
            RunKernel& r = kernels[c];
            r.centre = k.centre;
            r.tapCount = k.tapCount;
            r.total = kRidgeKernelTotal;
            r.inverse = 1.0f / kRidgeKernelTotal;
            for (int i = 0; i < k.tapCount; ++i) {
                r.offset[i] = k.taps[i].dy * width + k.taps[i].dx;
                r.weight[i] = k.taps[i].weight;
            }
        }
        RunKernel& mean = kernels[kMeanKernel];
        mean = RunKernel{};
        mean.centre = 1;
        mean.tapCount = 4;
        mean.total = 9;
        mean.inverse = 1.0f / 9;
        const int32_t offsets[4] = {-width - 1, -width, -width + 1, -1};
        for (int i = 0; i < 4; ++i) mean.offset[i] = offsets[i], mean.weight[i] = 1;
    }
};

// The interior pixels of a row (every tap inside the image) as maximal runs of one kernel,
// skipping pixels whose count is 0 when counts are given. The run starts are found without a
// branch per pixel, since the codes change every few pixels.
int interiorRuns(int width, const uint8_t* codes, const uint8_t* counts, uint8_t* keys, int32_t* starts,
                 PixelRun* runs) {
    constexpr uint8_t kSkipped = 255;
    const int first = kRidgeKernelReach, end = width - kRidgeKernelReach;
    for (int x = first; x < end; ++x) keys[x] = static_cast<uint8_t>(std::min(codes[x] & kCodeMask, kMeanKernel));
    if (counts)
        for (int x = first; x < end; ++x) keys[x] = counts[x] & 7 ? keys[x] : kSkipped;
    int n = 0;
    starts[0] = first;
    for (int x = first + 1; x < end; ++x) {
        starts[n + 1] = x;
        n += keys[x] != keys[x - 1];
    }
    starts[++n] = end;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t key = keys[starts[i]];
        if (key != kSkipped) runs[count++] = PixelRun{starts[i], starts[i + 1] - starts[i], key};
    }
    return count;
}

// How far each code's taps reach along each axis; a border pixel whose kernel stays inside the
// image needs no clipping (its weights then add up to the full total).
struct KernelReach {
    int8_t x[120], y[120];
};

KernelReach buildReach() {
    KernelReach r{};
    for (int c = 0; c < 120; ++c) {
        int rx = 0, ry = 0;
        for (int i = 0; i < ridgeKernel[c].tapCount; ++i) {
            const RidgeTap& t = ridgeKernel[c].taps[i];
            rx = std::max(rx, t.dx < 0 ? -t.dx : +t.dx);
            ry = std::max(ry, t.dy < 0 ? -t.dy : +t.dy);
        }
        r.x[c] = static_cast<int8_t>(rx);
        r.y[c] = static_cast<int8_t>(ry);
    }
    return r;
}


}  // namespace

int smoothedBorderPixel(const uint8_t* src, int width, int height, int x, int y, int code) {
    if (code >= 120) {
        int sum = 0, count = 0;
        for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, height - 1); ++yy)
            for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, width - 1); ++xx) {
                sum += src[static_cast<size_t>(yy) * width + xx];
                ++count;
            }
        return sum / count;
    }
    const RidgeKernel& k = ridgeKernel[code];
    const uint8_t* p = src + static_cast<size_t>(y) * width + x;
    static const KernelReach reach = buildReach();
    const int rx = reach.x[code], ry = reach.y[code];
    if (x >= rx && x < width - rx && y >= ry && y < height - ry) {
        int32_t acc = k.centre * p[0];
        for (int i = 0; i < k.tapCount; ++i) {
            const int offset = k.taps[i].dy * width + k.taps[i].dx;
            acc += k.taps[i].weight * (p[offset] + p[-offset]);
        }
        return acc / kRidgeKernelTotal;
    }
    int32_t acc = k.centre * p[0];
    int32_t total = k.centre;
    auto add = [&](int dy, int dx, int32_t w) {
        const int px = x + dx, py = y + dy;
        if (px < 0 || py < 0 || px >= width || py >= height) return;
        acc += w * src[static_cast<size_t>(py) * width + px];
        total += w;
    };
    for (int i = 0; i < k.tapCount; ++i) {
        const RidgeTap& t = k.taps[i];
        add(t.dy, t.dx, t.weight);
        add(-t.dy, -t.dx, t.weight);
    }
    return acc / total;
}

namespace {

// Rows firstRow .. endRow - 1 of the filter, from src, the row-major copy of the whole image.
void smoothRows(int width, int height, const uint8_t* src, uint8_t** image, uint8_t* const* codeMap,
                uint8_t* const* counts, int firstRow, int endRow) {
    thread_local SmoothingScratch scratch;
    scratch.prepare(width);
    for (int y = firstRow; y < endRow; ++y) {
        const uint8_t* codes = codeMap[y];
        const uint8_t* countRow = counts ? counts[y] : nullptr;
        uint8_t* out = image[y];
        if (countRow) {  // the later extra smoothing passes leave most rows alone
            uint8_t active = 0;
            for (int x = 0; x < width; ++x) active |= countRow[x] & 7;
            if (!active) continue;
        }
        const bool interiorRow = y >= kRidgeKernelReach && y < height - kRidgeKernelReach;
        auto border = [&](int x) {
            if (countRow && (countRow[x] & 7) == 0) return;
            out[x] = static_cast<uint8_t>(smoothedBorderPixel(src, width, height, x, y, codes[x] & kCodeMask));
        };
        if (!interiorRow || width <= 2 * kRidgeKernelReach) {
            for (int x = 0; x < width; ++x) border(x);
            continue;
        }
        for (int x = 0; x < kRidgeKernelReach; ++x) border(x);
        for (int x = width - kRidgeKernelReach; x < width; ++x) border(x);
        const int runCount =
            interiorRuns(width, codes, countRow, scratch.keys.data(), scratch.starts.data(), scratch.runs.data());
        uint8_t* smoothed = scratch.smoothed.data();
        smoothRuns(src + static_cast<size_t>(y) * width, scratch.runs.data(), runCount, scratch.kernels, smoothed);
        if (!countRow) {
            std::memcpy(out + kRidgeKernelReach, smoothed + kRidgeKernelReach, width - 2 * kRidgeKernelReach);
            continue;
        }
        const uint8_t* __restrict active = countRow;
        const uint8_t* __restrict result = smoothed;
        uint8_t* __restrict image = out;
        for (int x = kRidgeKernelReach; x < width - kRidgeKernelReach; ++x) {  // a mask, not a branch
            const uint8_t take = static_cast<uint8_t>(-((active[x] & 7) != 0));
            image[x] = static_cast<uint8_t>((result[x] & take) | (image[x] & ~take));
        }
    }
}

}  // namespace

void smoothAlongCodes(int width, int height, uint8_t** image, uint8_t* const* codeMap, uint8_t* const* counts,
                      ExtractionThreads* threads) {
    if (width <= 0 || height <= 0) return;
    // Every input is a value from before the filter: one copy of the image serves all the bands.
    thread_local std::vector<uint8_t> source;
    uint8_t* src = keptBuffer(source, static_cast<size_t>(width) * height + kRunSlack);
    forEachRowBand(threads, height, [&](int first, int end) {
        for (int y = first; y < end; ++y) std::memcpy(src + static_cast<size_t>(y) * width, image[y], width);
    });
    forEachRowBand(threads, height, [&](int first, int end) {
        smoothRows(width, height, src, image, codeMap, counts, first, end);
    });
}

void smoothAlongRidges(int width, int height, uint8_t** image, uint8_t** pixelMap, ExtractionThreads* threads) {
    smoothAlongCodes(width, height, image, pixelMap, nullptr, threads);
}

}  // namespace lorix
