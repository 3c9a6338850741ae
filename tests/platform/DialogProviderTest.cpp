/*
 * Calls the AM_Dialog functions against an installed provider and checks both directions: codes
 * and option texts arrive as buttons and icons, and answers return as codes or texts. The provider
 * is shared by the whole process. The headless tests install theirs by pointer and clear it again,
 * while those with a ScriptedDialogProvider make no such call. The scripted one hands out its
 * queued answers in order and records each request, so the expectations depend on the order of the
 * calls.
 */
#include "platform/DialogProvider.h"

#include <gtest/gtest.h>

#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "support/LogCapture.h"
#include "support/ScriptedDialogProvider.h"

TEST(DialogProvider, TheHeadlessProviderLogsAndAnswersTheDefault) {
    LogCapture log;
    platform::HeadlessDialogProvider headless;
    // The provider is a local held by pointer, so it has to be reset to nullptr before the test
    // returns.
    platform::setDialogProvider(&headless);
    // The default is the affirmative button of the set: Yes for Yes/No, Ok for Ok/Cancel.
    EXPECT_EQ(AM_Dialog::showMessageBox("Data folder", "Where is it?", AM_Dialog::kButtonsYesNo, 0),
              AM_Dialog::kAnswerYes);
    EXPECT_TRUE(log.contains("Headless message box \"Data folder\": \"Where is it?\" (Yes/No) answered Yes"));
    EXPECT_EQ(AM_Dialog::showMessageBox("T", "x", AM_Dialog::kButtonsOkCancel, AM_Dialog::kIconError),
              AM_Dialog::kAnswerOk);
    EXPECT_EQ(AM_Dialog::showMessageBox("T", "x", 1, 0), AM_Dialog::kAnswerOk);
    // The start folder is only a suggestion and is not returned as if the user had picked it.
    EXPECT_EQ(AM_Dialog::chooseFolder("Pick", std::filesystem::path("/tmp")), std::nullopt);
    EXPECT_TRUE(log.contains("Headless folder chooser \"Pick\": no folder chosen"));
    platform::setDialogProvider(nullptr);
}

TEST(DialogProvider, CodesMapToTheInstalledProvidersButtonsIconsAndAnswers) {
    ScriptedDialogProvider dialogs;
    // The answers are used up one per box; the nullopt at the end plays a box closed without a
    // choice.
    dialogs.answers = {platform::DialogAnswer::No, platform::DialogAnswer::Cancel, std::nullopt};
    dialogs.folders = {std::filesystem::path("/data/Wendelgram.data")};
    EXPECT_EQ(AM_Dialog::showMessageBox("A", "a", AM_Dialog::kButtonsYesNoCancel, AM_Dialog::kIconWarning),
              AM_Dialog::kAnswerNo);
    EXPECT_EQ(AM_Dialog::showMessageBox("B", "b", AM_Dialog::kButtonsOkCancel, AM_Dialog::kIconError),
              AM_Dialog::kAnswerCancel);
    // Codes that match nothing still show a box, with a lone Ok button and no icon, as the third
    // record below confirms.
    EXPECT_EQ(AM_Dialog::showMessageBox("C", "c", 99, 99), std::nullopt) << "closed without a choice";
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(dialogs.boxes[0].buttons, platform::DialogButtons::YesNoCancel);
    EXPECT_EQ(dialogs.boxes[0].icon, platform::DialogIcon::Warning);
    EXPECT_EQ(dialogs.boxes[1].icon, platform::DialogIcon::Error);
    EXPECT_EQ(dialogs.boxes[2].buttons, platform::DialogButtons::Ok);
    EXPECT_EQ(dialogs.boxes[2].icon, platform::DialogIcon::None);
    EXPECT_EQ(AM_Dialog::chooseFolder("Data", std::nullopt), std::filesystem::path("/data/Wendelgram.data"));
    // The single queued folder went to the call before, so this one gets nullopt, yet its start
    // folder is recorded all the same.
    EXPECT_EQ(AM_Dialog::chooseFolder("Data", std::filesystem::path("/home")), std::nullopt);
    EXPECT_EQ(dialogs.folderRequests[1].second, std::filesystem::path("/home"));
}

