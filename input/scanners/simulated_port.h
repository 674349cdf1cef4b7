// A simulated parallel-port scanner. It answers the detection handshake on status bit 7 as
// the device does (0 after the control value 0x26, 1 after 0x2C), may record every control
// write, and hands out a byte stream on the data register, one byte per read, over and over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lorix/parts/fingerprint_image.h"
#include "lorix/parts/parallel_port.h"

namespace lorix {

inline constexpr int kScannerFrameRows = 292;
inline constexpr int kScannerFrameColumns = 360;

enum class StatusBehaviour { Answering, StuckHigh, StuckLow };

class SimulatedPort final : public ParallelPort {
public:
    // An empty stream is a silent scanner: the data lines read 0xFF.
    explicit SimulatedPort(std::vector<uint8_t> stream = {}, StatusBehaviour status = StatusBehaviour::Answering)
        : stream_(std::move(stream)), status_(status) {}

    uint8_t read(PortRegister reg) override;
    void write(PortRegister reg, uint8_t value) override;

    // Keeps every control-register value written from now on.
    void recordControlWrites(bool on) { recording_ = on; }
    const std::vector<uint8_t>& controlWrites() const { return controlWrites_; }
    size_t dataReads() const { return dataReads_; }

private:
    std::vector<uint8_t> stream_;
    StatusBehaviour status_;
    uint8_t control_ = 0;
    size_t position_ = 0;
    size_t dataReads_ = 0;
    bool recording_ = false;
    std::vector<uint8_t> controlWrites_;
};

// What the scanner sends for a picture: some idle bytes, the start marker FF FF 00 C7, 292
// rows (each FF FF 00 B6, 358 pixel bytes, FF FF 00 80) and the end marker FF FF 00 DA.
// Pixel bytes are 255 - grey (the reader inverts them back), never FF, so that no marker
// appears inside a row. Shifted by half a byte, every byte takes the low nibble of the one
// before it as its high nibble, the way a scanner out of step sends it.
std::vector<uint8_t> scannerStreamOf(const FingerprintImage& image, bool shiftedHalfByte = false);

// The simulated scanner of LORIX_SIMULATED_SCANNER: streams the first image in dir (by
// name) that loads; silent when there is none.
std::unique_ptr<SimulatedPort> makeSimulatedScanner(const std::string& dir);

}  // namespace lorix
