#include "app/settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/engine.h"

namespace lorix {

namespace {

inline constexpr int32_t kContrastCodes[4] = {0, 1, 3, 7};
inline constexpr size_t kLineLimit = 255;  // characters per line, line end excluded

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The next line without its line end; nullopt when missing or too long.
std::optional<std::string> readLine(std::FILE* file) {
    std::string line;
    for (int c = std::fgetc(file); c != '\n'; c = std::fgetc(file)) {
        if (c == EOF) {
            if (line.empty()) return std::nullopt;
            break;
        }
        line.push_back(static_cast<char>(c));
        if (line.size() > kLineLimit + 1) return std::nullopt;  // room for a CR before the LF
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kLineLimit) return std::nullopt;
    return line;
}

std::string_view skipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\v' || text[i] == '\f' || text[i] == '\r'))
        ++i;
    return text.substr(i);
}

// A value of type T at the start of the line (after blanks and an optional '+'), anything
// after it ignored.
template <typename T>
std::optional<T> leadingValue(std::string_view line) {
    std::string_view text = skipBlanks(line);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) return std::nullopt;
    return value;
}

bool isBlank(std::string_view line) { return skipBlanks(line).empty(); }

bool usableRatio(float r) { return std::isfinite(r) && r >= kMinFileRatio && r <= kMaxFileRatio; }
bool inRange(int32_t v, int32_t count) { return v >= 0 && v < count; }

// Lines 2 to 15: how each is parsed and stored; false refuses the value.
struct IntLine {
    bool (*store)(AppSettings&, int32_t);
};
struct FloatLine {
    bool (*store)(AppSettings&, float);
};
struct NumberLine {
    bool isFloat;
    IntLine asInt;
    FloatLine asFloat;
};

constexpr NumberLine intLine(bool (*store)(AppSettings&, int32_t)) { return {false, {store}, {nullptr}}; }
constexpr NumberLine floatLine(bool (*store)(AppSettings&, float)) { return {true, {nullptr}, {store}}; }

const NumberLine kNumberLines[14] = {
    floatLine([](AppSettings& s, float v) { s.fileImageRatio = v; return usableRatio(v); }),
    intLine([](AppSettings& s, int32_t v) { s.showRecognitionDialogs = v; return true; }),
    intLine([](AppSettings& s, int32_t v) { s.showEnrollmentDialogs = v; return true; }),
    intLine([](AppSettings& s, int32_t v) {
        if (!inRange(v, kOperationModes)) return false;  // the mode is kept even when loading fails
        s.operationMode = v;
        return true;
    }),
    floatLine([](AppSettings& s, float v) { s.uareuImageRatio = v; return usableRatio(v); }),
    floatLine([](AppSettings& s, float v) { s.compaqImageRatio = v; return usableRatio(v); }),
    intLine([](AppSettings& s, int32_t v) { s.compaqPort = v; return true; }),
    intLine([](AppSettings& s, int32_t v) { s.farIndex = v; return inRange(v, kFarLevels); }),
    intLine([](AppSettings& s, int32_t v) { s.maxRotation = v; return true; }),
    intLine([](AppSettings& s, int32_t v) { s.namingPolicy = v; return inRange(v, kNamingPolicies); }),
    intLine([](AppSettings& s, int32_t v) {
        for (int position = 0; position < 4; ++position)
            if ((v & 0xff) == kContrastCodes[position]) s.contrastPosition = position;
        return true;  // an unknown code leaves the position as it was
    }),
    intLine([](AppSettings& s, int32_t v) { s.brightnessPosition = 200 - (v & 0xff); return true; }),
    intLine([](AppSettings& s, int32_t v) { s.matchingPerformance = v; return inRange(v, kMatchingPerformanceLevels); }),
    intLine([](AppSettings& s, int32_t v) { s.enrollmentPerformance = v; return true; }),
};

bool takeNumberLine(const NumberLine& kind, std::string_view line, AppSettings& settings) {
    if (kind.isFloat) {
        const std::optional<float> value = leadingValue<float>(line);
        return value && *value != -1.0f && kind.asFloat.store(settings, *value);
    }
    const std::optional<int32_t> value = leadingValue<int32_t>(line);
    return value && *value != -1 && kind.asInt.store(settings, *value);
}

bool takeAllLines(std::FILE* file, AppSettings& settings) {
    const std::optional<std::string> first = readLine(file);
    if (!first) return false;
    if (!isBlank(*first)) settings.databaseFile = *first;
    for (const NumberLine& kind : kNumberLines) {
        const std::optional<std::string> line = readLine(file);
        if (!line || !takeNumberLine(kind, *line, settings)) return false;
    }
    return true;
}

