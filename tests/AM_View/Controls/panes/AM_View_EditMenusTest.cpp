// The skin editor's value field: integer toggles, option menus and 5-pixel drag steps within the range,
// float records by wheel and double click, text entry, the names of what a port holds, and the notice to
// the reference object after every edit.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_Layout.h"
#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenus.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "support/ControlRig.h"
#include "support/LogCapture.h"
#include "support/ViewManRig.h"

namespace {

// Stands in for the window: it records what a field asks for and shows nothing. A menu can arrive
// whole through showControlMenu or item by item through the menu table calls, and both ways end in
// the same list, so the tests need not know which one the field took.
class FieldHost : public TestViewHost, public AM_View_ControlServices {
public:
    int32_t runCommand(uint32_t, const char*) override { return 0; }
    void showControlMenu(AM_ViewControl*, AM_Point, const AM_ControlMenu& entries) override {
        menu = entries;
    }
    // The menu table as the field fills it: its items land in `menu` too.
    void beginMenu(int32_t, AM_Point, int32_t) override { menu.clear(); }
    // Returns the item's position counted from 1, which is also how shownChecked counts.
    int32_t addMenuItem(int32_t, int32_t command, const char* text, void*, uint32_t flags, void*) override {
        menu.push_back({AM_ControlMenuEntry::Kind::Item, text, command, flags, nullptr});
        return static_cast<int32_t>(menu.size());
    }
    void showPopupMenu(int32_t, int32_t checked) override { shownChecked = checked; }
    bool beginTextInput(AM_ViewControl*, int32_t capacity, char*, const char*, bool) override {
        // Accepts the request without opening anything. A test plays the typing itself by writing
        // to the buffer and then sending the closing message.
        textInputs.push_back(capacity);
        return true;
    }
    // Clones of fields are fields.
    AM_ViewControl* createControl(const char* type, const AM_Rect* bounds) override {
        // Any other type yields null; cloning a field goes through here.
        return std::strcmp(type, "EditMenus") == 0 ? AM_View_EditMenus::create(this, bounds) : nullptr;
    }
    AM_ControlMenu menu;
    int32_t shownChecked = 0;
    std::vector<int32_t> textInputs;
};

// The reference object of the tests: counts the fields' edit notices.
class NoticeControl : public TestControl {
public:
    explicit NoticeControl(TestViewHost& host) : TestControl(host, {200, 200, 20, 20}) {}
    // Counts the notice and still passes the message on, so the base class handles it as usual.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == kMessageReferenceEdited) ++notices;
        TestControl::receiveMessage(sender, message, argument, data);
    }
    void updateInspector() override { ++inspectorUpdates; }
    int32_t notices = 0;
    int32_t inspectorUpdates = 0;
};

struct FieldRig {
    // Engine, module and bridge are ready before the host is connected and before a control
    // exists. The module declares its parameter before it is engaged, so "Cont" can be found by
    // name afterwards.
    FieldRig() : bridge(engine) {
        auto* module = new RecordingModule(&engine, "Knobs: Knobs");
        module->declare(ParamInfo("Cont", "Cont", ParamKind::Continuous, 0, 100, 0), 0x4);
        engine.engageWith({module});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        root = new TestControl(host, {0, 0, 400, 300}, nullptr, 0);
        root->setHost(&host.objects);
        root->setVisible(true, 0xFFFFFFFFu, false);
        host.root = root;
        reference = new NoticeControl(host);
        root->addChildControl(reference, 0xFFFFFFFFu, false);
        // Covers x 10 to 74 and y 10 to 22, so the clicks at 20, 15 in the tests land inside it.
        const AM_Rect bounds{10, 10, 64, 12};
        field = static_cast<AM_View_EditMenus*>(AM_View_EditMenus::create(&host, &bounds));
        root->addChildControl(field, 0xFFFFFFFFu, false);
        field->setVisible(true, 0xFFFFFFFFu, false);
        field->setEditMode(false, false);
    }
    // Deletes the control tree in the destructor's body, while host, bridge and engine still
    // exist; members are destroyed after the body, in reverse order of declaration.
    ~FieldRig() { delete host.root; }
    std::string shown() {
        char text[128];
        field->getShownText(text, sizeof text);
        return text;
    }
    int32_t notices() { return reference->notices; }

