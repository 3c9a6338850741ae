// The editor's four-character commands over an editor of the test's own: what each command asks of the
// editor that holds the commands, without a view manager.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/man/AM_DirtyRects.h"
#include "AM_View/man/AM_TimerClient.h"
#include "AM_View/man/AM_UndoHistory.h"
#include "AM_View/man/AM_ViewCommands.h"
#include "AM_View/man/AM_ViewMidiLearn.h"
#include "AM_View/man/AM_ViewUserInput.h"

namespace {

// The command of four characters.
uint32_t commandCode(const char* text) {
    // The first character goes into the highest byte: "undo" is 75 6E 64 6F, so its code is
    // 0x756E646F. The text needs at least four characters, and they must be plain ASCII, since a
    // negative char would spread its sign into the higher bytes.
    return (static_cast<uint32_t>(text[0]) << 24) | (static_cast<uint32_t>(text[1]) << 16) |
           (static_cast<uint32_t>(text[2]) << 8) | static_cast<uint32_t>(text[3]);
}

// A message box that writes the buttons it is given and its closing to the journal.
class ButtonJournalBox : public AM_View_IModalMessageBox {
public:
    explicit ButtonJournalBox(std::string& journal) : journal(journal) {}
    bool init() override { return true; }
    void show() override {}
    // The box stays unfinished whatever is clicked, so a close in the journal comes from the
    // command and not from the box.
    bool isFinished() const override { return false; }
    void onConfirmButtonClicked() override { journal += "confirm;"; }
    void onDisagreeButtonClicked() override { journal += "disagree;"; }
    void onAlternativeButtonClicked() override { journal += "alternative;"; }
    void onAbortButtonClicked() override { journal += "abort;"; }
    void close() override { journal += "close;"; }

private:
    // Only a reference, so the journal has to outlive the box.
    std::string& journal;
};

// The editor reduced to what the commands and the input they select through ask, without a tree; the calls
// that act are written to the journal.
class CommandsEditor : public AM_ViewCommands::Editor, public AM_ViewUserInput::Editor {
public:
    AM_ViewControl* getRootControl() const override { return nullptr; }
    AM_RootView* getMainPane() const override { return nullptr; }
    AM_ViewControl* getEditedPane() const override { return nullptr; }
    AM_Graphic* getFirstGraphic() const override { return nullptr; }
    void showPopupMenu(int32_t, int32_t) override { journal += "popup;"; }
    bool openLink(const char* address) override {
        // Building the entry needs a non-null address, so a command without a text must either
        // supply an address or not call at all.
        journal += std::string("link ") + address + ";";
        return true;
    }
    // Undo records go to a real history, while undo() and redo() only leave a journal entry and do
    // not touch that history.
    void beginUndo(AM_UndoObject* record) override { history.begin(record); }
    void endUndo() override { history.end(); }
    void undo() override { journal += "undo;"; }
    void redo() override { journal += "redo;"; }
    // Null as long as a test has put no box in place.
    AM_View_IModalMessageBox* getCurrentMessageBox() const override { return box.get(); }

    // From here on the answers are fixed and neutral: no offset, scale 1, nothing pending or
    // suspended, and actions that do nothing and leave no trace in the journal.
    float getWindowOriginX() const override { return 0; }
    float getWindowOriginY() const override { return 0; }
    float getGuiScale() const override { return 1; }
    const AM_Rect& getPaintExclusion() const override { return exclusion; }
    bool isSkinPending() const override { return false; }
    bool isDrawingSuspended() const override { return false; }
    bool beginTextInput(AM_ViewControl*, int32_t, char*, const char*, bool) override { return false; }
    void acceptModalInput() override {}
    void cancelModalInput() override {}
    bool isKeyControlEnabled() const override { return false; }
    void setEditPaneVisible(bool) override {}
    bool isEditPaneVisible() const override { return false; }
    void toggleConstructionHistory() override {}
    int32_t getUiOpCount() const override { return 0; }
    const AM_DirtyRects& getDirtyRects() const override { return dirty; }
    void draw() override {}

    // Declared before the box, which refers to it, and therefore destroyed after it.
    std::string journal;
    std::unique_ptr<ButtonJournalBox> box;
    AM_UndoHistory history;
    AM_Rect exclusion{};
    AM_DirtyRects dirty;
};

// The order of the members is the order of construction: the input takes the editor and its
// history, and the commands take the editor, the input and the MIDI learn.
struct CommandsRig {
    CommandsEditor editor;
    AM_ViewUserInput input{editor, editor.history, nullptr};
    AM_ViewMidiLearn midiLearn{nullptr};
    AM_ViewCommands commands{editor, input, midiLearn, nullptr};
};

} // namespace

// The returned code is the command's own in every case, even for those that find nothing to do and
// for "none", so the journal and not the result shows whether something happened.
TEST(ViewCommands, EachCommandAsksTheEditorForItsStepAndReturnsItsCode) {
    struct Case {
        const char* command;
        const char* text;
        const char* expected; // the editor's journal
    };
    // "_web" falls back to a default address when its text is null or empty. "_dir" has no such
    // fallback and opens nothing for either, while a given folder takes the same openLink path as
    // a web address.
    const Case cases[] = {
        {"undo", nullptr, "undo;"},
        {"redo", nullptr, "redo;"},
        {"_web", nullptr, "link https://zivo.example;"},
        {"_web", "", "link https://zivo.example;"},
        {"_lnk", "https://a.example", "link https://a.example;"},
        {"_dir", "/home/user/Skins", "link /home/user/Skins;"},
        {"_dir", "", ""},
        {"_dir", nullptr, ""},
        // Without a selection, a preset list or a message box these find nothing to act on.
        {"alnt", nullptr, ""},
        {"xfrm", nullptr, ""},
        {"xarr", nullptr, ""},
        {"nepr", nullptr, ""},
        {"mmCC", nullptr, ""},
        {"rmaM", nullptr, ""},
        {"none", nullptr, ""},
    };
    // A new rig for each case starts with an empty journal, so no entry of an earlier command can
    // satisfy a later one.
    for (const Case& c : cases) {
        CommandsRig rig;
        EXPECT_EQ(rig.commands.runCommand(commandCode(c.command), c.text),
                  static_cast<int32_t>(commandCode(c.command)))
            << c.command;
        EXPECT_EQ(rig.editor.journal, c.expected)
            << c.command << " " << (c.text != nullptr ? c.text : "null");
    }
}

// The last two letters stay "C" while the third picks the button. With "undo" the box is left
// alone, so a box on show neither swallows other commands nor is closed by them.
TEST(ViewCommands, TheMessageBoxOnShowTakesTheCommandsButtonAndCloses) {
    struct Case {
        const char* command;
        const char* expected;
    };
    const Case cases[] = {
        {"mmCC", "confirm;close;"}, {"mmDC", "disagree;close;"}, {"mmXC", "alternative;close;"},
        {"mmAC", "abort;close;"},   {"undo", "undo;"},
    };
    for (const Case& c : cases) {
        CommandsRig rig;
        // The box writes into the editor's own journal, so a single string shows the click, the
        // closing and their order: the button's handler has to run before close().
        rig.editor.box = std::make_unique<ButtonJournalBox>(rig.editor.journal);
        rig.commands.runCommand(commandCode(c.command), nullptr);
        EXPECT_EQ(rig.editor.journal, c.expected) << c.command;
    }
}
