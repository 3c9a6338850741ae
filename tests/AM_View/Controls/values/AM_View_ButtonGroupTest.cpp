// Button groups and bit buttons: followers of a master with one on at a time, automation moving the
// highlight, integer group values, button actions by "provider->action" lines, and radio groups whose
// parameters' maxima give their buttons.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/Controls/values/AM_View_Radio.h"
#include "AM_View/Controls/values/View_AbstractButtonActionProvider.h"
#include "AM_View/Controls/values/View_ButtonAction.h"
#include "support/ControlRig.h"

namespace {

// One module with whole-number parameters and an empty root control to which the tests add their
// own. The maxima matter to the radio tests, where their set bits decide how many buttons there
// are.
struct GroupRig {
    GroupRig() : bridge(engine) {
        auto* module = new RecordingModule(&engine, "Knobs: Knobs");
        module->declare(ParamInfo("Mode", "Mode", ParamKind::Integer, 0, 5, 0), 0x4);
        module->declare(ParamInfo("A", "A", ParamKind::Integer, 0, 1, 0), 0x4);
        module->declare(ParamInfo("B", "B", ParamKind::Integer, 0, 3, 0), 0x4);
        module->declare(ParamInfo("C", "C", ParamKind::Integer, 0, 1, 0), 0x4);
        module->declare(ParamInfo("Five", "Five", ParamKind::Integer, 0, 5, 0), 0x4);
        engine.engageWith({module});
        host.bridge = &bridge;
        // The bridge must know the host before parameters change, since a change made through
        // `set` is expected to reach the controls.
        bridge.connectViewMan(&host);
        root = new TestControl(host, {0, 0, 400, 300}, nullptr, 0);
        root->setHost(&host.objects);
        root->setVisible(true, 0xFFFFFFFFu, false);
        host.root = root;
    }
    // The root goes in the destructor's body, while the host, bridge and engine members are still
    // alive.
    ~GroupRig() { delete host.root; }

    ParamInfo* parameter(const char* name) { return engine.findParameter("Knobs", name); }
    float value(const char* name) { return engine.getParameterValue(parameter(name)->ParamID, false); }
    // Changes the value through the bridge, as automation does, rather than through a control.
    void set(const char* name, float v) { bridge.view_setParameter(parameter(name)->ParamID, &v); }
    // Makes a control with its own `create`, names it, puts it under the root and takes it out of
    // edit mode. The cast is unchecked, so `Control` must be the class that its `create` really
    // returns.
    template <class Control> Control* add(const AM_Rect& bounds, const char* name) {
        auto* control = static_cast<Control*>(Control::create(&host, &bounds));
        control->setName(name);
        root->addChildControl(control, 0xFFFFFFFFu, false);
        control->setVisible(true, 0xFFFFFFFFu, false);
        control->setEditMode(false, false);
        return control;
    }
    // Sends a press and a release straight to the given control without searching the tree for it.
    // The point is still in root coordinates, which matters to controls with several cells.
    static void click(AM_ViewControl* control, AM_Point point) {
        control->handleMouseDown(point, 0);
        control->handleMouseUp(point);
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    TestViewHost host;
    TestControl* root = nullptr;
};

// A provider of the tests: a control offering two actions that record what they did.
class ProviderControl : public TestControl, public View_AbstractButtonActionProvider {
public:
    // Writes its qualified id and the name of the clicking client into the owner's list. The owner
    // holds its recorders as members, so the pointer back to it stays valid for their whole life.
    class Recorder : public View_ButtonAction {
    public:
        Recorder(ProviderControl* owner, const char* name)
            : View_ButtonAction(owner, name, false), owner(owner) {}
        void perform(View_ButtonActionClient* client) override {
            owner->performed.push_back(getQualifiedId() + " for " + client->getClientName());
        }
        ProviderControl* owner;
    };