    // Must be declared before the bridge, which is constructed from it.
    TestAudioMan engine;
    RecordingBridge bridge;
    FieldHost host;
    TestControl* root = nullptr;
    NoticeControl* reference = nullptr;
    AM_View_EditMenus* field = nullptr;
};

// Entry 0 belongs to the range's minimum and not to the value 0: with a range of 2 to 4, the value
// 3 reads entry 1, "three".
const AM_Name32 kNames[] = {"two", "three", "four"};

} // namespace

TEST(ViewEditMenus, AnIntegerOfZeroToOneTogglesAndNeverOpensAMenu) {
    FieldRig rig;
    int32_t target = 0;
    // Option names are passed although the range is 0 to 1, to show that the range decides and the
    // press toggles instead of opening a menu.
    rig.field->setIntReference(rig.reference, "flag", &target, kNames, 0, 1);
    // False means that the press starts no drag; the change has already been made.
    EXPECT_FALSE(rig.field->handleMouseDown({20, 15}, 0));
    EXPECT_EQ(target, 1);
    EXPECT_TRUE(rig.host.menu.empty());
    rig.field->handleMouseDown({20, 15}, 0);
    EXPECT_EQ(target, 0);
}

TEST(ViewEditMenus, OptionNamesAreAMenuFromTheMinimum) {
    FieldRig rig;
    int32_t target = 3;
    rig.field->setIntReference(rig.reference, "pick", &target, kNames, 2, 4);
    EXPECT_EQ(rig.shown(), "three");
    rig.field->handleMouseDown({20, 15}, 0);
    ASSERT_EQ(rig.host.menu.size(), 3u);
    EXPECT_EQ(rig.host.menu[1].title, "three");
    EXPECT_EQ(rig.host.menu[1].flags, kMenuItemCheckable | kMenuItemChecked);
    // The value 3 is the second entry from the minimum 2, and positions count from 1.
    EXPECT_EQ(rig.host.shownChecked, 2) << "the popup opens on the checked item";
    AM_MenuEntry chosen;
    // A choice comes back as an entry whose value is the command the field gave that item, not as
    // the item's position.
    chosen.value = rig.host.menu[2].command;
    EXPECT_TRUE(rig.field->performMenuCommand(0, 0, 0, &chosen));
    EXPECT_EQ(target, 4);
    EXPECT_EQ(rig.shown(), "four");
    EXPECT_EQ(rig.reference->inspectorUpdates, 1) << "the inspected control is refreshed";
}

