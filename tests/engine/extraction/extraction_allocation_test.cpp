// Memory per extraction is taken once per thread: the second extraction of an image of the same
// size allocates nothing, on one thread and on several. This binary replaces the global
// operator new so that it can count; it counts on every thread while a test measures (the pool's
// threads are the only others then) and keeps the call stacks of the first allocations to show
// where they come from. Not under the sanitizers, which bring their own operator new.
#include <execinfo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "engine/core/byte_image.h"
#include "engine/core/geometry.h"
#include "engine/extraction/binarization/binarization.h"
#include "engine/extraction/image_filters/image_filters.h"
#include "engine/extraction/orientation/block_orientation.h"
#include "engine/extraction/orientation/pixel_orientation.h"
#include "engine/extraction/reorientation/reorientation.h"
#include "engine/extraction/ridge_smoothing/ridge_smoothing.h"
#include "engine/extraction/segmentation/segmentation.h"
#include "engine/extraction/stage_test_support.h"
#include "engine/extraction/thinning/thinning.h"
#include "engine/fvc_images_test_support.h"
#include "lorix/parts/database_record.h"
#include "lorix/parts/extraction.h"
#include "lorix/parts/extraction_threads.h"
#include "lorix/parts/features.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LORIX_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LORIX_SANITIZED_BUILD 1
#endif
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

// The stacks of the first allocations, one per place that allocates (the same first frames).
constexpr int kKeptStacks = 256, kStackDepth = 12;
void* stacks[kKeptStacks][kStackDepth];
int stackDepths[kKeptStacks], stackCounts[kKeptStacks];
int keptStacks = 0;
std::atomic_flag stacksBusy = ATOMIC_FLAG_INIT;  // the pool's threads allocate too

[[maybe_unused]] void noteAllocation() {  // unused under the sanitizers
    if (!counting.load(std::memory_order_relaxed)) return;
    allocations.fetch_add(1);
    void* stack[kStackDepth];
    const int depth = backtrace(stack, kStackDepth);  // warmed up: allocates nothing
    const int same = std::min(depth, 4);
    while (stacksBusy.test_and_set(std::memory_order_acquire)) {
    }
    int i = 0;
    while (i < keptStacks && !(stackDepths[i] >= same && std::equal(stack, stack + same, stacks[i]))) ++i;
    if (i < keptStacks) {
        ++stackCounts[i];
    } else if (keptStacks < kKeptStacks) {
        std::copy_n(stack, depth, stacks[keptStacks]);
        stackDepths[keptStacks] = depth;
        stackCounts[keptStacks++] = 1;
    }
    stacksBusy.clear(std::memory_order_release);
}

}  // namespace

#ifndef LORIX_SANITIZED_BUILD
// What operator new returns, free takes (the compiler cannot see that through the replacement).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    noteAllocation();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    noteAllocation();
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(size_t size, std::align_val_t align) {
    noteAllocation();
    const auto a = static_cast<size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
#endif

namespace lorix {
namespace {

// A shared FVC image when the data is there, ridges of the same size otherwise.
fvc::GreyImage sample() {
    fvc::GreyImage image;
    const auto files = fvc::fvcImages(LORIX_SHARED_DATA);
    if (!files.empty() && fvc::readGreyTiff(files.front(), image)) return image;
    const test::TestImage ridges = test::ridgeImage(388, 374, 33.0, 9.0);
    image.width = ridges.width();
    image.height = ridges.height();
    image.pixels.assign(ridges.pixels().begin(), ridges.pixels().end());
    image.aim();
    return image;
}

// How many allocations an extraction of the same image makes after the first one, with the
// stacks printed when it allocates. A pool thread allocates its scratch for a stage the first
// time it takes one of that stage's bands, and a thread late for every run of a stage (a loaded
// machine) takes none: on threads, up to eight later extractions until one allocates nothing,
// which one does unless something allocates in every extraction.
int allocationsOfSecondExtraction(const fvc::GreyImage& image, int ratio, ExtractionThreads* threads) {
    fvc::GreyImage work = image;
    work.aim();
    FeaturesBuffer features;
    SingularPoints singular{};
    extractFeatures(work.width, work.height, work.rows.data(), ratio, *features, singular, nullptr, threads);
    int n = 0;
    for (int attempt = 0; attempt < (threads ? 8 : 1); ++attempt) {
        work.pixels = image.pixels;
        keptStacks = 0;
        allocations = 0;
        counting = true;
        extractFeatures(work.width, work.height, work.rows.data(), ratio, *features, singular, nullptr, threads);
        counting = false;
        n = allocations.load();
        if (n == 0) break;
    }
    for (int i = 0; i < keptStacks; ++i) {
        std::fprintf(stderr, "%d allocations from:\n", stackCounts[i]);
        backtrace_symbols_fd(stacks[i] + 1, stackDepths[i] - 1, 2);
    }
    keptStacks = 0;
    return n;
}

TEST(ExtractionAllocations, SecondExtractionOfTheSameSizeAllocatesNothing) {
#ifdef LORIX_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers bring their own operator new";
#endif
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder before anything is counted
    const fvc::GreyImage image = sample();
    ExtractionThreads threads(4);
    for (int ratio : {100, 137}) {
        EXPECT_EQ(allocationsOfSecondExtraction(image, ratio, nullptr), 0) << "one thread, ratio " << ratio;
        EXPECT_EQ(allocationsOfSecondExtraction(image, ratio, &threads), 0) << "4 threads, ratio " << ratio;
    }
}

}  // namespace
}  // namespace lorix
