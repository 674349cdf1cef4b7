#include "lorix/parts/xyt_template.h"

#include <cstdio>
#include <string_view>

namespace lorix {

namespace {

constexpr int kMaxFields = 4;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits one line into at most kMaxFields whole numbers of at most 9 digits; the field count,
// or -1 when something else is on the line.
int parseLine(std::string_view line, long (&values)[kMaxFields]) {
    int count = 0;
    size_t i = 0;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        if (count == kMaxFields) return -1;
        const bool negative = line[i] == '-';
        if (negative) ++i;
        size_t digits = 0;
        long v = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
            if (++digits > 9) return -1;
            v = v * 10 + (line[i] - '0');
            ++i;
        }
        if (digits == 0 || (i < line.size() && !isBlank(line[i]))) return -1;
        values[count++] = negative ? -v : v;
    }
    return count;
}

std::string lineError(int lineNumber, const std::string& what) {
    return "line " + std::to_string(lineNumber) + ": " + what;
}

std::string toMinutia(const long (&v)[kMaxFields], int fields, int lineNumber, TemplateMinutia& m) {
    if (v[0] < 0 || v[0] > kMaxTemplateCoordinate || v[1] < 0 || v[1] > kMaxTemplateCoordinate)
        return lineError(lineNumber, "the position lies outside 0..16383");
    if (v[2] < 0 || v[2] > 360)
        return lineError(lineNumber, "the angle " + std::to_string(v[2]) + " is outside 0..360");
    const long quality = fields == 4 ? v[3] : 0;
    if (quality < 0 || quality > 100)
        return lineError(lineNumber, "the quality " + std::to_string(quality) + " is outside 0..100");
    m.type = TemplateMinutiaType::Other;
    m.x = static_cast<int>(v[0]);
    m.y = static_cast<int>(v[1]);
    m.angle = static_cast<int>(v[2] % 360);
    m.quality = static_cast<int>(quality);
    return {};
}

}  // namespace

std::string encodeXytTemplate(const MinutiaeTemplate& t, std::string& out) {
    out.clear();
    if (t.anglesPerTurn != 360) return "the angles are not in degrees";
    if (t.views.empty()) return {};
    char line[64];
    for (const TemplateMinutia& m : t.views.front().minutiae) {
        std::snprintf(line, sizeof line, "%d %d %d %d\n", m.x, m.y, m.angle, m.quality);
        out += line;
    }
    return {};
}

std::string decodeXytTemplate(std::span<const uint8_t> text, MinutiaeTemplate& out) {
    out = MinutiaeTemplate{};
    out.format = TemplateFormat::Xyt;
    out.anglesPerTurn = 360;
    out.views.resize(1);
    std::vector<TemplateMinutia>& minutiae = out.views.front().minutiae;
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    int lineNumber = 0;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        long values[kMaxFields] = {};
        const int fields = parseLine(line, values);
        if (fields == 0) continue;
        if (fields < 3) return lineError(lineNumber, "expected \"x y theta\" or \"x y theta quality\"");
        if (minutiae.size() == kMaxMinutiae) return "the text holds more than 1000 minutiae";
        TemplateMinutia m;
        if (std::string e = toMinutia(values, fields, lineNumber, m); !e.empty()) return e;
        minutiae.push_back(m);
    }
    return {};
}

bool looksLikeXyt(std::span<const uint8_t> text) {
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        long values[kMaxFields] = {};
        const int fields = parseLine(all.substr(start, end - start), values);
        if (fields != 0) return fields >= 3;
        start = end + 1;
    }
    return false;
}

}  // namespace lorix