TEST(ViewEditMenus, DragsStepOncePerFivePixelsWithinTheRange) {
    struct Case {
        const char* what;
        std::vector<float> ups;
        int32_t expected;
    };
    // Each step is 5 pixels from the last point that counted. In the second case 4 is too little,
    // 8 makes one step and becomes the new base, and 11 is just 3 beyond it, so the result is 5 +
    // 1. Had the 3 left over at 8 been kept, the move to 11 would have completed a second step.
    const Case cases[] = {
        {"12 pixels in one move: 2", {12}, 7},
        {"two moves of 4: 1 on the second, the rest dropped", {4, 8, 11}, 6},
        {"down by 10: -2", {-10}, 3},
        {"far up: stops at the maximum", {400}, 16},
        {"far down: stops at the minimum", {-400}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldRig rig;
        int32_t target = 5;
        rig.field->setIntReference(rig.reference, nullptr, &target, nullptr, 0, 16);
        // Called directly, without a hit test, so a y of 100 below the field is fine. True means
        // that the field wants the drag that follows.
        ASSERT_TRUE(rig.field->handleMouseDown({20, 100}, 0));
        // Screen y grows downwards, so moving up by some pixels means subtracting them.
        for (float up : c.ups)
            rig.field->handleMouseDrag(0, {20, 100 - up});
        rig.field->handleMouseUp({20, 100});
        EXPECT_EQ(target, c.expected);
    }
}

TEST(ViewEditMenus, FloatRecordsWheelByTheirStepAndDoubleClickToTheDefault) {
    FieldRig rig;
    float level = 0.5f;
    // The numbers after the value's address are minimum 0, maximum 0.502, default 0.25 and step
    // 0.001. The maximum is just two steps above the start, so the third wheel turn runs into it.
    AM_View_PropertyInfo record{
        PropertyType::floatValue, "level", nullptr, &level, 0, 0.502f, 0.25f, 0.001f, 0};
    rig.field->setPropertyReference(rig.reference, record);
    EXPECT_EQ(rig.shown(), "0.5000");
    rig.field->mouseWheel(0, 1);
    EXPECT_FLOAT_EQ(level, 0.501f);
    rig.field->mouseWheel(0, 1);
    rig.field->mouseWheel(0, 1);
    EXPECT_FLOAT_EQ(level, 0.502f) << "limited to the record's maximum";
    rig.field->handleDoubleClick({20, 15}, 0);
    EXPECT_FLOAT_EQ(level, 0.25f);
    // Three wheel turns and the double click: the turn that the maximum held at 0.502 is reported
    // as well.
    EXPECT_EQ(rig.notices(), 4) << "message 109 after every edit";

    // No comparison with NaN holds, so plain limiting would not catch it. The field falls back to
    // the minimum 0 and then adds the step, which gives 0.001.
    level = std::numeric_limits<float>::quiet_NaN();
    rig.field->mouseWheel(0, 1);
    EXPECT_FLOAT_EQ(level, 0.001f) << "a value that is no number starts again from the minimum";

    bool flag = false;
    rig.field->setPropertyReference(rig.reference,
                                    {PropertyType::boolean, "flag", nullptr, &flag, 0, 1, 0, 1, 0});
    rig.field->handleMouseDown({20, 15}, 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(rig.shown(), "YES");
}

TEST(ViewEditMenus, TextsOpenTheTextEntryAndPortsShowTheirParameter) {
    FieldRig rig;
    char text[32] = "hello";
    rig.field->setTextReference(rig.reference, text, sizeof text, "caption");
    EXPECT_EQ(rig.shown(), "hello");
    rig.field->handleDoubleClick({20, 15}, 0);
    // The entry is asked for with the size of the caller's buffer, so typed text cannot outgrow
    // it.
    EXPECT_EQ(rig.host.textInputs, std::vector<int32_t>{32});
    // Plays the user typing: the buffer changes first, then the closing message makes the field
    // read it again.
    std::snprintf(text, sizeof text, "typed");
    rig.field->receiveMessage(nullptr, kMessageTextInputClosed, 0, nullptr);
    EXPECT_EQ(rig.shown(), "typed");

    rig.field->setParameterPortReference(rig.reference, 0);
    EXPECT_EQ(rig.shown(), " . ");
    rig.reference->connectParameterPort(0, rig.engine.findParameter("Knobs", "Cont"));
    // The port was connected behind the field's back, and the field learns of it when its timer
    // runs.
    rig.field->timer();
    EXPECT_EQ(rig.shown(), "Knobs: Cont");
    // A null reference is allowed and shows the same text as a port with nothing connected.
    rig.field->setParameterPortReference(nullptr, 0);
    EXPECT_EQ(rig.shown(), " . ");
}

TEST(ViewEditMenus, AnEnumerationPropertyShowsItsOptionTextsAsTheMenu) {
    FieldRig rig;
    const AM_Rect bounds{0, 0, 20, 20};
    auto* spacer = AM_Layout::Spacer::create(&rig.host, &bounds);
    rig.root->addChildControl(spacer, 0xFFFFFFFFu, false);
    // The caller provides room for kMaxProperties records, and the list fills the first count of
    // them.
    AM_View_PropertyInfo records[kMaxProperties];
    const int32_t count = spacer->getPropertyList(records);
    // Looked up by name, so the test does not depend on the order in which the spacer lists its
    // properties.
    const AM_View_PropertyInfo* lineAlign =
        std::find_if(records, records + count, [](const AM_View_PropertyInfo& r) {
            return std::strcmp(r.name.text, "Line Align") == 0;
        });
    ASSERT_NE(lineAlign, records + count);
    rig.field->setPropertyReference(spacer, *lineAlign);
    EXPECT_EQ(rig.shown(), "center");
    rig.field->handleMouseDown({20, 15}, 0);
    std::vector<std::string> titles;
    for (const auto& item : rig.host.menu)
        titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"min", "center", "max"}));
}

