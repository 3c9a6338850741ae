// The skin editor's value field: integer toggles, option menus and 5-pixel drag steps within the range,
// float records by wheel and double click, text entry, the names of what a port holds, and the notice to
// the reference object after every edit.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/AM_View_ControlServices.h"
#include "AM_View/Controls/AM_View_EditMenus.h"
#include "AM_View/base/AM_MenuTable.h"
#include "support/ControlRig.h"

namespace {

// Records what the field asks of its host instead of showing anything, so a test can read the
// requests afterwards.
class FieldHost : public TestViewHost, public AM_View_ControlServices {
public:
    int32_t runCommand(uint32_t, const char*) override { return 0; }
    void showControlMenu(AM_ViewControl*, AM_Point, const AM_ControlMenu& entries) override {
        // Keeps a copy of the last menu; it stays empty as long as the field has not asked for
        // one.
        menu = entries;
    }
    // Answers as if the text entry had opened but leaves the text alone; the test writes the new
    // text into the buffer itself.
    bool beginTextInput(AM_ViewControl*, int32_t capacity, char*, const char*, bool) override {
        textInputs.push_back(capacity);
        return true;
    }
    AM_ControlMenu menu;
    std::vector<int32_t> textInputs;
};

// The reference object of the tests: counts the fields' edit notices.
class NoticeControl : public TestControl {
public:
    explicit NoticeControl(TestViewHost& host) : TestControl(host, {200, 200, 20, 20}) {}
    // Counts only the edit notice, but passes every message on to the base class.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == AM_View_EditMenus::kMessageReferenceEdited) ++notices;
        TestControl::receiveMessage(sender, message, argument, data);
    }
    int32_t notices = 0;
};

// An engine with one parameter, a bridge, a host and a root control that holds both the field and
// its reference object. The field acts on plain variables of the test, and the reference object
// only counts the notices.
struct FieldRig {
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
        const AM_Rect bounds{10, 10, 64, 12};
        field = static_cast<AM_View_EditMenus*>(AM_View_EditMenus::create(&host, &bounds));
        root->addChildControl(field, 0xFFFFFFFFu, false);
        field->setVisible(true, 0xFFFFFFFFu, false);
        field->setEditMode(false, false);
    }
    // Deleting the root here, before the members are destroyed, lets the controls go while host,
    // bridge and engine still exist.
    ~FieldRig() { delete host.root; }
    std::string shown() {
        char text[128];
        field->getShownText(text, sizeof text);
        return text;
    }
    int32_t notices() { return reference->notices; }

    // The engine must be declared before the bridge: members are built in this order and the
    // bridge takes the engine in its constructor.
    TestAudioMan engine;
    RecordingBridge bridge;
    FieldHost host;
    TestControl* root = nullptr;
    NoticeControl* reference = nullptr;
    AM_View_EditMenus* field = nullptr;
};

// The first name belongs to the minimum of the range, not to the value 0. There is no empty last
// entry here, so the range has to tell how many names count.
const AM_Name32 kNames[] = {"two", "three", "four"};

} // namespace

TEST(ViewEditMenus, AnIntegerOfZeroToOneTogglesAndNeverOpensAMenu) {
    FieldRig rig;
    int32_t target = 0;
    // Names are passed as well, to show that a range of 0 to 1 toggles even when a menu could be
    // built.
    rig.field->setIntReference(rig.reference, "flag", &target, kNames, 0, 1);
    // The press alone changes the value and returns false, whereas the press that starts a drag in
    // the test below returns true.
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
    // The name index is the value less the minimum: 3 - 2 = 1, which is "three".
    EXPECT_EQ(rig.shown(), "three");
    rig.field->handleMouseDown({20, 15}, 0);
    ASSERT_EQ(rig.host.menu.size(), 3u);
    EXPECT_EQ(rig.host.menu[1].title, "three");
    EXPECT_EQ(rig.host.menu[1].flags, kMenuItemCheckable | kMenuItemChecked);
    AM_MenuEntry chosen;
    // The choice comes back as the command of the menu entry, carried in value. Entry 2 stands for
    // 2 + 2 = 4, the maximum.
    chosen.value = rig.host.menu[2].command;
    EXPECT_TRUE(rig.field->performMenuCommand(0, 0, 0, &chosen));
    EXPECT_EQ(target, 4);
    EXPECT_EQ(rig.shown(), "four");
}

