// The pointer and keys over an editor of the test's own: what the input asks of the editor that holds it
// and what it tells it, without a view manager.
#include <string>

#include <gtest/gtest.h>

#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/man/AM_DirtyRects.h"
#include "AM_View/man/AM_UndoHistory.h"
#include "AM_View/man/AM_ViewUserInput.h"
#include "support/ControlRig.h"
#include "support/LogCapture.h"

namespace {

// The editor reduced to what the input asks; the calls that act are written to a journal.
class UserInputEditor : public AM_ViewUserInput::Editor {
public:
    // The history is kept by reference and has to outlive the editor. The rig hands the same one
    // to the input, so records begun on either side meet in one place.
    explicit UserInputEditor(AM_UndoHistory& history) : history(history) {}

    // One control serves as both the root and the edited pane. It stays null until a test sets it,
    // which is how a press without a control tree is tried.
    AM_ViewControl* getRootControl() const override { return root; }
    AM_ViewControl* getEditedPane() const override { return root; }
    float getWindowOriginX() const override { return originX; }
    float getWindowOriginY() const override { return originY; }
    float getGuiScale() const override { return scale; }
    const AM_Rect& getPaintExclusion() const override { return exclusion; }
    bool isSkinPending() const override { return skinPending; }
    bool isDrawingSuspended() const override { return drawingSuspended; }
    // Records go to the real history, whereas undo() and redo() below leave it alone and just
    // write to the journal.
    void beginUndo(AM_UndoObject* record) override { history.begin(record); }
    void endUndo() override { history.end(); }
    void undo() override { note("undo"); }
    void redo() override { note("redo"); }
    bool beginTextInput(AM_ViewControl*, int32_t, char*, const char*, bool) override { return false; }
    void acceptModalInput() override { note("accept"); }
    void cancelModalInput() override { note("cancel"); }
    bool isKeyControlEnabled() const override { return false; }
    // The flag is stored besides the journal entry, so that isEditPaneVisible() answers with what
    // the input last asked for.
    void setEditPaneVisible(bool visible) override {
        editPaneVisible = visible;
        note(visible ? "edit pane shown" : "edit pane hidden");
    }
    bool isEditPaneVisible() const override { return editPaneVisible; }
    void toggleConstructionHistory() override { note("construction history"); }
    int32_t getUiOpCount() const override { return 0; }
    const AM_DirtyRects& getDirtyRects() const override { return dirty; }
    // Painting empties the dirty list, as takeNext() is called until it has nothing more to give.
    // An area that was added does not stay waiting after the draw.
    void draw() override {
        note("draw");
        AM_Rect area;
        while (dirty.takeNext(area)) {
        }
    }

    AM_ViewControl* root = nullptr;
    float originX = 0;
    float originY = 0;
    float scale = 1;
    AM_Rect exclusion{};
    bool skinPending = false;
    bool drawingSuspended = false;
    bool editPaneVisible = false;
    AM_DirtyRects dirty;
    std::string journal;

private:
    // The semicolon closes each entry, so one string comparison checks which calls came, how often
    // and in what order.
    void note(const char* what) { journal += std::string(what) + ";"; }
    AM_UndoHistory& history;
};

struct UserInputRig {
    // The order of the members matters: the editor takes a reference to the history, and the input
    // takes both, so they are constructed in this order and destroyed in reverse.
    AM_UndoHistory history;
    UserInputEditor editor{history};
    AM_ViewUserInput input{editor, history, nullptr};
};

} // namespace

TEST(ViewUserInput, WindowPixelsBecomeGuiUnitsWithTheOriginTakenOffThenScaledAndRounded) {
    struct Case {
        float originX;
        float originY;
        float scale;
        AM_Point window;
        AM_Point expected;
    };
    // The row with origin 100, 50 and scale 2 fixes the order of the steps: 121 - 100 = 21, halved
    // is 10.5, rounded is 11. Scaling first would give 60.5 - 100, a negative number. The last row
    // does the same with a broken scale: (25 - 10) / 1.5 = 10.
    const Case cases[] = {
        {0, 0, 1, {10.4f, 10.6f}, {10, 11}}, {100, 50, 1, {130, 70}, {30, 20}},
        {0, 0, 2, {21, 40}, {11, 20}},       {100, 50, 2, {121, 71}, {11, 11}},
        {10, 10, 1.5f, {25, 40}, {10, 20}},
    };
    for (const Case& c : cases) {
        UserInputRig rig;
        rig.editor.originX = c.originX;
        rig.editor.originY = c.originY;
        rig.editor.scale = c.scale;
        // handleMouseDown() rewrites the point it is given, so it gets a copy and the case keeps
        // the window position for the failure message.
        AM_Point point = c.window;
        // Even though the press is refused, the point is converted and remembered, as the next two
        // checks show.
        EXPECT_FALSE(rig.input.handleMouseDown(point, 0)) << "no tree: nothing tracks";
        EXPECT_EQ(point, c.expected) << c.window.x << "," << c.window.y << " scale " << c.scale;
        EXPECT_EQ(rig.input.getLastMousePosition(), c.expected);
    }
}

