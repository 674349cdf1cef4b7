#include "app/settings_validation.h"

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

// The whole text (blanks around it allowed) as one value of type T.
template <typename T>
bool parseWhole(std::string_view text, T& value) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

std::string formatNumber(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

}  // namespace

bool parseRatioText(std::string_view text, float& value, std::string& message) {
    float parsed = 0;
    if (!parseWhole(text, parsed) || !std::isfinite(parsed)) {
        message = "Please enter a number.";
        return false;
    }
    if (parsed < kMinDialogRatio || parsed > kMaxDialogRatio) {
        message = "Please enter a number between " + formatNumber(kMinDialogRatio) + " and " +
                  formatNumber(kMaxDialogRatio) + ".";
        return false;
    }
    value = parsed;
    return true;
}

bool parseRotationText(std::string_view text, int32_t& value, std::string& message) {
    int32_t parsed = 0;
    if (!parseWhole(text, parsed)) {
        message = "Please enter an integer.";
        return false;
    }
    if (parsed < kMinDialogRotation || parsed > kMaxDialogRotation) {
        message = "Please enter an integer between " + std::to_string(kMinDialogRotation) + " and " +
                  std::to_string(kMaxDialogRotation) + ".";
        return false;
    }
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
    v.fileRatio = formatNumber(s.fileImageRatio);
    v.uareuRatio = formatNumber(s.uareuImageRatio);
    v.databaseName = s.databaseFile;
    v.showEnrollmentDialogs = s.showEnrollmentDialogs;
    v.showRecognitionDialogs = s.showRecognitionDialogs;
    v.compaqPort = s.compaqPort;
    v.compaqRatio = formatNumber(s.compaqImageRatio);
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
