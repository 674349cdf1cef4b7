// The settings dialog's rules for taking values from its controls, shared by both front ends.
// A failed rule gives the framework's standard message and names the control to focus.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/settings.h"

namespace lorix {

inline constexpr float kMinDialogRatio = 20;
inline constexpr float kMaxDialogRatio = 300;
inline constexpr int32_t kMinDialogRotation = 0;
inline constexpr int32_t kMaxDialogRotation = 360;
inline constexpr size_t kMaxDatabaseNameLength = 255;

// A number as the dialogs read it: blanks around it allowed, nothing else. "nan" and "inf"
// are not numbers here: a ratio of either would reach the divisions of the workflows. False
// with "Please enter a number."; value is set only on success, in or out of the ratio range.
bool readNumberText(std::string_view text, float& value, std::string& message);
// An integer read the same way; false with "Please enter an integer.".
bool readIntegerText(std::string_view text, int32_t& value, std::string& message);
// The ranges: false with "Please enter a number between 20 and 300." or
// "Please enter an integer between 0 and 360.".
bool checkRatioRange(float value, std::string& message);
bool checkRotationRange(int32_t value, std::string& message);

// A ratio edit: a number 20..300. False with "Please enter a number." or
// "Please enter a number between 20 and 300." in message.
bool parseRatioText(std::string_view text, float& value, std::string& message);
// The rotation edit: an integer 0..360. False with "Please enter an integer." or
// "Please enter an integer between 0 and 360.". Neither sets value on a failure.
bool parseRotationText(std::string_view text, int32_t& value, std::string& message);
// The database name edit: at most 255 characters, else "Please enter no more than 255 characters.".
bool checkDatabaseNameText(std::string_view text, std::string& message);

// What the dialog's controls hold.
struct SettingsDialogValues {
    std::string fileRatio = "100";
    std::string uareuRatio = "100";
    std::string databaseName = "default.ndb";
    int32_t showEnrollmentDialogs = 0;
    int32_t showRecognitionDialogs = 0;
    int32_t compaqPort = 0;
    std::string compaqRatio = "100";
    std::string rotation = "360";
    int32_t farIndex = 0;
    int32_t namingPolicy = 2;
    int32_t brightnessPosition = 170;
    int32_t contrastPosition = 0;
    int32_t enrollmentPerformance = 3;
    int32_t matchingPerformance = 1;
};

enum class SettingsControl { None, FileRatio, UareuRatio, DatabaseName, CompaqRatio, Rotation };

struct SettingsDialogFailure {
    SettingsControl control = SettingsControl::None;
    std::string message;
};

// A ratio as its edit shows it: up to 7 significant digits, no trailing zeros ("100").
std::string ratioText(float ratio);

// The controls' texts for the current settings.
SettingsDialogValues dialogValuesFrom(const AppSettings& settings);

// Takes the values in the dialog's order: file ratio, U.are.U ratio, database name, the two
// check boxes, the port, Compaq ratio, rotation, false acceptance rate, naming, then the four
// sliders. Stops at the first value that fails (fields before it keep their new values) and
// reports it; true when all were taken. Does not recompute matchThreshold.
bool takeDialogValues(const SettingsDialogValues& values, AppSettings& settings, SettingsDialogFailure& failure);

}  // namespace lorix
