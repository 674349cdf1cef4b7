// The records of the U.are.U scanner input: a listed device, the image handed to the image
// callback, and the device events posted to the main window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lorix {

// Eight bytes that name one device for as long as the library stays loaded.
struct UareUDeviceId {
    uint32_t low = 0;
    uint32_t high = 0;
    bool operator==(const UareUDeviceId&) const = default;
};

// One device that can capture images, as listUareUDevices fills it.
struct UareUDevice {
    UareUDeviceId id;
    std::string name;      // the reader's product name
    std::string driver;    // the driver that runs it
    std::string location;  // where it is attached (bus and port)
};

// The image given to the image callback. rows[0] is the top row; each row holds width grey
// values, 0 black .. 255 white, as the reader sees the finger. The rows stay valid only during
// the call.
struct UareUImage {
    uint32_t deviceIdLow = 0;
    uint32_t deviceIdHigh = 0;
    const uint8_t* const* rows = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t passThrough0 = 0;  // device values handed on unchanged (0 where the reader has none)
    int32_t passThrough1 = 0;
};

// Called on the capture thread once per image; its result is ignored.
using UareUImageCallback = int32_t (*)(const UareUImage& image, void* userData);

// The messages that device events become: attached, removed, any other event.
inline constexpr uint32_t kUareUDeviceAttachedMessage = 0x401;
inline constexpr uint32_t kUareUDeviceRemovedMessage = 0x402;
inline constexpr uint32_t kUareUDeviceOtherMessage = 0x403;

// Device event codes as the capture layer reports them.
inline constexpr int32_t kDeviceEventAttached = 0;
inline constexpr int32_t kDeviceEventRemoved = 1;

// The message for a device event code.
constexpr uint32_t deviceEventMessage(int32_t code) {
    return code == kDeviceEventAttached  ? kUareUDeviceAttachedMessage
           : code == kDeviceEventRemoved ? kUareUDeviceRemovedMessage
                                         : kUareUDeviceOtherMessage;
}

// Receives (message, high half, low half of the device identifier). It is called on capture
// threads and on threads of the library, so it must only post to the window's queue.
using UareUDeviceEventSink = std::function<void(uint32_t message, uint32_t param1, uint32_t param2)>;

}  // namespace lorix
