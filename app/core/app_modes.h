// The two values that steer every workflow: where fingerprints come from and what is done with
// them. Both are held as int32 fields of AppSettings (inputSource, operationMode).
#pragma once

#include <cstdint>
#include <string_view>

namespace lorix {

enum InputSource : int32_t {
    NotSelected = -1,
    UareUScanner = 0,
    CompaqScanner = 1,
    SelectedFiles = 2,
};

enum OperationMode : int32_t {
    Recognition = 0,
    Enrollment = 1,
    GeneralizationEnrollment = 2,
};

// The status bar text of an input source; any other value reads as NotSelected.
constexpr std::string_view inputSourceStatusText(int32_t source) {
    switch (source) {
        case UareUScanner: return "Fingerprints input: U.are.U SCANNER";
        case CompaqScanner: return "Fingerprints input: COMPAQ SCANNER";
        case SelectedFiles: return "Fingerprints input: SELECTED FILES";
        default: return "Fingerprints input: NOT SELECTED";
    }
}

constexpr bool isOperationMode(int32_t m) { return m >= Recognition && m <= GeneralizationEnrollment; }

}  // namespace lorix