namespace {

// The field's own drawing into a context of the field rig's size.
struct FieldDrawing {
    explicit FieldDrawing(AM_View_EditMenus& field) {
        // The field draws at its own position in the pane, x 10 to 74 and y 10 to 22, so the
        // context has to reach beyond that and the tests read pixels in pane coordinates.
        context.setSize(100, 40);
        field.draw(&context);
    }
    // Rows are stride pixels apart, which need not equal the width.
    Pixel32 at(int32_t x, int32_t y) const { return context.getPixel32()[y * context.getStride() + x]; }
    AM_Context context;
};

// Alpha is checked too, since a pixel nobody drew has alpha 0 and might otherwise pass for black.
bool isFieldBlack(Pixel32 p) {
    return p.alpha == 255 && p.red == 0 && p.green == 0 && p.blue == 0;
}
bool isFieldWhite(Pixel32 p) {
    return p.alpha == 255 && p.red == 255 && p.green == 255 && p.blue == 255;
}

} // namespace

TEST(ViewEditMenus, AHueFieldMarksItsValueOnTheStripAndDragsOneDegreePerPixel) {
    FieldRig rig;
    AM_Colour cyan(nullptr, "cyan", 0x00FFFFFFu);
    // Works out hue, saturation and value from the red, green and blue given above, before the
    // field reads the hue.
    cyan.rgbToHsv();
    ASSERT_FLOAT_EQ(cyan.getHue(), 180);
    rig.field->setColourComponentReference(rig.reference, &cyan, AM_View_EditMenus::kComponentHue);
    EXPECT_EQ(rig.field->getMode(), AM_View_EditMenus::k_EditmenuMode_ColourComponent);
    EXPECT_EQ(rig.field->getIntValue(), 180);
    {
        // The field spans x 10 to 74: a strip of 62 columns from x 11, its middle at 42.
        FieldDrawing drawn(*rig.field);
        // The mark is a white column between two black ones, so it stands out on every hue of the
        // strip.
        EXPECT_TRUE(isFieldBlack(drawn.at(40, 15)));
        EXPECT_TRUE(isFieldWhite(drawn.at(41, 15)));
        EXPECT_TRUE(isFieldBlack(drawn.at(42, 15)));
        const Pixel32 first = drawn.at(11, 15), last = drawn.at(72, 15);
        EXPECT_TRUE(first.red == 255 && first.green == 0 && first.blue == 0) << "hue 0 at the left";
        EXPECT_TRUE(last.red == 255 && last.green == 0 && last.blue == 0) << "hue 360 at the right";
        // Column 26 is 15 in from the left, near hue 90; green is at its full 255 from hue 60 to
        // 180.
        EXPECT_EQ(drawn.at(26, 15).green, 255) << "a quarter across: greens";
    }
    ASSERT_TRUE(rig.field->handleMouseDown({30, 15}, 0));
    // 6 pixels and then 4 more to the right add up to 10 degrees, 180 to 190. Here the drag
    // follows x, and steps of one pixel leave nothing over.
    rig.field->handleMouseDrag(0, {36, 15});
    rig.field->handleMouseDrag(0, {40, 15});
    rig.field->handleMouseUp({40, 15});
    EXPECT_FLOAT_EQ(cyan.getHue(), 190);
    EXPECT_FLOAT_EQ(cyan.getRed(), 0);
    // At 190 the hue is 10 degrees past cyan on the way to blue, so green has lost 10 of the 60
    // degrees over which it fades.
    EXPECT_NEAR(cyan.getGreen(), 1 - 10.0f / 60, 1e-5f) << "red, green and blue follow the hue";
    EXPECT_FLOAT_EQ(cyan.getBlue(), 1);
    // One notice for each drag move; the press and the release change nothing and send none.
    EXPECT_EQ(rig.notices(), 2) << "message 109 after every edit";

    // 400 steps from 190 would pass the end; the hue stops at 360 and does not wrap round to a low
    // value.
    rig.field->mouseWheel(0, 400);
    EXPECT_FLOAT_EQ(cyan.getHue(), 360) << "limited to the range";
    cyan.setHSV(90, 1, 1);
    rig.field->timer();
    EXPECT_EQ(rig.field->getIntValue(), 90) << "the timer follows edits made elsewhere";
}

