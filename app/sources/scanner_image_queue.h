// The hand-over of scanner images from a capture thread to the user-interface thread. The
// capture thread copies each image in and never waits for the user-interface thread; that
// thread takes the images out and runs the scanner-event workflow on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "lorix/scanners.h"

namespace lorix {

// One scanner image owned by the queue: width x height grey bytes, top row first.
struct ScannerFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Images taken before the user-interface thread has caught up with them are few; more than
// this many waiting means it is stuck, and newer images are dropped rather than piled up.
inline constexpr size_t kScannerQueueCapacity = 4;

class ScannerImageQueue {
public:
    explicit ScannerImageQueue(size_t capacity = kScannerQueueCapacity) : capacity_(capacity) {}

    // Any thread. false when the queue is full or the image has no pixels.
    bool push(const UareUImage& image);
    // The oldest image, or nothing.
    std::optional<ScannerFrame> pop();
    void clear();
    size_t size() const;

private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::deque<ScannerFrame> frames_;
};

}  // namespace lorix
