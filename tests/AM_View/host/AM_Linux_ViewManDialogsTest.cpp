// The editor's forms and text input as modal sessions of the Linux view manager: keys, typed characters and
// clicks as the window delivers them, answers handed over on the tick.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/base/AM_PreferencesView.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/host/AM_FormSession.h"
#include "AM_View/host/AM_InPlaceEditSession.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AM_View/text/AM_View_TextInput.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "presets/library/ModulePresetList.h"
#include "support/DialogEditor.h"
#include "support/LogCapture.h"

namespace {

// The editor's own modifier bits: tests built in one unity batch with this one may bring kShift in by a
// using-declaration, which a constant of that name here would clash with.
constexpr uint32_t kCtrl = AM_ViewInput::kControl;
using AM_ViewInput::kShift;
// Codes that inputKeyDown takes for keys which produce no text. A letter pressed together with
// Ctrl is passed as its capital instead, such as 'C' with kCtrl.
constexpr int32_t kEnter = 13;
constexpr int32_t kEscape = 27;
constexpr int32_t kLeft = 28;
constexpr int32_t kBackspace = 8;
constexpr int32_t kEnd = 4;
constexpr int32_t kTab = 9;

// The window's view manager with a clipboard of its own.
class ClipboardViewMan : public AM_Linux_ViewMan {
public:
    using AM_Linux_ViewMan::AM_Linux_ViewMan;
    // Stands in for the desktop's clipboard: a test reads it after a copy or cut and fills it
    // before a paste, so nothing outside the process can change the result.
    std::string clipboard;

protected:
    // Reports success even while the clipboard is empty; the text handed back is then empty too.
    bool getClipboardText(std::string& text) override {
        text = clipboard;
        return true;
    }
    bool setClipboardText(const char* text) override {
        clipboard = text;
        return true;
    }
};

// Drives a view manager through the entry points a window would call. The clock, the tick and the
// lookup of controls by name come from the base.
struct Editor : DialogEditorOf<ClipboardViewMan> {
    // A press and release at the centre of the named control, through the window's entry points.
    void press(const char* name) {
        AM_ViewControl* found = control(name);
        // A fatal failure leaves this helper only, not the test that called it; the test then goes
        // on without the press.
        ASSERT_NE(found, nullptr) << name;
        const AM_Rect& b = found->getBounds();
        pressAt({b.x + b.width / 2, b.y + b.height / 2});
    }
    void pressAt(AM_Point point) {
        // Each press comes a full second after the one before, so that two presses on one spot are
        // not close enough in time to look like a double click.
        viewMan->inputMouseDown(point, 0, static_cast<uint32_t>(clockMs += 1000));
        viewMan->inputMouseUp(point);
    }
    void type(const char* text) { viewMan->inputText(text); }
    void key(int32_t code, uint32_t modifiers = 0) { viewMan->inputKeyDown(code, modifiers); }
    AM_ViewControl* knob() { return control("Delay_TapL_Knob"); }
    const ParamInfo* meta(const char* name) { return bridge.findParameter("PCore", name); }
    std::string metaText(const char* name) {
        const ParamInfo* info = meta(name);
        if (info == nullptr) return "<none>";
        return static_cast<const char*>(host.engine.getParameterValueComplex(info->ParamID));
    }
};

} // namespace