TEST(ViewEditMenus, AlphaAndRgbFieldsStepBy1Over255AndKeepTheOtherFormInStep) {
    FieldRig rig;
    AM_Colour colour(nullptr, "half", 0xFF000080u);
    colour.rgbToHsv();
    rig.field->setColourComponentReference(rig.reference, &colour, AM_View_EditMenus::kComponentAlpha);
    // The last byte, 0x80, is 128, so components other than hue are shown on a scale of 0 to 255.
    EXPECT_EQ(rig.field->getIntValue(), 128);
    rig.field->mouseWheel(0, -1);
    EXPECT_FLOAT_EQ(colour.getAlpha(), 127.0f / 255);
    {
        // No text colour in this skin: the bar is black, 127/255 of the 62 inner columns wide.
        FieldDrawing drawn(*rig.field);
        // 127 / 255 of 62 is about 30.9 columns from x 11, so the bar ends near 42: column 40 is
        // painted and column 43 is left untouched.
        EXPECT_TRUE(isFieldBlack(drawn.at(11, 15)));
        EXPECT_TRUE(isFieldBlack(drawn.at(40, 15)));
        EXPECT_EQ(drawn.at(43, 15).alpha, 0);
    }
    rig.field->setColourComponentReference(rig.reference, &colour, AM_View_EditMenus::kComponentRed);
    // Red starts at 255, so 255 steps down reach 0 exactly. Green and blue are 0 already, which
    // makes the colour black and its value 0.
    rig.field->mouseWheel(0, -255);
    EXPECT_FLOAT_EQ(colour.getRed(), 0);
    EXPECT_FLOAT_EQ(colour.getValue(), 0) << "hue, saturation and value follow an RGB edit";
    rig.field->setColourComponentReference(rig.reference, &colour, 99);
    EXPECT_EQ(rig.field->getIntValue(), 0) << "an unknown component edits red";

    // A strip of fewer than two columns is not drawn, and a component that is no number reads as 0.
    FieldRig narrow;
    // Two columns go to the frame, as 64 gave 62 before, so a width of 3 leaves a strip of a
    // single column.
    narrow.field->setSize(3, 12);
    colour.setHSV(std::numeric_limits<float>::quiet_NaN(), 1, 1);
    narrow.field->setColourComponentReference(narrow.reference, &colour, AM_View_EditMenus::kComponentHue);
    EXPECT_EQ(narrow.field->getIntValue(), 0);
    FieldDrawing drawn(*narrow.field);
    EXPECT_EQ(drawn.at(11, 15).alpha, 0);
}

