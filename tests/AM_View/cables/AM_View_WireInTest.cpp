#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/cables/AM_WireTexts.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/Pixel32.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "support/LogCapture.h"
#include "support/WireRig.h"

namespace {

constexpr uint32_t kWireShift = AM_ViewInput::kShift;
constexpr uint32_t kWireSecondary = AM_ViewInput::kSecondary;

std::string colourOf(const AM_Colour* colour) {
    return colour != nullptr ? colour->getName() : "none";
}

// ---- The model: set-up, registration, texts

TEST(WireModel, SetUpRegistersEveryInputUnderTheBoss) {
    WireRig rig;
    AM_View_WireIn* boss = rig.in("InA");
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->getRegistryCount(), 3);
    for (const char* name : {"InA", "InB", "InC"}) {
        AM_View_WireIn* input = rig.in(name);
        EXPECT_EQ(input->getBoss(), boss) << name;
        EXPECT_TRUE(input->isRegistered()) << name;
        EXPECT_EQ(std::strlen(input->getWireId()), 3u);
        EXPECT_EQ(boss->findWireById(input->getWireId()), input);
    }
    EXPECT_STRNE(rig.in("InB")->getWireId(), rig.in("InC")->getWireId());
    EXPECT_EQ(boss->findWireById("???"), nullptr);
}

TEST(WireModel, CollidingHashesTakeTheNextIdentifier) {
    // Two inputs on the same parameter hash alike: the later one takes h + 1.
    WireRig rig("PARAMETER control='InC' port='Wire Param' module='Knobs' parameter='CabB'\n");
    const std::string b = rig.in("InB")->getWireId();
    const std::string c = rig.in("InC")->getWireId();
    const uint32_t h = AM_WireTexts::continueHash(AM_WireTexts::continueHash(0, "CabB"), "Knobs");
    const std::string first = AM_WireTexts::idOfHash(h);
    const std::string second = AM_WireTexts::idOfHash(h + 1);
    EXPECT_TRUE((b == first && c == second) || (b == second && c == first)) << b << " " << c;
}

TEST(WireModel, ValuesConnectCablesAndColoursComeFromTheSkin) {
    WireRig rig;
    AM_View_WireIn* b = rig.in("InB");
    rig.setFromOutside("CabB", 2);
    EXPECT_EQ(b->getSource(), rig.out("Wire@2"));
    EXPECT_GE(rig.viewMan->indexOfOverlay(b), 0);
    // "7" is colour index 1, the skin colour "WireC2".
    b->setProperty("WireColor", 0, "7");
    EXPECT_EQ(b->getColourIndex(), 1);
    EXPECT_EQ(colourOf(b->getWireColour()), "WireC2");
    // The boss stores it in the colour text under the input's identifier.
    EXPECT_NE(rig.text("WCol").find(std::string(b->getWireId()) + ">1"), std::string::npos)
        << rig.text("WCol");
    // Value 0 takes the cable away.
    rig.setFromOutside("CabB", 0);
    EXPECT_EQ(b->getSource(), nullptr);
    EXPECT_LT(rig.viewMan->indexOfOverlay(b), 0);
}

TEST(WireModel, TextsFromOutsideSetChainsAndColours) {
    WireRig rig;
    AM_View_WireIn* a = rig.in("InA");
    AM_View_WireIn* b = rig.in("InB");
    AM_View_WireIn* c = rig.in("InC");
    rig.setFromOutside("CabA", 1);
    rig.setFromOutside("CabB", 1);
    rig.setFromOutside("CabC", 2);
    const std::string idA = a->getWireId();
    const std::string idB = b->getWireId();
    const std::string idC = c->getWireId();
    // B borrows A's cable; C's entry names an input of another value, and one names nobody: both ignored.
    const std::string sequence = idB + ">" + idA + ":" + idC + ">" + idA + ":zzz>" + idA + ":";
    a->setParameterValue(AM_View_WireIn::kPortColours,
                         reinterpret_cast<const float*>((idA + ">4:" + idB + ">4:" + idC + ">2").c_str()));
    a->setParameterValue(AM_View_WireIn::kPortSequence, reinterpret_cast<const float*>(sequence.c_str()));
    a->timer();
    EXPECT_EQ(b->getProxy(), a);
    EXPECT_EQ(c->getProxy(), nullptr);
    EXPECT_EQ(a->getColourIndex(), 4);
    EXPECT_EQ(b->getColourIndex(), 4);
    EXPECT_EQ(c->getColourIndex(), 2);
    EXPECT_EQ(colourOf(c->getWireColour()), "WireC3");
}

