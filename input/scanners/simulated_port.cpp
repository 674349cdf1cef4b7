#include "input/scanners/simulated_port.h"

#include <algorithm>
#include <filesystem>

namespace lorix {

namespace {

// An answering scanner's status bit 7 reads 1 after this control value, 0 after any other (the
// detection writes 0x26 first, which must read 0).
constexpr uint8_t kDetectHigh = 0x2C;
constexpr size_t kIdleBytes = 64;
constexpr int kPixelBytesPerRow = kScannerFrameColumns - 2;  // the marker's 00 B6 come first

void marker(std::vector<uint8_t>& out, uint8_t last) { out.insert(out.end(), {0xFF, 0xFF, 0x00, last}); }

}  // namespace

uint8_t SimulatedPort::read(PortRegister reg) {
    switch (reg) {
        case PortRegister::Status: {
            bool high = status_ == StatusBehaviour::StuckHigh ||
                        (status_ == StatusBehaviour::Answering && control_ == kDetectHigh);
            return high ? 0x80 : 0x00;
        }
        case PortRegister::Data: {
            ++dataReads_;
            if (stream_.empty()) return 0xFF;
            uint8_t byte = stream_[position_];
            position_ = (position_ + 1) % stream_.size();
            return byte;
        }
        case PortRegister::Control: return control_;
    }
    return 0xFF;
}

void SimulatedPort::write(PortRegister reg, uint8_t value) {
    if (reg != PortRegister::Control) return;
    control_ = value;
    if (recording_) controlWrites_.push_back(value);
}

std::vector<uint8_t> scannerStreamOf(const FingerprintImage& image, bool shiftedHalfByte) {
    std::vector<uint8_t> out(kIdleBytes, 0x00);
    out.reserve(kIdleBytes + 8 + size_t(kScannerFrameRows) * (kPixelBytesPerRow + 8) + kIdleBytes);
    marker(out, 0xC7);
    for (int r = 0; r < kScannerFrameRows; ++r) {
        marker(out, 0xB6);
        for (int c = 0; c < kPixelBytesPerRow; ++c) {
            bool inside = r < image.height() && c < image.width();
            uint8_t grey = inside ? image.rowPointers()[r][c] : 128;
            out.push_back(uint8_t(255 - std::max<uint8_t>(grey, 1)));
        }
        marker(out, 0x80);
    }
    marker(out, 0xDA);
    out.insert(out.end(), kIdleBytes, 0x00);
    if (shiftedHalfByte) {
        uint8_t previous = 0;
        for (uint8_t& b : out) {
            uint8_t original = b;
            b = uint8_t((previous & 0x0F) << 4 | original >> 4);
            previous = original;
        }
    }
    return out;
}

std::unique_ptr<SimulatedPort> makeSimulatedScanner(const std::string& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        FingerprintImage image;
        if (image.loadFromFile(file.string()) == 0) return std::make_unique<SimulatedPort>(scannerStreamOf(image));
    }
    return std::make_unique<SimulatedPort>();
}

}  // namespace lorix