// The only test that copies a colour: the clipboard is shared by the whole process.
TEST(ViewEditMenus, PasteIsOfferedInEveryComponentFieldOnceAnyFieldCopied) {
    FieldRig first, second;
    AM_Colour source(nullptr, "source", 0x336699CCu), target(nullptr, "target", 0x000000FFu);
    first.field->setColourComponentReference(first.reference, &source, AM_View_EditMenus::kComponentGreen);
    second.field->setColourComponentReference(second.reference, &target, AM_View_EditMenus::kComponentHue);
    // Clears the old menu, presses button 2 and returns the titles offered. The press must return
    // false, as it opens a menu and starts no drag.
    auto titles = [](FieldRig& rig) {
        rig.host.menu.clear();
        EXPECT_FALSE(rig.field->handleMouseDown({20, 15}, 2));
        std::vector<std::string> shown;
        for (const auto& item : rig.host.menu)
            shown.push_back(item.title);
        return shown;
    };
    // Relies on nothing having been copied earlier in this process; with a filled clipboard
    // "paste" would be listed here already.
    EXPECT_EQ(titles(first), std::vector<std::string>{"copy"});
    EXPECT_EQ(titles(second), std::vector<std::string>{"copy"});
    AM_MenuEntry copy;
    copy.value = AM_View_EditMenus::kCommandCopyColour;
    EXPECT_TRUE(first.field->performMenuCommand(0, 0, 0, &copy));
    EXPECT_EQ(titles(second), (std::vector<std::string>{"copy", "paste"})) << "in another editor too";
    EXPECT_EQ(titles(first), (std::vector<std::string>{"copy", "paste"}));
    AM_MenuEntry paste;
    paste.value = AM_View_EditMenus::kCommandPasteColour;
    EXPECT_TRUE(second.field->performMenuCommand(0, 0, 0, &paste));
    for (auto [got, want] : {std::pair{target.getRed(), source.getRed()},
                             {target.getGreen(), source.getGreen()},
                             {target.getBlue(), source.getBlue()},
                             {target.getAlpha(), source.getAlpha()}})
        EXPECT_FLOAT_EQ(got, want);
    // Blue is the largest part at 0x99 and red the smallest at 0x33, with green halfway between
    // them, which puts the hue halfway from cyan at 180 to blue at 240.
    EXPECT_FLOAT_EQ(target.getHue(), 210) << "hue, saturation and value recomputed";
    // The pasting field shows its new hue at once, without waiting for its timer.
    EXPECT_EQ(second.field->getIntValue(), 210);
}

TEST(ViewEditMenus, AFieldLetsGoOfAReferenceControlThatIsDestroyed) {
    FieldRig rig;
    // A separate control instead of rig.reference, so that it can be destroyed while the field and
    // the rest of the rig live on.
    auto* owner = new TestControl(rig.host, {100, 100, 20, 20});
    rig.root->addChildControl(owner, 0xFFFFFFFFu, false);
    auto* colour = new AM_Colour(nullptr, "lent", 0xFF0000FFu);
    rig.field->setColourComponentReference(owner, colour, AM_View_EditMenus::kComponentRed);
    // The control's destruction has to make the field drop the colour as well, because the field
    // holds only a plain pointer to it and the colour is deleted right after.
    delete owner;
    delete colour;
    // Under the sanitizers any of these touching the freed control or colour fails.
    rig.field->mouseWheel(0, -1);
    rig.field->timer();
    FieldDrawing drawn(*rig.field);
    AM_MenuEntry copy;
    copy.value = AM_View_EditMenus::kCommandCopyColour;
    rig.field->performMenuCommand(0, 0, 0, &copy);
    // The field goes on counting in its own value, 255 less one wheel step.
    EXPECT_EQ(rig.field->getIntValue(), 254) << "the steps stay; nothing is written";
}

TEST(ViewEditMenus, TheEditMenusIterateItemTogglesAndAClonesKeepsIt) {
    FieldRig rig;
    AM_MenuEntry item;
    item.value = (1 << 16) | 5;
    // The same command number may mean something else in another menu; the tag tells the field
    // that this one comes from the edit menu.
    EXPECT_TRUE(rig.field->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &item));
    EXPECT_TRUE(rig.field->isIterate());
    // The clone is made through the host's createControl, and dynamic_cast confirms that a real
    // field came back.
    auto* copy = dynamic_cast<AM_View_EditMenus*>(rig.field->clone(false, rig.root, 0, 20));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isIterate());
    EXPECT_TRUE(rig.field->performMenuCommand(0, AM_ViewControl::kEditMenuTag, 0, &item));
    EXPECT_FALSE(rig.field->isIterate());
}