TEST(WireModel, SequenceLimitAndLoopsAreRefused) {
    WireRig rig;
    AM_View_WireIn* a = rig.in("InA");
    AM_View_WireIn* b = rig.in("InB");
    rig.setFromOutside("CabA", 1);
    rig.setFromOutside("CabB", 1);
    const std::string chain = std::string(b->getWireId()) + ">" + a->getWireId() + ":";
    LogCapture log;
    // A loop: b>a and a>b; only the first entry holds.
    const std::string loop = chain + a->getWireId() + ">" + b->getWireId() + ":";
    a->setParameterValue(AM_View_WireIn::kPortSequence, reinterpret_cast<const float*>(loop.c_str()));
    a->timer();
    EXPECT_EQ(b->getProxy(), a);
    EXPECT_EQ(a->getProxy(), nullptr);
    EXPECT_TRUE(log.contains("would close a loop"));
    // An input chained to itself is a loop as well.
    const std::string self = std::string(a->getWireId()) + ">" + a->getWireId() + ":";
    a->setParameterValue(AM_View_WireIn::kPortSequence, reinterpret_cast<const float*>(self.c_str()));
    a->timer();
    EXPECT_EQ(a->getProxy(), nullptr);
}

TEST(WireModel, TenThousandCharactersApplyAndOneMoreDoesNot) {
    WireRig rig;
    AM_View_WireIn* a = rig.in("InA");
    AM_View_WireIn* b = rig.in("InB");
    rig.setFromOutside("CabA", 1);
    rig.setFromOutside("CabB", 1);
    const std::string chain = std::string(b->getWireId()) + ">" + a->getWireId() + ":";
    for (const std::size_t length : {std::size_t{10000}, std::size_t{10001}}) {
        std::string text = chain + std::string(length - chain.size(), ':');
        a->setParameterValue(AM_View_WireIn::kPortSequence, reinterpret_cast<const float*>(text.c_str()));
        LogCapture log;
        a->timer();
        EXPECT_EQ(b->getProxy() == a, length == 10000) << length;
        EXPECT_EQ(log.contains("exceeds max length of 10kB"), length == 10001);
    }
}

TEST(WireModel, ControlsThatGoAreForgotten) {
    WireRig rig;
    AM_View_WireIn* a = rig.in("InA");
    AM_View_WireIn* b = rig.in("InB");
    rig.setFromOutside("CabA", 1);
    rig.setFromOutside("CabB", 1);
    const std::string chain = std::string(b->getWireId()) + ">" + a->getWireId() + ":";
    a->setParameterValue(AM_View_WireIn::kPortSequence, reinterpret_cast<const float*>(chain.c_str()));
    a->timer();
    ASSERT_EQ(b->getProxy(), a);
    // The source goes: its inputs lose it; the boss goes: the others forget their boss and proxy.
    // A node deletes its next siblings with it: each goes out of the tree first.
    AM_View_WireOut* lfo = rig.out("Wire@1");
    lfo->detach();
    delete lfo;
    EXPECT_EQ(b->getSource(), nullptr);
    EXPECT_LT(rig.viewMan->indexOfOverlay(b), 0);
    a->detach();
    delete a;
    EXPECT_EQ(b->getProxy(), nullptr);
    EXPECT_EQ(b->getBoss(), nullptr);
    EXPECT_EQ(rig.in("InA"), nullptr);
}

