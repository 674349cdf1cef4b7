#include <gtest/gtest.h>

#include <string>

#include "app/core/settings_validation.h"

namespace lorix {
namespace {

TEST(SettingsValidation, RatioTexts) {
    const struct {
        const char* text;
        bool ok;
        float value;
        const char* message;
    } cases[] = {
        {"100", true, 100, ""},
        {" 20 ", true, 20, ""},
        {"300.0", true, 300, ""},
        {"33.5", true, 33.5f, ""},
        {"19", false, 0, "Please enter a number between 20 and 300."},
        {"300.5", false, 0, "Please enter a number between 20 and 300."},
        {"-50", false, 0, "Please enter a number between 20 and 300."},
        {"", false, 0, "Please enter a number."},
        {"12abc", false, 0, "Please enter a number."},
        {"abc", false, 0, "Please enter a number."},
        {"nan", false, 0, "Please enter a number."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        float value = -7;
        std::string message;
        EXPECT_EQ(parseRatioText(c.text, value, message), c.ok);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(value, c.ok ? c.value : -7);
    }
}

TEST(SettingsValidation, RotationTexts) {
    const struct {
        const char* text;
        bool ok;
        int32_t value;
        const char* message;
    } cases[] = {
        {"0", true, 0, ""},
        {"360", true, 360, ""},
        {" 45\t", true, 45, ""},
        {"361", false, 0, "Please enter an integer between 0 and 360."},
        {"-1", false, 0, "Please enter an integer between 0 and 360."},
        {"4.5", false, 0, "Please enter an integer."},
        {"", false, 0, "Please enter an integer."},
        {"99999999999", false, 0, "Please enter an integer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t value = -7;
        std::string message;
        EXPECT_EQ(parseRotationText(c.text, value, message), c.ok);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(value, c.ok ? c.value : -7);
    }
}

TEST(SettingsValidation, DatabaseNameLength) {
    std::string message;
    EXPECT_TRUE(checkDatabaseNameText(std::string(255, 'a'), message));
    EXPECT_FALSE(checkDatabaseNameText(std::string(256, 'a'), message));
    EXPECT_EQ(message, "Please enter no more than 255 characters.");
}

TEST(SettingsValidation, TransferStopsAtTheFirstBadControlKeepingEarlierValues) {
    AppSettings s;
    SettingsDialogValues v = dialogValuesFrom(s);
    EXPECT_EQ(v.fileRatio, "100");
    v.fileRatio = "50";
    v.uareuRatio = "60";
    v.databaseName = "new base.ndb";
    v.showEnrollmentDialogs = 1;
    v.compaqRatio = "250";
    v.rotation = "400";  // fails here
    v.farIndex = 2;
    v.matchingPerformance = 5;
    SettingsDialogFailure failure;
    EXPECT_FALSE(takeDialogValues(v, s, failure));
    EXPECT_EQ(failure.control, SettingsControl::Rotation);
    EXPECT_EQ(failure.message, "Please enter an integer between 0 and 360.");
    EXPECT_EQ(s.fileImageRatio, 50);
    EXPECT_EQ(s.uareuImageRatio, 60);
    EXPECT_EQ(s.databaseFile, "new base.ndb");
    EXPECT_EQ(s.showEnrollmentDialogs, 1);
    EXPECT_EQ(s.compaqImageRatio, 250);
    EXPECT_EQ(s.maxRotation, 360);
    EXPECT_EQ(s.farIndex, 0);
    EXPECT_EQ(s.matchingPerformance, 1);

    v.rotation = "90";
    v.fileRatio = "19";
    EXPECT_FALSE(takeDialogValues(v, s, failure));
    EXPECT_EQ(failure.control, SettingsControl::FileRatio);
    EXPECT_EQ(s.uareuImageRatio, 60);  // nothing after the failure changed

    v.fileRatio = "20";
    ASSERT_TRUE(takeDialogValues(v, s, failure));
    EXPECT_EQ(failure.control, SettingsControl::None);
    EXPECT_EQ(s.maxRotation, 90);
    EXPECT_EQ(s.farIndex, 2);
    EXPECT_EQ(s.matchingPerformance, 5);
}

}  // namespace
}  // namespace lorix
