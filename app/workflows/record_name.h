// Naming of new database records: which name a record gets, automatic names from the clock,
// the shortening into the 41-byte name field, and the rules of the record name dialog as plain
// logic that both the window and the terminal follow.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lorix {

inline constexpr int kRecordNameMax = 40;  // characters; the field holds 41 bytes with the zero

// An automatic name: second, minute, hour, day, month, year run together, then ".sce".
std::string formatRecordName(int year, int month, int day, int hour, int minute, int second);
// The automatic name for the current UTC time.
std::string makeRecordName();

// A name of at most 40 characters is kept whole. A longer one becomes its first 36 - k
// characters, "..." and its last path component with the separator before it (k characters
// after the separator), 40 in all. When that component is too long for this (more than 36
// characters) or there is no separator, the name becomes "..." and its last 37 characters.
std::string shortenRecordName(std::string_view name);

// The part of a record name after its last '/' or '\' (the whole name without one).
std::string_view recordNameTail(std::string_view name);

enum class RecordNameSource { FileName, Dialog, Automatic };

struct RecordNameChoice {
    RecordNameSource source;
    bool presetIsFileName;  // for Dialog: opened with the file name, otherwise empty
};

// The outcome for an input source, a naming policy (0..2) and an operation mode. A file name
// is only offered for SelectedFiles outside GeneralizationEnrollment; hasFileName false
// (no file name) counts as scanner input for the choice.
RecordNameChoice recordNameChoice(int32_t inputSource, int32_t namingPolicy, int32_t operationMode, bool hasFileName);

// The record name dialog: title "Record name (up to 40 characters)", an edit, "OK" and
// "Generate", no Cancel and no close box; Escape gives the preset.
class RecordNameDialogRules {
public:
    static constexpr std::string_view kTitle = "Record name (up to 40 characters)";
    static constexpr std::string_view kTooLongMessage = "Please enter no more than 40 characters.";
    static constexpr int kTooLongMessageTimes = 2;  // OK takes the name twice before closing
    static constexpr std::string_view kGenerateQuestion = "Do you want to generate record name automatically?";
    static constexpr std::string_view kGenerateTitle = "Record name";

    enum class OkOutcome {
        Close,        // result() is the name; the dialog closes
        TooLong,      // show kTooLongMessage kTooLongMessageTimes times; stay open
        AskGenerate,  // ask kGenerateQuestion (Yes/No); then answerGenerate
    };

    // makeName gives the automatic names (makeRecordName when empty).
    explicit RecordNameDialogRules(std::string preset, std::function<std::string()> makeName = {});

    const std::string& editText() const { return edit_; }
    // Typing: refused when it would make the text longer than 40 characters and longer than
    // it was (a long preset may still be shortened). Returns whether the text was taken.
    bool type(std::string text);
    // "Generate": the edit receives an automatic name; the dialog stays open.
    void generate();
    OkOutcome ok();
    // The answer to the question after an empty OK: Yes puts an automatic name in the edit;
    // either way the dialog stays open.
    void answerGenerate(bool yes);
    // Escape: the dialog closes with the preset.
    const std::string& escape() const { return preset_; }
    const std::string& result() const { return edit_; }

private:
    std::string preset_;
    std::string edit_;
    std::function<std::string()> makeName_;
};

}  // namespace lorix
