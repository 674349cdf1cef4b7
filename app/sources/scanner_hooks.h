// The scanner bring-up and input operations that the core calls at start-up, shut-down and on
// the scanner commands. The scanner layers install them; an absent hook means this front end
// has no such scanner: the input is then unavailable and nothing is logged for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lorix {

class FingerprintImage;

struct ScannerHooks {
    // Parallel-port scanner. Makes the port registers reachable; 0 or a failure code.
    std::function<int32_t(const std::string& startupDirectory)> bringUpPortDriver;
    // Looks for the scanner at the configured port and hands it brightness and contrast;
    // true when it answered (it has shown its own warning otherwise).
    std::function<bool()> checkCompaqScanner;
    // The "&Compaq scanner" command's check before its run: shows why the scanner cannot be
    // used (the input then NotSelected) and answers false; true when the scanner answered.
    std::function<bool()> selectCompaqInput;
    // One scan into image; false when it failed (it has shown its own notice).
    std::function<bool(FingerprintImage& image)> scanCompaq;

    // U.are.U scanner. Loads the library; 0 or a failure code.
    std::function<int32_t()> loadUareULibrary;
    std::function<void()> unloadUareULibrary;
    // Starts the capture; on failure it has logged why and set the input to NotSelected.
    std::function<int32_t()> startUareUInput;
    // Stops the capture with its log lines; nothing when it is not running.
    std::function<void()> stopUareUInput;
};

}  // namespace lorix