TEST(WireModel, AnInputClonedAfterSetUpJoinsTheBoss) {
    WireRig rig;
    AM_View_WireIn* boss = rig.in("InA");
    // The clone of B takes the next parameter, C's cable.
    rig.viewMan->setCloneMode(1);
    auto* clone = dynamic_cast<AM_View_WireIn*>(rig.in("InB")->clone(false, nullptr, -100, 0));
    ASSERT_NE(clone, nullptr);
    rig.drag(WireRig::centre(rig.out("Wire@2")), WireRig::centre(clone));
    EXPECT_EQ(rig.cable("CabC"), 2);
    EXPECT_EQ(clone->getBoss(), boss);
    EXPECT_EQ(boss->getRegistryCount(), 4);
    EXPECT_EQ(boss->findWireById(clone->getWireId()), clone);
    EXPECT_STRNE(clone->getWireId(), rig.in("InC")->getWireId());
    EXPECT_NE(rig.text("WCol").find(std::string(clone->getWireId()) + ">"), std::string::npos)
        << rig.text("WCol");
}

// ---- Gestures through the view manager

TEST(WireGestures, PullingFromASourceConnectsWithItsColour) {
    WireRig rig;
    AM_View_WireOut* lfo = rig.out("Wire@1");
    AM_View_WireIn* b = rig.in("InB");
    rig.drag(WireRig::centre(lfo), WireRig::centre(b));
    EXPECT_EQ(rig.cable("CabB"), 1);
    EXPECT_EQ(b->getSource(), lfo);
    EXPECT_EQ(b->getColourIndex(), lfo->getColourIndex());
    EXPECT_EQ(colourOf(b->getWireColour()), "WireC" + std::to_string(lfo->getColourIndex() + 1));
    EXPECT_LT(rig.viewMan->indexOfOverlay(lfo), 0) << "the source leaves the overlays at the release";
    EXPECT_FALSE(AM_Wires::state().wireInteraction);
}

TEST(WireGestures, ShiftPullClonesAndADropOnAnInputChains) {
    WireRig rig;
    AM_View_WireOut* lfo = rig.out("Wire@1");
    AM_View_WireIn* a = rig.in("InA");
    AM_View_WireIn* b = rig.in("InB");
    AM_View_WireIn* c = rig.in("InC");
    rig.drag(WireRig::centre(lfo), WireRig::centre(b));
    LogCapture log;
    rig.drag(WireRig::centre(b), WireRig::centre(c), kWireShift);
    EXPECT_TRUE(log.contains("cloning Wire form source"));
    EXPECT_EQ(rig.cable("CabB"), 1);
    EXPECT_EQ(rig.cable("CabC"), 1);
    EXPECT_EQ(c->getSource(), lfo);

    // A new cable pulled out of A and dropped on B: A borrows B's cable and colour.
    rig.drag(WireRig::centre(a), WireRig::centre(b));
    EXPECT_EQ(rig.cable("CabA"), 1);
    EXPECT_EQ(a->getProxy(), b);
    EXPECT_EQ(a->getColourIndex(), b->getColourIndex());
    EXPECT_NE(rig.text("WSeq").find(std::string(a->getWireId()) + ">" + b->getWireId() + ":"),
              std::string::npos)
        << rig.text("WSeq");
}

TEST(WireGestures, QuickReleaseRecoloursAndDoubleClickRemoves) {
    WireRig rig;
    AM_View_WireIn* b = rig.in("InB");
    rig.drag(WireRig::centre(rig.out("Wire@2")), WireRig::centre(b));
    const int32_t before = b->getColourIndex();
    const AM_Point at = WireRig::centre(b);
    ASSERT_TRUE(b->handleMouseDown(at, 0));
    b->handleMouseUp(at);
    EXPECT_NE(b->getColourIndex(), before);
    EXPECT_EQ(rig.cable("CabB"), 2);

    b->doubleClick(at, 0);
    EXPECT_EQ(rig.cable("CabB"), 0);
    EXPECT_EQ(b->getSource(), nullptr);
}

TEST(WireGestures, PluggingIntoAnInputOfTheSameSourceIsCircular) {
    WireRig rig;
    AM_View_WireOut* lfo = rig.out("Wire@1");
    AM_View_WireIn* b = rig.in("InB");
    AM_View_WireIn* c = rig.in("InC");
    rig.drag(WireRig::centre(lfo), WireRig::centre(b));
    rig.drag(WireRig::centre(lfo), WireRig::centre(c));
    LogCapture log;
    rig.drag(WireRig::centre(b), WireRig::centre(c));
    EXPECT_TRUE(log.contains("circular, eh?"));
    EXPECT_EQ(rig.cable("CabB"), 0) << "the pulled plug loses its cable";
    EXPECT_EQ(rig.cable("CabC"), 1);
}

