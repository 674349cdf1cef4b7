#include "app/core/settings_validation.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace lorix {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The whole text (blanks around it allowed, one leading '+') as one value of type T.
template <typename T>
bool parseWhole(std::string_view text, T& value) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

std::string formatNumber(double v, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    return text;
}

}  // namespace

std::string ratioText(float ratio) {
    // No sign on a zero or a NaN: "0" and "nan".
    if (std::isnan(ratio)) return "nan";
    if (ratio == 0) ratio = 0;
    return formatNumber(double(ratio), 7);
}

bool readNumberText(std::string_view text, float& value, std::string& message) {
    // Read in double precision, then rounded to the field: a text beyond float's range is
    // then a number out of the ratio range, not an unreadable one.
    double parsed = 0;
    if (!parseWhole(text, parsed) || !std::isfinite(parsed)) {
        message = "Please enter a number.";
        return false;
    }
    value = static_cast<float>(parsed);
    return true;
}

bool readIntegerText(std::string_view text, int32_t& value, std::string& message) {
    int32_t parsed = 0;
    if (!parseWhole(text, parsed)) {
        message = "Please enter an integer.";
        return false;
    }
    value = parsed;
    return true;
}

bool checkRatioRange(float value, std::string& message) {
    if (value >= kMinDialogRatio && value <= kMaxDialogRatio) return true;
    message =
        "Please enter a number between " + ratioText(kMinDialogRatio) + " and " + ratioText(kMaxDialogRatio) + ".";
    return false;
}

bool checkRotationRange(int32_t value, std::string& message) {
    if (value >= kMinDialogRotation && value <= kMaxDialogRotation) return true;
    message = "Please enter an integer between " + std::to_string(kMinDialogRotation) + " and " +
              std::to_string(kMaxDialogRotation) + ".";
    return false;
}

bool parseRatioText(std::string_view text, float& value, std::string& message) {
    float parsed = 0;
    if (!readNumberText(text, parsed, message) || !checkRatioRange(parsed, message)) return false;
    value = parsed;
    return true;
}

bool parseRotationText(std::string_view text, int32_t& value, std::string& message) {
    int32_t parsed = 0;
    if (!readIntegerText(text, parsed, message) || !checkRotationRange(parsed, message)) return false;
    value = parsed;
    return true;
}

bool checkDatabaseNameText(std::string_view text, std::string& message) {
    if (text.size() <= kMaxDatabaseNameLength) return true;
    message = "Please enter no more than " + std::to_string(kMaxDatabaseNameLength) + " characters.";
    return false;
}

SettingsDialogValues dialogValuesFrom(const AppSettings& s) {
    SettingsDialogValues v;
    v.fileRatio = ratioText(s.fileImageRatio);
    v.uareuRatio = ratioText(s.uareuImageRatio);
    v.databaseName = s.databaseFile;
    v.showEnrollmentDialogs = s.showEnrollmentDialogs;
    v.showRecognitionDialogs = s.showRecognitionDialogs;
    v.compaqPort = s.compaqPort;
    v.compaqRatio = ratioText(s.compaqImageRatio);
    v.rotation = std::to_string(s.maxRotation);
    v.farIndex = s.farIndex;
    v.namingPolicy = s.namingPolicy;
    v.brightnessPosition = s.brightnessPosition;
    v.contrastPosition = s.contrastPosition;
    v.enrollmentPerformance = s.enrollmentPerformance;
    v.matchingPerformance = s.matchingPerformance;
    return v;
}

bool takeDialogValues(const SettingsDialogValues& v, AppSettings& s, SettingsDialogFailure& failure) {
    failure = SettingsDialogFailure{};
    auto fail = [&](SettingsControl control) {
        failure.control = control;
        return false;
    };
    if (!parseRatioText(v.fileRatio, s.fileImageRatio, failure.message)) return fail(SettingsControl::FileRatio);
    if (!parseRatioText(v.uareuRatio, s.uareuImageRatio, failure.message)) return fail(SettingsControl::UareuRatio);
    if (!checkDatabaseNameText(v.databaseName, failure.message)) return fail(SettingsControl::DatabaseName);
    s.databaseFile = v.databaseName;
    s.showEnrollmentDialogs = v.showEnrollmentDialogs;
    s.showRecognitionDialogs = v.showRecognitionDialogs;
    s.compaqPort = v.compaqPort;
    if (!parseRatioText(v.compaqRatio, s.compaqImageRatio, failure.message)) return fail(SettingsControl::CompaqRatio);
    if (!parseRotationText(v.rotation, s.maxRotation, failure.message)) return fail(SettingsControl::Rotation);
    s.farIndex = v.farIndex;
    s.namingPolicy = v.namingPolicy;
    s.brightnessPosition = v.brightnessPosition;
    s.contrastPosition = v.contrastPosition;
    s.enrollmentPerformance = v.enrollmentPerformance;
    s.matchingPerformance = v.matchingPerformance;
    return true;
}

}  // namespace lorix
