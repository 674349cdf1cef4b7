#include "lorix/parts/compaq_scanner.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "lorix/parts/binary_file.h"

namespace lorix {

namespace {

constexpr uint8_t kSelect = 0x80;
constexpr uint8_t kDataLine = 0x40;
constexpr uint8_t kClock = 0x20;
constexpr uint8_t kReadLow = 0x26;   // also the first half of a byte read
constexpr uint8_t kReadHigh = 0x2C;  // and its second half
constexpr uint8_t kStatusAnswer = 0x80;

constexpr std::string_view kSequenceB =
    "00x13 10x13 00x7 10x7 11x13 10x13 11x7 10x7 00x13 10x7 00x7 10x7 11x1 01x7 11x7 10x1 "
    "00x7 10x7 00x7 10x7 00x7 10x7 00x7 10x7 00x7 10x7 00x13 10x13 00x7 10x7 00x7 10x7 11x1 "
    "01x7 11x7 10x1 00x7 10x7 00x7 10x7 00x7 10x7 11x1 01x7 11x7 01x7 11x7 10x1 00x13 10x13";
constexpr std::string_view kSequenceC =
    "00x13 10x13 00x7 10x7 11x13 10x7 11x1 01x2 11x1 10x7 11x7 10x7 00x13 10x7 00x7 10x7 11x1 "
    "01x7 11x7 10x1 00x7 10x7 00x7 10x7 00x7 10x7 00x7 10x7 00x7 10x7 00x13 10x13 00x7 10x7 "
    "00x7 10x7 11x1 01x7 11x7 10x1 00x7 10x7 00x7 10x7 11x1 01x7 11x7 10x1 00x7 10x7 00x7 10x7 "
    "00x13 10x13";
constexpr std::string_view kSequenceD =
    "00x13 10x13 00x7 10x7 11x13 10x13 11x7 10x7 00x13 10x7 00x7 10x7 11x1 01x7 11x7 10x1 "
    "00x7 10x7 00x7 10x7 00x7 10x7 00x7 10x7 00x7 10x7 00x13 10x13 00x7 10x7 00x7 10x7 11x1 "
    "01x7 11x7 10x1 00x7 10x7 00x7 10x7 11x1 01x7 11x7 10x1 00x7 10x7 00x7 10x7 00x13 10x13";
constexpr std::string_view kSequenceE = "00x13 10x13 00x7 10x7 11x13 10x7 11x1 01x2 11x4";

// value x count from column 0 (a missing count meaning 1).
constexpr std::string_view kColumnShiftRuns =
    "11x4 10x11 9x2 8x15 7x9 6x3 5 6x2 5x15 4x3 5x5 4x12 3x2 4x8 3x7 2x6 1x3 2x15 1x4 0x4 "
    "1x17 0x64 1x18 0x4 1x4 2x15 1x2 2x6 3x7 4x8 3x2 4x12 5x5 4x3 5x15 6x2 5 6x3 7x9 8x15 "
    "9x2 10x11 11x4";

// Calls f(value text, count) for every "value[xcount]" word.
template <class F>
void forEachRun(std::string_view runs, F f) {
    size_t at = 0;
    while (at < runs.size()) {
        size_t end = runs.find(' ', at);
        if (end == std::string_view::npos) end = runs.size();
        std::string_view word = runs.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        size_t x = word.find('x');
        int count = 1;
        if (x != std::string_view::npos) std::from_chars(word.data() + x + 1, word.data() + word.size(), count);
        f(word.substr(0, x), count);
    }
}

void writeStates(ParallelPort& port, const std::vector<uint8_t>& states) {
    for (uint8_t s : states) port.write(PortRegister::Control, controlValueOf(s));
}

bool isAlignedMarker(const uint8_t* b, uint8_t last) {
    return b[0] == 0xFF && b[1] == 0xFF && b[2] == 0x00 && b[3] == last;
}

// Half a byte out of step: FF F0 0m followed by a byte whose high nibble is the marker's
// low nibble.
bool isShiftedMarker(const uint8_t* b, uint8_t last) {
    return b[0] == 0xFF && b[1] == 0xF0 && b[2] == (last >> 4) && (b[3] >> 4) == (last & 0x0F);
}

}  // namespace

uint8_t controlValueOf(uint8_t lineState) {
    const uint8_t s = lineState;
    return uint8_t(((~s) & kDataLine) >> 3 | (s & kSelect) >> 5 | (s & kClock) >> 4);
}

std::vector<uint8_t> expandRuns(std::string_view runs) {
    std::vector<uint8_t> states;
    forEachRun(runs, [&](std::string_view lines, int count) {
        const auto base = uint8_t((!lines.empty() && lines[0] == '1' ? kSelect : 0) |
                                  (lines.size() > 1 && lines[1] == '1' ? kDataLine : 0));
        for (int i = 0; i < count; ++i) states.push_back(uint8_t(base | (i % 2 ? kClock : 0)));
    });
    return states;
}

void appendParameterByte(std::vector<uint8_t>& states, uint8_t value) {
    for (int bit = 7; bit >= 0; --bit) {
        char d = (value >> bit) & 1 ? '1' : '0';
        std::string runs = std::string("1") + d + "x1 0" + d + "x7 1" + d + "x7";
        std::vector<uint8_t> part = expandRuns(runs);
        states.insert(states.end(), part.begin(), part.end());
    }
}

std::vector<uint8_t> programmingSequence(const std::vector<uint8_t>& initSequence, uint8_t contrastCode,
                                         uint8_t brightness) {
    static const std::vector<uint8_t> b = expandRuns(kSequenceB);
    static const std::vector<uint8_t> c = expandRuns(kSequenceC);
    static const std::vector<uint8_t> d = expandRuns(kSequenceD);
    static const std::vector<uint8_t> e = expandRuns(kSequenceE);
    std::vector<uint8_t> states = initSequence;
    states.reserve(initSequence.size() + 4 * 8 * 15 + b.size() + c.size() + d.size() + e.size());
    auto append = [&](const std::vector<uint8_t>& part) { states.insert(states.end(), part.begin(), part.end()); };
    appendParameterByte(states, brightness);
    append(b);
    appendParameterByte(states, brightness);
    append(c);
    appendParameterByte(states, contrastCode);
    append(d);
    appendParameterByte(states, contrastCode);
    append(e);
    return states;
}

const std::vector<int>& columnShift() {
    static const std::vector<int> table = [] {
        std::vector<int> t;
        forEachRun(kColumnShiftRuns, [&](std::string_view value, int count) {
            int v = 0;
            std::from_chars(value.data(), value.data() + value.size(), v);
            t.insert(t.end(), size_t(count), v);
        });
        return t;
    }();
    return table;
}

int32_t detectScanner(ParallelPort& port) {
    for (int round = 0; round < kDetectRounds; ++round) {
        port.write(PortRegister::Control, kReadLow);
        if (port.read(PortRegister::Status) & kStatusAnswer) return kScannerSilent;
        port.write(PortRegister::Control, kReadHigh);
        if (!(port.read(PortRegister::Status) & kStatusAnswer)) return kScannerSilent;
    }
    return 0;
}

void configureScanner(ParallelPort& port, const std::vector<uint8_t>& initSequence, uint8_t contrastCode,
                      uint8_t brightness) {
    writeStates(port, programmingSequence(initSequence, contrastCode, brightness));
}

int32_t captureFrames(ParallelPort& port, int count, std::vector<RawFrame>& frames) {
    if (count <= 0) return kNoCompleteFrame;
    const size_t step = size_t(count) * kCaptureChunkBytes;
    std::vector<uint8_t> bytes;
    bytes.reserve(step);
    size_t limit = step;
    bool inFrame = false;
    bool shifted = false;
    bool firstShifted = false;
    int counted = 0;
    while (bytes.size() < limit) {
        port.write(PortRegister::Control, kReadLow);
        uint8_t byte = port.read(PortRegister::Data);
        port.write(PortRegister::Control, kReadHigh);
        if (bytes.size() == bytes.capacity()) bytes.reserve(bytes.size() + kCaptureChunkBytes);
        bytes.push_back(byte);
        if (bytes.size() < 4) continue;
        const uint8_t* last4 = bytes.data() + bytes.size() - 4;
        if (!inFrame) {
            bool aligned = isAlignedMarker(last4, 0xC7);
            if (aligned || isShiftedMarker(last4, 0xC7)) {
                inFrame = true;
                shifted = !aligned;
                if (counted == 0) firstShifted = shifted;
                limit += step;
            }
        } else if (shifted ? isShiftedMarker(last4, 0xDA) : isAlignedMarker(last4, 0xDA)) {
            inFrame = false;
            limit += step;
            if (++counted == count) {
                parseFrames(bytes, firstShifted, frames);
                return 0;
            }
        }
    }
    return kNoCompleteFrame;
}

void parseFrames(std::vector<uint8_t>& bytes, bool shifted, std::vector<RawFrame>& frames) {
    if (shifted)
        for (size_t k = 0; k + 1 < bytes.size(); ++k) bytes[k] = uint8_t(bytes[k] << 4 | bytes[k + 1] >> 4);
    size_t frame = 0;
    bool inFrame = false;
    bool rowOpen = false;
    int row = 0;
    int column = 0;
    for (size_t i = 0; i + 4 < bytes.size();) {
        const uint8_t* b = bytes.data() + i;
        if (b[0] == 0xFF && b[1] == 0xFF && b[2] == 0x00) {
            if (b[3] == 0xC7) {
                inFrame = true;
                row = 0;
                rowOpen = false;
                ++i;
                continue;
            }
            if (inFrame && b[3] == 0xB6) {  // its 00 and B6 become the row's first values
                column = 0;
                rowOpen = true;
                i += 2;
                continue;
            }
            if (inFrame && b[3] == 0x80) {
                if (rowOpen) ++row;
                rowOpen = false;
                ++i;
                continue;
            }
            if (inFrame && b[3] == 0xDA) {
                inFrame = false;
                rowOpen = false;
                ++frame;
                row = 0;
                ++i;
                continue;
            }
        }
        if (inFrame && rowOpen && frame < frames.size() && row < kRawFrameRows && column < kRawFrameColumns)
            frames[frame].row(row)[column] = uint8_t(255 - b[0]);
        if (inFrame && rowOpen) ++column;
        ++i;
    }
}

void correctGeometry(RawFrame& raw, FingerprintImage& image) {
    constexpr int kCentre = 180;
    double f = 1.0;
    for (int r = 0; r < kRawFrameRows; ++r, f += 0.00035234621124191677) {
        uint8_t* row = raw.row(r);
        for (int j = 0; j < kCentre; ++j) {
            int p = int(j * f);
            if (p < kCentre) {
                row[kCentre + j] = row[kCentre + p];
                row[kCentre - j] = row[kCentre - p];
            } else {
                row[kCentre + j] = 0;
                row[kCentre - j] = 0;
            }
        }
    }
    if (image.resize(kScanSide, kScanSide) != 0) return;
    uint8_t** rows = image.rowPointers();
    double g = 0.65;
    for (int i = 0; i < kScanSide; ++i, g += 0.0004575) {
        int k = int(i * g);
        if (k >= kRawFrameRows) break;  // at i = 359: that row keeps what it held
        std::copy(raw.row(k), raw.row(k) + kRawFrameColumns, rows[i]);
    }
    const std::vector<int>& shift = columnShift();
    for (int c = 0; c < kScanSide; ++c) {
        int s = shift[size_t(c)];
        for (int r = s; r < kScanSide; ++r) rows[r - s][c] = rows[r][c];
    }
}

namespace {

int32_t captureWithRetries(ParallelPort& port, std::vector<RawFrame>& frames) {
    for (int attempt = 0; attempt < kCaptureAttempts; ++attempt)
        if (captureFrames(port, 1, frames) >= 0) return 0;
    return kNoCompleteFrame;
}

}  // namespace

int32_t scanInto(ParallelPort& port, const std::vector<uint8_t>& initSequence, uint8_t contrastCode, uint8_t brightness,
                 FingerprintImage& image) {
    std::vector<RawFrame> frame(1);
    configureScanner(port, initSequence, contrastCode, brightness);
    if (captureWithRetries(port, frame) != 0) return kNoCompleteFrame;
    correctGeometry(frame[0], image);
    return image.width() == kScanSide ? 0 : E_FAIL;
}

void programScanner(ParallelPort& port, const std::vector<uint8_t>& initSequence, uint8_t contrastCode,
                    uint8_t brightness) {
    std::vector<RawFrame> frame(1);
    for (int round = 0; round < 2; ++round) {
        configureScanner(port, initSequence, contrastCode, brightness);
        captureWithRetries(port, frame);
    }
}

int32_t loadScannerInitSequence(const std::string& path, std::vector<uint8_t>& states) {
    BinaryFile file(path);
    if (!file.isOpen() || file.length() != kInitSequenceStates) return E_FAIL;
    std::vector<uint8_t> read(kInitSequenceStates);
    if (!file.readExactly(0, read.data(), read.size())) return E_FAIL;
    states = std::move(read);
    return 0;
}

std::string findScannerInitFile(const std::string& startupDirectory) {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::vector<std::filesystem::path> candidates;
    if (!ec) candidates.push_back(program.parent_path() / kScannerInitFileName);
    candidates.push_back(std::filesystem::path(startupDirectory) / kScannerInitFileName);
    for (const auto& c : candidates)
        if (std::filesystem::is_regular_file(c, ec)) return c.string();
    return {};
}

}  // namespace lorix
