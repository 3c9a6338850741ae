#include "platform/DialogProvider.h"

#include <gtest/gtest.h>

#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "support/LogCapture.h"
#include "support/ScriptedDialogProvider.h"

TEST(DialogProvider, TheHeadlessProviderLogsAndAnswersTheDefault) {
    LogCapture log;
    EXPECT_EQ(AM_Dialog::showMessageBox("Data folder", "Where is it?", AM_Dialog::kButtonsYesNo, 0),
              AM_Dialog::kAnswerYes);
    EXPECT_TRUE(log.contains("Headless message box \"Data folder\": \"Where is it?\" (Yes/No) answered Yes"));
    EXPECT_EQ(AM_Dialog::showMessageBox("T", "x", AM_Dialog::kButtonsOkCancel, AM_Dialog::kIconError),
              AM_Dialog::kAnswerOk);
    EXPECT_EQ(AM_Dialog::showMessageBox("T", "x", 1, 0), AM_Dialog::kAnswerOk);
    EXPECT_EQ(AM_Dialog::chooseFolder("Pick", std::filesystem::path("/tmp")), std::nullopt);
    EXPECT_TRUE(log.contains("Headless folder chooser \"Pick\": no folder chosen"));
}

TEST(DialogProvider, CodesMapToTheInstalledProvidersButtonsIconsAndAnswers) {
    ScriptedDialogProvider dialogs;
    dialogs.answers = {platform::DialogAnswer::No, platform::DialogAnswer::Cancel, std::nullopt};
    dialogs.folders = {std::filesystem::path("/data/Wendelgram.data")};
    EXPECT_EQ(AM_Dialog::showMessageBox("A", "a", AM_Dialog::kButtonsYesNoCancel, AM_Dialog::kIconWarning),
              AM_Dialog::kAnswerNo);
    EXPECT_EQ(AM_Dialog::showMessageBox("B", "b", AM_Dialog::kButtonsOkCancel, AM_Dialog::kIconError),
              AM_Dialog::kAnswerCancel);
    EXPECT_EQ(AM_Dialog::showMessageBox("C", "c", 99, 99), std::nullopt) << "closed without a choice";
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[0].buttons, platform::DialogButtons::YesNoCancel);
    EXPECT_EQ(dialogs.boxes[0].icon, platform::DialogIcon::Warning);
    EXPECT_EQ(dialogs.boxes[1].icon, platform::DialogIcon::Error);
    EXPECT_EQ(dialogs.boxes[2].buttons, platform::DialogButtons::Ok);
    EXPECT_EQ(dialogs.boxes[2].icon, platform::DialogIcon::None);
    EXPECT_EQ(AM_Dialog::chooseFolder("Data", std::nullopt), std::filesystem::path("/data/Wendelgram.data"));
    EXPECT_EQ(AM_Dialog::chooseFolder("Data", std::filesystem::path("/home")), std::nullopt);
    EXPECT_EQ(dialogs.folderRequests[1].second, std::filesystem::path("/home"));
}