TEST(WireGestures, SecondaryDragMovesOrRemovesAllCablesOfASource) {
    WireRig rig;
    AM_View_WireOut* lfo = rig.out("Wire@1");
    AM_View_WireOut* seq = rig.out("Wire@3");
    rig.drag(WireRig::centre(lfo), WireRig::centre(rig.in("InB")));
    rig.drag(WireRig::centre(lfo), WireRig::centre(rig.in("InC")));
    // Onto another source: both move.
    rig.drag(WireRig::centre(lfo), WireRig::centre(seq), kWireSecondary);
    EXPECT_EQ(rig.cable("CabB"), 3);
    EXPECT_EQ(rig.cable("CabC"), 3);
    // Onto empty space: both go, in one undo step.
    rig.drag(WireRig::centre(seq), {200, 280}, kWireSecondary);
    EXPECT_EQ(rig.cable("CabB"), 0);
    EXPECT_EQ(rig.cable("CabC"), 0);
    rig.viewMan->undo();
    EXPECT_EQ(rig.cable("CabB"), 3);
    EXPECT_EQ(rig.cable("CabC"), 3);
}

// The same gestures as a user makes them: presses, drags and releases through the view manager, which
// finds the control under the pointer and keeps the pressed one for the drag. Presses a second apart, never
// half of a double click.
TEST(WireGestures, PullsAndChainsThroughTheViewManagersMousePath) {
    WireRig rig;
    uint64_t clockMs = 0;
    rig.viewMan->setClock([&clockMs] { return clockMs += 1000; });
    const auto pull = [&rig](AM_Point from, AM_Point to) {
        AM_Point pressed = from;
        const bool taken = rig.viewMan->handleMouseDown(pressed, 0);
        AM_Point halfway{(from.x + to.x) / 2, (from.y + to.y) / 2};
        rig.viewMan->handleMouseDrag(halfway);
        AM_Point there = to;
        rig.viewMan->handleMouseDrag(there);
        AM_Point released = to;
        rig.viewMan->handleMouseUp(released);
        rig.viewMan->timerTick();
        return taken;
    };
    AM_View_WireOut* lfo = rig.out("Wire@1");
    EXPECT_TRUE(pull(WireRig::centre(lfo), WireRig::centre(rig.in("InB"))));
    EXPECT_EQ(rig.cable("CabB"), 1);
    EXPECT_TRUE(pull(WireRig::centre(lfo), WireRig::centre(rig.in("InC")))) << "a second press on the source";
    EXPECT_EQ(rig.cable("CabC"), 1);
    EXPECT_TRUE(pull(WireRig::centre(rig.in("InA")), WireRig::centre(rig.in("InB"))));
    EXPECT_EQ(rig.cable("CabA"), 1);
    EXPECT_EQ(rig.in("InA")->getProxy(), rig.in("InB")) << "a new cable dropped on B borrows B's";
    EXPECT_FALSE(AM_Wires::state().wireInteraction);
}

// ---- Menus

TEST(WireMenus, SourceItemsAndTheirCommands) {
    WireRig rig;
    AM_View_WireIn* b = rig.in("InB");
    AM_ControlMenu menu;
    EXPECT_EQ(b->buildSourceMenu(menu), 0) << "value 0, the first item, is current";
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[2].title, "2");
    EXPECT_EQ(AM_Wires::state().lastMenuWireIn, b);

    AM_MenuEntry pick;
    pick.value = menu[2].command;
    EXPECT_TRUE(b->performMenuCommand(0, 0, 0, &pick));
    EXPECT_EQ(rig.cable("CabB"), 2);
    // Picking the current value again changes nothing and records no undo step.
    rig.viewMan->endUndo();
    EXPECT_TRUE(b->performMenuCommand(0, 0, 0, &pick));
    rig.viewMan->undo();
    EXPECT_EQ(rig.cable("CabB"), 0);

    // The weight items set the process-wide choice and store it.
    AM_MenuEntry weight;
    weight.value = ((AM_View_WireIn::kWeightItems + 3) << 16) | AM_View_WireIn::kTagDisplay;
    b->performMenuCommand(0, 0, 0, &weight);
    EXPECT_EQ(AM_Wires::state().wireWeight, AM_Wires::kHair);
}

