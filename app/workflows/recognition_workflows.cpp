// The recognition and enrollment runs over files or one Compaq scan, and the steps they share
// with the other workflows.
#include <cstdio>

#include "app/core/database_notices.h"
#include "app/workflows/generalization_slot.h"
#include "app/identification/identification.h"
#include "app/sources/image_problems.h"
#include "app/workflows/record_name.h"
#include "app/core/lorix_app.h"
#include "app/core/settings.h"
#include "app/core/utc_time.h"
#include "lorix/database.h"
#include "lorix/engine.h"
#include "lorix/images.h"

namespace lorix {

namespace {

void logRunHeader(const char* title) {
    logText(kLogRule);
    logText(std::string(title) + formatLogDateTime(currentUtcTime()) + "\n");
    logText(kLogRule);
}

float runRatio(const AppSettings& s, int32_t source) {
    return source == CompaqScanner ? s.compaqImageRatio : s.fileImageRatio;
}

int32_t itemCount(const CLorixApp& app, int32_t source) {
    if (source == SelectedFiles) return app.fileList.lastIndex() + 1;
    if (source == CompaqScanner) return 1;
    return 0;
}

std::string qualityText(bool high) { return high ? "HIGH" : "LOW"; }

}  // namespace

void CLorixApp::prepareProcessedImage(float ratio) {
    imageRatio = ratio;
    inputImage_->copyTo(*processedImage_);
}

std::string CLorixApp::timedExtraction(float ratio, bool& highQuality) {
    Stopwatch sw;
    startStopwatch(sw);
    int32_t verdict = 0;
    tracedSlot_ = -1;
    if (stageTrace.recording() && engine_.extractTraced) {
        stageTrace.begin();
        verdict = engine_.extractTraced(*processedImage_, static_cast<int>(ratio), *features, singular, stageTrace);
    } else if (engine_.extractFeatures) {
        if (stageTrace.recording()) stageTrace.drop();  // what it holds is no longer this picture's
        verdict = engine_.extractFeatures(*processedImage_, static_cast<int>(ratio), *features, singular);
    } else {
        if (stageTrace.recording()) stageTrace.drop();
        features->minutiaCount = 0;
        features->blockMapSize = 0;
        singular = SingularPoints{};
    }
    stopStopwatch(sw);
    highQuality = verdict == 1;
    return sw.text;
}

// Logs nothing itself: the caller adds the lines to messageText.
static std::string itemResultLines(const std::string& timeText, bool high) {
    return "Fingerprint processing time:\t" + timeText + "\n" + "Fingerprint image quality:\t" +
           qualityText(high) + "\n";
}

// Shows the end-of-item box when the flag asks for it; false when the operator chose to quit.
static bool endOfItemBox(CLorixApp& app, int32_t flag, bool lastItem) {
    if (flag != 1) return true;
    if (lastItem) {
        app.ui().messageBox(app.messageText, "Message", MessageButtons::Ok, MessageIcon::Information);
        return true;
    }
    const std::string text = app.messageText + "\n\nPress \"Yes\" to continue or \"No\" to quit!";
    return app.ui().messageBox(text, "Message", MessageButtons::YesNo, MessageIcon::Question) ==
           MessageAnswer::Yes;
}

// Loads item i into the left view and starts messageText with prefix and its name; false when
// the item must be skipped.
static bool loadItem(CLorixApp& app, int32_t source, int32_t i, const std::string& prefix) {
    if (source == SelectedFiles) {
        app.messageText = prefix + app.fileList[i] + "\n";
        if (app.inputImage().loadFromFile(app.fileList[i]) < 0) {
            logText("Can not read file\n");
            app.ui().reportProblem(app.fileList[i] + ": " + whyImageUnreadable(app.fileList[i]));
            return false;
        }
        app.ui().refreshLeftView();
        return true;
    }
    const auto& scan = app.scannerHooks().scanCompaq;
    if (!scan || !scan(app.inputImage())) return false;
    app.messageText = prefix + "Scanner event\n";
    return true;
}

void CLorixApp::runRecognition() {
    logRunHeader("Recognition:    ");
    if ((search_.recordCount ? search_.recordCount() : database_->recordCount()) == 0) {
        logText("\nDatabase is empty\n\n");
        return;
    }
    const int32_t source = settings_->inputSource;
    const float ratio = runRatio(*settings_, source);
    leftDisplayScale = rightDisplayScale = 100 / ratio;
    const int32_t count = itemCount(*this, source);
    for (int32_t i = 0; i < count; ++i) {
        if (pumpMessages()) break;
        ui_.runProgress(i, count);
        if (!loadItem(*this, source, i, "\nTest fingerprint file:\t\t")) continue;
        prepareProcessedImage(ratio);
        bool high = false;
        const std::string timeText = timedExtraction(ratio, high);
        ui_.refreshRightView();
        messageText += itemResultLines(timeText, high);
        logText(messageText);
        identifyFingerprint();
        messageText += "\n\n";
        logText("\n\n");
        if (!endOfItemBox(*this, settings_->showRecognitionDialogs, i == count - 1)) break;
    }
    messageText.clear();
}

void CLorixApp::runEnrollment() {
    logRunHeader("Enrollment:    ");
    logText("\n");
    const int32_t source = settings_->inputSource;
    const float ratio = runRatio(*settings_, source);
    leftDisplayScale = rightDisplayScale = 100 / ratio;
    const int32_t count = itemCount(*this, source);
    const std::string prefix = source == SelectedFiles ? "Enrolled fingerprint file:\t"
                                                       : "\nEnrolled fingerprint file:\t";
    for (int32_t i = 0; i < count; ++i) {
        if (pumpMessages()) break;
        ui_.runProgress(i, count);
        if (!loadItem(*this, source, i, prefix)) continue;
        prepareProcessedImage(ratio);
        bool high = false;
        const std::string timeText = timedExtraction(ratio, high);
        messageText += itemResultLines(timeText, high);
        logText(messageText);
        ui_.refreshRightView();
        const std::string fileName = source == SelectedFiles ? fileList[i] : std::string();
        const std::string name = chooseRecordName(source == SelectedFiles ? &fileName : nullptr);
        const std::string stored = storeResultLine(name, appendDatabaseRecord(name) == 0);
        messageText += stored;
        logText(stored);
        messageText += "\n\n";
        logText("\n\n");
        if (!endOfItemBox(*this, settings_->showEnrollmentDialogs, i == count - 1)) break;
    }
    messageText.clear();
    logText("\n");
    database_->sortRecords();
}

std::string CLorixApp::storeResultLine(const std::string& name, bool stored) {
    return (stored ? "Stored fingerprint name:\t" : "Not stored:\t\t") + name;
}

int32_t CLorixApp::appendDatabaseRecord(const std::string& name) {
    if (features->minutiaCount <= 0) {
        ui_.reportProblem(name + ": no minutiae were found, nothing was stored");
        return E_FAIL;
    }
    const std::string path = resolveDatabasePath(settings_->databaseFile);
    const std::string stored = shortenRecordName(name);
    AppendReport report;
    const int32_t appended = appendRecordToFile(path, stored, *features, singular, &report);
    if (const std::string notice = databaseAppendNotice(path, report); !notice.empty()) logText(notice);
    if (appended < 0) {
        showDatabaseWriteError();
        const std::string why = report.error.empty() ? "the database file can not be written" : report.error;
        ui_.reportProblem(name + ": not stored: " + why);
        return E_FAIL;
    }
    RecordPtr record = makeRecord(*features, stored, singular);
    if (!record) return E_FAIL;
    database_->addRecord(std::move(record));  // on failure the file still holds the record
    return 0;
}

namespace {

// The engine hook as identification's matcher.
class HookMatcher : public ReferenceMatcher {
public:
    explicit HookMatcher(const EngineHooks& hooks) : hooks_(hooks) {}
    int32_t matchReference(const FingerprintFeatures& probe, FingerprintFeatures& reference, int32_t rotation,
                           int32_t threshold, bool newProbe) override {
        if (!hooks_.matchFeatures) return -1;
        return hooks_.matchFeatures(probe, reference, rotation, threshold, newProbe ? 2 : 1);
    }

private:
    const EngineHooks& hooks_;
};

}  // namespace

void CLorixApp::identifyFingerprint() {
    if (search_.identify) {
        search_.identify(*features, singular.unsaturatedShare, ui_.similarityList(), messageText);
        return;
    }
    HookMatcher matcher(engine_);
    IdentificationArea& area = *identification_;
    area.matcher = engine_.matcherIsEngine ? nullptr : &matcher;
    lorix::identifyFingerprint(*features, singular.unsaturatedShare, *database_, *settings_,
                               ui_.similarityList(), messageText, area);
    area.matcher = nullptr;  // the hook matcher ends here
}

void CLorixApp::storeInSlot(int i) {
    GeneralizationSlot& slot = generalizationSlot(i);
    copyFeatures(*features, *slot.features);
    slot.singular = singular;
    inputImage_->copyTo(slot.inputImage);
    processedImage_->copyTo(slot.processedImage);
    tracedSlot_ = i;
}

void CLorixApp::restoreImagesFromSlot(int i) {
    GeneralizationSlot& slot = generalizationSlot(i);
    slot.inputImage.copyTo(*inputImage_);
    slot.processedImage.copyTo(*processedImage_);
    if (i != tracedSlot_) stageTrace.drop();
}

int32_t CLorixApp::generalizeSlots(std::string& timeText) {
    const FingerprintFeatures* f[kGeneralizationSlots];
    const SingularPoints* s[kGeneralizationSlots];
    for (int i = 0; i < kGeneralizationSlots; ++i) {
        f[i] = &*generalizationSlot(i).features;
        s[i] = &generalizationSlot(i).singular;
    }
    Stopwatch sw;
    startStopwatch(sw);
    const int32_t base = engine_.generalizeFeatures
                             ? engine_.generalizeFeatures(f, s, kGeneralizationSlots, settings_->matchThreshold,
                                                          *features, singular)
                             : -1;
    stopStopwatch(sw);
    timeText = sw.text;
    return base;
}

void CLorixApp::runGeneralizationEnrollment() {
    logRunHeader("Enrollment with quality validation and features generalization:\n");
    const int32_t source = settings_->inputSource;
    if (source == SelectedFiles && fileList.lastIndex() != 2) {
        logText("\nSelect 3 image files of the same fingerprint\n\n");
        ui_.reportProblem("generalization takes 3 image files of the same fingerprint, not " +
                          std::to_string(fileList.lastIndex() + 1));
        return;
    }
    const float ratio = runRatio(*settings_, source);
    leftDisplayScale = rightDisplayScale = 100 / ratio;
    for (int32_t i = 0; i < kGeneralizationSlots; ++i) {
        ui_.runProgress(i, kGeneralizationSlots);
        if (!loadItem(*this, source, i, "\nFingerprint file:\t")) continue;
        prepareProcessedImage(ratio);
        bool high = false;
        const std::string timeText = timedExtraction(ratio, high);
        messageText += itemResultLines(timeText, high);
        ui_.refreshRightView();
        storeInSlot(i);
        logText(messageText);
        if (source == CompaqScanner && i < 2)
            ui_.messageBox("Scan one more time", "Features generalization", MessageButtons::Ok,
                           MessageIcon::Information);
    }
    std::string timeText;
    const int32_t base = generalizeSlots(timeText);
    messageText = "Quality validation time:\t" + timeText + "\n";
    if (base < 0) {
        logText(messageText);
        messageText += "Evaluation failed\n\n";
        logColoredText("Evaluation failed\n\n", kFailureColour);
        if (settings_->showEnrollmentDialogs == 1)
            ui_.messageBox(messageText, "Message", MessageButtons::Ok, MessageIcon::Information);
        messageText.clear();
        return;
    }
    restoreImagesFromSlot(base);
    ui_.refreshRightView();
    ui_.refreshLeftView();
    const std::string name = chooseRecordName(nullptr);
    if (appendDatabaseRecord(name) != 0) {
        messageText += storeResultLine(name, false) + "\n";
        logText(messageText);
        messageText.clear();
        return;
    }
    messageText += storeResultLine(name, true) + "\n";
    logText(messageText);
    messageText += "Evaluation completed\n\n";
    logColoredText("Evaluation completed\n\n", kSuccessColour);
    if (settings_->showEnrollmentDialogs == 1)
        ui_.messageBox(messageText, "Message", MessageButtons::Ok, MessageIcon::Information);
    database_->sortRecords();
    messageText.clear();
}

}  // namespace lorix