TEST(ViewEditMenus, DragsStepOncePerFivePixelsWithinTheRange) {
    struct Case {
        const char* what;
        std::vector<float> ups;
        int32_t expected;
    };
    // Each number in ups is the distance above the press point, not the distance since the last
    // move. In the second case 4 gives no step, 8 gives one and starts measuring anew from 8, and
    // 11 is only 3 further, so the result is 5 + 1 = 6. Keeping the rest would give a second step
    // at 11.
    const Case cases[] = {
        {"12 pixels in one move: 2", {12}, 7},
        {"two moves of 4: 1 on the second, the rest dropped", {4, 8, 11}, 6},
        {"down by 10: -2", {-10}, 3},
        {"far up: stops at the maximum", {400}, 16},
        {"far down: stops at the minimum", {-400}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so no drag state is carried over.
        FieldRig rig;
        int32_t target = 5;
        rig.field->setIntReference(rig.reference, nullptr, &target, nullptr, 0, 16);
        // The drag is measured from this point. y grows downwards, so moving up means subtracting
        // from 100.
        ASSERT_TRUE(rig.field->handleMouseDown({20, 100}, 0));
        for (float up : c.ups)
            rig.field->handleMouseDrag(0, {20, 100 - up});
        rig.field->handleMouseUp({20, 100});
        EXPECT_EQ(target, c.expected);
    }
}

TEST(ViewEditMenus, FloatRecordsWheelByTheirStepAndDoubleClickToTheDefault) {
    FieldRig rig;
    float level = 0.5f;
    // Minimum 0, maximum 0.502, default 0.25 and step 0.001; the maximum is two steps above the
    // start value.
    AM_View_PropertyInfo record{
        PropertyType::floatValue, "level", nullptr, &level, 0, 0.502f, 0.25f, 0.001f, 0};
    rig.field->setPropertyReference(rig.reference, record);
    EXPECT_EQ(rig.shown(), "0.5000");
    rig.field->mouseWheel(0, 1);
    EXPECT_FLOAT_EQ(level, 0.501f);
    // Two more steps would reach 0.503, so the second one runs into the maximum.
    rig.field->mouseWheel(0, 1);
    rig.field->mouseWheel(0, 1);
    EXPECT_FLOAT_EQ(level, 0.502f) << "limited to the record's maximum";
    rig.field->handleDoubleClick({20, 15}, 0);
    EXPECT_FLOAT_EQ(level, 0.25f);
    // Three wheel steps and one double click: the step that was limited sends its notice too.
    EXPECT_EQ(rig.notices(), 4) << "message 109 after every edit";

    // Comparisons with NaN are false, so limiting alone would not repair the value. The field
    // restarts at the minimum 0 and adds one step, giving 0.001.
    level = std::numeric_limits<float>::quiet_NaN();
    rig.field->mouseWheel(0, 1);
    EXPECT_FLOAT_EQ(level, 0.001f) << "a value that is no number starts again from the minimum";

    bool flag = false;
    // The target is now a bool and not an int32_t, so the field has to go by the kind in the
    // record when it writes.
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
    EXPECT_EQ(rig.host.textInputs, std::vector<int32_t>{32});
    // Plays the part of the text entry: the new text goes into the referenced buffer first, then
    // the closing message makes the field show it.
    std::snprintf(text, sizeof text, "typed");
    rig.field->receiveMessage(nullptr, AM_View_EditMenus::kMessageTextInputClosed, 0, nullptr);
    EXPECT_EQ(rig.shown(), "typed");

    // A port without a parameter shows only the separator with blanks around it.
    rig.field->setParameterPortReference(rig.reference, 0);
    EXPECT_EQ(rig.shown(), " . ");
    rig.reference->connectParameterPort(0, rig.engine.findParameter("Knobs", "Cont"));
    // The port was connected without telling the field, and the timer call makes it read the port
    // again.
    rig.field->timer();
    EXPECT_EQ(rig.shown(), "Knobs: Cont");
    // A missing reference object is shown in the same way as an unconnected port.
    rig.field->setParameterPortReference(nullptr, 0);
    EXPECT_EQ(rig.shown(), " . ");
}