TEST(WireMenus, ManyValuesWithoutAListGiveNoSourceItems) {
    WireRig rig("", 21);
    AM_ControlMenu menu;
    EXPECT_EQ(rig.in("InB")->buildSourceMenu(menu), -1);
    EXPECT_TRUE(menu.empty());
    WireRig twenty("", 20);
    twenty.in("InB")->buildSourceMenu(menu);
    EXPECT_EQ(menu.size(), 21u);
}

TEST(WireMenus, AParameterReferenceTakesTheItemIndexAndItem65535AsNone) {
    WireRig rig("PARAMETER control='InB' port='Wire Param' module='Knobs' parameter='CabR'\n");
    AM_View_WireIn* b = rig.in("InB");
    struct Case {
        uint32_t item;
        float value;
    };
    // The index is the value itself (no minimum added); 65535, read as a signed 16-bit index, is "none".
    for (const Case& c : {Case{2, 2}, Case{65535, -1}}) {
        AM_MenuEntry pick;
        pick.value = static_cast<int32_t>((c.item << 16) | AM_View_WireIn::kTagSource);
        EXPECT_TRUE(b->performMenuCommand(0, 0, 0, &pick));
        rig.viewMan->endUndo();
        EXPECT_EQ(rig.cable("CabR"), c.value) << c.item;
    }
    rig.viewMan->undo();
    EXPECT_EQ(rig.cable("CabR"), 2) << "each choice is one undo step";
}

// ---- The overlay order and repainting

TEST(WireOverlays, ACableOverAnotherCablesPlugPaintsAfterIt) {
    WireRig rig;
    AM_View_WireIn* b = rig.in("InB");
    AM_View_WireIn* c = rig.in("InC");
    rig.setFromOutside("CabB", 1);
    // C's plug sits on the middle of B's cable, far from B's ends.
    int32_t count = 0;
    const vec2* points = b->getPathPoints(count);
    ASSERT_GT(count, 4);
    const vec2 middle = points[count / 2];
    const AM_Rect home = c->getBounds();
    c->moveTo({middle.x - home.width / 2, middle.y - home.height / 2}, false);
    const auto order = [&rig](const AM_ViewControl* w) { return rig.viewMan->indexOfOverlay(w); };
    // Listed after B, C gives way: B is listed again, above C's plug.
    rig.setFromOutside("CabC", 3);
    EXPECT_GT(order(b), order(c));
    // C listed again from another source: its plug is still under B.
    rig.setFromOutside("CabC", 2);
    EXPECT_GT(order(b), order(c));
    // Back at its place, C crosses nothing and is painted last as listed.
    c->moveTo({home.x, home.y}, false);
    rig.setFromOutside("CabC", 3);
    EXPECT_GT(order(c), order(b));
    EXPECT_GE(order(b), 0);
}

// Whether `inner` lies inside `outer`.
bool wireRectInside(const AM_Rect& inner, const AM_Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

AM_Rect wireRectUnion(const AM_Rect& a, const AM_Rect& b) {
    const float x0 = std::min(a.x, b.x);
    const float y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x + a.width, b.x + b.width) - x0,
            std::max(a.y + a.height, b.y + b.height) - y0};
}

AM_Rect wireRectWithin(const AM_Rect& r, const AM_Rect& area) {
    const float x0 = std::max(r.x, area.x);
    const float y0 = std::max(r.y, area.y);
    return {x0, y0, std::min(r.x + r.width, area.x + area.width) - x0,
            std::min(r.y + r.height, area.y + area.height) - y0};
}

