#include "app/sources/compaq_input.h"

#include "app/core/lorix_app.h"
#include "app/core/result_codes.h"
#include "app/core/settings.h"
#include "lorix/images.h"
#include "lorix/scanners.h"

namespace lorix {

namespace {

// Only 278h and 378h are scanner ports; any other setting counts as "not connected", so that
// a damaged configuration never sends the programming sequence to some other port.
bool isScannerPort(int32_t compaqPort) { return compaqPort == 0 || compaqPort == 1; }

uint8_t brightnessOf(const AppSettings& s) { return brightnessValueOf(s.brightnessPosition); }
uint8_t contrastOf(const AppSettings& s) { return contrastCodeOf(s.contrastPosition); }

bool captureWithRetries(ParallelPort& port, std::vector<RawFrame>& frame) {
    for (int attempt = 0; attempt < kCaptureAttempts; ++attempt)
        if (captureFrames(port, 1, frame) >= 0) return true;
    return false;
}

}  // namespace

std::string compaqPortText(int32_t compaqPort) {
    if (compaqPort == 0) return " 278h";
    if (compaqPort == 1) return " 378h";
    return {};
}

CompaqPlatform defaultCompaqPlatform() {
    CompaqPlatform p;
    p.bringUpPortDriver = [](const std::string& dir) { return lorix::bringUpPortDriver(dir); };
    p.openPort = [](uint16_t base) { return openParallelPort(base); };
    p.findInitFile = [](const std::string& dir) { return findScannerInitFile(dir); };
    return p;
}

CCompaqInput::CCompaqInput(CLorixApp& app, CompaqPlatform platform) : app_(app), platform_(std::move(platform)) {}

void CCompaqInput::addHooks(ScannerHooks& hooks) {
    hooks.bringUpPortDriver = [this](const std::string& dir) { return bringUp(dir); };
    hooks.checkCompaqScanner = [this] { return checkCompaqScanner(); };
    hooks.selectCompaqInput = [this] { return selectCompaqInput(); };
    hooks.scanCompaq = [this](FingerprintImage& image) { return scanCompaq(image); };
}

int32_t CCompaqInput::bringUp(const std::string& startupDirectory) {
    initSequence_.clear();
    if (!platform_.bringUpPortDriver || platform_.bringUpPortDriver(startupDirectory) != 0) return E_FAIL;
    // Without its initialisation sequence the scanner cannot be programmed at all.
    const std::string path = platform_.findInitFile ? platform_.findInitFile(startupDirectory) : std::string();
    std::vector<uint8_t> states;
    if (path.empty() || loadScannerInitSequence(path, states) != 0) return E_FAIL;
    initSequence_ = std::move(states);
    return 0;
}

std::unique_ptr<ParallelPort> CCompaqInput::openConfiguredPort() {
    const int32_t setting = app_.settings().compaqPort;
    if (!isScannerPort(setting) || !platform_.openPort) return nullptr;
    return platform_.openPort(compaqPortBase(setting));
}

bool CCompaqInput::detectAt(ParallelPort* port) { return port && detectScanner(*port) == 0; }

void CCompaqInput::warn(const std::string& text) {
    app_.ui().messageBox(text, "WARNING", MessageButtons::Ok, MessageIcon::Warning);
}

bool CCompaqInput::scanCompaq(FingerprintImage& image) {
    const AppSettings& s = app_.settings();
    std::unique_ptr<ParallelPort> port = openConfiguredPort();
    std::vector<RawFrame> frame(1);
    bool captured = false;
    if (port && initSequence_.size() == kInitSequenceStates && image.resize(kScanSide, kScanSide) == 0) {
        configureScanner(*port, initSequence_, contrastOf(s), brightnessOf(s));
        captured = captureWithRetries(*port, frame);
    }
    if (!captured) {
        app_.ui().showNotice("", kCompaqRescanText, kCompaqRescanNoticeMs);
        return false;
    }
    app_.fitLeftViewToRatio(s.compaqImageRatio);
    correctGeometry(frame[0], image);
    app_.ui().refreshLeftView();
    return true;
}

bool CCompaqInput::checkCompaqScanner() {
    const AppSettings& s = app_.settings();
    if (s.compaqAvailable == 0 || !isScannerPort(s.compaqPort)) return false;
    std::unique_ptr<ParallelPort> port = openConfiguredPort();
    if (!detectAt(port.get())) {
        warn(kCompaqSettingsNotDetectedText + compaqPortText(s.compaqPort));
        return false;
    }
    if (initSequence_.size() == kInitSequenceStates)
        programScanner(*port, initSequence_, contrastOf(s), brightnessOf(s));
    return true;
}

bool CCompaqInput::selectCompaqInput() {
    const AppSettings& s = app_.settings();
    std::string refusal;
    if (s.compaqAvailable == 0) {
        refusal = kCompaqUnavailableText;
    } else if (!isScannerPort(s.compaqPort)) {
        refusal = kCompaqNotConnectedText;
    } else if (std::unique_ptr<ParallelPort> port = openConfiguredPort(); !detectAt(port.get())) {
        refusal = kCompaqNotDetectedText + compaqPortText(s.compaqPort);
    }
    if (refusal.empty()) return true;
    warn(refusal);
    app_.setInputSource(NotSelected);
    return false;
}

}  // namespace lorix