namespace {

// A headless editor with two colours and two shapes, a real knob and a value field bound to it.
struct SlotFieldRig : ViewManRig {
    // The skin's colours and shapes are read before the controls are made, so the menus opened
    // later can list them. The field lies away from the knob and the label, which share one place
    // as the tests address them directly.
    SlotFieldRig() {
        read("COLOUR name='panel' rgba='203040ff'\nCOLOUR name='defaultText' rgba='e0e0e0ff'\n"
             "GRAPHIC name='dial' path='1' type='circ'\nGRAPHIC name='plate' path='3' type='rounded rect'\n");
        const AM_Rect knobBounds{100, 100, 48, 48}, fieldBounds{10, 10, 64, 12};
        knob = viewMan->createControl("Knob", &knobBounds);
        painted = viewMan->createControl("Label", &knobBounds);
        viewMan->getMainPane()->addChildControl(painted, 0xFFFFFFFFu, false);
        field = dynamic_cast<AM_View_EditMenus*>(viewMan->createControl("EditMenus", &fieldBounds));
        viewMan->getMainPane()->addChildControl(knob, 0xFFFFFFFFu, false);
        viewMan->getMainPane()->addChildControl(field, 0xFFFFFFFFu, false);
        field->setVisible(true, 0xFFFFFFFFu, false);
        field->setEditMode(false, false);
    }
    const AM_MenuTable& table() const { return viewMan->getMenuTable(); }
    // The menu's entries directly under submenu `parent` ("text" or "text/" for a submenu).
    std::vector<std::string> under(int32_t parent) const {
        std::vector<std::string> texts;
        // Entries count from 1 here because entry 0 describes the menu itself and holds its tag.
        for (int32_t i = 1; i <= table().getItemCount(); ++i) {
            const AM_MenuEntry* e = table().getEntry(i);
            // The low bits of an entry's flags carry the number of the submenu it belongs to, and
            // 0 is the top level.
            if (static_cast<int32_t>(e->flags & kMenuParentMask) == parent)
                texts.push_back(std::string(e->text) + ((e->flags & kMenuSubMenu) != 0 ? "/" : ""));
        }
        return texts;
    }
    // Finds the first entry with this text at any level, or returns -1, so a result above 0 means
    // that the item exists.
    int32_t indexOf(const char* text) const {
        for (int32_t i = 1; i <= table().getItemCount(); ++i)
            if (std::strcmp(table().getEntry(i)->text, text) == 0) return i;
        return -1;
    }
    // Chooses item `text` as the window does: its target, with the tag the menu began with.
    bool choose(const char* text, AM_ViewControl* reference) {
        const int32_t index = indexOf(text);
        if (index < 0) return false;
        const AM_MenuEntry* entry = table().getEntry(index);
        EXPECT_EQ(entry->target, reference) << "the reference control carries out the choice";
        viewMan->handleMenuCommand(static_cast<AM_ViewControl*>(entry->target), index,
                                   table().getEntry(0)->value, 0, entry);
        // The reference control makes the change and not the field, so the field has to run its
        // timer before its text is up to date.
        field->timer();
        return true;
    }
    std::string shown() {
        char text[128];
        field->getShownText(text, sizeof text);
        return text;
    }
    AM_ViewControl* knob = nullptr;
    AM_ViewControl* painted = nullptr; // a label: its colour slots
    AM_View_EditMenus* field = nullptr;
};

} // namespace

TEST(ViewEditMenus, AColourSlotFieldOffersTheReferenceControlsColourChoices) {
    SlotFieldRig rig;
    rig.field->setColourSlotReference(rig.painted, 0);
    EXPECT_FALSE(rig.field->handleMouseDown({20, 15}, 0));
    EXPECT_EQ(rig.table().getEntry(0)->value, AM_ViewControl::kEditMenuTag);
    const std::vector<std::string> top = rig.under(0);
    // Guards the slice of the first four titles below and leaves room for at least one colour
    // after them.
    ASSERT_GE(top.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(top.begin(), top.begin() + 4),
              (std::vector<std::string>{"None", "-", "Standard/", "Default/"}));
    EXPECT_NE(std::find(top.begin(), top.end(), "panel"), top.end()) << "the roll call's skin colours";
    // Parents are numbered by submenu, not by entry: "Default/" is 2 although it is the fourth
    // title at the top level.
    EXPECT_EQ(rig.under(2), std::vector<std::string>{"defaultText"}) << "and its default colours";
    ASSERT_TRUE(rig.choose("panel", rig.painted));
    EXPECT_EQ(rig.painted->getColour(0), rig.viewMan->getColour("panel"));
    EXPECT_EQ(rig.shown(), "panel");
    ASSERT_TRUE(rig.choose("None", rig.painted)) << "the menu stays until the next one";
    EXPECT_EQ(rig.painted->getColour(0), nullptr);

    rig.field->setColourSlotReference(rig.painted, 40);
    // Empties the table first, so a count of 0 after the press proves that the field added
    // nothing; the previous menu would otherwise still be there.
    rig.viewMan->beginMenu(0, {0, 0}, 0);
    EXPECT_FALSE(rig.field->handleMouseDown({20, 15}, 0));
    EXPECT_EQ(rig.table().getItemCount(), 0) << "no slot 40: no menu";
}

