#include "lorix/parts/uareu_scanner.h"

#include <algorithm>
#include <utility>

namespace lorix {

namespace {

// Larger frames than this are taken for a fault of the library and skipped.
constexpr int32_t kMaxFrameSide = 4096;

bool frameIsSound(const CapturedFrame& frame) {
    return frame.width > 0 && frame.height > 0 && frame.width <= kMaxFrameSide && frame.height <= kMaxFrameSide &&
           frame.pixels.size() == size_t(frame.width) * size_t(frame.height);
}

}  // namespace

void scaleToFullGrey(uint8_t* pixels, size_t count, int32_t fullScale) {
    if (fullScale <= 0 || fullScale == 255) return;
    const float scale = 255.0f / float(fullScale);
    for (size_t i = 0; i < count; ++i) {
        pixels[i] = uint8_t(uint32_t(float(pixels[i]) * scale) & 0xFFu);
    }
}

struct CUareUScanner::Capture {
    UareUDeviceId id;
    UareUImageCallback callback = nullptr;
    void* userData = nullptr;
    int32_t keepImages = 0;
    std::unique_ptr<CaptureDevice> device;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

CUareUScanner::CUareUScanner(std::unique_ptr<CaptureBackend> backend) : backend_(std::move(backend)) {}

CUareUScanner::~CUareUScanner() {
    stopUareUCapture();
    unloadUareULibrary();
}

int32_t CUareUScanner::loadUareULibrary() {
    if (loaded_) return 1;
    loaded_ = backend_ && backend_->load();
    return loaded_ ? 1 : 0;
}

void CUareUScanner::unloadUareULibrary() {
    if (!loaded_) return;
    stopUareUCapture();
    backend_->setDeviceEventHandler(nullptr);
    if (initialised_) backend_->terminate();
    initialised_ = false;
    backend_->unload();
    loaded_ = false;
}

bool CUareUScanner::ensureUareUInit() {
    if (!loaded_) return false;
    if (!initialised_) initialised_ = backend_->initialise();
    return initialised_;
}

void CUareUScanner::terminateUareU() {
    if (!initialised_) return;
    stopUareUCapture();
    backend_->terminate();
    initialised_ = false;
}

int32_t CUareUScanner::listUareUDevices(UareUDevice* devices, int32_t& count) {
    if (devices) {
        for (int32_t i = 0; i < count; ++i) devices[i] = UareUDevice{};
    }
    std::vector<UareUDevice> listed;
    if (!ensureUareUInit() || !backend_->listDevices(listed)) {
        if (!devices) count = -1;
        return 0;
    }
    if (!devices) {
        count = int32_t(std::min<size_t>(listed.size(), INT32_MAX));
        return 1;
    }
    const int32_t filled = std::max(0, std::min(count, int32_t(std::min<size_t>(listed.size(), INT32_MAX))));
    for (int32_t i = 0; i < filled; ++i) devices[i] = std::move(listed[size_t(i)]);
    count = filled;
    return 1;
}

void CUareUScanner::watchUareUDevices(UareUDeviceEventSink sink) {
    const bool watching = static_cast<bool>(sink);
    {
        std::lock_guard lock(sinkMutex_);
        sink_ = std::move(sink);
    }
    if (!watching) {
        if (initialised_) backend_->setDeviceEventHandler(nullptr);
        return;
    }
    if (!ensureUareUInit()) return;
    backend_->setDeviceEventHandler([this](int32_t code, const UareUDeviceId& id) { postDeviceEvent(code, id); });
}

void CUareUScanner::postDeviceEvent(int32_t code, const UareUDeviceId& id) {
    std::lock_guard lock(sinkMutex_);
    if (sink_) sink_(deviceEventMessage(code), id.high, id.low);
}

bool CUareUScanner::capturing(const UareUDeviceId& id) const {
    return std::any_of(captures_.begin(), captures_.end(), [&](const auto& c) { return c->id == id; });
}

int32_t CUareUScanner::startUareUCapture(const UareUDeviceId& id, UareUImageCallback callback, void* userData,
                                         int32_t keepImages) {
    if (capturing(id)) return -1;
    if (!ensureUareUInit()) return 0;
    auto capture = std::make_unique<Capture>();
    capture->id = id;
    capture->callback = callback;
    capture->userData = userData;
    capture->keepImages = keepImages;
    capture->device = backend_->open(id);
    if (!capture->device) return 0;
    Capture& running = *capture;
    capture->thread = std::thread([this, &running] { runCapture(running); });
    captures_.push_back(std::move(capture));
    return 1;
}

void CUareUScanner::runCapture(Capture& capture) {
    CapturedFrame frame;
    std::vector<const uint8_t*> rows;
    while (!capture.stopping.load()) {
        const CaptureStatus status = capture.device->capture(frame);
        if (capture.stopping.load()) return;
        switch (status) {
            case CaptureStatus::NoImage: continue;
            case CaptureStatus::Cancelled:
            case CaptureStatus::Failed: return;
            case CaptureStatus::Removed: postDeviceEvent(kDeviceEventRemoved, capture.id); return;
            case CaptureStatus::Image: break;
        }
        if (!frameIsSound(frame)) continue;
        scaleToFullGrey(frame.pixels.data(), frame.pixels.size(), frame.fullScale);
        rows.resize(size_t(frame.height));
        for (int32_t y = 0; y < frame.height; ++y) rows[size_t(y)] = &frame.pixels[size_t(y) * size_t(frame.width)];
        UareUImage image;
        image.deviceIdLow = capture.id.low;
        image.deviceIdHigh = capture.id.high;
        image.rows = rows.data();
        image.width = frame.width;
        image.height = frame.height;
        if (capture.callback) capture.callback(image, capture.userData);
        if (capture.keepImages == 0) capture.device->flushImages();
    }
}

int32_t CUareUScanner::stopUareUCapture(std::optional<UareUDeviceId> id) {
    for (size_t i = captures_.size(); i-- > 0;) {
        Capture& capture = *captures_[i];
        if (id && !(capture.id == *id)) continue;
        capture.stopping.store(true);
        capture.device->cancel();
        if (capture.thread.joinable()) capture.thread.join();
        capture.device.reset();
        captures_.erase(captures_.begin() + ptrdiff_t(i));
    }
    return 1;
}

}  // namespace lorix
