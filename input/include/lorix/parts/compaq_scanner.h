// The parallel-port fingerprint scanner ("Compaq scanner"): its detection handshake, the
// programming sequence clocked out on three control lines, the frame capture from the data
// register and the geometric correction of a raw frame into a 360 x 360 image.
//
// A line state is one byte: bit 7 select, bit 6 data, bit 5 clock. It goes out as the control
// value ((NOT s) AND 0x40) >> 3 | (s AND 0x80) >> 5 | (s AND 0x20) >> 4, so data is inverted
// on register bit 3, select is bit 2, clock bit 1, and the data direction bit stays 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lorix/parts/fingerprint_image.h"
#include "lorix/parts/parallel_port.h"

namespace lorix {

inline constexpr int kRawFrameRows = 292;
inline constexpr int kRawFrameColumns = 360;
inline constexpr int kScanSide = 360;
inline constexpr size_t kInitSequenceStates = 15837;
inline constexpr size_t kCaptureChunkBytes = 150000;
inline constexpr int kDetectRounds = 256;
inline constexpr int32_t kScannerSilent = -4;    // detectScanner: no answer
inline constexpr int32_t kNoCompleteFrame = -2;  // captureFrames: byte limit reached
// The device data file with the initialisation sequence, one line state per byte.
inline constexpr const char* kScannerInitFileName = "lorix-scanner-init.bin";

// 292 rows of 360 bytes, zero-filled.
struct RawFrame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kRawFrameRows) * kRawFrameColumns, 0);
    uint8_t* row(int r) { return pixels.data() + size_t(r) * kRawFrameColumns; }
    const uint8_t* row(int r) const { return pixels.data() + size_t(r) * kRawFrameColumns; }
};

uint8_t controlValueOf(uint8_t lineState);
// Expands run notation ("00x13 10x7 11x1", a missing count meaning 1) into line states:
// select and data constant, the clock low, high, low, ... from the run's start.
std::vector<uint8_t> expandRuns(std::string_view runs);
// A parameter byte, most significant bit first, 15 states per bit: 1d x1, 0d x7, 1d x7.
void appendParameterByte(std::vector<uint8_t>& states, uint8_t value);
// Every line state of a configuration, in order: the initialisation sequence, brightness,
// sequence B, brightness, C, contrast code, D, contrast code, E.
std::vector<uint8_t> programmingSequence(const std::vector<uint8_t>& initSequence, uint8_t contrastCode,
                                         uint8_t brightness);

// The value each column's pixels move up by in the last correction step.
const std::vector<int>& columnShift();

// The port base of the setting compaqPort (0: 278h, 1: 378h); 0 for "not connected" (2).
inline uint16_t compaqPortBase(int compaqPort) {
    return compaqPort == 0 ? kPortBase278 : compaqPort == 1 ? kPortBase378 : 0;
}

// The brightness value and contrast code that the settings give the scanner.
inline uint8_t brightnessValueOf(int brightnessPosition) { return uint8_t(200 - brightnessPosition); }
inline uint8_t contrastCodeOf(int contrastPosition) {
    static constexpr uint8_t codes[4] = {0, 1, 3, 7};
    return contrastPosition >= 0 && contrastPosition < 4 ? codes[contrastPosition] : 0;
}

// 0 when 256 rounds of the status handshake answer, kScannerSilent at the first that does not.
int32_t detectScanner(ParallelPort& port);
void configureScanner(ParallelPort& port, const std::vector<uint8_t>& initSequence, uint8_t contrastCode,
                      uint8_t brightness);
// Reads until count frames are seen (0) or the byte limit is reached (kNoCompleteFrame);
// fills up to frames.size() raw frames.
int32_t captureFrames(ParallelPort& port, int count, std::vector<RawFrame>& frames);
// Parses a captured byte stream into raw frames (realigned first when shifted).
void parseFrames(std::vector<uint8_t>& bytes, bool shifted, std::vector<RawFrame>& frames);
// Corrects raw (its rows are changed in place) into the 360 x 360 image.
void correctGeometry(RawFrame& raw, FingerprintImage& image);

inline constexpr int kCaptureAttempts = 4;

// One scan into image (360 x 360): configure, then up to four captures until one succeeds,
// then the geometric correction. 0, or kNoCompleteFrame when all four captures failed (the
// caller then shows its "Rescan fingerprint" notice); the image is untouched on failure.
int32_t scanInto(ParallelPort& port, const std::vector<uint8_t>& initSequence, uint8_t contrastCode, uint8_t brightness,
                 FingerprintImage& image);
// Leaves new brightness and contrast in the device: twice, configure and capture (up to four
// attempts); the frames are discarded.
void programScanner(ParallelPort& port, const std::vector<uint8_t>& initSequence, uint8_t contrastCode,
                    uint8_t brightness);

// Reads the initialisation sequence; E_FAIL unless the file holds exactly 15837 states.
int32_t loadScannerInitSequence(const std::string& path, std::vector<uint8_t>& states);
// The init file beside the program, else in the start-up directory; empty when neither has it.
std::string findScannerInitFile(const std::string& startupDirectory);

}  // namespace lorix
