#include "app/sources/scanner_image_queue.h"

namespace lorix {

bool ScannerImageQueue::push(const UareUImage& image) {
    if (image.width <= 0 || image.height <= 0 || !image.rows) return false;
    {
        std::lock_guard lock(mutex_);
        if (frames_.size() >= capacity_) return false;
    }
    // Copied outside the lock: the capture thread owns the rows during this call.
    ScannerFrame frame;
    frame.width = image.width;
    frame.height = image.height;
    frame.pixels.reserve(size_t(image.width) * size_t(image.height));
    for (int32_t y = 0; y < image.height; ++y)
        frame.pixels.insert(frame.pixels.end(), image.rows[y], image.rows[y] + image.width);
    std::lock_guard lock(mutex_);
    if (frames_.size() >= capacity_) return false;
    frames_.push_back(std::move(frame));
    return true;
}

std::optional<ScannerFrame> ScannerImageQueue::pop() {
    std::lock_guard lock(mutex_);
    if (frames_.empty()) return std::nullopt;
    ScannerFrame frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
}

void ScannerImageQueue::clear() {
    std::lock_guard lock(mutex_);
    frames_.clear();
}

size_t ScannerImageQueue::size() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

}  // namespace lorix