// Options map to buttons by position: three become Yes/No/Cancel, two Ok/Cancel and one Ok. With
// "A", "B", "C" the answer No is the second button and gives "B"; with "Keep", "Drop" the answer
// Cancel gives "Drop".
TEST(DialogProvider, OptionTextsMapToTheBoxButtonsAndAClosedBoxFallsBackToTheLastOption) {
    LogCapture log;
    ScriptedDialogProvider dialogs;
    dialogs.answers = {platform::DialogAnswer::No, platform::DialogAnswer::Cancel, platform::DialogAnswer::Ok,
                       std::nullopt};
    EXPECT_EQ(AM_Dialog::show("T", "m", {"A", "B", "C"}, 0), "B");
    EXPECT_EQ(AM_Dialog::show("T", "m", {"Keep", "Drop"}, AM_Dialog::kIconWarning), "Drop");
    EXPECT_EQ(AM_Dialog::show("T", "m", {"Only"}, 0), "Only");
    // The queued nullopt gives no button to map back, so the last option is returned and the
    // fallback is logged.
    EXPECT_EQ(AM_Dialog::show("T", "m", {"A", "B", "C"}, 0), "C");
    EXPECT_TRUE(log.contains("AM_Dialog ended unexpectedly, fallback to option \"C\""));
    ASSERT_EQ(dialogs.boxes.size(), 4u);
    EXPECT_EQ(dialogs.boxes[0].buttons, platform::DialogButtons::YesNoCancel);
    EXPECT_EQ(dialogs.boxes[1].buttons, platform::DialogButtons::OkCancel);
    EXPECT_EQ(dialogs.boxes[2].buttons, platform::DialogButtons::Ok);
    EXPECT_EQ(AM_Dialog::show("T", "m", {}, 0), "") << "no options, no box";
    // The count is still four, so the empty option list never reached the provider.
    EXPECT_EQ(dialogs.boxes.size(), 4u);
}

TEST(DialogProvider, TheAskFormsAnswerAtOnceWithoutAnEditor) {
    ScriptedDialogProvider dialogs;
    dialogs.answers = {platform::DialogAnswer::Yes, platform::DialogAnswer::Ok};
    // Starts empty, so the comparison after the call also proves that the callback ran before
    // askMessageBox returned.
    std::optional<int32_t> code;
    AM_Dialog::askMessageBox("T", "m", AM_Dialog::kButtonsYesNo, 0,
                             [&](std::optional<int32_t> c) { code = c; });
    EXPECT_EQ(code, AM_Dialog::kAnswerYes);
    EXPECT_EQ(dialogs.boxes[0].buttons, platform::DialogButtons::YesNo);
    std::string chosen;
    // Two options make an Ok/Cancel box, so the queued Ok selects the first, "Go".
    AM_Dialog::ask("T", "m", {"Go", "Stay"}, 0, [&](const std::string& text) { chosen = text; });
    EXPECT_EQ(chosen, "Go");
}

TEST(DialogProvider, ADetailedQuestionPutsItsDetailsOnTheLineBelowAndAnswersAnOption) {
    ScriptedDialogProvider dialogs;
    // These are indexes into the option list. 1 gives "Show..." and 0 gives "OK"; 5 lies outside
    // the one-entry list of the third call, and the fourth call finds the queue empty.
    dialogs.optionAnswers = {1, 0, 5};
    const std::string first = "Some modified files were found and have been backed up.";
    EXPECT_EQ(AM_Dialog::showWithDetails("Installed", first, "", {"OK", "Show..."}, 1), "Show...");
    EXPECT_EQ(AM_Dialog::showWithDetails("Installed", first, "Backups/2026", {"OK", "Show..."}, 1), "OK");
    EXPECT_EQ(AM_Dialog::showWithDetails("Done", "a", "b", {"OK"}, 1), "OK") << "an unknown answer: the last";
    EXPECT_EQ(AM_Dialog::showWithDetails("Done", "a", "b", {"OK"}, 1), "OK") << "closed: the last";
    ASSERT_EQ(dialogs.questions.size(), 4u);
    EXPECT_EQ(dialogs.questions[0].title, "Installed");
    EXPECT_EQ(dialogs.questions[0].text, first + "\n") << "the line feed stays when the details are empty";
    EXPECT_EQ(dialogs.questions[1].text, first + "\nBackups/2026");
    EXPECT_EQ(dialogs.questions[0].options, (std::vector<std::string>{"OK", "Show..."}));

    // Only the answers are refilled; the recorded questions keep growing, hence the look at back()
    // below.
    dialogs.optionAnswers = {1};
    std::string chosen;
    AM_Dialog::askWithDetails("T", "a", "", {"OK", "Show..."}, 1,
                              [&](const std::string& text) { chosen = text; });
    EXPECT_EQ(chosen, "Show...");
    EXPECT_EQ(dialogs.questions.back().text, "a\n");
}

// Each extension gets a leading asterisk and the patterns are joined with a semicolon and a space;
// no extensions give an empty text. The headless chooser logs the same pattern.
TEST(DialogProvider, AFilterOffersEachExtensionAsAPattern) {
    EXPECT_EQ(platform::filterPattern({"Images", {".png", ".jpg"}}), "*.png; *.jpg");
    EXPECT_EQ(platform::filterPattern({"Presets", {".h2p"}}), "*.h2p");
    EXPECT_EQ(platform::filterPattern({"None", {}}), "");
    LogCapture log;
    platform::HeadlessDialogProvider headless;
    platform::setDialogProvider(&headless);
    EXPECT_EQ(AM_Dialog::chooseFile("Pick", platform::FileFilter{"Images", {".png", ".jpg"}}, std::nullopt),
              std::nullopt);
    EXPECT_TRUE(log.contains("Headless file chooser \"Pick\" (*.png; *.jpg): no file chosen"));
    platform::setDialogProvider(nullptr);
}
