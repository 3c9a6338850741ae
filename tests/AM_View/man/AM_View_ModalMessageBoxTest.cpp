// The in-editor message boxes on the product's skin: built from their layouts below the blocker, shown one
// at a time, answered by clicks on their buttons (up to four); questions asked through AM_Dialog while an
// editor is open.
#include "AM_View/man/AM_View_ModalMessageBox.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/man/AM_EditorDialogProvider.h"
#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "support/DialogEditor.h"
#include "support/LogCapture.h"

namespace {

// Asks for message boxes, ticks the editor and answers them, reading the result from named
// controls and from collected answers. A request waits until a tick brings its box up; a click or
// the confirm command takes the box down, and a later tick delivers the answer or raises the next
// box. Checks of a text or an answer therefore come after a tick. Questions through AM_Dialog also
// need an AM_EditorDialogProvider, made before the question is asked and declared after the editor
// so that it is destroyed first.
constexpr int32_t kConfirmCommand = ('m' << 24) | ('m' << 16) | ('C' << 8) | 'C';

// An offscreen context that keeps each text it draws with its rectangle.
class LineRecorder : public AM_AGG_Context {
public:
    LineRecorder() : AM_AGG_Context(1200, 600) {}
    void drawText(const char* text, const AM_Rect* rect, int32_t alignment, bool centre) override {
        // The text and the rectangle are copied, so the record does not depend on the caller's
        // storage. The base class still draws, which keeps the context working as it normally
        // does.
        lines.emplace_back(text, *rect);
        AM_AGG_Context::drawText(text, rect, alignment, centre);
    }
    std::vector<std::pair<std::string, AM_Rect>> lines;
};

// Breaking a message into lines may drop the blank or the newline at the break. Without them on
// either side, two texts are equal exactly when no other character was lost, added or moved.
std::string withoutBlanks(const std::string& text) {
    std::string kept;
    for (const char c : text)
        if (c != ' ' && c != '\n') kept += c;
    return kept;
}

bool inside(const AM_Rect& inner, const AM_Rect& outer) {
    // Touching edges count as inside, so a rectangle is inside itself.
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

} // namespace

TEST(ModalMessageBox, TheEmergencyBoxShowsCentredAndOkClosesItBeforeTheNextComesUp) {
    LogCapture log;
    DialogEditor editor;
    // Both requests arrive before the first tick. The box asked for first comes up and the other
    // waits its turn.
    editor.viewMan->receiveCom("COM_LATENCY_EMERGENCY", "reset");
    editor.viewMan->receiveCom("COM_WARNING_DIALOG", "Second");
    editor.tick();
    EXPECT_EQ(editor.textOf("ModalMessageHeadlineLabel"), "Base Latency Reset");
    EXPECT_EQ(editor.textOf("ModalMessageMessageLabel"), AM_View_BaseLatencyEmergencyMessageBox::kMessage);
    EXPECT_EQ(editor.textOf("ModalMessageConfirmLabel"), "OK");
    EXPECT_TRUE(editor.isShown("ModalMessageBlockerPane"));
    EXPECT_EQ(editor.control("ModalMessageAbortButton"), nullptr) << "the OK layout has no abort button";
    const AM_Rect blocker = editor.control("ModalMessageBlockerPane")->getBounds();
    const AM_Rect box = editor.control("ModalMessageBoxPane")->getBounds();
    // The gap on the left is half of what the box leaves free in the blocker, which puts both
    // centres on the same spot; the next line does the same for the height.
    EXPECT_FLOAT_EQ(box.x - blocker.x, blocker.width / 2 - box.width / 2);
    EXPECT_FLOAT_EQ(box.y - blocker.y, blocker.height / 2 - box.height / 2);

    editor.click("Wendelgram");
    // The tick gives a wrongly closed box the chance to be replaced by the second one, which the
    // headline would then show.
    editor.tick();
    EXPECT_EQ(editor.textOf("ModalMessageHeadlineLabel"), "Base Latency Reset")
        << "a click beside the box is swallowed by the blocker";

    editor.click("ModalMessageConfirmButton");
    EXPECT_TRUE(log.contains("onConfirmButtonClicked"));
    // The blocker is gone within the click itself, without a tick, and the waiting box needs the
    // tick below to appear.
    EXPECT_FALSE(editor.isShown("ModalMessageBlockerPane"));
    editor.tick();
    EXPECT_EQ(editor.textOf("ModalMessageHeadlineLabel"), "Warning");
    EXPECT_EQ(editor.textOf("ModalMessageMessageLabel"), "Second");
    EXPECT_TRUE(editor.isShown("ModalMessageBlockerPane"));
    // The confirm command, four characters packed with the first in the high byte, closes the box
    // just as the button does. Nothing else is waiting, so the next tick leaves the blocker
    // hidden.
    editor.viewMan->runCommand(kConfirmCommand, nullptr);
    editor.tick();
    EXPECT_FALSE(editor.isShown("ModalMessageBlockerPane"));
}

TEST(ModalMessageBox, AWavetableNoticeIsCutAtACharacterBoundaryBelow1024Bytes) {
    DialogEditor editor;
    // This notice is far beyond the limit and is left to come up on the tick at the end; the two
    // boxes below are built directly and never shown, just to read their message.
    editor.viewMan->receiveCom("COM_WAVETABLE_MISSING", (std::string(2000, 'w') + "\xC3\xA9").c_str());
    const AM_View_WavetableFileMissingMessageBox box(*editor.viewMan, std::string(1003, 'w').c_str());
    // "Wavetable file '" is 16 bytes: 1003 + 16 + the rest is beyond 1023, cut between characters.
    EXPECT_EQ(box.getMessage().size(), 1023u);
    // 16 + 1006 = 1022 bytes come before the accented character, whose two bytes would end at
    // 1024. It is left out whole, so the message stops at 1022 and not in the middle of a
    // character.
    const AM_View_WavetableFileMissingMessageBox accented(*editor.viewMan,
                                                          (std::string(1006, 'w') + "\xC3\xA9").c_str());
    EXPECT_EQ(accented.getMessage().size(), 1022u) << "the two-byte character would end past 1023 bytes";
    editor.tick();
    EXPECT_EQ(editor.textOf("ModalMessageHeadlineLabel"), "File Missing");
}

TEST(ModalMessageBox, ANoticeOfAnyLengthShowsWholeInsideTheEditorItsPathsBrokenOverLines) {
    const std::string older = "/home/producer/.vst3/Wendelgram.vst3/Contents/Resources/Wendelgram.data/"
                              "UserPresets/Wendelgram/Dub_Experiments_From_The_Long_Summer_Sessions_Of_2026";
    const std::string newer = "/home/producer/.local/share/Wendelgram/UserPresets/Wendelgram";
    const std::string sentence = "Your presets were moved from " + older + " to " + newer + ". ";
    // Each case: the message; a short one keeps the layout's box. The older path, without a blank, is longer
    // than a line may hold in bytes.
    for (const int repeats : {0, 1, 3, 6}) {
        // Without repeats the message stays "Done."; otherwise each repeat adds a newline and the
        // sentence, so the text grows in height as well as in width.
        std::string message = "Done.";
        for (int i = 0; i < repeats; ++i)
            message += "\n" + sentence;
        // Each length gets an editor of its own, since the box of the case before is never
        // answered and would keep the next one waiting.
        DialogEditor editor;
        editor.viewMan->showModalMessageBox(
            std::make_unique<AM_View_SimpleMessageBox>(*editor.viewMan, "Your Presets", message));
        editor.tick();
        ASSERT_TRUE(editor.isShown("ModalMessageBlockerPane")) << repeats;
        EXPECT_EQ(editor.textOf("ModalMessageMessageLabel"), message) << repeats;
        auto* label = dynamic_cast<AM_View_Label*>(editor.control("ModalMessageMessageLabel"));
        ASSERT_NE(label, nullptr);
        const AM_Rect box = editor.control("ModalMessageBoxPane")->getBounds();
        const AM_Rect confirm = editor.control("ModalMessageConfirmButton")->getBounds();
        const AM_Rect text = label->getBounds();
        EXPECT_TRUE(inside(box, editor.control("ModalMessageBlockerPane")->getBounds())) << repeats;
        EXPECT_TRUE(inside(text, box)) << repeats;
        EXPECT_TRUE(inside(confirm, box)) << repeats;
        EXPECT_GE(confirm.y, text.y + text.height) << repeats << ": the button stays below the message";
        // The button is compared by its centre, so the check holds whatever width the box has
        // grown to.
        EXPECT_FLOAT_EQ(confirm.x + confirm.width / 2, box.x + box.width / 2) << repeats;
        if (repeats == 0) {
            EXPECT_EQ(box.width, 290) << "a short message keeps the layout's box";
        }
        // The label is drawn alone into a recording context, which yields the lines as they were
        // really broken and placed.
        LineRecorder context;
        label->draw(&context);
        std::string shown;
        for (const auto& [line, at] : context.lines) {
            shown += line;
            // The text width is in pixels and the label's bounds are in units, so the width is
            // divided by the context's scale before the two are compared.
            EXPECT_LE(context.getTextWidth(line) / context.getScale(), text.width) << line;
            EXPECT_LE(at.y + at.height, text.y + text.height) << repeats << ": " << line;
        }
        EXPECT_EQ(withoutBlanks(shown), withoutBlanks(message)) << repeats << ": every word, whole";
    }
}

TEST(ModalMessageBox, AnEditorWithoutASkinDropsTheBoxWithOneLinePerMissingControl) {
    LogCapture log;
    AM_AGG_ViewMan viewMan(nullptr);
    AM_View_SimpleMessageBox box(viewMan, "Headline", "Message");
    // There is no skin, so none of the controls can be found by name. init() reports the failure
    // and goes on looking after the first miss, which is why the log names all six.
    EXPECT_FALSE(box.init());
    for (const char* name :
         {"ModalMessageBlockerPane", "ModalMessageBoxPane", "ModalMessageConfirmButton",
          "ModalMessageConfirmLabel", "ModalMessageHeadlineLabel", "ModalMessageMessageLabel"})
        EXPECT_TRUE(log.contains(std::string("Error! AM_View_BaseModalMessageBox::init can't find ") + name))
            << name;
    EXPECT_FALSE(log.contains("ModalMessageDisagreeButton")) << "the OK layout never looks for it";
    EXPECT_FALSE(log.contains("ModalMessageAbortButton"));
}

TEST(ModalMessageBox, ThreeOptionsShowThreeButtonsAndTheSecondAnswersItsText) {
    DialogEditor editor;
    // The provider has to be in place before the question, which reaches the editor through it.
    // ChooserTool::None is passed as its chooser.
    AM_EditorDialogProvider dialogs(*editor.viewMan, platform::ChooserTool::None);
    // The answers are collected in a list and not in a single value, so a second call of the
    // callback would be noticed.
    std::vector<std::string> answers;
    AM_Dialog::ask("Question", "Which?", {"A", "B", "C"}, 0,
                   [&](const std::string& text) { answers.push_back(text); });
    editor.tick();
    EXPECT_EQ(editor.textOf("ModalMessageConfirmLabel"), "A");
    EXPECT_EQ(editor.textOf("ModalMessageDisagreeLabel"), "B");
    EXPECT_EQ(editor.textOf("ModalMessageAbortLabel"), "C");
    EXPECT_LT(editor.control("ModalMessageConfirmButton")->getBounds().x,
              editor.control("ModalMessageDisagreeButton")->getBounds().x);
    EXPECT_LT(editor.control("ModalMessageDisagreeButton")->getBounds().x,
              editor.control("ModalMessageAbortButton")->getBounds().x);
    editor.click("ModalMessageDisagreeButton");
    EXPECT_TRUE(answers.empty()) << "the answer comes on a later tick, never inside the click";
    editor.tick();
    EXPECT_EQ(answers, std::vector<std::string>{"B"});
    // Two more ticks show that the answer is not delivered again.
    editor.tick(2);
    EXPECT_EQ(answers.size(), 1u);
}

// A conflict question of the preset list ("Replace", "Keep Both", "Skip", "Cancel") offers every answer in
// the editor's own box, each button answering its own text; a fifth option is not offered.
TEST(ModalMessageBox, FourOptionsShowFourButtonsInOrderAndEachAnswersItsText) {
    const std::vector<std::string> options{"Replace", "Keep Both", "Skip", "Cancel"};
    // Buttons, labels and options share one index. The last option takes the abort button: with
    // three options that is the third, while with four the alternative button comes in before it.
    const char* const buttons[] = {"ModalMessageConfirmButton", "ModalMessageDisagreeButton",
                                   "ModalMessageAlternativeButton", "ModalMessageAbortButton"};
    const char* const labels[] = {"ModalMessageConfirmLabel", "ModalMessageDisagreeLabel",
                                  "ModalMessageAlternativeLabel", "ModalMessageAbortLabel"};
    for (std::size_t chosen = 0; chosen < options.size(); ++chosen) {
        // A question is used up by its answer, so each choice needs a new editor, provider and
        // question.
        DialogEditor editor;
        AM_EditorDialogProvider dialogs(*editor.viewMan, platform::ChooserTool::None);
        std::vector<std::string> answers;
        AM_Dialog::ask("Preset Tape already exists.", "What to do?", options, 0,
                       [&](const std::string& text) { answers.push_back(text); });
        editor.tick();
        for (std::size_t i = 0; i < options.size(); ++i) {
            EXPECT_EQ(editor.textOf(labels[i]), options[i]);
            ASSERT_TRUE(editor.isShown(buttons[i])) << buttons[i];
            // The first button has no neighbour on its left; from the second on, each must lie to
            // the right of the one before.
            if (i > 0) {
                EXPECT_LT(editor.control(buttons[i - 1])->getBounds().x,
                          editor.control(buttons[i])->getBounds().x);
            }
        }
        editor.click(buttons[chosen]);
        editor.tick();
        EXPECT_EQ(answers, std::vector<std::string>{options[chosen]});
    }

    DialogEditor editor;
    AM_EditorDialogProvider dialogs(*editor.viewMan, platform::ChooserTool::None);
    std::vector<std::string> answers;
    // Asked directly, the provider answers with the index of the option instead of its text. An
    // empty index is written as "none", so a dismissed question could not be mistaken for a
    // choice.
    dialogs.askOptions("Five", "Which?", {"A", "B", "C", "D", "E"}, platform::DialogIcon::None,
                       [&](std::optional<std::size_t> index) {
                           answers.push_back(index ? std::to_string(*index) : "none");
                       });
    editor.tick();
    // Of five options the first four get buttons, so "D" stands on the last one and its click
    // answers index 3.
    EXPECT_EQ(editor.textOf("ModalMessageAbortLabel"), "D");
    editor.click("ModalMessageAbortButton");
    editor.tick();
    EXPECT_EQ(answers, std::vector<std::string>{"3"});
}

TEST(ModalMessageBox, ADetailedQuestionIsAskedInsideTheEditorAndAnsweredOnALaterTick) {
    DialogEditor editor;
    AM_EditorDialogProvider dialogs(*editor.viewMan, platform::ChooserTool::None);
    std::vector<std::string> answers;
    AM_Dialog::askWithDetails("Installed", "Backed up.", "", {"OK", "Show..."}, 1,
                              [&](const std::string& text) { answers.push_back(text); });
    editor.tick();
    EXPECT_EQ(editor.textOf("ModalMessageHeadlineLabel"), "Installed");
    // The message and the details are joined by a newline. The details are empty here, which
    // leaves the newline at the end.
    EXPECT_EQ(editor.textOf("ModalMessageMessageLabel"), "Backed up.\n");
    // With two options the second stands on the abort button, so this click answers "Show..." and
    // does not cancel the question.
    editor.click("ModalMessageAbortButton");
    EXPECT_TRUE(answers.empty()) << "the editor keeps ticking; the answer follows";
    editor.tick();
    EXPECT_EQ(answers, std::vector<std::string>{"Show..."});
}

TEST(ModalMessageBox, MessageBoxButtonCodesAnswerYesAndNoInsideTheEditor) {
    DialogEditor editor;
    AM_EditorDialogProvider dialogs(*editor.viewMan, platform::ChooserTool::None);
    std::vector<std::optional<int32_t>> answers;
    // Both questions share one callback, so the list also shows the order in which they were
    // answered.
    auto keep = [&](std::optional<int32_t> answer) { answers.push_back(answer); };
    AM_Dialog::askMessageBox("Q1", "Yes?", AM_Dialog::kButtonsYesNo, 0, keep);
    AM_Dialog::askMessageBox("Q2", "No?", AM_Dialog::kButtonsYesNo, 0, keep);
    editor.tick();
    EXPECT_EQ(editor.textOf("ModalMessageHeadlineLabel"), "Q1");
    EXPECT_EQ(editor.textOf("ModalMessageConfirmLabel"), "Yes");
    EXPECT_EQ(editor.textOf("ModalMessageAbortLabel"), "No");
    editor.click("ModalMessageConfirmButton");
    // This one tick does two things: it delivers the answer to Q1 and brings up Q2, which has been
    // waiting since it was asked.
    editor.tick();
    EXPECT_EQ(editor.textOf("ModalMessageHeadlineLabel"), "Q2");
    editor.click("ModalMessageAbortButton");
    editor.tick();
    EXPECT_EQ(answers, (std::vector<std::optional<int32_t>>{AM_Dialog::kAnswerYes, AM_Dialog::kAnswerNo}));
}
