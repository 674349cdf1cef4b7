// The U.are.U scanner as an input source of the application core: starting and stopping the
// capture with their log lines, the images handed from the capture thread to the
// user-interface thread, and the device events that end the input when the reader goes away.
//
// Everything here runs on the user-interface thread except queueScannerImage, which the
// capture thread calls. The front end gives a way to run work on that thread later (a queued
// event in the window, the terminal's own queue); the capture thread only posts to it, so a
// stop never waits for the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/sources/scanner_hooks.h"
#include "app/sources/scanner_image_queue.h"
#include "lorix/scanners.h"

namespace lorix {

class CLorixApp;

// Runs work on the user-interface thread soon. Callable from any thread; never waits for it.
using PostToUiThread = std::function<void(std::function<void()>)>;

// The device message box text (the spelling is the product's).
inline constexpr const char* kUareUDisconnectedText =
    "UareU scanner is disconnected from the computer.\nCapturing from the scanner will be stpped.";

class CUareUInput {
public:
    CUareUInput(CLorixApp& app, CUareUScanner& scanner, PostToUiThread post);
    ~CUareUInput();  // stops the capture: no capture thread reaches this object afterwards
    CUareUInput(const CUareUInput&) = delete;
    CUareUInput& operator=(const CUareUInput&) = delete;

    // Fills the U.are.U operations of hooks with this input's.
    void addHooks(ScannerHooks& hooks);

    // 0 when capturing; E_FAIL when the input is unavailable or no device could be started.
    int32_t startUareUInput();
    void stopUareUInput();

    // Takes every waiting image through the scanner-event workflow, one at a time.
    void drainImages();
    // A posted device event: removal (and any event but attachment) ends the input.
    void onDeviceMessage(uint32_t message);

    ScannerImageQueue& queue() { return queue_; }
    // How many images have gone through the scanner-event workflow so far.
    int imagesTaken() const { return imagesTaken_; }

private:
    static int32_t queueScannerImage(const UareUImage& image, void* self);

    CLorixApp& app_;
    CUareUScanner& scanner_;
    PostToUiThread post_;
    ScannerImageQueue queue_;
    bool draining_ = false;
    int imagesTaken_ = 0;
    // Posted work holds a weak reference, so that work left in the front end's queue after
    // this object is gone does nothing.
    std::shared_ptr<CUareUInput*> self_;
};

// Steps of the image callback on the user-interface thread: the left view's image takes the
// frame's size and pixels, then the scanner-event workflow runs. A negative code when the image
// cannot be sized (nothing is logged then).
int32_t takeScannerImage(CLorixApp& app, const ScannerFrame& frame);

}  // namespace lorix
