// The U.are.U scanner input: the loaded capture library, its devices and one capture thread
// per capturing device. The capture thread waits for images and hands each to the image
// callback; it never waits for anything but the library, so a stop (which cancels the wait)
// returns without a finger on the reader.
//
// All operations but the callbacks run on one thread, the one that drives the input.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "lorix/parts/capture_backend.h"
#include "lorix/parts/uareu_types.h"

namespace lorix {

// Every byte v becomes trunc(v x 255 / fullScale), cut to 8 bits; a full scale of 255 (or one
// that is not positive) leaves the bytes as they are.
void scaleToFullGrey(uint8_t* pixels, size_t count, int32_t fullScale);

class CUareUScanner {
public:
    explicit CUareUScanner(std::unique_ptr<CaptureBackend> backend);
    ~CUareUScanner();  // stops every capture and unloads
    CUareUScanner(const CUareUScanner&) = delete;
    CUareUScanner& operator=(const CUareUScanner&) = delete;

    // 1 when the library and all its functions were found, otherwise 0.
    int32_t loadUareULibrary();
    void unloadUareULibrary();
    bool loaded() const { return loaded_; }
    bool initialised() const { return initialised_; }

    // Without devices: count = number of devices that can capture (-1 when asking failed).
    // With devices: fills at most count records and sets count to how many it filled.
    // 1 on success, 0 on failure (then every record is cleared).
    int32_t listUareUDevices(UareUDevice* devices, int32_t& count);

    // Device events from now on go to sink as posted messages.
    void watchUareUDevices(UareUDeviceEventSink sink);

    // 1 started, -1 already capturing from that device (success too), 0 failed.
    int32_t startUareUCapture(const UareUDeviceId& id, UareUImageCallback callback, void* userData, int32_t keepImages);
    // Stops the device's capture, or with no identifier every capture from the last started
    // to the first. Always 1.
    int32_t stopUareUCapture(std::optional<UareUDeviceId> id = std::nullopt);
    // Whether a capture for the device is in the list (its thread may have ended).
    bool capturing(const UareUDeviceId& id) const;

    // The library's end after a failed input start; the next operation starts it again.
    void terminateUareU();

private:
    struct Capture;

    bool ensureUareUInit();
    void runCapture(Capture& capture);
    void postDeviceEvent(int32_t code, const UareUDeviceId& id);

    std::unique_ptr<CaptureBackend> backend_;
    bool loaded_ = false;
    bool initialised_ = false;
    std::vector<std::unique_ptr<Capture>> captures_;  // touched by the driving thread only

    mutable std::mutex sinkMutex_;
    UareUDeviceEventSink sink_;
};

}  // namespace lorix