// The dirty rectangles after `move` are the cable's old and new repaint rectangles (merged or not), nothing
// beyond their bounds and the plugs at their ends (which take the cable's colour); the other cables ask for
// nothing.
void expectRepaintOfOldAndNew(WireRig& rig, AM_View_WireIn* wire, const std::function<void()>& move) {
    rig.viewMan->draw();
    ASSERT_EQ(rig.viewMan->getDirtyRects().count(), 0);
    const AM_Rect area = rig.viewMan->getRootControl()->getBounds();
    const AM_Rect before = wireRectWithin(wire->copyBounds(), area);
    const AM_Rect plugBefore = wire->getSource()->getBounds();
    move();
    const AM_Rect after = wireRectWithin(wire->copyBounds(), area);
    AM_Rect both = wireRectUnion(wireRectUnion(before, after), wireRectUnion(plugBefore, wire->getBounds()));
    both = wireRectUnion(both, wire->getSource()->getBounds());
    bool beforeCovered = false;
    bool afterCovered = false;
    const AM_DirtyRects& dirty = rig.viewMan->getDirtyRects();
    ASSERT_GT(dirty.count(), 0);
    for (int32_t i = 0; i < AM_DirtyRects::kSlots; ++i) {
        const AM_Rect& r = dirty.slot(i);
        if (r.width * r.height < 1) continue;
        EXPECT_TRUE(wireRectInside(r, both)) << r.x << " " << r.y << " " << r.width << " " << r.height;
        beforeCovered = beforeCovered || wireRectInside(before, r);
        afterCovered = afterCovered || wireRectInside(after, r);
    }
    EXPECT_TRUE(beforeCovered);
    EXPECT_TRUE(afterCovered);
}

TEST(WireOverlays, MovingOneCableRepaintsOnlyItsOldAndNewRectangles) {
    WireRig rig;
    AM_View_WireIn* b = rig.in("InB");
    rig.setFromOutside("CabB", 1);
    rig.setFromOutside("CabC", 3);
    // A host moves the cable to another source.
    expectRepaintOfOldAndNew(rig, b, [&rig] { rig.setFromOutside("CabB", 2); });
    // The user pulls its plug across the editor.
    const AM_Point plug = WireRig::centre(b);
    ASSERT_TRUE(b->handleMouseDown(plug, 0));
    b->handleMouseDrag(0, {plug.x - 40, plug.y + 20});
    expectRepaintOfOldAndNew(rig, b, [&] { b->handleMouseDrag(0, {plug.x - 120, plug.y + 60}); });
    b->handleMouseUp(plug);
    rig.viewMan->endUndo();
}

// ---- Preferences

TEST(WirePreferences, RecordsDefaultsAndUnknownTextsChangeNothing) {
    // The records a fresh preferences file takes its entries from: the initial weight and transparency.
    EXPECT_STREQ(AM_Wires::weightPreference().value, "slim");
    EXPECT_STREQ(AM_Wires::transparencyPreference().value, "see thru");
    EXPECT_STREQ(AM_Wires::weightPreference().group, "Wire In");
    EXPECT_EQ(AM_Wires::weightPreference().valueCount, 5);
    EXPECT_EQ(AM_Wires::transparencyPreference().valueCount, 4);
    WireRig rig;
    EXPECT_EQ(AM_Wires::state().wireWeight, AM_Wires::kSlim);
    AM_IPreferencesStorage* storage = rig.viewMan->getPreferenceStorage();
    if (storage == nullptr) GTEST_SKIP() << "no preferences store in this editor";
    storage->setPreference("Wire In", "WireWeight", "line", 1, 1, false);
    storage->setPreference("Wire In", "WireTransparency", "velvet", 1, 1, false);
    rig.in("InB")->receiveMessage(nullptr, kMessageWirePreferences, 0, nullptr);
    EXPECT_EQ(AM_Wires::state().wireWeight, AM_Wires::kLine);
    EXPECT_EQ(AM_Wires::state().wireTransparency, AM_Wires::kSeeThru);
}

// ---- Presets

