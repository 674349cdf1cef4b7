#include "app/workflows/record_name.h"

#include <cstdio>

#include "app/core/app_modes.h"
#include "app/core/utc_time.h"

namespace lorix {

std::string formatRecordName(int year, int month, int day, int hour, int minute, int second) {
    char text[96];
    std::snprintf(text, sizeof text, "%d%d%d%d%d%d.sce", second, minute, hour, day, month, year);
    return text;
}

std::string makeRecordName() {
    const UtcTime t = currentUtcTime();
    return formatRecordName(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string_view recordNameTail(std::string_view name) {
    const size_t cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

std::string shortenRecordName(std::string_view name) {
    if (name.size() <= static_cast<size_t>(kRecordNameMax)) return std::string(name);
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos) {
        const size_t k = name.size() - cut - 1;
        if (k <= 36) {
            std::string shortened(name.substr(0, 36 - k));
            shortened += "...";
            shortened += name.substr(cut);
            return shortened;
        }
    }
    // No separator, or a last component too long to keep whole: keep the end, where file
    // names differ.
    return "..." + std::string(name.substr(name.size() - (kRecordNameMax - 3)));
}

RecordNameChoice recordNameChoice(int32_t inputSource, int32_t namingPolicy, int32_t operationMode, bool hasFileName) {
    const bool fileOffered = inputSource == SelectedFiles && operationMode != GeneralizationEnrollment && hasFileName;
    if (fileOffered) {
        if (namingPolicy == 0) return {RecordNameSource::Dialog, true};
        return {RecordNameSource::FileName, false};
    }
    if (namingPolicy == 2) return {RecordNameSource::Automatic, false};
    return {RecordNameSource::Dialog, false};
}

RecordNameDialogRules::RecordNameDialogRules(std::string preset, std::function<std::string()> makeName)
    : preset_(std::move(preset)), edit_(preset_), makeName_(std::move(makeName)) {
    if (!makeName_) makeName_ = [] { return makeRecordName(); };
}

bool RecordNameDialogRules::type(std::string text) {
    if (text.size() > static_cast<size_t>(kRecordNameMax) && text.size() > edit_.size()) return false;
    edit_ = std::move(text);
    return true;
}

void RecordNameDialogRules::generate() { edit_ = makeName_(); }

RecordNameDialogRules::OkOutcome RecordNameDialogRules::ok() {
    if (edit_.size() > static_cast<size_t>(kRecordNameMax)) return OkOutcome::TooLong;
    if (edit_.empty()) return OkOutcome::AskGenerate;
    return OkOutcome::Close;
}

void RecordNameDialogRules::answerGenerate(bool yes) {
    if (yes) edit_ = makeName_();
}

}  // namespace lorix
