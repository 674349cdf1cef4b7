#include "app/workflows/record_name.h"

#include <gtest/gtest.h>

#include <string>

#include "app/core/app_modes.h"

namespace lorix {
namespace {

TEST(RecordName, AutomaticNameRunsSecondToYearTogether) {
    EXPECT_EQ(formatRecordName(2001, 3, 5, 14, 7, 9), "9714532001.sce");
    EXPECT_EQ(formatRecordName(2024, 12, 31, 0, 0, 0), "00031122024.sce");
}

TEST(RecordName, ShortensIntoTheNameField) {
    const std::string file31(31, 'f');
    const struct {
        std::string name, stored;
    } cases[] = {
        {"short.tif", "short.tif"},
        {std::string(40, 'n'), std::string(40, 'n')},
        // C:\images\ and a 31-character file name: 41 characters.
        {"C:\\images\\" + file31, "C:\\im...\\" + file31},
        {"/data/images/" + file31, "/data.../" + file31},
        {"/abc/" + std::string(36, 'g'), ".../" + std::string(36, 'g')},
        {"/abc/" + std::string(37, 'g'), "..." + std::string(37, 'g')},
        {std::string(45, 'x'), "..." + std::string(37, 'x')},
    };
    for (const auto& c : cases) {
        const std::string stored = shortenRecordName(c.name);
        EXPECT_LE(stored.size(), 40u) << c.name;
        EXPECT_EQ(stored, c.stored) << c.name;
    }
}

TEST(RecordName, TailIsThePartAfterTheLastSeparator) {
    EXPECT_EQ(recordNameTail("C:\\img\\101_1.tif"), "101_1.tif");
    EXPECT_EQ(recordNameTail("/data/db/101_1.tif"), "101_1.tif");
    EXPECT_EQ(recordNameTail("plain"), "plain");
    EXPECT_EQ(recordNameTail("dir/"), "");
}

TEST(RecordName, ChoiceFollowsSourcePolicyAndMode) {
    using S = RecordNameSource;
    const struct {
        int32_t source, policy, mode;
        bool hasFile;
        S outcome;
        bool presetIsFile;
    } cases[] = {
        {UareUScanner, 0, Enrollment, false, S::Dialog, false},
        {CompaqScanner, 1, Enrollment, false, S::Dialog, false},
        {CompaqScanner, 2, Enrollment, false, S::Automatic, false},
        {UareUScanner, 2, GeneralizationEnrollment, false, S::Automatic, false},
        {SelectedFiles, 0, Enrollment, true, S::Dialog, true},
        {SelectedFiles, 1, Enrollment, true, S::FileName, false},
        {SelectedFiles, 2, Enrollment, true, S::FileName, false},
        {SelectedFiles, 0, GeneralizationEnrollment, false, S::Dialog, false},
        {SelectedFiles, 1, GeneralizationEnrollment, false, S::Dialog, false},
        {SelectedFiles, 2, GeneralizationEnrollment, false, S::Automatic, false},
    };
    for (const auto& c : cases) {
        const RecordNameChoice choice = recordNameChoice(c.source, c.policy, c.mode, c.hasFile);
        EXPECT_EQ(choice.source, c.outcome) << c.source << " " << c.policy << " " << c.mode;
        EXPECT_EQ(choice.presetIsFileName, c.presetIsFile) << c.source << " " << c.policy;
    }
}

TEST(RecordNameDialog, LongPresetIsRefusedUntilShortened) {
    const std::string preset = "/home/operator/fingerprints/fvc/101_1.tif";  // 41 characters
    RecordNameDialogRules dialog(preset, [] { return std::string("gen.sce"); });
    EXPECT_EQ(dialog.editText(), preset);
    EXPECT_EQ(dialog.ok(), RecordNameDialogRules::OkOutcome::TooLong);
    EXPECT_FALSE(dialog.type(preset + "x"));  // typing stops at 40
    EXPECT_TRUE(dialog.type(preset.substr(1)));
    EXPECT_EQ(dialog.ok(), RecordNameDialogRules::OkOutcome::Close);
    EXPECT_EQ(dialog.result(), preset.substr(1));
    EXPECT_EQ(dialog.escape(), preset);
}

TEST(RecordNameDialog, EmptyOkAsksAndYesGeneratesForConfirmation) {
    int made = 0;
    RecordNameDialogRules dialog("", [&] { return "name" + std::to_string(++made); });
    EXPECT_EQ(dialog.ok(), RecordNameDialogRules::OkOutcome::AskGenerate);
    dialog.answerGenerate(false);
    EXPECT_EQ(dialog.editText(), "");
    EXPECT_EQ(dialog.ok(), RecordNameDialogRules::OkOutcome::AskGenerate);
    dialog.answerGenerate(true);
    EXPECT_EQ(dialog.editText(), "name1");
    EXPECT_EQ(dialog.ok(), RecordNameDialogRules::OkOutcome::Close);
    dialog.generate();
    EXPECT_EQ(dialog.result(), "name2");
    EXPECT_EQ(dialog.escape(), "");
}

}  // namespace
}  // namespace lorix