TEST(LinuxViewManDialogs, ATwoLineTextDialogShowsBothLinesAndAnUnchangedOkGivesThemBack) {
    LogCapture log;
    Editor editor;
    char buffer[64] = "a\nb";
    // The last argument asks for a field of several lines. The buffer belongs to the test and is
    // written when the session ends, so it has to live until the tick after OK.
    ASSERT_TRUE(editor.viewMan->beginTextInput(editor.knob(), sizeof buffer, buffer, nullptr, true));
    EXPECT_TRUE(editor.viewMan->isInputLocked());
    EXPECT_EQ(editor.textOf("TextInputField"), "a\nb");
    // Only one text session can be open at a time: the second request is refused and logged, and
    // the first one goes on undisturbed.
    char other[8] = {};
    EXPECT_FALSE(editor.viewMan->beginTextInput(editor.knob(), sizeof other, other, nullptr, false));
    EXPECT_TRUE(
        log.contains("not starting new text input, because there seems to be one other open input window"));
    // End puts the caret behind the "b", so Enter appends a line break there. The Backspace
    // further down takes it away again, which makes the text that OK hands over equal to the one
    // that was shown.
    editor.key(kEnd);
    editor.key(kEnter);
    EXPECT_EQ(editor.textOf("TextInputField"), "a\nb\n")
        << "Enter makes a new line in a field of several lines";
    editor.key(kBackspace);
    editor.press("FormOkButton");
    EXPECT_STREQ(buffer, "a\nb") << "handed over on the tick, not inside the click";
    editor.tick();
    EXPECT_STREQ(buffer, "a\nb");
    EXPECT_FALSE(editor.viewMan->isInputLocked());
    EXPECT_EQ(editor.control("TextInputField"), nullptr) << "the form goes with its session";
}

TEST(LinuxViewManDialogs, TheTextDialogFillsTheCallersBufferBetweenWholeCharacters) {
    Editor editor;
    // Five bytes leave four for text. The letter a takes one, the e with accent two and the euro
    // sign three: the first two make 3 bytes, the third would make 6, so it is dropped whole and
    // not split.
    char buffer[5] = "";
    ASSERT_TRUE(editor.viewMan->beginTextInput(nullptr, sizeof buffer, buffer, nullptr, false));
    EXPECT_EQ(editor.textOf("TextInputField"), "") << "an empty buffer opens empty, no placeholder to take";
    EXPECT_EQ(editor.textOf("ModalFormTitle"), "Enter Text") << "no control to say what the text is for";
    editor.type("a\xC3\xA9\xE2\x82\xAC");
    // The field itself holds all six bytes; the cut is made when the text is handed to the buffer.
    EXPECT_EQ(editor.textOf("TextInputField"), "a\xC3\xA9\xE2\x82\xAC");
    editor.key(kEnter);
    editor.tick();
    EXPECT_STREQ(buffer, "a\xC3\xA9") << "the euro sign would not fit before the terminating zero";

    char kept[16] = "keep";
    ASSERT_TRUE(editor.viewMan->beginTextInput(nullptr, sizeof kept, kept, nullptr, false));
    editor.type("gone");
    // Escape ends the session without writing, so what was typed is lost and the caller's text
    // stands.
    editor.key(kEscape);
    editor.tick();
    EXPECT_STREQ(kept, "keep");
}

TEST(LinuxViewManDialogs, TheInPlaceEditStoresOnEnterOrAClickElsewhereAndEscapeLeavesTheBuffer) {
    Editor editor;
    // Each row opens a new session on the same editor, types the same text and ends the session in
    // its own way. A session left over from one row would make the next row's opening fail.
    const struct {
        const char* name;
        std::function<void(Editor&)> end;
        const char* expected;
    } rows[] = {
        {"Escape", [](Editor& e) { e.key(kEscape); }, "old"},
        {"Enter", [](Editor& e) { e.key(kEnter); }, "new!"},
        {"click elsewhere",
         [](Editor& e) {
             e.pressAt({900, 420});
         },
         "new!"},
        {"accept through the modal keys", [](Editor& e) { e.viewMan->acceptModalInput(); }, "new!"},
        {"cancel through the modal keys", [](Editor& e) { e.viewMan->cancelModalInput(); }, "old"},
    };
    for (const auto& row : rows) {
        char buffer[32] = "old";
        ASSERT_TRUE(editor.viewMan->createTextInputWindow(editor.knob(), sizeof buffer, buffer, nullptr))
            << row.name;
        AM_ViewControl* field = editor.control("InPlaceEditField");
        ASSERT_NE(field, nullptr);
        // The field is laid over the control with a small inset: a control at y 100 and 20 high
        // gets a field at y 101 that is 17 high.
        EXPECT_FLOAT_EQ(field->getBounds().y, editor.knob()->getBounds().y + 1);
        EXPECT_FLOAT_EQ(field->getBounds().height, editor.knob()->getBounds().height - 3);
        // The typed text replaces "old" instead of being added to it, since the field opens with
        // its whole text selected.
        editor.type("new!");
        row.end(editor);
        editor.tick();
        EXPECT_STREQ(buffer, row.expected) << row.name;
        EXPECT_EQ(editor.control("InPlaceEditField"), nullptr) << row.name;
        EXPECT_FALSE(editor.viewMan->isInputLocked()) << row.name;
    }
}