    explicit ProviderControl(TestViewHost& host) : TestControl(host, {300, 0, 20, 20}) {
        // The recorders are built before this body runs, so before the control is called "pages".
        // Setting the action names again after the control's name gives them ids that begin with
        // "pages".
        setName("pages");
        next.setActionName("next Page");
        previous.setActionName("previous Page");
    }
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    // Hands out the addresses of members, so the list must not delete them or outlive the control.
    void getButtonActions(std::vector<View_ButtonAction*>& list) override {
        list.push_back(&next);
        list.push_back(&previous);
    }
    const char* getProviderName() override { return getName(); }
    const char* getProviderTypeName() override { return "Table"; }

    Recorder next{this, "next Page"};
    Recorder previous{this, "previous Page"};
    std::vector<std::string> performed;
};

} // namespace

TEST(ViewButtonGroup, FollowersSetTheMastersParameterAndExactlyOneIsOn) {
    GroupRig rig;
    auto* master = rig.add<AM_View_Button>({0, 0, 26, 12}, "master");
    master->connectParameterPort(0, rig.parameter("Mode"));
    master->setProperty("isMaster", 0, "YES");
    std::vector<AM_View_Button*> followers;
    for (int32_t i = 0; i < 3; ++i) {
        // The followers stand at y 20, 40 and 60, each 12 high.
        auto* follower = rig.add<AM_View_Button>({0, 20.0f + static_cast<float>(i) * 20, 26, 12},
                                                 ("f" + std::to_string(i)).c_str());
        // The master is looked up by name, so it has to be in the tree before this line is read.
        follower->setProperty("master", 1, "master");
        follower->setProperty("onValue", 0, std::to_string(i).c_str());
        ASSERT_EQ(follower->getMaster(), master);
        followers.push_back(follower);
    }
    // A follower counts as on when the value it shows equals its own on value. Comparing the whole
    // list also catches a second button that stays lit.
    const auto onStates = [&] {
        std::vector<bool> on;
        for (AM_View_Button* f : followers)
            on.push_back(f->getButtonValue() == f->getOnValue());
        return on;
    };
    // y 45 lies in the second follower, which covers 40 to 52 and has the on value 1.
    GroupRig::click(followers[1], {5, 45});
    EXPECT_EQ(rig.value("Mode"), 1);
    EXPECT_EQ(onStates(), (std::vector<bool>{false, true, false}));
    // Automation of the master's parameter moves the highlight.
    rig.set("Mode", 2);
    EXPECT_EQ(onStates(), (std::vector<bool>{false, false, true}));
    // The group value is a whole number.
    master->setParameterValue(0, std::vector<float>{2.5f}.data());
    EXPECT_EQ(followers[2]->getButtonValue(), 2);
}

TEST(ViewButtonGroup, MasterLinesReadBackAndUnknownMastersAreRefused) {
    GroupRig rig;
    auto* master = rig.add<AM_View_Button>({0, 0, 26, 12}, "master");
    auto* follower = rig.add<AM_View_Button>({0, 20, 26, 12}, "follower");
    follower->setProperty("master", 1, "nobody");
    EXPECT_EQ(follower->getMaster(), nullptr);
    follower->setProperty("master", 1, "follower");
    EXPECT_EQ(follower->getMaster(), nullptr) << "a button is not its own master";
    follower->setProperty("master", 1, "master");
    EXPECT_EQ(follower->getMaster(), master);
    char* buffer = nullptr;
    std::size_t size = 0;
    // The buffer and its size are valid only after the stream is closed, and the buffer must be
    // freed by the caller.
    std::FILE* file = open_memstream(&buffer, &size);
    follower->outputProperties(file);
    std::fclose(file);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_NE(text.find("name='master' id='1' value='master'"), std::string::npos);
}

TEST(ViewButtonGroup, ButtonActionsAreFoundByProviderAndNameAndRunOnEveryClick) {
    GroupRig rig;
    auto* provider = new ProviderControl(rig.host);
    rig.root->addChildControl(provider, 0xFFFFFFFFu, false);
    auto* button = rig.add<AM_View_Button>({0, 0, 26, 12}, "pager");
    // Of these three lines only the first names an existing provider with a proper delimiter, so
    // the button ends up with one action.
    button->setProperty("buttonAction", 0, "pages->next Page");
    button->setProperty("buttonAction", 0, "pages next Page"); // no delimiter: ignored
    button->setProperty("buttonAction", 0, "nobody->next Page");
    ASSERT_EQ(button->getButtonActions().size(), 1u);
    // The id joins provider and action with a colon, while the setup line joins them with "->".
    EXPECT_EQ(button->getButtonActions()[0]->getQualifiedId(), "pages:next Page");
    GroupRig::click(button, {5, 5});
    GroupRig::click(button, {5, 5});
    EXPECT_EQ(provider->performed,
              (std::vector<std::string>{"pages:next Page for pager", "pages:next Page for pager"}));

    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&buffer, &size);
    button->outputProperties(file);
    std::fclose(file);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_NE(text.find("name='buttonAction' id='0' value='pages->next Page'"), std::string::npos);

