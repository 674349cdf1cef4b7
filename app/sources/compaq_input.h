// The parallel-port ("Compaq") scanner as an input source of the application core: the port
// bring-up at start-up (port access and the scanner's initialisation sequence), the scan that
// the workflows call for their item, the check that the settings dialog runs on OK, and the
// check of the "&Compaq scanner" command before its run.
//
// The scanner keeps no state between scans: each opens the port, sends the whole programming
// sequence with the current brightness and contrast, captures and closes the port again, so
// that a printer may use the port meanwhile. Everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/sources/scanner_hooks.h"
#include "lorix/scanners.h"

namespace lorix {

class CLorixApp;
class FingerprintImage;

inline constexpr const char* kCompaqRescanText = "Rescan fingerprint";
inline constexpr int kCompaqRescanNoticeMs = 2000;
inline constexpr const char* kCompaqUnavailableText = "Can not use Compaq scanner for input";
inline constexpr const char* kCompaqNotConnectedText = "Compaq scanner does not connected";
inline constexpr const char* kCompaqNotDetectedText = "No Compaq scanner detected on";
inline constexpr const char* kCompaqSettingsNotDetectedText = "No Zodarid detected on";

// " 278h" or " 378h" by the setting compaqPort; empty for "not connected".
std::string compaqPortText(int32_t compaqPort);

// What the input takes from the machine; the defaults reach the real port (or the simulated
// scanner of LORIX_SIMULATED_SCANNER).
struct CompaqPlatform {
    // 0 when the port registers can be used from this process, an error number otherwise.
    std::function<int32_t(const std::string& startupDirectory)> bringUpPortDriver;
    // The port at base for one operation; null when it cannot be opened now.
    std::function<std::unique_ptr<ParallelPort>(uint16_t base)> openPort;
    // The path of the initialisation sequence file; empty when there is none.
    std::function<std::string(const std::string& startupDirectory)> findInitFile;
};

CompaqPlatform defaultCompaqPlatform();

class CCompaqInput {
public:
    explicit CCompaqInput(CLorixApp& app, CompaqPlatform platform = defaultCompaqPlatform());
    CCompaqInput(const CCompaqInput&) = delete;
    CCompaqInput& operator=(const CCompaqInput&) = delete;

    // Fills the parallel-port operations of hooks with this input's.
    void addHooks(ScannerHooks& hooks);

    // Start-up: port access, then the initialisation sequence. 0, or E_FAIL when either is
    // missing (the core then logs the failure and marks the input unavailable).
    int32_t bringUp(const std::string& startupDirectory);
    // One scan into image (the left view's): true when it holds a new 360 x 360 scan and the
    // left view has been repainted; false after the "Rescan fingerprint" notice.
    bool scanCompaq(FingerprintImage& image);
    // The settings dialog's OK: nothing when the input is unavailable or not connected;
    // otherwise a warning when the scanner does not answer, or else the new brightness and
    // contrast left in the device. True when the scanner answered.
    bool checkCompaqScanner();
    // The "&Compaq scanner" command before its run: the refusals with their warnings (the
    // input then NotSelected); true when the scanner answered and the run may start.
    bool selectCompaqInput();

    const std::vector<uint8_t>& initSequence() const { return initSequence_; }

private:
    // The port of the setting compaqPort, or null when it cannot be had.
    std::unique_ptr<ParallelPort> openConfiguredPort();
    static bool detectAt(ParallelPort* port);
    void warn(const std::string& text);

    CLorixApp& app_;
    CompaqPlatform platform_;
    std::vector<uint8_t> initSequence_;
};

}  // namespace lorix