TEST(LinuxViewManDialogs, TheFieldCutsCopiesAndPastesThroughTheEditorsClipboard) {
    Editor editor;
    char buffer[64] = "hello world";
    ASSERT_TRUE(editor.viewMan->createTextInputWindow(editor.knob(), sizeof buffer, buffer, nullptr));
    // Nothing has been selected by key yet, but the field opens with everything selected, so the
    // copy takes the whole text.
    editor.key('C', kCtrl);
    EXPECT_EQ(editor.viewMan->clipboard, "hello world");
    // End drops that selection and puts the caret last; two steps left with Shift then select
    // "ld". The cut leaves "hello wor" with the caret at its end, which is where the paste goes
    // in.
    editor.key(kEnd);
    editor.key(kLeft, kShift);
    editor.key(kLeft, kShift);
    editor.key('X', kCtrl);
    EXPECT_EQ(editor.viewMan->clipboard, "ld");
    editor.viewMan->clipboard = "\xC3\xA9t\xC3\xA9\n!";
    editor.key('V', kCtrl);
    editor.key(kEnter);
    editor.tick();
    EXPECT_STREQ(buffer, "hello wor\xC3\xA9t\xC3\xA9 !") << "a line break pasted into one line is a blank";
}

TEST(LinuxViewManDialogs, TheSaveFormCutsALongNameStoresTheMetaTextsAndSavesThroughTheList) {
    LogCapture log;
    Editor editor;
    editor.bridge.addModulePresetList("Presets", "Presets", PresetListKind::plugin);
    // The limit of 8 counts the terminating zero, so 7 bytes remain for the name. "Warmth" takes 6
    // and the euro sign 3 more, which makes 9: the name ends before the euro sign.
    editor.viewMan->showSavePresetDialog("Presets", "", 8);
    // The session belongs to the view manager and ends on the tick after OK; the pointer must not
    // be used from then on.
    auto* form = dynamic_cast<AM_SavePresetSession*>(editor.viewMan->getModalSession());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(editor.textOf("PresetNameField"), "untitled");
    // The literal is in two pieces because a hex escape takes every hex digit that follows: the
    // "c" of "choes" would otherwise become part of \xAC.
    form->getField(0)->setFieldText("Warmth\xE2\x82\xAC"
                                    "choes");
    // The author is one line: the tab becomes a blank and the blanks at both ends go. The
    // description in the next field keeps its line break.
    form->getField(1)->setFieldText("  Ann\tBee  ");
    form->getField(2)->setFieldText("Soft\nwide");
    form->getField(3)->setFieldText("Play slowly");
    editor.press("FormOkButton");
    editor.tick();
    ModulePresetList* list = editor.bridge.getModulePresetList("Presets");
    EXPECT_EQ(list->saving().getLastSaveRequest(), "Warmth") << "7 bytes at most, between whole characters";
    EXPECT_EQ(editor.metaText("MetaA"), "Ann Bee");
    EXPECT_EQ(editor.metaText("MetaD"), "Soft\nwide");
    EXPECT_EQ(editor.metaText("MetaH"), "Play slowly") << "the usage text follows the description";
    EXPECT_STREQ(AM_PreferencesView::getAuthor(), "Ann Bee") << "the default author from now on";
    EXPECT_TRUE(log.contains("MetaA'Ann Bee'"));
    // The message about the shortened name is a modal session of its own and is looked for one
    // tick after the save form has ended.
    editor.tick();
    EXPECT_EQ(editor.textOf("ModalMessageHeadlineLabel"), "Preset name too long");
    EXPECT_EQ(editor.textOf("ModalMessageMessageLabel"), "Preset name shortened to 'Warmth'.");
}

