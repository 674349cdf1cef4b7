// Start-up, the input source, the mode, the zoom and the commands refused during a run.
#include <gtest/gtest.h>

#include "app_fixture.h"

namespace lorix::testing {
namespace {

using AppCoreTest = AppTest;

TEST_F(AppCoreTest, StartUpLogsNothingAndLeavesTheStatusEmpty) {
    CLorixApp& app = start();
    EXPECT_EQ(ui.log.text(), "");
    EXPECT_TRUE(ui.statusTexts.empty());
    EXPECT_EQ(app.inputSource(), NotSelected);
    EXPECT_TRUE(app.isIdle());
    EXPECT_EQ(app.startupDirectory(), dir.path());
}

TEST_F(AppCoreTest, FailingScannerBringUpIsLoggedAndRemembered) {
    app_ = std::make_unique<CLorixApp>(ui);
    ScannerHooks hooks;
    hooks.bringUpPortDriver = [](const std::string&) { return E_FAIL; };
    hooks.loadUareULibrary = [] { return E_FAIL; };
    app_->setScannerHooks(hooks);
    StartupOptions options;
    options.startupDirectory = dir.path();
    ASSERT_EQ(app_->startUp(options), 0);
    EXPECT_EQ(ui.log.text(),
              "Compaq scanner initialization failed.\n\n"
              "Can not find UareU scanner drivers\nUareU scanner initialization failed.\n\n");
    EXPECT_EQ(app_->settings().compaqAvailable, 0);
    EXPECT_EQ(app_->settings().uareuAvailable, 0);
    app_->onUareUScanner();
    EXPECT_EQ(ui.boxes, std::vector<std::string>{"WARNING|Ok|Can not use U.are.U scanner for input"});
}

TEST_F(AppCoreTest, InputSourceWritesStatusOnlyOnChange) {
    CLorixApp& app = start();
    EXPECT_EQ(app.setInputSource(SelectedFiles), 0);
    EXPECT_EQ(app.setInputSource(SelectedFiles), 0);
    EXPECT_EQ(app.setInputSource(CompaqScanner), 0);
    EXPECT_EQ(ui.statusTexts,
              (std::vector<std::string>{"Fingerprints input: SELECTED FILES", "Fingerprints input: COMPAQ SCANNER"}));
    // Without a U.are.U capture the source falls back to NotSelected.
    EXPECT_LT(app.setInputSource(UareUScanner), 0);
    EXPECT_EQ(app.inputSource(), NotSelected);
    EXPECT_EQ(ui.statusTexts.back(), "Fingerprints input: NOT SELECTED");
}

TEST_F(AppCoreTest, OperationModeIsSavedAndBadValuesIgnored) {
    CLorixApp& app = start();
    app.setOperationMode(Enrollment);
    app.setOperationMode(3);
    app.setOperationMode(-1);
    EXPECT_EQ(app.operationMode(), Enrollment);
    AppSettings reread;
    loadSettings(reread, dir.path());
    EXPECT_EQ(reread.operationMode, Enrollment);
}

TEST_F(AppCoreTest, ABadConfigurationIsToldAndKeptUntilTheUserSaves) {
    AppSettings mine;
    mine.databaseFile = "mine.ndb";
    mine.maxRotation = 45;
    saveSettings(mine, dir.path());
    std::string text = readBytes(dir.file("lorix.cfg"));
    text.replace(text.find("\n0\n45\n"), 7, "\n7\n45\n");  // farIndex 7 on line 9
    writeBytes(dir.file("lorix.cfg"), text);

    app_ = std::make_unique<CLorixApp>(ui);
    ScannerHooks hooks;
    hooks.bringUpPortDriver = [](const std::string&) { return E_FAIL; };  // start-up would save
    app_->setScannerHooks(hooks);
    StartupOptions options;
    options.startupDirectory = dir.path();
    ASSERT_EQ(app_->startUp(options), 0);
    EXPECT_NE(ui.log.text().find("Settings: " + dir.file("lorix.cfg") +
                                 " line 9: farIndex 7 is outside 0..2; the file is left as it is\n"),
              std::string::npos)
        << ui.log.text();
    EXPECT_EQ(app_->settings().databaseFile, "mine.ndb");
    EXPECT_EQ(app_->settings().maxRotation, 45);
    app_->setOperationMode(Enrollment);
    EXPECT_EQ(readBytes(dir.file("lorix.cfg")), text);
    // The user saves the settings dialog: from then on the file holds what the program holds.
    ui.acceptSettings = true;
    app_->onSettings();
    AppSettings reread;
    EXPECT_EQ(loadSettings(reread, dir.path()), 0);
    EXPECT_EQ(reread.databaseFile, "mine.ndb");
    EXPECT_EQ(reread.operationMode, Enrollment);
}

TEST_F(AppCoreTest, ZoomAllowsSevenStepsEachWay) {
    CLorixApp& app = start();
    for (int i = 0; i < 10; ++i) app.onZoomIn();
    EXPECT_EQ(app.leftDisplayScale(), 128.0f);
    EXPECT_EQ(app.rightDisplayScale(), 128.0f);
    app.fitViewsToRatio(100.0f);
    for (int i = 0; i < 10; ++i) app.onZoomOut();
    EXPECT_EQ(app.leftDisplayScale(), 1.0f / 128);
}

TEST_F(AppCoreTest, StopOutsideARunDoesNothing) {
    CLorixApp& app = start();
    app.onStopOperation();
    EXPECT_EQ(ui.log.text(), "");
    EXPECT_TRUE(app.isIdle());
}

TEST_F(AppCoreTest, QuitDuringARunEndsItBeforeTheNextItem) {
    AppSettings s;
    s.namingPolicy = 1;
    CLorixApp& app = start(s);
    ui.onPump = [&] { app.requestQuit(); };
    runFiles(Enrollment, {image("a.bmp", 5, 50, true, 1)});
    EXPECT_EQ(app.database().recordCount(), 0);
    EXPECT_TRUE(app.quitRequested());
    EXPECT_EQ(ui.log.text().substr(ui.log.text().size() - 2), "\n\n");
}

}  // namespace
}  // namespace lorix::testing