void putRatio(std::FILE* file, float ratio) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text - 1, double(ratio), std::chars_format::fixed, 6);
    *result.ptr = '\0';
    std::fprintf(file, "%s\n", result.ec == std::errc{} ? text : "100.000000");
}

}  // namespace

int32_t contrastCode(int32_t contrastPosition) {
    return contrastPosition >= 0 && contrastPosition < 4 ? kContrastCodes[contrastPosition] : 0;
}

void recomputeMatchThreshold(AppSettings& s) {
    // Loading and the dialog keep both indices in range; a record filled by other code is
    // clamped rather than read outside the table.
    const int row = s.matchingPerformance < 0 ? 0 : (s.matchingPerformance >= kMatchingPerformanceLevels ? kMatchingPerformanceLevels - 1 : s.matchingPerformance);
    const int column = s.farIndex < 0 ? 0 : (s.farIndex >= kFarLevels ? kFarLevels - 1 : s.farIndex);
    s.matchThreshold = thresholdTable[row][column];
}

bool sameDatabaseName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string configFilePath(const std::string& startupDirectory, const AppSettings& settings) {
    if (startupDirectory.empty()) return settings.configFileName;
    return startupDirectory + "/" + settings.configFileName;
}

void resetSettings(AppSettings& s) {
    const AppSettings defaults;
    s.fileImageRatio = defaults.fileImageRatio;
    s.uareuImageRatio = defaults.uareuImageRatio;
    s.databaseFile = defaults.databaseFile;
    s.showEnrollmentDialogs = defaults.showEnrollmentDialogs;
    s.showRecognitionDialogs = defaults.showRecognitionDialogs;
    s.compaqPort = defaults.compaqPort;
    s.compaqImageRatio = defaults.compaqImageRatio;
    s.maxRotation = defaults.maxRotation;
    s.farIndex = defaults.farIndex;
    s.namingPolicy = defaults.namingPolicy;
    s.brightnessPosition = defaults.brightnessPosition;
    s.contrastPosition = defaults.contrastPosition;
    s.enrollmentPerformance = defaults.enrollmentPerformance;
    s.matchingPerformance = defaults.matchingPerformance;
    recomputeMatchThreshold(s);
    applyEngineSettings(s);
}

void applyEngineSettings(const AppSettings& s) {
    EngineParams params;
    getEngineParams(params);
    params.extractionLevel = extractionLevelFromSlider(s.enrollmentPerformance);
    params.matchingLevel = matchingLevelFromSlider(s.matchingPerformance);
    setEngineParams(params);
}

int32_t loadSettings(AppSettings& settings, const std::string& startupDirectory) {
    File file(std::fopen(configFilePath(startupDirectory, settings).c_str(), "r"));
    if (!file) {
        resetSettings(settings);
        return E_FAIL;
    }
    if (!takeAllLines(file.get(), settings)) {
        file.reset();
        resetSettings(settings);
        return E_FAIL;
    }
    recomputeMatchThreshold(settings);
    file.reset();
    applyEngineSettings(settings);
    return kSuccess;
}

int32_t saveSettings(const AppSettings& s, const std::string& startupDirectory) {
    File file(std::fopen(configFilePath(startupDirectory, s).c_str(), "w"));
    if (!file) return E_FAIL;
    std::FILE* f = file.get();
    std::fprintf(f, "%s\n", s.databaseFile.c_str());
    putRatio(f, s.fileImageRatio);
    std::fprintf(f, "%d\n", s.showRecognitionDialogs);
    std::fprintf(f, "%d\n", s.showEnrollmentDialogs);
    std::fprintf(f, "%d\n", s.operationMode);
    putRatio(f, s.uareuImageRatio);
    putRatio(f, s.compaqImageRatio);
    std::fprintf(f, "%d\n", s.compaqPort);
    std::fprintf(f, "%d\n", s.farIndex);
    std::fprintf(f, "%d\n", s.maxRotation);
    std::fprintf(f, "%d\n", s.namingPolicy);
    std::fprintf(f, "%d\n", contrastCode(s.contrastPosition));
    std::fprintf(f, "%d\n", brightnessValue(s) & 0xff);
    std::fprintf(f, "%d\n", s.matchingPerformance);
    std::fprintf(f, "%d\n", s.enrollmentPerformance);
    const bool written = std::ferror(f) == 0;
    return std::fclose(file.release()) == 0 && written ? kSuccess : E_FAIL;
}

}  // namespace lorix