TEST(LinuxViewManDialogs, ABlankNameSavesNothingAndTheNoAuthorMarkIsStoredEmpty) {
    Editor editor;
    editor.bridge.addModulePresetList("Presets", "Presets", PresetListKind::plugin);
    editor.viewMan->showSavePresetDialog("Presets", "Old", 64);
    auto* form = dynamic_cast<AM_SavePresetSession*>(editor.viewMan->getModalSession());
    ASSERT_NE(form, nullptr);
    // A name of blanks counts as no name, so no save request reaches the list although the form is
    // accepted with Enter.
    form->getField(0)->setFieldText("   ");
    form->getField(1)->setFieldText("[no Author]");
    editor.key(kEnter);
    editor.tick();
    EXPECT_EQ(editor.bridge.getModulePresetList("Presets")->saving().getLastSaveRequest(), "");
    EXPECT_EQ(editor.metaText("MetaA"), "");
    EXPECT_EQ(editor.control("ModalMessageHeadlineLabel"), nullptr) << "nothing was cut";
    // The mark is recognised only when it is the whole text as typed: with blanks around it, it is
    // trimmed and kept as an ordinary name. Control characters at the ends are removed like
    // blanks.
    for (const auto& [typed, stored] :
         std::vector<std::pair<std::string, std::string>>{{"[no Author]", ""},
                                                          {"    ", ""},
                                                          {"\x01"
                                                           "Ann\x1F",
                                                           "Ann"},
                                                          {" [no Author] ", "[no Author]"}})
        EXPECT_EQ(AM_SavePresetSession::cleanAuthor(typed), stored) << typed;
}

TEST(LinuxViewManDialogs, TheSaveFormShowsTheStoredTextsAndTabMovesBetweenFields) {
    Editor editor;
    AM_PreferencesView::setAuthor("Stored Author");
    editor.viewMan->showSavePresetDialog("Presets", "My Preset", 64);
    EXPECT_EQ(editor.textOf("PresetNameField"), "My Preset");
    EXPECT_EQ(editor.textOf("AuthorField"), "Stored Author");
    // The form opens with the name field active, so one Tab leads to the author. End comes before
    // the typing so that the "!" is appended and does not replace a selection.
    editor.key(kTab);
    editor.key(kEnd);
    editor.type("!");
    EXPECT_EQ(editor.textOf("AuthorField"), "Stored Author!");
    editor.press("FormCancelButton");
    editor.tick();
    EXPECT_EQ(editor.viewMan->getModalSession(), nullptr);
    EXPECT_EQ(editor.metaText("MetaA"), "") << "cancel stores nothing";
    // The author is kept in static state that outlives this editor, so it is cleared for the tests
    // that run after this one.
    AM_PreferencesView::setAuthor("");
}

TEST(LinuxViewManDialogs, PresetExistsAnswersByItsButtons) {
    Editor editor;
    std::vector<int32_t> answers;
    for (const char* button :
         {"ModalMessageConfirmButton", "ModalMessageDisagreeButton", "ModalMessageAbortButton"}) {
        // The question appears on the first tick and its answer arrives on the tick after the
        // click, hence the two ticks per round. The callback refers to the local vector, which
        // outlives every round.
        editor.viewMan->askPresetExists([&](int32_t answer) { answers.push_back(answer); });
        editor.tick();
        EXPECT_EQ(editor.textOf("ModalMessageHeadlineLabel"), "Preset exists");
        editor.press(button);
        editor.tick();
    }
    EXPECT_EQ(answers, (std::vector<int32_t>{1, 2, 0}));
}