TEST(ViewEditMenus, AGraphicSlotFieldPastesTheCopiedGraphicOrPicksFromTheFolders) {
    SlotFieldRig rig;
    rig.field->setGraphicSlotReference(rig.knob, 1);
    rig.field->handleMouseDown({20, 15}, 0);
    // The item is listed even with nothing copied, but disabled.
    ASSERT_GT(rig.indexOf("Paste Copied"), 0);
    EXPECT_NE(rig.table().getEntry(rig.indexOf("Paste Copied"))->flags & kMenuDisabled, 0u)
        << "nothing copied: pasting would empty the slot";
    EXPECT_GT(rig.indexOf("Shapes"), 0) << "the graphics folders";
    AM_Graphic* plate = rig.viewMan->getGraphic("plate");
    // Once a graphic is copied, its name becomes part of the item's text, so the test looks for
    // "Paste plate" and no longer for "Paste Copied".
    rig.viewMan->setCopiedGraphic(plate);
    rig.field->handleMouseDown({20, 15}, 0);
    ASSERT_TRUE(rig.choose("Paste plate", rig.knob));
    EXPECT_EQ(rig.knob->getGraphic(1), plate);
    EXPECT_EQ(rig.shown(), "plate");
    ASSERT_TRUE(rig.choose("dial", rig.knob));
    EXPECT_EQ(rig.knob->getGraphic(1), rig.viewMan->getGraphic("dial"));
}

TEST(ViewEditMenus, AParameterPortFieldOffersTheMenuModulesParametersThePortAccepts) {
    SlotFieldRig rig;
    rig.knob->connectParameterPort(0, rig.engine.findParameter("Knobs", "Cont"));
    rig.field->setParameterPortReference(rig.knob, 0);
    // Asked from the engine and not written as a number, so the test holds wherever the module
    // stands in the list.
    const int32_t knobs = rig.engine.findParameter("Knobs", "Cont")->moduleIndex;
    // A static setting shared by all controls; it decides whose parameters the menu lists at its
    // top level.
    AM_ViewControl::setMenuModuleIndex(knobs);
    // Must exist before the press, since it has to be in place when the menu is built to catch the
    // text logged then.
    LogCapture log;
    rig.field->handleMouseDown({20, 15}, 0);
    EXPECT_TRUE(log.contains("index 0"));
    EXPECT_EQ(rig.under(0), (std::vector<std::string>{"Module: Knobs/", "Cont", "Other"}));
    const std::vector<std::string> modules = rig.under(1);
    // Makes sure that the index exists before the next line uses it. The position in the submenu
    // equals the module's index.
    ASSERT_GT(modules.size(), static_cast<std::size_t>(knobs));
    EXPECT_EQ(modules[static_cast<std::size_t>(knobs)], "Knobs") << "one item per module";
    EXPECT_NE(rig.table().getEntry(rig.indexOf("Knobs"))->flags & kMenuChecked, 0u)
        << "the menu module's checked";
    // "Cont" is checked because the port was connected to it above.
    EXPECT_NE(rig.table().getEntry(rig.indexOf("Cont"))->flags & kMenuChecked, 0u);
    ASSERT_TRUE(rig.choose("Other", rig.knob));
    EXPECT_EQ(rig.knob->getParamInfo(0), rig.engine.findParameter("Knobs", "Other"));
    EXPECT_EQ(rig.shown(), "Knobs: Other");
}
