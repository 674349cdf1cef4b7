// A whole application core over a recording user interface, a stand-in engine and fixed
// clocks, so that runs give exact transcripts.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/core/lorix_app.h"
#include "app/core/settings.h"
#include "app/core/utc_time.h"
#include "lorix/parts/fingerprint_database.h"
#include "lorix/parts/fingerprint_image.h"
#include "lorix/parts/image_writer.h"
#include "lorix/parts/stopwatch.h"
#include "stepping_counter.h"
#include "test_files.h"

namespace lorix::testing {

// Records every box and answers from a queue (Ok/Yes when it is empty).
class RecordingUi : public UiPort, public SimilarityList {
public:
    StringLogSink log;
    std::vector<std::string> boxes;  // "title|buttons|text"
    std::deque<MessageAnswer> answers;
    std::vector<std::string> namePresets;
    std::deque<std::string> names;  // record name dialog results
    std::vector<std::string> similarity;
    std::vector<std::string> statusTexts;
    std::vector<bool> modeBar;
    std::function<void()> onPump;  // runs inside processPendingEvents
    int pumps = 0;
    std::vector<std::string> notices;  // "title|text|lifetime"
    int leftRefreshes = 0;
    std::vector<std::string> problems;  // reportProblem texts
    bool acceptSettings = false;        // the settings dialog closes with OK

    LogSink* logSink() override { return &log; }
    SimilarityList* similarityList() override { return this; }
    MessageAnswer messageBox(std::string_view text, std::string_view title, MessageButtons buttons,
                             MessageIcon) override {
        boxes.push_back(std::string(title) + (buttons == MessageButtons::YesNo ? "|YesNo|" : "|Ok|") +
                        std::string(text));
        if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
        if (answers.empty()) return MessageAnswer::Yes;
        const MessageAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string recordNameDialog(const std::string& preset) override {
        namePresets.push_back(preset);
        if (names.empty()) return preset;
        std::string n = names.front();
        names.pop_front();
        return n;
    }
    void setStatusText(std::string_view text) override { statusTexts.emplace_back(text); }
    void showNotice(std::string_view title, std::string_view text, int lifetimeMs) override {
        notices.push_back(std::string(title) + "|" + std::string(text) + "|" + std::to_string(lifetimeMs));
    }
    void refreshLeftView() override { ++leftRefreshes; }
    void reportProblem(std::string_view text) override { problems.emplace_back(text); }
    bool settingsDialog(AppSettings&) override { return acceptSettings; }
    void enableModeBar(bool on) override { modeBar.push_back(on); }
    void processPendingEvents() override {
        ++pumps;
        if (onPump) onPump();
    }
    void clearLines() override { similarity.clear(); }
    void addLine(std::string_view line) override { similarity.emplace_back(line); }
    void setColumnWidthChars(int) override {}
};

// Images encode their features: the top-left pixel is the minutia count, the next one the
// unsaturatedShare, the third the quality (HIGH when above 127), the fourth the identity that
// matching compares.
inline EngineHooks standInEngine() {
    EngineHooks e;
    e.extractFeatures = [](FingerprintImage& image, int, FingerprintFeatures& f, SingularPoints& s) {
        uint8_t* top = image.rowPointers()[0];
        f.minutiaCount = top[0];
        for (int i = 0; i < f.minutiaCount; ++i) {
            f.minutiaX[i] = top[3];
            f.minutiaY[i] = i;
            f.minutiaDirection[i] = 10 * i;
            f.minutiaCurvature[i] = 1;
        }
        f.blockMapSize = 2;
        f.blockMap[0] = top[3];
        s = SingularPoints{};
        s.unsaturatedShare = top[1];
        top[0] = 255 - top[0];  // extraction writes its enhanced image back
        return top[2] > 127 ? 1 : 0;
    };
    e.matchFeatures = [](const FingerprintFeatures& probe, const FingerprintFeatures& ref, int, int, int) {
        return probe.minutiaCount > 0 && ref.minutiaCount > 0 && probe.minutiaX[0] == ref.minutiaX[0] ? 90 : 12;
    };
    e.generalizeFeatures = [](const FingerprintFeatures* const* f, const SingularPoints* const* s, int count, int,
                              FingerprintFeatures& merged, SingularPoints& mergedSingular) {
        for (int i = 1; i < count; ++i)
            if (f[i]->minutiaCount == 0 || f[i]->minutiaX[0] != f[0]->minutiaX[0]) return -1;
        copyFeatures(*f[1], merged);
        merged.minutiaCount = f[1]->minutiaCount;
        mergedSingular = *s[1];
        return 1;
    };
    return e;
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { timing_.begin(); }
    void TearDown() override {
        if (app_) app_->shutDown();
        timing_.end();
    }

    // Starts the core in the scratch folder with settings written first.
    CLorixApp& start(const AppSettings& settings = AppSettings{}) {
        saveSettings(settings, dir.path());
        app_ = std::make_unique<CLorixApp>(ui);
        app_->setEngineHooks(standInEngine());
        StartupOptions options;
        options.startupDirectory = dir.path();
        EXPECT_EQ(app_->startUp(options), 0);
        return *app_;
    }

    // A 4 x 4 BMP whose pixels say what the stand-in engine finds.
    std::string image(const std::string& name, int minutiae, int share, bool high, int identity) {
        FingerprintImage img;
        img.resize(4, 4);
        uint8_t* top = img.rowPointers()[0];
        top[0] = static_cast<uint8_t>(minutiae);
        top[1] = static_cast<uint8_t>(share);
        top[2] = high ? 200 : 10;
        top[3] = static_cast<uint8_t>(identity);
        const std::string path = dir.file(name);
        EXPECT_EQ(writeBitmap(img, path), 0);
        return path;
    }

    void runFiles(OperationMode mode, const std::vector<std::string>& files) {
        app_->settings().operationMode = mode;
        app_->runChosenFiles(files, "fls");
    }

    ScratchDir dir;
    RecordingUi ui;
    std::unique_ptr<CLorixApp> app_;

private:
    FixedTiming timing_;
};

}  // namespace lorix::testing
