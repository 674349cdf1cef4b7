// The scanner-event workflow: one image from the U.are.U scanner, taken by itself through
// extraction and then, by the operation mode, identified, enrolled or collected as one of the
// three scans of a generalization enrollment.
#include "app/core/log.h"
#include "app/core/lorix_app.h"
#include "app/core/settings.h"
#include "app/core/utc_time.h"
#include "app/workflows/generalization_slot.h"
#include "lorix/database.h"
#include "lorix/engine.h"

namespace lorix {

namespace {

// Scanner images are segmented with this level; the configured one is back afterwards.
constexpr uint8_t kScannerSegmentationLevel = 140;

void setSegmentationLevel(uint8_t level) {
    EngineParams params;
    getEngineParams(params);
    params.segmentationLevel = level;
    setEngineParams(params);
}

void informationBox(CLorixApp& app) {
    app.ui().messageBox(app.messageText(), "Message", MessageButtons::Ok, MessageIcon::Information);
}

// The scan joins the slot the counter names; the third one merges the three and stores the
// result when they agree.
void generalizeByScans(CLorixApp& app) {
    if (!app.fillNextScannerSlot()) {
        logText("Scan one more time\n");
        return;
    }
    std::string timeText;
    const int32_t base = app.generalizeSlots(timeText);
    app.startMessage("Quality validation time:\t" + timeText + "\n");
    if (base < 0) {
        logText(app.messageText());
        app.appendMessage("Evaluation failed\n\n");
        logColoredText("Evaluation failed\n\n", kFailureColour);
        if (app.settings().showEnrollmentDialogs == 1) informationBox(app);
        return;
    }
    app.restoreImagesFromSlot(base);
    app.ui().refreshRightView();
    app.ui().refreshLeftView();
    const std::string name = app.chooseRecordName(nullptr);
    app.appendMessage(CLorixApp::storeResultLine(name, app.appendDatabaseRecord(name) == 0) + "\n");
    logText(app.messageText());
    app.appendMessage("Evaluation completed\n\n");
    logColoredText("Evaluation completed\n\n", kSuccessColour);
    if (app.settings().showEnrollmentDialogs == 1) informationBox(app);
    app.database().sortRecords();
}

}  // namespace

bool CLorixApp::fillNextScannerSlot() {
    storeInSlot(scannerSlotCounter_);
    if (++scannerSlotCounter_ < kGeneralizationSlots) return false;
    scannerSlotCounter_ = 0;
    return true;
}

int32_t CLorixApp::onScannerImage(float ratio) {
    logText("Scanner event: " + formatLogDateTime(currentUtcTime()) + "\n");
    fitRightViewToRatio(ratio);
    prepareProcessedImage(ratio);

    const uint8_t configuredLevel = currentEngineParams().segmentationLevel;
    setSegmentationLevel(kScannerSegmentationLevel);
    bool high = false;
    const std::string timeText = timedExtraction(ratio, high);
    setSegmentationLevel(configuredLevel);
    ui_.refreshRightView();

    messageText_ = "Fingerprint processing time:\t" + timeText + "\n" + "Fingerprint image quality:\t" +
                   (high ? "HIGH" : "LOW") + "\n";
    logText(messageText_);

    switch (settings_->operationMode) {
        case Recognition:
            identifyFingerprint();
            messageText_ += "\n\n";
            logText("\n\n");
            if (settings_->showRecognitionDialogs == 1) informationBox(*this);
            break;
        case Enrollment: {
            const std::string name = chooseRecordName(nullptr);
            const std::string line = storeResultLine(name, appendDatabaseRecord(name) == 0) + "\n";
            messageText_ += line;
            logText(line);
            if (settings_->showEnrollmentDialogs == 1) informationBox(*this);
            break;
        }
        case GeneralizationEnrollment: generalizeByScans(*this); break;
        default: break;
    }
    clearMessage();
    return 0;
}

}  // namespace lorix