namespace {

// A label that keeps the messages it hears.
class RecordingLabel : public AM_View_Label {
public:
    using AM_View_Label::AM_View_Label;
    // Notes the message before passing it on, so the label still behaves as it would without the
    // recording.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override {
        messages.push_back(message);
        AM_View_Label::receiveMessage(sender, message, argument, data);
    }
    std::vector<int32_t> messages;
};

} // namespace

TEST(LinuxViewManDialogs, TheEditedControlHearsTheEndUnlessItWentMeanwhile) {
    Editor editor;
    constexpr int32_t kTextInputClosed = 67;
    auto* label = new RecordingLabel(editor.viewMan.get(), AM_Rect{20, 100, 120, 20});
    editor.viewMan->getRootControl()->addChildControl(label, 0xFFFFFFFFu, false);
    char buffer[16] = "x";
    ASSERT_TRUE(editor.viewMan->createTextInputWindow(label, sizeof buffer, buffer, nullptr));
    editor.key(kEscape);
    editor.tick();
    EXPECT_EQ(std::count(label->messages.begin(), label->messages.end(), kTextInputClosed), 1);

    // The label goes while the session that edits it is still open. It is detached before it is
    // deleted, so that the control tree keeps no pointer to it, and the session must then end
    // without touching it.
    ASSERT_TRUE(editor.viewMan->beginTextInput(label, sizeof buffer, buffer, nullptr, false));
    label->detach();
    delete label;
    editor.type("y");
    editor.key(kEnter);
    editor.tick();
    EXPECT_STREQ(buffer, "y") << "the text is stored; the control that went is not told";
}

TEST(LinuxViewManDialogs, AClickOnATextFieldEditsItInPlaceAndItsDelegateHearsEnterAsCommitted) {
    struct Delegate : AM_TextInputDelegate {
        void textInputEnded(AM_View_TextInput*, const std::string& text, bool cancelled) override {
            heard.push_back(text + (cancelled ? " cancelled" : " committed"));
        }
        std::vector<std::string> heard;
    };
    Editor editor;
    auto* field = new AM_View_TextInput(editor.viewMan.get(), AM_Rect{20, 400, 120, 20});
    editor.viewMan->getRootControl()->addChildControl(field, 0xFFFFFFFFu, false);
    field->setVisible(true, 0xFFFFFFFFu, false);
    field->setEditMode(false, false);
    Delegate delegate;
    field->setDelegate(&delegate);
    field->setText("old");
    // Escape comes first because it leaves "old" in the field, which is the text the Enter row
    // starts from. On Escape the delegate hears the restored text, not the "!?" typed before it.
    const struct {
        int32_t key;
        const char* heard;
        const char* text;
    } rows[] = {{kEscape, "old cancelled", "old"}, {kEnter, "old!? committed", "old!?"}};
    for (const auto& row : rows) {
        // Inside the field, which spans 20 to 140 across and 400 to 420 down.
        editor.pressAt({60, 410});
        ASSERT_NE(editor.control("InPlaceEditField"), nullptr) << row.heard;
        editor.key(kEnd);
        editor.type("!?");
        editor.key(row.key);
        editor.tick();
        // Calling back() on an empty vector is undefined, so the test has to stop here if the
        // delegate heard nothing.
        ASSERT_FALSE(delegate.heard.empty());
        EXPECT_EQ(delegate.heard.back(), row.heard);
        EXPECT_STREQ(field->getText(), row.text);
    }
    field->detach();
    delete field;
}
