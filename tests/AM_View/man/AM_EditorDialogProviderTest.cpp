// The open editor's choosers: started as programs of their own, polled by the tick, answered there, and
// ended when the editor closes while one is still open.
#include "AM_View/man/AM_EditorDialogProvider.h"

#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "support/DialogEditor.h"
#include "support/FakeTool.h"
#include "support/ScriptedDialogProvider.h"

namespace {

// Ticks until `done` or about five seconds have passed.
template <class Done> bool tickUntil(DialogEditor& editor, Done done) {
    // 500 rounds with a 10 ms sleep make up the five seconds. The condition is tested before each
    // round, so one that already holds costs no tick, and once more after the loop so that the
    // last tick still counts.
    for (int i = 0; i < 500 && !done(); ++i) {
        editor.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

} // namespace

TEST(EditorDialogProvider, AFileChooserIsAnsweredOnATickWithoutBlockingTheEditor) {
    // The script sleeps 200 ms, longer than the 150 ms allowed for asking below, so a provider
    // that waited for the program would fail that check.
    FakeTool zenity("zenity", "sleep 0.2\necho /picked/skin.png\n");
    DialogEditor editor;
    AM_EditorDialogProvider dialogs(*editor.viewMan, platform::ChooserTool::Zenity);
    // The outer optional tells whether the callback ran, the inner one whether a path was chosen;
    // a cancelled chooser and an unanswered one stay distinct.
    std::optional<std::optional<std::filesystem::path>> answer;
    const auto asked = std::chrono::steady_clock::now();
    AM_Dialog::askFile("Pick", platform::FileFilter{"Images", {".png", ".jpg"}}, std::nullopt,
                       [&](std::optional<std::filesystem::path> path) { answer = path; });
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(150))
        << "asking never waits";
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(tickUntil(editor, [&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::filesystem::path("/picked/skin.png"));
    EXPECT_EQ(dialogs.getNumOpenChoosers(), 0);

    // With nothing left to poll the provider leaves the tick; the next question brings it back.
    editor.tick();
    // Clears the outer optional; otherwise the first answer would end the second wait at once.
    answer.reset();
    AM_Dialog::askFile("Pick", std::nullopt, std::nullopt,
                       [&](std::optional<std::filesystem::path> path) { answer = path; });
    ASSERT_TRUE(tickUntil(editor, [&] { return answer.has_value(); })) << "a second chooser is polled";
    EXPECT_EQ(*answer, std::filesystem::path("/picked/skin.png"));
}

TEST(EditorDialogProvider, AChooserStillOpenWhenTheEditorClosesIsEnded) {
    // The shell writes its own process id beside the script, then exec turns that same process
    // into the sleep, so the id read below belongs to the chooser itself. Thirty seconds outlast
    // the five-second wait, so it cannot end by itself first.
    FakeTool zenity("zenity", "echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 30\n");
    DialogEditor editor;
    bool answered = false;
    int pid = 0;
    {
        // The inner scope destroys the provider while the editor's view manager still exists.
        AM_EditorDialogProvider dialogs(*editor.viewMan, platform::ChooserTool::Zenity);
        AM_Dialog::askFolder("Pick", std::nullopt, [&](auto) { answered = true; });
        ASSERT_TRUE(tickUntil(editor, [&] { return !zenity.read("pid").empty(); }));
        pid = std::stoi(zenity.read("pid"));
        // Signal 0 delivers nothing and just reports whether the process exists.
        EXPECT_EQ(::kill(pid, 0), 0) << "the chooser runs";
        EXPECT_EQ(dialogs.getNumOpenChoosers(), 1);
    }
    // A child that has ended but was not waited for still has its id, so this call fails only
    // after the provider has also collected it.
    EXPECT_NE(::kill(pid, 0), 0) << "ended and collected with the editor";
    EXPECT_FALSE(answered);
}

TEST(EditorDialogProvider, WithoutAChooserToolTheAnswerIsNoneAndTheProviderBeforeComesBack) {
    ScriptedDialogProvider scripted;
    DialogEditor editor;
    std::optional<std::optional<std::filesystem::path>> answer;
    {
        AM_EditorDialogProvider dialogs(*editor.viewMan, platform::ChooserTool::None);
        EXPECT_EQ(&platform::dialogProvider(), &dialogs);
        AM_Dialog::askFolder("Pick", std::nullopt,
                             [&](std::optional<std::filesystem::path> p) { answer = p; });
        // No tick runs between the question and this check: with no program to poll, the answer
        // has to arrive inside the call.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, std::nullopt);
        scripted.answers = {platform::DialogAnswer::No};
        EXPECT_EQ(AM_Dialog::showMessageBox("T", "blocking", AM_Dialog::kButtonsYesNo, 0),
                  AM_Dialog::kAnswerNo)
            << "a blocking question goes to the provider before";
    }
    EXPECT_EQ(&platform::dialogProvider(), &scripted);
}

TEST(EditorDialogProvider, EditorsClosingInAnyOrderLeaveTheNewestOpenOneOrTheOutsideProviderInstalled) {
    ScriptedDialogProvider scripted;
    DialogEditor first, second;
    auto a = std::make_unique<AM_EditorDialogProvider>(*first.viewMan, platform::ChooserTool::None);
    auto b = std::make_unique<AM_EditorDialogProvider>(*second.viewMan, platform::ChooserTool::None);
    EXPECT_EQ(&platform::dialogProvider(), b.get());
    // The provider closing here is not the installed one but the one beneath it. It has to drop
    // out of the chain without touching the top, or closing the newer one later would bring back a
    // destroyed provider.
    a.reset();
    EXPECT_EQ(&platform::dialogProvider(), b.get()) << "the older editor closing leaves the newer one's";
    auto c = std::make_unique<AM_EditorDialogProvider>(*first.viewMan, platform::ChooserTool::None);
    c.reset();
    EXPECT_EQ(&platform::dialogProvider(), b.get());
    b.reset();
    EXPECT_EQ(&platform::dialogProvider(), &scripted);
}
