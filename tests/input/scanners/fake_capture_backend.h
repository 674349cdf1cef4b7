// A capture library in memory: the test lists devices, scripts what each capture returns and
// watches what the input did with the library. Captures block until the test hands them an
// outcome or they are cancelled, as a reader waits for a finger.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "lorix/parts/capture_backend.h"

namespace lorix::testing {

// Stands in for a capture library so that a scanner can be tested without a reader. The test and
// the capture threads meet in one shared FakeLibrary: the test queues outcomes per device, and a
// blocked capture takes them from the front in order. A single condition variable announces
// changes in both directions, to captures waiting for an outcome and to tests waiting for a state.
// The backend and its devices share ownership of the library, so a test that keeps its own pointer
// can read the counters after they are gone.
struct FakeLibrary {
    std::mutex mutex;
    std::condition_variable changed;

    bool loadable = true;
    bool initialisable = true;
    bool listable = true;
    std::vector<UareUDevice> devices;
    std::set<uint32_t> unopenable;  // by identifier low half
    // Keyed like unopenable. A queue belongs to the identifier, not to an open device, so outcomes
    // may be pushed before the device is opened.
    std::map<uint32_t, std::deque<std::pair<CaptureStatus, CapturedFrame>>> outcomes;

    int loads = 0, unloads = 0, initialises = 0, terminates = 0;
    int opens = 0, closes = 0, flushes = 0;
    int waitingCaptures = 0;  // captures blocked for lack of an outcome
    CaptureBackend::DeviceEventHandler handler;

    void addDevice(uint32_t low, std::string name = "Fake reader") {
        std::lock_guard lock(mutex);
        devices.push_back(UareUDevice{{low, 0}, std::move(name), "fake", "bus " + std::to_string(low)});
    }
    void push(uint32_t low, CaptureStatus status, CapturedFrame frame = {}) {
        std::lock_guard lock(mutex);
        outcomes[low].emplace_back(status, std::move(frame));
        // Wakes all waiters because captures of every device and the test share one condition
        // variable; waking just one could pick a thread whose condition still fails.
        changed.notify_all();
    }
    // Builds the frame row by row from the top before push takes the lock, so pixel runs without
    // the mutex held.
    void pushImage(uint32_t low, int32_t width, int32_t height, std::function<uint8_t(int, int)> pixel,
                   int32_t fullScale = 255) {
        CapturedFrame frame;
        frame.width = width;
        frame.height = height;
        frame.fullScale = fullScale;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) frame.pixels.push_back(pixel(x, y));
        push(low, CaptureStatus::Image, std::move(frame));
    }
    // Waits (at most a few seconds) until pred holds under the lock.
    bool waitUntil(const std::function<bool()>& pred) {
        // pred runs with the mutex held, so it must read the fields directly; calling push or
        // addDevice from it would lock the same mutex twice. On a timeout the result is pred's
        // last value.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), pred);
    }
    void raiseDeviceEvent(int32_t code, uint32_t low) {
        CaptureBackend::DeviceEventHandler h;
        {
            std::lock_guard lock(mutex);
            // The handler is copied under the lock and called after its release, so it may use the
            // library again without a deadlock.
            h = handler;
        }
        if (h) h(code, UareUDeviceId{low, 0});
    }
};

class FakeCaptureDevice : public CaptureDevice {
public:
    FakeCaptureDevice(std::shared_ptr<FakeLibrary> library, uint32_t low) : lib_(std::move(library)), low_(low) {}
    ~FakeCaptureDevice() override {
        std::lock_guard lock(lib_->mutex);
        ++lib_->closes;
        lib_->changed.notify_all();
    }
    CaptureStatus capture(CapturedFrame& frame) override {
        std::unique_lock lock(lib_->mutex);
        // The reference stays valid while the wait gives up the lock, since adding entries to a
        // std::map does not move existing ones.
        auto& queue = lib_->outcomes[low_];
        ++lib_->waitingCaptures;
        lib_->changed.notify_all();
        lib_->changed.wait(lock, [&] { return cancelled_ || !queue.empty(); });
        --lib_->waitingCaptures;
        lib_->changed.notify_all();
        // Cancellation wins over queued outcomes and is not reset, so later captures on this
        // device also end at once.
        if (cancelled_) return CaptureStatus::Cancelled;
        auto [status, next] = std::move(queue.front());
        queue.pop_front();
        frame = std::move(next);
        return status;
    }
    void cancel() override {
        std::lock_guard lock(lib_->mutex);
        cancelled_ = true;
        lib_->changed.notify_all();
    }
    void flushImages() override {
        std::lock_guard lock(lib_->mutex);
        ++lib_->flushes;
        lib_->changed.notify_all();
    }

private:
    std::shared_ptr<FakeLibrary> lib_;
    uint32_t low_;
    bool cancelled_ = false;  // guarded by the library's mutex
};

class FakeCaptureBackend : public CaptureBackend {
public:
    explicit FakeCaptureBackend(std::shared_ptr<FakeLibrary> library) : lib_(std::move(library)) {}

    // count returns true just to let the flag decide the result; failed calls are counted too.
    bool load() override { return count(lib_->loads) && lib_->loadable; }
    void unload() override { count(lib_->unloads); }
    bool initialise() override { return count(lib_->initialises) && lib_->initialisable; }
    void terminate() override { count(lib_->terminates); }
    bool listDevices(std::vector<UareUDevice>& devices) override {
        std::lock_guard lock(lib_->mutex);
        devices = lib_->devices;
        return lib_->listable;
    }
    std::unique_ptr<CaptureDevice> open(const UareUDeviceId& id) override {
        {
            std::lock_guard lock(lib_->mutex);
            ++lib_->opens;
            // The refused open has already been counted.
            if (lib_->unopenable.contains(id.low)) return nullptr;
        }
        return std::make_unique<FakeCaptureDevice>(lib_, id.low);
    }
    void setDeviceEventHandler(DeviceEventHandler handler) override {
        std::lock_guard lock(lib_->mutex);
        lib_->handler = std::move(handler);
    }

private:
    bool count(int& counter) {
        std::lock_guard lock(lib_->mutex);
        ++counter;
        return true;
    }
    std::shared_ptr<FakeLibrary> lib_;
};

}  // namespace lorix::testing
