#include "app/sources/uareu_input.h"

#include <cstring>

#include "app/core/log.h"
#include "app/core/lorix_app.h"
#include "app/core/result_codes.h"
#include "app/core/settings.h"
#include "lorix/images.h"

namespace lorix {

namespace {

// The hourglass for the length of a scope.
class BusyCursor {
public:
    explicit BusyCursor(UiPort& ui) : ui_(ui) { ui_.setBusyCursor(true); }
    ~BusyCursor() { ui_.setBusyCursor(false); }

private:
    UiPort& ui_;
};

}  // namespace

CUareUInput::CUareUInput(CLorixApp& app, CUareUScanner& scanner, PostToUiThread post)
    : app_(app), scanner_(scanner), post_(std::move(post)), self_(std::make_shared<CUareUInput*>(this)) {}

CUareUInput::~CUareUInput() {
    scanner_.stopUareUCapture();
    scanner_.watchUareUDevices(nullptr);
}

void CUareUInput::addHooks(ScannerHooks& hooks) {
    hooks.loadUareULibrary = [this] { return scanner_.loadUareULibrary() == 1 ? 0 : E_FAIL; };
    hooks.unloadUareULibrary = [this] { scanner_.unloadUareULibrary(); };
    hooks.startUareUInput = [this] { return startUareUInput(); };
    hooks.stopUareUInput = [this] { stopUareUInput(); };
}

int32_t CUareUInput::startUareUInput() {
    if (app_.settings().uareuAvailable == 0) return E_FAIL;
    BusyCursor busy(app_.ui());
    logText("Start capturing from U.are.U scanner ...");
    int32_t count = 0;
    bool started = scanner_.listUareUDevices(nullptr, count) == 1 && count > 0;
    if (started) {
        UareUDevice first;
        count = 1;
        started = scanner_.listUareUDevices(&first, count) == 1 && count == 1 &&
                  scanner_.startUareUCapture(first.id, &CUareUInput::queueScannerImage, this, 0) != 0;
    }
    if (!started) {
        logText("\t\t!!! FAILED !!!\n\n");
        scanner_.terminateUareU();
        return E_FAIL;  // the core makes the input NotSelected
    }
    std::weak_ptr<CUareUInput*> weak = self_;
    PostToUiThread post = post_;
    scanner_.watchUareUDevices([weak, post](uint32_t message, uint32_t, uint32_t) {
        post([weak, message] {
            if (auto self = weak.lock()) (*self)->onDeviceMessage(message);
        });
    });
    logText("\t\t!!! DONE !!!\n\n");
    return 0;
}

void CUareUInput::stopUareUInput() {
    if (app_.settings().uareuAvailable == 0) return;
    BusyCursor busy(app_.ui());
    logText("Stop capturing from U.are.U scanner ...");
    scanner_.stopUareUCapture();
    queue_.clear();  // images of the stopped capture are not processed any more
    logText("\t\t!!! DONE !!!\n\n");
}

int32_t CUareUInput::queueScannerImage(const UareUImage& image, void* self) {
    auto& input = *static_cast<CUareUInput*>(self);
    if (!input.queue_.push(image)) return -1;
    std::weak_ptr<CUareUInput*> weak = input.self_;
    input.post_([weak] {
        if (auto alive = weak.lock()) (*alive)->drainImages();
    });
    return 0;
}

void CUareUInput::drainImages() {
    // A message box of the workflow lets events through: the images that came meanwhile are
    // taken by the loop below once the box is closed, never by a second workflow inside it.
    if (draining_) return;
    draining_ = true;
    while (auto frame = queue_.pop()) {
        if (app_.inputSource() != UareUScanner) continue;
        if (takeScannerImage(app_, *frame) >= 0) ++imagesTaken_;
    }
    draining_ = false;
}

void CUareUInput::onDeviceMessage(uint32_t message) {
    if (message != kUareUDeviceRemovedMessage && message != kUareUDeviceOtherMessage) return;
    app_.ui().messageBox(kUareUDisconnectedText, "WARNING", MessageButtons::Ok, MessageIcon::Warning);
    app_.setInputSource(NotSelected);
}

int32_t takeScannerImage(CLorixApp& app, const ScannerFrame& frame) {
    FingerprintImage& left = app.inputImage();
    const int32_t sized = left.resize(frame.width, frame.height);
    if (sized < 0) return sized;
    const float ratio = app.settings().uareuImageRatio;
    app.fitLeftViewToRatio(ratio);
    uint8_t* const* rows = left.rowPointers();
    for (int32_t y = 0; y < frame.height; ++y)
        std::memcpy(rows[y], &frame.pixels[size_t(y) * size_t(frame.width)], size_t(frame.width));
    app.ui().refreshLeftView();
    return app.onScannerImage(ratio);
}

}  // namespace lorix