    // A name holding the delimiter is not written.
    provider->setName("a->b");
    provider->next.setActionName("next Page");
    EXPECT_EQ(provider->next.getQualifiedId(), "a->b:next Page");
    buffer = nullptr;
    file = open_memstream(&buffer, &size);
    button->outputProperties(file);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer, size).find("buttonAction"), std::string::npos);
    std::free(buffer);
}

TEST(ViewRadioGroup, EveryBitOfTheMaximaIsAButtonThatTogglesItsBit) {
    GroupRig rig;
    auto* radio = rig.add<AM_View_Radio>({0, 0, 30, 100}, "radio");
    radio->connectParameterPort(0, rig.parameter("A"));
    radio->connectParameterPort(1, rig.parameter("B"));
    radio->connectParameterPort(2, rig.parameter("C"));
    // The maxima 1, 3 and 1 have one, two and one bits set, so there are 1 + 2 + 1 = 4 buttons in
    // port order.
    EXPECT_EQ(radio->countButtons(nullptr), 4);
    // Cells are h / (count + 0.5) high for clicks: the third button (bit 1 of B) lies at 50.
    GroupRig::click(radio, {15, 50});
    EXPECT_EQ(rig.value("B"), 2);
    // y 25 is in the second cell, bit 0 of B. The bit set before stays, so 2 becomes 3.
    GroupRig::click(radio, {15, 25});
    EXPECT_EQ(rig.value("B"), 3);
    GroupRig::click(radio, {15, 5});
    EXPECT_EQ(rig.value("A"), 1);
    GroupRig::click(radio, {15, 75});
    EXPECT_EQ(rig.value("C"), 1);
    uint32_t bits = 0;
    radio->countButtons(&bits);
    // All four buttons are on by now, one bit for each in button order.
    EXPECT_EQ(bits, 0xFu);
    // The four cells end at 88.9, so the spare half cell below them swallows this click and C is
    // not toggled back.
    GroupRig::click(radio, {15, 99});
    EXPECT_EQ(rig.value("C"), 1) << "below the last cell: nothing";

    // A maximum of 5 gives two buttons, bits 0 and 2.
    auto* five = rig.add<AM_View_Radio>({100, 0, 30, 100}, "five");
    five->connectParameterPort(0, rig.parameter("Five"));
    EXPECT_EQ(five->countButtons(nullptr), 2);
    // With two buttons a cell is 100 / 2.5 = 40 high, so y 50 hits the second one. Its bit is 2,
    // because 5 has bits 0 and 2 set, and the value becomes 4 rather than 2.
    GroupRig::click(five, {115, 50});
    EXPECT_EQ(rig.value("Five"), 4);
}
