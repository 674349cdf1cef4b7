#include "engine/templates/finger_views.h"

#include <algorithm>

#include "lorix/parts/lorix_extension.h"
#include "lorix/parts/minutia_conversion.h"

namespace lorix::templates {

namespace {

constexpr uint32_t kCoordinateMask = 0x3fff;
constexpr int kAreaHeader = 4;

std::string viewText(size_t view) { return "finger view " + std::to_string(view + 1); }

std::string minutiaText(size_t view, size_t minutia) {
    return viewText(view) + ", minutia " + std::to_string(minutia + 1);
}

std::string readMinutia(ByteReader& in, size_t view, size_t index, int anglesPerTurn, TemplateMinutia& m) {
    const uint32_t typeAndX = in.u16("minutia data");
    const uint32_t y = in.u16("minutia data") & kCoordinateMask;  // the two reserved bits are ignored
    const uint32_t angle = in.u8("minutia data");
    const uint32_t quality = in.u8("minutia data");
    if (in.failed()) return in.error() + " (" + minutiaText(view, index) + ")";
    const uint32_t type = typeAndX >> 14;
    if (type == 3) return minutiaText(view, index) + " has the reserved type 3";
    if (static_cast<int>(angle) >= anglesPerTurn)
        return minutiaText(view, index) + " has the angle " + std::to_string(angle) + ", outside 0.." +
               std::to_string(anglesPerTurn - 1);
    if (quality > 100) return minutiaText(view, index) + " has the quality " + std::to_string(quality) + ", above 100";
    m.type = static_cast<TemplateMinutiaType>(type);
    m.x = static_cast<int>(typeAndX & kCoordinateMask);
    m.y = static_cast<int>(y);
    m.angle = static_cast<int>(angle);
    m.quality = static_cast<int>(quality);
    return {};
}

// The Lorix record must give exactly the view's standard minutiae (types aside).
std::string checkAgreement(const TemplateView& v, size_t view, int anglesPerTurn) {
    const std::vector<TemplateMinutia> expected = standardMinutiaeOf(*v.lorix, anglesPerTurn, nullptr);
    if (expected.size() != v.minutiae.size())
        return "the Lorix data of " + viewText(view) + " holds a different number of minutiae than the view";
    for (size_t i = 0; i < expected.size(); ++i) {
        const TemplateMinutia &a = expected[i], &b = v.minutiae[i];
        if (a.x != b.x || a.y != b.y || a.angle != b.angle || a.quality != b.quality)
            return "the Lorix data of " + viewText(view) + " does not agree with minutia " + std::to_string(i + 1);
    }
    return {};
}

std::string readExtendedData(ByteReader& in, size_t view, TemplateView& v) {
    const uint32_t blockLength = in.u16("extended data block length");
    if (in.failed()) return in.error() + " (" + viewText(view) + ")";
    if (blockLength > in.remaining())
        return "the extended data of " + viewText(view) + " claims " + std::to_string(blockLength) +
               " bytes, but only " + std::to_string(in.remaining()) + " remain";
    ByteReader block(in.bytes(blockLength, "extended data block"));
    while (block.remaining() > 0) {
        const uint32_t type = block.u16("extended data area header");
        const uint32_t length = block.u16("extended data area header");
        if (block.failed()) return block.error() + " (" + viewText(view) + ")";
        if (length < kAreaHeader || length - kAreaHeader > block.remaining())
            return "an extended data area of " + viewText(view) + " has the impossible length " +
                   std::to_string(length);
        const std::span<const uint8_t> data = block.bytes(length - kAreaHeader, "extended data area");
        if (type == 0) return "an extended data area of " + viewText(view) + " has the reserved type code 0";
        if (type != kLorixAreaType) continue;  // ridge counts, cores and deltas, other vendors: not used
        if (v.lorix) return viewText(view) + " holds two Lorix data areas";
        v.lorix = std::make_unique<LorixViewRecord>();
        if (std::string e = readLorixAreaData(data, *v.lorix); !e.empty()) return e + " (" + viewText(view) + ")";
    }
    return {};
}

std::string readView(ByteReader& in, size_t view, int anglesPerTurn, TemplateView& v) {
    v.fingerPosition = static_cast<int>(in.u8("finger view header"));
    const uint32_t numberAndImpression = in.u8("finger view header");
    v.fingerQuality = static_cast<int>(in.u8("finger view header"));
    const uint32_t count = in.u8("finger view header");
    if (in.failed()) return in.error() + " (" + viewText(view) + ")";
    v.viewNumber = static_cast<int>(numberAndImpression >> 4);
    v.impressionType = static_cast<int>(numberAndImpression & 0xf);
    if (v.fingerPosition > 10)
        return viewText(view) + " has the finger position " + std::to_string(v.fingerPosition) + ", outside 0..10";
    if (v.fingerQuality > 100)
        return viewText(view) + " has the finger quality " + std::to_string(v.fingerQuality) + ", above 100";
    if (size_t{count} * 6 > in.remaining())
        return viewText(view) + " claims " + std::to_string(count) + " minutiae, more than the record holds";
    v.minutiae.resize(count);
    for (size_t i = 0; i < count; ++i)
        if (std::string e = readMinutia(in, view, i, anglesPerTurn, v.minutiae[i]); !e.empty()) return e;
    if (std::string e = readExtendedData(in, view, v); !e.empty()) return e;
    return v.lorix ? checkAgreement(v, view, anglesPerTurn) : std::string();
}

std::string checkWritable(const TemplateView& v, size_t view, int anglesPerTurn) {
    if (v.fingerPosition < 0 || v.fingerPosition > 10 || v.viewNumber < 0 || v.viewNumber > 15 ||
        v.impressionType < 0 || v.impressionType > 15 || v.fingerQuality < 0 || v.fingerQuality > 100)
        return "the header of " + viewText(view) + " holds a value outside its field";
    if (v.minutiae.size() > kMaxViewMinutiae) return viewText(view) + " has more than 255 minutiae";
    for (size_t i = 0; i < v.minutiae.size(); ++i) {
        const TemplateMinutia& m = v.minutiae[i];
        if (m.x < 0 || m.x > kMaxTemplateCoordinate || m.y < 0 || m.y > kMaxTemplateCoordinate)
            return minutiaText(view, i) + " lies outside the 0..16383 pixels a record can hold";
        if (m.angle < 0 || m.angle >= anglesPerTurn || m.quality < 0 || m.quality > 100)
            return minutiaText(view, i) + " has an angle or quality outside its field";
    }
    return {};
}

std::string writeExtendedData(const TemplateView& v, std::vector<uint8_t>& out) {
    if (!v.lorix) {
        putU16(out, 0);
        return {};
    }
    const size_t blockStart = out.size();
    putU16(out, 0);  // block length, patched below
    putU16(out, kLorixAreaType);
    putU16(out, 0);  // area length, patched below
    const FingerprintFeatures& f = *v.lorix->features;
    if (std::string e = appendLorixAreaData(v.lorix->ratio, f, v.lorix->singular, out); !e.empty()) return e;
    const size_t areaLength = out.size() - blockStart - 2;
    if (areaLength > 0xffff) return "the Lorix data is too long for an extended data area";
    patchU16(out, blockStart, static_cast<uint32_t>(areaLength));
    patchU16(out, blockStart + 4, static_cast<uint32_t>(areaLength));
    return {};
}

}  // namespace

std::vector<TemplateMinutia> standardMinutiaeOf(const LorixViewRecord& record, int anglesPerTurn,
                                                const int32_t* minutiaKind, int limit) {
    const FingerprintFeatures& f = *record.features;
    const int n = std::min(f.minutiaCount, limit);
    std::vector<TemplateMinutia> out(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        TemplateMinutia& m = out[static_cast<size_t>(i)];
        if (minutiaKind)
            m.type =
                minutiaKind[i] == kBifurcation ? TemplateMinutiaType::Bifurcation : TemplateMinutiaType::RidgeEnding;
        m.x = originalCoordinate(f.minutiaX[i], record.ratio);
        m.y = originalCoordinate(f.minutiaY[i], record.ratio);
        m.angle = angleCodeOfDirection(f.minutiaDirection[i], anglesPerTurn);
        m.quality = qualityOfCurvature(f.minutiaCurvature[i]);
    }
    return out;
}

std::string readFingerViews(ByteReader& in, int count, MinutiaeTemplate& out) {
    out.views.clear();
    out.views.resize(static_cast<size_t>(count));
    for (size_t view = 0; view < out.views.size(); ++view)
        if (std::string e = readView(in, view, out.anglesPerTurn, out.views[view]); !e.empty()) return e;
    if (in.remaining() != 0)
        return std::to_string(in.remaining()) + " bytes follow the last finger view inside the record";
    return {};
}

std::string writeFingerViews(const MinutiaeTemplate& t, std::vector<uint8_t>& out) {
    for (size_t view = 0; view < t.views.size(); ++view) {
        const TemplateView& v = t.views[view];
        if (std::string e = checkWritable(v, view, t.anglesPerTurn); !e.empty()) return e;
        putU8(out, static_cast<uint32_t>(v.fingerPosition));
        putU8(out, static_cast<uint32_t>(v.viewNumber << 4 | v.impressionType));
        putU8(out, static_cast<uint32_t>(v.fingerQuality));
        putU8(out, static_cast<uint32_t>(v.minutiae.size()));
        for (const TemplateMinutia& m : v.minutiae) {
            putU16(out, static_cast<uint32_t>(m.type) << 14 | static_cast<uint32_t>(m.x));
            putU16(out, static_cast<uint32_t>(m.y));
            putU8(out, static_cast<uint32_t>(m.angle));
            putU8(out, static_cast<uint32_t>(m.quality));
        }
        if (std::string e = writeExtendedData(v, out); !e.empty()) return e;
    }
    return {};
}

}  // namespace lorix::templates