TEST(WirePresets, CablesChainsAndColoursRoundTrip) {
    std::string sequence;
    std::string colours;
    std::string state;
    {
        WireRig rig;
        rig.drag(WireRig::centre(rig.out("Wire@1")), WireRig::centre(rig.in("InB")));
        rig.drag(WireRig::centre(rig.in("InC")), WireRig::centre(rig.in("InB")));
        rig.drag(WireRig::centre(rig.out("Wire@3")), WireRig::centre(rig.in("InA")));
        sequence = rig.text("WSeq");
        colours = rig.text("WCol");
        ASSERT_FALSE(sequence.empty());
        ASSERT_FALSE(colours.empty());
        const std::vector<uint8_t> bytes = rig.bridge.getModuleState(nullptr);
        state.assign(bytes.begin(), bytes.end());
    }
    WireRig fresh("", 3, [&](WireRig& rig) {
        rig.engine.setStateInfo(state.c_str(), static_cast<int32_t>(state.size()), 0);
    });
    fresh.in("InA")->timer();
    EXPECT_EQ(fresh.cable("CabA"), 3);
    EXPECT_EQ(fresh.cable("CabB"), 1);
    EXPECT_EQ(fresh.cable("CabC"), 1);
    EXPECT_EQ(fresh.in("InC")->getProxy(), fresh.in("InB"));
    EXPECT_EQ(fresh.in("InC")->getColourIndex(), fresh.in("InB")->getColourIndex());
    EXPECT_EQ(fresh.text("WSeq"), sequence);
    EXPECT_EQ(fresh.text("WCol"), colours);
}

// A cable whose input has no colour: the colour text is empty, names other inputs only, or holds an empty
// or unreadable value for it, and the skin colour is gone. It draws in every weight, and its preset keeps the
// cable and the colour text as they were.
TEST(WirePresets, ACableWithoutAColourDrawsAndRoundTrips) {
    // The weights tried below are the process's display choice: it is put back after the test.
    struct KeptDisplayChoice {
        ~KeptDisplayChoice() { AM_Wires::state() = saved; }
        AM_Wires::State saved = AM_Wires::state();
    } kept;
    const auto pixelAt = [](WireRig& rig, vec2 p) {
        const AM_AGG_Context* context = rig.viewMan->getOffscreenContext();
        const Pixel32& pixel = context->getPixel32()[static_cast<int64_t>(p.y) * context->getBufferStride() +
                                                     static_cast<int64_t>(p.x)];
        return (uint32_t{pixel.red} << 16) | (uint32_t{pixel.green} << 8) | pixel.blue;
    };
    for (const char* ownEntry : {"", "zzz>3", "#", "#x"}) {
        std::string colours;
        std::string state;
        {
            WireRig rig;
            AM_View_WireIn* a = rig.in("InA");
            AM_View_WireIn* b = rig.in("InB");
            std::string text = ownEntry;
            if (!text.empty() && text[0] == '#') text = std::string(b->getWireId()) + ">" + text.substr(1);
            rig.drag(WireRig::centre(rig.out("Wire@2")), WireRig::centre(b));
            rig.setTextInEngine("WCol", text);
            a->setParameterValue(AM_View_WireIn::kPortColours, reinterpret_cast<const float*>(text.c_str()));
            a->timer();
            ASSERT_EQ(b->getSource(), rig.out("Wire@2")) << text;
            EXPECT_GE(b->getColourIndex(), 0) << text;
            EXPECT_LT(b->getColourIndex(), AM_Wires::kNumColours) << text;
            b->setWireColour(nullptr);
            int32_t count = 0;
            const vec2* points = b->getPathPoints(count);
            ASSERT_GT(count, 2);
            const vec2 middle = points[count / 2];
            const uint32_t plate = 0x303840;
            for (int32_t weight = 0; weight < AM_Wires::kNumWeights; ++weight) {
                AM_Wires::state().wireWeight = weight;
                rig.viewMan->invalidateRect(rig.viewMan->getRootControl()->getBounds());
                rig.viewMan->draw();
                EXPECT_NE(pixelAt(rig, middle), plate) << "weight " << weight << ", text '" << text << "'";
            }
            colours = rig.text("WCol");
            const std::vector<uint8_t> bytes = rig.bridge.getModuleState(nullptr);
            state.assign(bytes.begin(), bytes.end());
        }
        WireRig fresh("", 3, [&](WireRig& rig) {
            rig.engine.setStateInfo(state.c_str(), static_cast<int32_t>(state.size()), 0);
        });
        fresh.in("InA")->timer();
        EXPECT_EQ(fresh.cable("CabB"), 2) << ownEntry;
        EXPECT_EQ(fresh.in("InB")->getSource(), fresh.out("Wire@2")) << ownEntry;
        EXPECT_EQ(fresh.text("WCol"), colours) << ownEntry;
    }
}

} // namespace