TEST(ViewUserInput, TheWindowsModalInputTakesEnterAndEscapeAsItsStateSays) {
    using AM_ViewInput::kKeyEnter;
    using AM_ViewInput::kKeyEscape;
    struct Case {
        int32_t state;
        int32_t key;
        const char* expected; // the editor's journal; empty: the key was not taken
    };
    // States 1 and 2 take both keys, state 4 takes Escape but leaves Enter, and state 0 takes
    // neither. The last row shows that an ordinary character is not taken even while a state is
    // set.
    const Case cases[] = {
        {1, kKeyEnter, "accept;"},  {1, kKeyEscape, "cancel;"}, {2, kKeyEnter, "accept;"},
        {2, kKeyEscape, "cancel;"}, {4, kKeyEnter, ""},         {4, kKeyEscape, "cancel;"},
        {0, kKeyEnter, ""},         {0, kKeyEscape, ""},        {1, 'a', ""},
    };
    for (const Case& c : cases) {
        UserInputRig rig;
        rig.input.setInputLocked(true);
        rig.input.setModalInputState(c.state);
        // The expected return value follows from the journal text: an empty string means that the
        // key was passed on and nothing was called.
        EXPECT_EQ(rig.input.handleKeyEvent(c.key, 0), c.expected[0] != '\0')
            << "state " << c.state << " key " << c.key;
        EXPECT_EQ(rig.editor.journal, c.expected) << "state " << c.state << " key " << c.key;
    }
}

TEST(ViewUserInput, APressWaitsWhileASkinIsAppliedOrDrawingIsOff) {
    struct Case {
        bool skinPending;
        bool drawingSuspended;
        const char* logged; // null: the press is taken
    };
    const Case cases[] = {
        {false, false, nullptr},
        {true, false, "omg... handleMouseDown during timed setup"},
        {false, true, "omg... handleMouseDown during absolutelyNoDrawing"},
    };
    for (const Case& c : cases) {
        ControlRig controls;
        // The control covers 10 to 50 in both directions, so the press at 20, 20 lands on it and
        // would be tracked if nothing held it back.
        TestControl* knob = controls.add({10, 10, 40, 40});
        UserInputRig rig;
        rig.editor.root = controls.root;
        rig.editor.skinPending = c.skinPending;
        rig.editor.drawingSuspended = c.drawingSuspended;
        // The capture starts after the set-up and right before the press whose message it has to
        // hold.
        LogCapture log;
        AM_Point point{20, 20};
        rig.input.handleMouseDown(point, 0);
        // A press that has to wait leaves no tracked control behind, so a later drag has nothing
        // to move.
        EXPECT_EQ(rig.input.getTrackedControl(), c.logged != nullptr ? nullptr : knob);
        EXPECT_TRUE(c.logged == nullptr || log.contains(c.logged)) << (c.logged != nullptr ? c.logged : "");
    }
}

TEST(ViewUserInput, TheSkinEditorsKeysActOnTheEditorAndPaintWhatTheyInvalidated) {
    using AM_ViewInput::kAlt;
    struct Case {
        int32_t key;
        uint32_t modifiers;
        bool invalidated;     // an area waits to be painted when the key arrives
        const char* expected; // the editor's journal
    };
    // Escape shows the pane because it starts out hidden. The two rows for 'f' differ just in the
    // waiting area: with one the editor is asked to draw, without one it is left alone.
    const Case cases[] = {
        {'h', 0, false, "construction history;"},
        {AM_ViewInput::kKeyEscape, 0, false, "edit pane shown;"},
        {'u', kAlt, false, "undo;"},
        {'R', kAlt, false, "redo;"},
        {'f', 0, true, "draw;"},
        {'f', 0, false, ""},
    };
    for (const Case& c : cases) {
        UserInputRig rig;
        rig.input.setSkinEditingEnabled(true);
        // The area is set before the rectangle is added, and the rectangle lies inside it.
        rig.editor.dirty.setArea({0, 0, 100, 100});
        if (c.invalidated) rig.editor.dirty.add({0, 0, 10, 10});
        // The key counts as taken even when the journal stays empty, as in the last row; here the
        // return value does not say whether anything was painted.
        EXPECT_TRUE(rig.input.handleKeyEvent(c.key, c.modifiers)) << static_cast<char>(c.key);
        EXPECT_EQ(rig.editor.journal, c.expected) << static_cast<char>(c.key);
    }
}
