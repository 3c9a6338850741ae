// The process-wide control type registry as editors open and close one after the other.
#include "AM_View/man/AM_View_ControlsRegistrar.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/man/AM_View_BuiltInTypes.h"
#include "AudioModulesFrame/params/AM_ValueToString.h"
#include "support/LogCapture.h"
#include "support/ViewManRig.h"

namespace {

// Opens view managers side by side and one after the other and checks what the shared registry
// holds, through its type list and the log. While one manager is open, a second registers the same
// types again, is warned about them and ends up with an equal list. Once the last one is gone the
// registry goes too, and the next manager fills a new one without warnings. The tests therefore
// depend on lifetimes: a manager left open would change the warnings that the next test sees.
int32_t countOf(const std::string& text, const std::string& needle) {
    int32_t count = 0;
    // The search goes on one character after the last hit, so overlapping hits count as well: "aa"
    // is found twice in "aaa".
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

std::vector<std::string> typeNames(const AM_ViewMan& viewMan) {
    std::vector<std::string> names;
    // The names are copied in the order of the links, so comparing two results compares the order
    // of the types too.
    for (const AM_View_ControlTypeInfo* type = viewMan.getControlTypeList(); type != nullptr;
         type = type->next)
        names.emplace_back(type->name);
    return names;
}

// The number of formatters a manager registers, seen as warnings from the second one. It has to
// change along with that set.
constexpr int32_t kFormatters = 13;

} // namespace

TEST(ViewControlsRegistrar, ASecondEditorWarnsOncePerTypeAndFormatterAndCreatesTheSame) {
    ViewManRig first;
    // The capture begins after the first manager is built, so the counts below come from the
    // second alone.
    LogCapture log;
    AM_ViewMan second(nullptr);
    second.initialize({0, 0, 1200, 600});
    EXPECT_EQ(countOf(log.text(), "warning: control type already registered"), kNumBuiltInControlTypes);
    EXPECT_EQ(countOf(log.text(), "warning: ValueToStringObject already registered"), kFormatters);
    EXPECT_EQ(typeNames(second), typeNames(*first.viewMan));

    for (AM_ViewMan* viewMan : {static_cast<AM_ViewMan*>(first.viewMan.get()), &second}) {
        // Null bounds ask for the type's default size, 48 by 48 at the origin. The control is not
        // added to a pane, so the test owns and deletes it.
        std::unique_ptr<AM_ViewControl> knob(viewMan->createControl("Knob", nullptr));
        ASSERT_NE(knob, nullptr);
        EXPECT_STREQ(knob->getTypeName(), "Knob");
        const AM_Rect expected{0, 0, 48, 48};
        EXPECT_EQ(std::memcmp(&knob->getBounds(), &expected, sizeof expected), 0);
    }
}

TEST(ViewControlsRegistrar, TypesAreFoundByExactNameAndGivenBoundsWin) {
    ViewManRig rig;
    LogCapture log;
    EXPECT_EQ(rig.viewMan->createControl("knob", nullptr), nullptr);
    EXPECT_TRUE(log.contains("WARNING:  NO SUCH CONTROL TYPE INFO KNOWN: knob"));

    const AM_Rect given{10, 20, 30, 40};
    std::unique_ptr<AM_ViewControl> knob(rig.viewMan->createControl("Knob", &given));
    EXPECT_EQ(std::memcmp(&knob->getBounds(), &given, sizeof given), 0);

    EXPECT_EQ(rig.viewMan->getObjectSizeOfType(&ScriptControl::create), int32_t{sizeof(ScriptControl)});
    // A lambda without captures converts to the factory's pointer type. The size is looked up by
    // that pointer, and one that was not registered gives 0.
    auto notAFactory = [](AM_ViewMan*, const AM_Rect*) -> AM_ViewControl* { return nullptr; };
    EXPECT_EQ(rig.viewMan->getObjectSizeOfType(notAFactory), 0);
}

TEST(ViewControlsRegistrar, TheTableHoldsTheProductTypeFirstThenTheBuiltInOnesInOrder) {
    ViewManRig rig;
    const std::vector<std::string> names = typeNames(*rig.viewMan);
    ASSERT_EQ(names.size(), std::size_t{kNumBuiltInControlTypes + 2}) << "Sticker, the built-ins, ScriptKnob";
    EXPECT_EQ(names[0], "Sticker");
    EXPECT_EQ(names[1], "Knob");
    // Index 0 is the product's type and 1 to 83 are the table's, so 83 is the table's last; 84 is
    // the text field and 85 the first type after it.
    EXPECT_EQ(names[83], "SegmentSelector");
    EXPECT_EQ(names[85], "MultiKnob") << "after the table's 83 types and the text field";

    struct Row {
        const char* name;
        float width, height;
        uint32_t flags;
    };
    const Row rows[] = {{"Sticker", 64, 12, 0},       {"Rotary Switch", 28, 28, 0x1700},
                        {"Display", 64, 12, 0x1100},  {"Keyboard", 720, 108, 0x1700},
                        {"Rack", 200, 400, 0},        {"MidiAssignMenu", 430, 12, 0x1100},
                        {"Layout-Spacer", 10, 10, 0}, {"WavetableSelector On-Off", 26, 12, 0x1700},
                        {"MultiKnob", 28, 28, 0x1700}};
    for (const Row& row : rows) {
        const AM_View_ControlTypeInfo* type = AM_View_ControlsRegistrar::instance().findType(row.name);
        ASSERT_NE(type, nullptr) << row.name;
        EXPECT_EQ(type->defaultWidth, row.width) << row.name;
        EXPECT_EQ(type->defaultHeight, row.height) << row.name;
        EXPECT_EQ(type->flags, row.flags) << row.name;
    }
}

TEST(ViewControlsRegistrar, AfterTheLastEditorClosesTheNextBuildsEverythingAgain) {
    {
        // The inner block closes both managers at its end, the second before the first, before the
        // registry is asked for.
        ViewManRig first;
        AM_ViewMan second(nullptr);
        second.initialize({0, 0, 100, 100});
    }
    EXPECT_FALSE(AM_View_ControlsRegistrar::exists());
    LogCapture log;
    AM_ViewMan again(nullptr);
    again.initialize({0, 0, 100, 100});
    EXPECT_TRUE(log.contains("AM_View_ControlsRegistrar instanceCounter: "));
    EXPECT_FALSE(log.contains("already registered"));
    EXPECT_EQ(typeNames(again).front(), "Sticker");
    // One more than the built-ins, for Sticker. The rig's ScriptKnob is absent because this
    // manager is made without a ViewManRig.
    EXPECT_EQ(typeNames(again).size(), std::size_t{kNumBuiltInControlTypes + 1});
    EXPECT_NE(again.getValueToStringObject("bipolarUnipolar"), nullptr);
    EXPECT_EQ(again.getValueToStringObject("nothing"), nullptr);
    EXPECT_TRUE(log.contains("WARNING: NO SUCH VALUE TO STRING OBJECT KNOWN: nothing"));
}

TEST(ViewControlsRegistrar, TheBuiltInColoursAreFixedAndTheWireColoursMutable) {
    ViewManRig rig;
    AM_Colour* red = rig.viewMan->getColour("yellow");
    ASSERT_NE(red, nullptr);
    // The value is read as RGBA from the high byte down: full red, full green, no blue, opaque.
    EXPECT_EQ(red->getRGBA32(), 0xFFFF00FFu);
    EXPECT_FALSE(red->isMutable());
    AM_Colour* wire = rig.viewMan->getColour("WireC3");
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(wire->getRGBA32(), 0xFF0000FFu);
    EXPECT_TRUE(wire->isMutable());
}
