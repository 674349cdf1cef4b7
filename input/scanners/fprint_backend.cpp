#include "lorix/parts/fprint_backend.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "input/scanners/fprint_library.h"

namespace lorix {

namespace {

class FprintBackend;

// One opened libfprint device. Closed (on the thread that destroys it) with the object.
class FprintCaptureDevice : public CaptureDevice {
public:
    FprintCaptureDevice(FprintBackend& backend, FpDevice* device);
    ~FprintCaptureDevice() override;

    CaptureStatus capture(CapturedFrame& frame) override;
    void cancel() override;
    void markRemoved() {
        removed_.store(true);
        cancel();
    }
    FpDevice* device() const { return device_; }

private:
    CaptureStatus classify(GError* error) const;

    FprintBackend& backend_;
    const FprintFunctions& fn_;
    FpDevice* device_;
    GCancellable* cancellable_;
    std::atomic<bool> removed_{false};
};

class FprintBackend : public CaptureBackend {
public:
    explicit FprintBackend(std::string fileName) : fileName_(std::move(fileName)) {}
    ~FprintBackend() override { unload(); }

    bool load() override { return library_.isOpen() || library_.open(fileName_); }
    void unload() override {
        terminate();
        library_.close();
    }
    bool initialise() override;
    void terminate() override;
    bool listDevices(std::vector<UareUDevice>& devices) override;
    std::unique_ptr<CaptureDevice> open(const UareUDeviceId& id) override;
    void setDeviceEventHandler(DeviceEventHandler handler) override {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

    const FprintFunctions& fn() const { return library_.fn(); }
    void addOpen(FprintCaptureDevice* device) {
        std::lock_guard lock(mutex_);
        open_.push_back(device);
    }
    void removeOpen(FprintCaptureDevice* device) {
        std::lock_guard lock(mutex_);
        std::erase(open_, device);
    }

private:
    static void onDeviceAdded(FpContext*, FpDevice* device, gpointer self) {
        static_cast<FprintBackend*>(self)->deviceEvent(kDeviceEventAttached, device);
    }
    static void onDeviceRemoved(FpContext*, FpDevice* device, gpointer self) {
        static_cast<FprintBackend*>(self)->deviceEvent(kDeviceEventRemoved, device);
    }
    void deviceEvent(int32_t code, FpDevice* device);
    // The identifier of a device: its place among the devices seen since initialise, from 1.
    UareUDeviceId idOf(FpDevice* device);  // mutex_ held

    std::string fileName_;
    FprintLibrary library_;
    FpContext* context_ = nullptr;
    gulong addedHandler_ = 0;
    gulong removedHandler_ = 0;

    std::mutex mutex_;              // guards what the signal handlers touch
    std::vector<FpDevice*> known_;  // referenced
    std::vector<FprintCaptureDevice*> open_;
    DeviceEventHandler handler_;
};

FprintCaptureDevice::FprintCaptureDevice(FprintBackend& backend, FpDevice* device)
    : backend_(backend), fn_(backend.fn()), device_(device), cancellable_(fn_.g_cancellable_new()) {
    backend_.addOpen(this);
}

FprintCaptureDevice::~FprintCaptureDevice() {
    backend_.removeOpen(this);
    fn_.fp_device_close_sync(device_, nullptr, nullptr);
    fn_.g_object_unref(cancellable_);
    fn_.g_object_unref(device_);
}

void FprintCaptureDevice::cancel() { fn_.g_cancellable_cancel(cancellable_); }

CaptureStatus FprintCaptureDevice::capture(CapturedFrame& frame) {
    GError* error = nullptr;
    FpImage* image = fn_.fp_device_capture_sync(device_, TRUE, cancellable_, &error);
    if (!image) {
        const CaptureStatus status = classify(error);
        if (error) fn_.g_error_free(error);
        return status;
    }
    gsize length = 0;
    const guchar* data = fn_.fp_image_get_data(image, &length);
    frame.width = int32_t(fn_.fp_image_get_width(image));
    frame.height = int32_t(fn_.fp_image_get_height(image));
    frame.fullScale = 255;  // libfprint hands over 8-bit grey
    frame.pixels.assign(data, data + (data ? length : 0));
    fn_.g_object_unref(image);
    return CaptureStatus::Image;
}

CaptureStatus FprintCaptureDevice::classify(GError* error) const {
    if (removed_.load()) return CaptureStatus::Removed;
    if (!error) return CaptureStatus::Failed;
    if (error->domain == fn_.g_io_error_quark() && error->code == G_IO_ERROR_CANCELLED) return CaptureStatus::Cancelled;
    // A poor scan, or an image in which libfprint's own check found no minutiae.
    if (error->domain == fn_.fp_device_retry_quark()) return CaptureStatus::NoImage;
    if (error->domain == fn_.fp_device_error_quark() && error->code == FP_DEVICE_ERROR_REMOVED)
        return CaptureStatus::Removed;
    return CaptureStatus::Failed;
}

bool FprintBackend::initialise() {
    if (context_) return true;
    if (!library_.isOpen()) return false;
    context_ = fn().fp_context_new();
    if (!context_) return false;
    addedHandler_ = fn().g_signal_connect_data(context_, "device-added", G_CALLBACK(&onDeviceAdded), this, nullptr,
                                               GConnectFlags(0));
    removedHandler_ = fn().g_signal_connect_data(context_, "device-removed", G_CALLBACK(&onDeviceRemoved), this,
                                                 nullptr, GConnectFlags(0));
    return true;
}

void FprintBackend::terminate() {
    if (!context_) return;
    fn().g_signal_handler_disconnect(context_, addedHandler_);
    fn().g_signal_handler_disconnect(context_, removedHandler_);
    std::vector<FpDevice*> known;
    {
        std::lock_guard lock(mutex_);
        known.swap(known_);
    }
    for (FpDevice* device : known) fn().g_object_unref(device);
    fn().g_object_unref(context_);
    context_ = nullptr;
}

UareUDeviceId FprintBackend::idOf(FpDevice* device) {
    auto it = std::find(known_.begin(), known_.end(), device);
    if (it == known_.end()) {
        known_.push_back(static_cast<FpDevice*>((fn().g_object_ref)(device)));
        it = known_.end() - 1;
    }
    return UareUDeviceId{uint32_t(it - known_.begin()) + 1u, 0u};
}

void FprintBackend::deviceEvent(int32_t code, FpDevice* device) {
    std::lock_guard lock(mutex_);
    if (code == kDeviceEventRemoved) {
        auto open =
            std::find_if(open_.begin(), open_.end(), [&](FprintCaptureDevice* d) { return d->device() == device; });
        if (open != open_.end()) {
            (*open)->markRemoved();  // its capture reports the removal
            return;
        }
    }
    const UareUDeviceId id = idOf(device);
    if (handler_) handler_(code, id);
}

bool FprintBackend::listDevices(std::vector<UareUDevice>& devices) {
    devices.clear();
    if (!context_) return false;
    GPtrArray* all = fn().fp_context_get_devices(context_);  // owned by the context
    if (!all) return false;
    std::lock_guard lock(mutex_);
    for (guint i = 0; i < all->len; ++i) {
        auto* device = static_cast<FpDevice*>(g_ptr_array_index(all, i));
        if (!fn().fp_device_has_feature(device, FP_DEVICE_FEATURE_CAPTURE)) continue;
        auto text = [](const gchar* s) { return s ? std::string(s) : std::string(); };
        UareUDevice record;
        record.id = idOf(device);
        record.name = text(fn().fp_device_get_name(device));
        record.driver = text(fn().fp_device_get_driver(device));
        record.location = text(fn().fp_device_get_device_id(device));
        devices.push_back(std::move(record));
    }
    return true;
}

std::unique_ptr<CaptureDevice> FprintBackend::open(const UareUDeviceId& id) {
    FpDevice* device = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (id.high == 0 && id.low >= 1 && id.low <= known_.size())
            device = static_cast<FpDevice*>((fn().g_object_ref)(known_[id.low - 1]));
    }
    if (!device) return nullptr;
    GError* error = nullptr;
    if (!fn().fp_device_open_sync(device, nullptr, &error)) {
        if (error) fn().g_error_free(error);
        fn().g_object_unref(device);
        return nullptr;
    }
    return std::make_unique<FprintCaptureDevice>(*this, device);
}

}  // namespace

std::unique_ptr<CaptureBackend> makeFprintBackend(const std::string& fileName) {
    return std::make_unique<FprintBackend>(fileName.empty() ? FprintLibrary::kDefaultFileName : fileName);
}

}  // namespace lorix
