// The scanner-event workflow fed by libfprint's virtual_image driver: images sent through its
// socket travel through libfprint, the capture thread and the hand-over queue into the core.
// Skips where libfprint or the driver is missing.
#include <gtest/gtest.h>

#include <functional>

#include "app/sources/uareu_input.h"
#include "app_fixture.h"
#include "input/scanners/virtual_image_feed.h"
#include "lorix/parts/fprint_backend.h"
#include "posted_work.h"

namespace lorix::testing {
namespace {

class ScannerVirtualImageTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        socketPath = "/tmp/lorix-app-vi-" + std::to_string(getpid()) + ".sock";
        setenv("FP_VIRTUAL_IMAGE", socketPath.c_str(), 1);
        saveSettings(AppSettings{}, dir.path());
        app_ = std::make_unique<CLorixApp>(ui);
        app_->setEngineHooks(standInEngine());
        input = installUareUInput(*app_, scanner, posted);
        StartupOptions options;
        options.startupDirectory = dir.path();
        ASSERT_EQ(app_->startUp(options), 0);
        if (app_->settings().uareuAvailable == 0) GTEST_SKIP() << "libfprint 2 cannot be loaded here";
        int32_t count = 0;
        UareUDevice first;
        if (scanner.listUareUDevices(nullptr, count) != 1 || count < 1 ||
            (count = 1, scanner.listUareUDevices(&first, count)) != 1 || first.driver != "virtual_image")
            GTEST_SKIP() << "libfprint's virtual_image driver is not the first device here";
    }
    void TearDown() override {
        AppTest::TearDown();
        input.reset();
        unlink(socketPath.c_str());
    }
    bool runPosted() { return posted.runNext(); }

    std::string socketPath;
    CUareUScanner scanner{makeFprintBackend()};
    PostedWork posted;
    std::unique_ptr<CUareUInput> input;
};

TEST_F(ScannerVirtualImageTest, ThreeScansThroughLibfprintEnrollOneRecord) {
    CLorixApp& app = *app_;
    app.settings().operationMode = GeneralizationEnrollment;
    ui.log.clear();
    ASSERT_EQ(app.setInputSource(UareUScanner), 0);
    EXPECT_EQ(ui.log.text(), "Start capturing from U.are.U scanner ...\t\t!!! DONE !!!\n\n");

    const std::vector<uint8_t> pattern = ridgePattern(160, 200);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(sendImage(socketPath, 160, 200, pattern));
        ASSERT_TRUE(runPosted()) << "scan " << i << " never reached the core";
    }
    const std::string& log = ui.log.text();
    size_t scans = 0;
    for (size_t p = 0; (p = log.find("Scan one more time\n", p)) != std::string::npos; ++p) ++scans;
    EXPECT_EQ(scans, 2u);
    EXPECT_NE(log.find("Evaluation completed"), std::string::npos) << log;
    EXPECT_EQ(app.database().recordCount(), 1);
    EXPECT_EQ(app.inputImage().width(), 160);
    EXPECT_EQ(app.inputImage().height(), 200);

    EXPECT_EQ(app.setInputSource(NotSelected), 0);
    EXPECT_NE(log.find("Stop capturing from U.are.U scanner ...\t\t!!! DONE !!!\n\n"), std::string::npos);
}

}  // namespace
}  // namespace lorix::testing
