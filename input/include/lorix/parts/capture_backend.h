// The capture interface between the U.are.U scanner input and the library that drives the
// reader. The libfprint layer implements it for real readers; tests put a fake in its place.
//
// Threads: load, unload, initialise, terminate, listDevices, open and setDeviceEventHandler
// run on the thread that drives the input (the user-interface thread). A CaptureDevice is used
// by its capture thread only, except cancel, which any thread may call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lorix/parts/uareu_types.h"

namespace lorix {

// One image as the library handed it over: width x height grey bytes, top row first.
struct CapturedFrame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fullScale = 255;  // the grey value the reader gives to white
    std::vector<uint8_t> pixels;
};

enum class CaptureStatus {
    Image,      // frame holds an image
    NoImage,    // the scan did not give a usable image (retry, no minutiae): wait for the next
    Cancelled,  // cancel() was called
    Removed,    // the device went away
    Failed,     // the device cannot capture any more
};

// An opened device. Destroying it closes the device.
class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    // Waits for the next finger and its image. Returns Cancelled at once once cancel() ran.
    virtual CaptureStatus capture(CapturedFrame& frame) = 0;
    // Makes a running or later capture return Cancelled. Callable from any thread.
    virtual void cancel() = 0;
    // Drops images the library has queued; nothing where it queues none.
    virtual void flushImages() {}
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;

    // Makes the library usable: true when every function it needs was found.
    virtual bool load() = 0;
    virtual void unload() = 0;
    // The library's own start and end; initialise may run again after terminate.
    virtual bool initialise() = 0;
    virtual void terminate() = 0;

    // The devices that can capture images, in the library's order; false when asking failed.
    virtual bool listDevices(std::vector<UareUDevice>& devices) = 0;
    // Opens a listed device for capturing; nullptr when it cannot be opened.
    virtual std::unique_ptr<CaptureDevice> open(const UareUDeviceId& id) = 0;

    // Device attach and removal events, with kDeviceEvent codes; called on any thread.
    // A removal of an open device is reported by its capture (Removed), not here.
    using DeviceEventHandler = std::function<void(int32_t code, const UareUDeviceId& id)>;
    virtual void setDeviceEventHandler(DeviceEventHandler handler) = 0;
};

}  // namespace lorix
