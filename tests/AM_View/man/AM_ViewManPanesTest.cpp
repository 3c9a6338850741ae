// Panes in a view manager: Z layers make them overlays, movable panes follow the mouse inside their
// parent, rack members reorder, offscreen panes compose (and cache) their children with surfaces and
// filters, and the right-click menu sets the GUI scale, skins, text antialiasing and gamma.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/Controls/panes/AM_View_Surface.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "support/LogCapture.h"
#include "support/PaintProbe.h"
#include "support/SkinRig.h"
#include "support/ViewManRig.h"

namespace {

// A manager with one pane, back, of 400 by 300 under the root; the script given by the test puts
// its own panes into it. Tests click and paint on controls directly, without a host window.
struct PaneRig : ViewManRig {
    explicit PaneRig(const std::string& script) {
        read("CONTROL type='Pane' name='back' parent='editRootControl' bounds='0 0 400 300'\n" + script);
        // Edit mode goes off for the whole tree before a test clicks or paints, so the panes react
        // as they do in use and not as objects being edited.
        viewMan->getRootControl()->setEditMode(false, true);
        context = viewMan->getContext();
    }
    // Null when the name is unknown or the control is no pane.
    AM_View_Pane* pane(const char* name) { return dynamic_cast<AM_View_Pane*>(control(name)); }
    // The probe records each paint and the context it was given. It is handed to the parent as a
    // child, so tests keep only a borrowed pointer. The mask with every bit set puts it on all
    // layers, and the parent has to exist.
    PaintProbe* probe(const char* parent, const AM_Rect& bounds, uint32_t rgba, int32_t flags = 0) {
        auto* probe = new PaintProbe(viewMan.get(), bounds, rgba, flags);
        control(parent)->addChildControl(probe, 0xFFFFFFFFu, false);
        return probe;
    }
    // Paints from the root into the window's context, without the overlay pass. The clip is pushed
    // and popped around it, so a paint leaves no clip behind for the next one.
    void paintTree() {
        const AM_Rect all = viewMan->getRootControl()->getBounds();
        context->pushClip();
        context->setClipRect(&all);
        viewMan->getRootControl()->paintTree(context, all, true, false, true);
        context->popClip();
    }
    // Packs the channels as red, green, blue, alpha from the highest byte down, the same order as
    // the probes' colours, so 0x20C040FF can be compared directly. Rows are stride pixels apart,
    // and the position is not checked.
    uint32_t pixel(int32_t x, int32_t y) const {
        const Pixel32 p = context->getPixel32()[y * context->getStride() + x];
        return (uint32_t{p.red} << 24) | (uint32_t{p.green} << 16) | (uint32_t{p.blue} << 8) | p.alpha;
    }

    AM_Context* context = nullptr;
};

// Turns the menu item with this title into the entry that a click would deliver, carrying only its
// flags and command. Headings do not match. When nothing matches, the test is marked as failed but
// goes on with an empty entry.
AM_MenuEntry entryFor(const AM_ControlMenu& menu, const std::string& title) {
    for (const AM_ControlMenuEntry& entry : menu)
        if (entry.kind == AM_ControlMenuEntry::Kind::Item && entry.title == title)
            return AM_MenuEntry{nullptr, entry.flags, entry.command, nullptr, nullptr};
    ADD_FAILURE() << "no item " << title;
    return {};
}

// Unlike entryFor this accepts entries of any kind, so headings such as "Gamma" are found as well.
bool hasTitle(const AM_ControlMenu& menu, const std::string& title) {
    for (const AM_ControlMenuEntry& entry : menu)
        if (entry.title == title) return true;
    return false;
}

} // namespace

TEST(ViewManPanes, AZLayerPaneShowsOnlyAsAnOverlayAndLeavesTheOverlaysAtZero) {
    PaneRig rig("CONTROL type='Pane' name='float' parent='back' bounds='20 20 100 80'\n"
                "PROPERTY control='float' name='Z Layer' id='0' value='3'\n");
    AM_View_Pane* floating = rig.pane("float");
    PaintProbe* inside = rig.probe("float", {30, 30, 20, 20}, 0xFF0000FFu);
    // The overlay list and the tree both lead to this pane, so a count of 1 shows that it is not
    // painted by both.
    rig.viewMan->redrawAll();
    EXPECT_EQ(rig.viewMan->indexOfOverlay(floating), 0);
    EXPECT_EQ(inside->contexts.size(), 1u) << "painted once, by the overlay pass";

    rig.paintTree();
    EXPECT_EQ(inside->contexts.size(), 1u) << "the tree leaves a Z-layer pane to the overlay pass";
    // Painting the overlay directly reaches the children, which the walk through the tree had left
    // out.
    floating->drawOverlay(rig.context, {0, 0, 400, 300});
    EXPECT_EQ(inside->contexts.size(), 2u);

    // Empties the list of dirty areas, so that the one found later comes from the property change
    // alone.
    rig.viewMan->draw();
    ASSERT_EQ(rig.viewMan->getDirtyRects().count(), 0);
    const std::size_t painted = inside->contexts.size();
    floating->setProperty("Z Layer", 0, "0");
    rig.paintTree();
    EXPECT_EQ(rig.viewMan->indexOfOverlay(floating), -1);
    EXPECT_EQ(inside->contexts.size(), painted + 1) << "back in the tree";
    ASSERT_EQ(rig.viewMan->getDirtyRects().count(), 1);
    // The slots have no fixed order and an unused one has no width, so the single used slot has to
    // be searched for.
    AM_Rect dirty{};
    for (int32_t i = 0; i < AM_DirtyRects::kSlots; ++i)
        if (rig.viewMan->getDirtyRects().slot(i).width > 0) dirty = rig.viewMan->getDirtyRects().slot(i);
    EXPECT_FLOAT_EQ(dirty.x, 20);
    EXPECT_FLOAT_EQ(dirty.width, 100);
}

TEST(ViewManPanes, AMovablePaneComesOnTopAndFollowsTheMouseInWholePixelsInsideItsParent) {
    PaneRig rig("CONTROL type='Pane' name='mover' parent='back' bounds='20 20 100 80'\n"
                "PROPERTY control='mover' name='movable' id='0' value='YES'\n"
                "CONTROL type='Pane' name='other' parent='back' bounds='200 20 100 80'\n");
    AM_View_Pane* mover = rig.pane("mover");
    ASSERT_TRUE(mover->isMovable());
    // The press is 10 right of and 10 below the pane's corner at (20, 20). The pane keeps that
    // distance to the mouse during the whole drag.
    ASSERT_TRUE(mover->handleMouseDown({30, 30}, 0));
    EXPECT_EQ(mover->getNextSiblingControl(), nullptr) << "painted last, on top";

    struct Step {
        AM_Point to;
        float x, y;
    };
    // Positions are the mouse minus the grip of 10, cut to whole pixels and kept in the parent:
    // 40.7 - 10 = 30.7 becomes 30, and x 1000 stops at 400 - 100 = 300. The last step gives x 20
    // although the pane stood at 0 before, so moves are counted from the press and not added up; y
    // stops at 300 - 80 = 220.
    const Step steps[] = {
        {{40.7f, 35.2f}, 30, 25}, // whole pixels
        {{1000, 30}, 300, 20},    // stops with its right edge on the parent's
        {{-500, -500}, 0, 0},     // and its top left on the parent's
        {{30, 1000}, 20, 220},    // bottom edge
    };
    for (const Step& step : steps) {
        mover->handleMouseDrag(0, step.to);
        EXPECT_FLOAT_EQ(mover->getBounds().x, step.x) << step.to.x;
        EXPECT_FLOAT_EQ(mover->getBounds().y, step.y) << step.to.y;
    }
    mover->handleMouseUp({30, 1000});
}

TEST(ViewManPanes, ARackMemberClickedNearAnEdgeMovesPastItsVisibleNeighbour) {
    PaneRig rig("CONTROL type='Pane' name='a' parent='back' bounds='0 0 400 50'\n"
                "CONTROL type='Pane' name='b' parent='back' bounds='0 50 400 50'\n"
                "PROPERTY control='b' name='RackMember' id='0' value='YES'\n"
                "CONTROL type='Pane' name='c' parent='back' bounds='0 100 400 50'\n");
    AM_View_Pane* b = rig.pane("b");
    // Joins the names of back's children in painting order, so "bac" means that b moved in front
    // of a.
    const auto order = [&rig] {
        std::string names;
        for (AM_ViewControl* c = rig.control("back")->getFirstChildControl(); c;
             c = c->getNextSiblingControl())
            names += c->getName();
        return names;
    };
    // b covers y 50 to 100. A press at 53 is close to the top edge and moves it before a; 97 is
    // close to the bottom edge and moves it behind its next neighbour.
    b->handleMouseDown({10, 53}, 0);
    EXPECT_EQ(order(), "bac");
    b->handleMouseDown({10, 97}, 0);
    EXPECT_EQ(order(), "abc");
    b->handleMouseDown({10, 75}, 0);
    EXPECT_EQ(order(), "abc") << "the middle of the pane moves nothing";
    // With c hidden, b has no visible neighbour below it, and the press that moved it before now
    // changes nothing.
    rig.control("c")->setVisible(false, 0xFFFFFFFFu, false);
    b->handleMouseDown({10, 97}, 0);
    EXPECT_EQ(order(), "abc") << "no visible sibling after it";
}

TEST(ViewManPanes, ACachedPaneCopiesItsCompositionAndOScacheNoRepaintsTheChildren) {
    PaneRig rig("CONTROL type='Pane' name='kept' parent='back' bounds='10 10 100 100'\n"
                "PROPERTY control='kept' name='useOffscreen' id='0' value='YES'\n"
                "CONTROL type='Pane' name='fresh' parent='back' bounds='200 10 100 100'\n"
                "PROPERTY control='fresh' name='useOffscreen' id='0' value='YES'\n"
                "PROPERTY control='fresh' name='OScache' id='0' value='NO'\n");
    PaintProbe* kept = rig.probe("kept", {20, 20, 30, 30}, 0x20C040FFu);
    PaintProbe* fresh = rig.probe("fresh", {210, 20, 30, 30}, 0x2040C0FFu);
    EXPECT_FALSE(rig.pane("fresh")->keepsOffscreenCached());
    for (int32_t paint = 0; paint < 3; ++paint) {
        // Clearing first makes sure that the pixels checked come from this paint. For the cached
        // pane they can then only be a copy of its buffer, as its child does not paint again.
        rig.context->clear();
        rig.paintTree();
        EXPECT_EQ(rig.pixel(30, 30), 0x20C040FFu) << "the cached composition is copied at paint " << paint;
        EXPECT_EQ(rig.pixel(220, 30), 0x2040C0FFu);
    }
    // Three paints cost the cached pane one painting of its child, and the pane with OScache off
    // three.
    EXPECT_EQ(kept->contexts.size(), 1u);
    EXPECT_EQ(fresh->contexts.size(), 3u);
    // Dropping the cache makes the next paint compose the children once more, so the count rises
    // by exactly one.
    rig.pane("kept")->invalidateCache();
    rig.paintTree();
    EXPECT_EQ(kept->contexts.size(), 2u);
}

TEST(ViewManPanes, TheLastFilterOfAnOffscreenPaneIsCompositedRightAfterItRuns) {
    PaneRig rig("CONTROL type='Pane' name='fx' parent='back' bounds='10 10 100 100'\n"
                "PROPERTY control='fx' name='useOffscreen' id='0' value='YES'\n");
    AM_View_Pane* pane = rig.pane("fx");
    // The order of these five children is the point of the test: what comes before the last filter
    // goes into the pane's buffer, and what comes after it is painted on the target.
    PaintProbe* below = rig.probe("fx", {20, 20, 40, 40}, 0xC08020FFu);
    PaintProbe* firstFilter = rig.probe("fx", {10, 10, 100, 100}, 0, kGuiFilterBit);
    PaintProbe* between = rig.probe("fx", {70, 20, 20, 20}, 0x4040C0FFu);
    PaintProbe* lastFilter = rig.probe("fx", {10, 10, 100, 100}, 0, kGuiFilterBit);
    PaintProbe* above = rig.probe("fx", {70, 70, 20, 20}, 0x20A020FFu);
    // The filter halves the composed pixels it is given.
    lastFilter->onDraw = [](AM_Context* pixels) { pixels->fade(0.5f); };
    uint32_t seenUnderAbove = 0;
    // Runs while the child after the last filter paints and looks at (30, 30), where only the
    // first child has painted. A value other than 0 means that the buffer had already reached the
    // target by then.
    above->onDraw = [&](AM_Context*) { seenUnderAbove = rig.pixel(30, 30); };
    rig.paintTree();

    AM_Context* buffer = pane->getOffScreenContext();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(below->contexts.front(), buffer);
    EXPECT_EQ(firstFilter->contexts.front(), buffer);
    EXPECT_EQ(between->contexts.front(), buffer) << "only the last filter ends the composition";
    EXPECT_EQ(lastFilter->contexts.front(), buffer);
    EXPECT_EQ(above->contexts.front(), rig.context)
        << "after the last filter the children paint on the target";
    EXPECT_NE(seenUnderAbove, 0u) << "the buffer was composited before the child after the filter painted";
    // Half of the full alpha 255 is 127.5; with rounding in the fade and in the compositing, 126
    // (0x7E) arrives.
    EXPECT_EQ(seenUnderAbove & 0xFFu, 0x7Eu) << "with the filter's halving";
    EXPECT_EQ(rig.pixel(80, 80), 0x20A020FFu) << "the child after the filter is not filtered";
}

TEST(ViewManPanes, ASurfaceChoosesWhereTheChildrenAfterItPaint) {
    struct Case {
        const char* compositing;
        const char* blendMode;
        int32_t expectedMode;
    };
    // The number is the blend mode the child must find set in its context: multiply is 2 and
    // darken is 1. The name of the mode is independent of where the child paints.
    const Case cases[] = {{"switch blendmode", "multiply", 2},
                          {"offscreen buffer", "darken", 1},
                          {"live drawing", "multiply", 2}};
    for (const Case& c : cases) {
        PaneRig rig("COLOUR name='white' rgba='ffffffff'\n"
                    "CONTROL type='Pane' name='fx' parent='back' bounds='10 10 100 100'\n"
                    "PROPERTY control='fx' name='colours' id='0' value='white'\n"
                    "PROPERTY control='fx' name='useOffscreen' id='0' value='YES'\n"
                    "CONTROL type='Surface' name='surface' parent='fx' bounds='10 10 10 10'\n"
                    "PROPERTY control='surface' name='compositing' id='0' value='" +
                    std::string(c.compositing) +
                    "'\n"
                    "PROPERTY control='surface' name='BlendMode' id='0' value='" +
                    c.blendMode + "'\n");
        auto* surface = dynamic_cast<AM_View_Surface*>(rig.control("surface"));
        ASSERT_NE(surface, nullptr);
        PaintProbe* after = rig.probe("fx", {20, 20, 20, 20}, 0x808080FFu);
        rig.paintTree();
        ASSERT_EQ(after->contexts.size(), 1u) << c.compositing;
        // With an offscreen buffer the children paint into the surface's own context, with live
        // drawing straight into the window's, and with a switched blend mode they stay in the
        // pane's buffer.
        AM_Context* expected = surface->getCompositing() == AM_View_Surface::kOffscreenBuffer
                                   ? surface->getOffScreenContext()
                               : surface->getCompositing() == AM_View_Surface::kLiveDrawing
                                   ? rig.context
                                   : rig.pane("fx")->getOffScreenContext();
        EXPECT_EQ(after->contexts.front(), expected) << c.compositing;
        EXPECT_EQ(after->modes.front(), c.expectedMode) << c.compositing;
        // Blended with the pane's opaque white background, the child's pixels reach the target.
        EXPECT_GE(rig.pixel(30, 30) & 0xFFu, 0xFEu) << c.compositing;
        // (30, 30) lies in the child and (100, 100) only in the pane's white background, so equal
        // colours would mean that the child left no trace.
        EXPECT_NE(rig.pixel(30, 30), rig.pixel(100, 100)) << c.compositing;
    }
}

TEST(ViewManPanes, AKeptSurfaceBufferIsComposedAgainWithoutItsChildrenPainting) {
    PaneRig rig("CONTROL type='Pane' name='fx' parent='back' bounds='10 10 100 100'\n"
                "PROPERTY control='fx' name='useOffscreen' id='0' value='YES'\n"
                "PROPERTY control='fx' name='OScache' id='0' value='NO'\n");
    PaintProbe* before = rig.probe("fx", {10, 10, 100, 100}, 0x202020FFu);
    // The surface is only 10 by 10 while the child behind it starts at (20, 20), outside of it.
    // What goes into its buffer is decided by the order of the children, not by its bounds.
    auto* surface = new AM_View_Surface(rig.viewMan.get(), {10, 10, 10, 10});
    rig.control("fx")->addChildControl(surface, 0xFFFFFFFFu, false);
    surface->setProperty("compositing", 0, "offscreen buffer");
    PaintProbe* inSurface = rig.probe("fx", {20, 20, 20, 20}, 0xE0E0E0FFu);
    for (int32_t paint = 0; paint < 2; ++paint) {
        rig.context->clear();
        rig.paintTree();
        // Transparent pixels of the surface's buffer leave the pane's pixels exactly as they are.
        EXPECT_EQ(rig.pixel(30, 30), 0xE0E0E0FFu) << paint;
        EXPECT_EQ(rig.pixel(60, 60), 0x202020FFu) << paint;
    }
    // The pane does not cache, so the child before the surface paints each time. The surface keeps
    // its own buffer, so the child behind it paints once and the buffer is laid over the pane
    // again in the second round.
    EXPECT_EQ(before->contexts.size(), 2u);
    EXPECT_EQ(inSurface->contexts.size(), 1u);
}

TEST(ViewManPanes, Choosing150PercentStoresGScaleAndResizesTheEditor) {
    SkinRig rig;
    rig.write("Scripts/Wendelgram.txt", "CONTROL type='Pane' name='Background' parent='editRootControl' "
                                        "bounds='0 0 600 300'\n");
    rig.open({0, 0, 600, 300});
    auto* pane = dynamic_cast<AM_View_Pane*>(rig.control("Background"));
    ASSERT_NE(pane, nullptr);
    std::vector<float> heard;
    rig.viewMan->setGuiScaleListener([&heard](float scale) { heard.push_back(scale); });

    AM_ControlMenu menu;
    pane->buildContextMenu(menu, 0);
    // The titles show the window size that results: 600 x 0.7 = 420 and 300 x 0.7 = 210.
    EXPECT_TRUE(hasTitle(menu, "70% - 420 x 210"));
    EXPECT_TRUE(hasTitle(menu, "200% - 1200 x 600"));
    const AM_MenuEntry scale = entryFor(menu, "150% - 900 x 450");
    // The upper 16 bits count the scales from 1 at 70% in steps of ten, which makes 150% the
    // ninth. The lower bits say which command it is.
    EXPECT_EQ(scale.value, (9 << 16) | AM_View_Pane::kCommandGuiScale);
    EXPECT_TRUE(pane->performMenuCommand(0, 0, 0, &scale));

    const ParamInfo* gScale = rig.bridge.findParameter("PCore", "GScale");
    ASSERT_NE(gScale, nullptr);
    // The parameter stores steps of a tenth around 100%, so 150% is 5. The menu's position, 9, is
    // a different number.
    EXPECT_FLOAT_EQ(rig.engine.getParameterValue(gScale->ParamID, false), 5);
    EXPECT_FLOAT_EQ(rig.viewMan->getGuiScale(), 1.5f);
    EXPECT_EQ(rig.viewMan->getContext()->getWidth(), 900);
    EXPECT_EQ(rig.viewMan->getContext()->getHeight(), 450);
    // One choice, one call: the parameter change and the resize must not both report the new
    // scale.
    EXPECT_EQ(heard, std::vector<float>{1.5f});

    AM_ControlMenu again;
    // Check marks are fixed when a menu is built, so the new scale can only show in a menu built
    // afterwards.
    pane->buildContextMenu(again, 0);
    EXPECT_NE(entryFor(again, "150% - 900 x 450").flags & kMenuItemChecked, 0u)
        << "the current scale is marked";
}

TEST(ViewManPanes, TheContextMenuTogglesTextAntialiasingAndSetsTheGamma) {
    SkinRig rig;
    rig.write("Scripts/Wendelgram.txt", "CONTROL type='Pane' name='Background' parent='editRootControl' "
                                        "bounds='0 0 600 300'\n");
    rig.open({0, 0, 600, 300});
    auto* pane = dynamic_cast<AM_View_Pane*>(rig.control("Background"));
    AM_ControlMenu menu;
    pane->buildContextMenu(menu, 0);
    const AM_MenuEntry antialiasing = entryFor(menu, "Text Antialiasing");
    // Antialiasing is on and the gamma neutral without any stored choice, so choosing the first
    // item switches it off.
    EXPECT_NE(antialiasing.flags & kMenuItemChecked, 0u);
    EXPECT_NE(entryFor(menu, "neutral").flags & kMenuItemChecked, 0u);
    EXPECT_TRUE(hasTitle(menu, "Gamma"));

    pane->performMenuCommand(0, 0, 0, &antialiasing);
    EXPECT_STREQ(rig.viewMan->getPreferenceString("AllViews", "Text Antialiasing", 0), "NO");
    EXPECT_FALSE(rig.viewMan->getContext()->getTextAntialiasing());
    const AM_MenuEntry dark = entryFor(menu, "dark");
    // The entry comes from the menu built before the antialiasing was changed; that works because
    // a command carries its whole meaning in its value.
    pane->performMenuCommand(0, 0, 0, &dark);
    EXPECT_EQ(rig.viewMan->getGraphicsGamma(), 3);

    // A skin with a MIDI-learn pane keeps these out of the menu; the scales stay.
    rig.control("Background")->setName("MidiLearnPane");
    AM_ControlMenu reduced;
    pane->buildContextMenu(reduced, 0);
    EXPECT_FALSE(hasTitle(reduced, "Text Antialiasing"));
    EXPECT_FALSE(hasTitle(reduced, "Gamma"));
    EXPECT_TRUE(hasTitle(reduced, "100% - 600 x 300"));
}

TEST(ViewManPanes, ARightClickShowsTheMenuUnlessTheStandardMenuIsDisabled) {
    PaneRig rig("CONTROL type='Pane' name='plain' parent='back' bounds='0 0 100 100'\n"
                "CONTROL type='Pane' name='quiet' parent='back' bounds='200 0 100 100'\n"
                "PROPERTY control='quiet' name='disableStandardMenu' id='0' value='YES'\n");
    // The quiet pane is clicked first, while the menu table is still empty. After the other pane's
    // menu has filled it, an empty entry could no longer show that no menu came up.
    rig.pane("quiet")->handleMouseDown({210, 10}, 2);
    EXPECT_EQ(rig.viewMan->getMenuTable().getEntry(1), nullptr);
    rig.pane("plain")->handleMouseDown({10, 10}, 2);
    ASSERT_NE(rig.viewMan->getMenuTable().getEntry(1), nullptr);
}

TEST(ViewManPanes, TheEditMenuTogglesTheSwitchesAndRunsTheTools) {
    PaneRig rig("CONTROL type='Pane' name='edited' parent='back' bounds='0 0 200 200'\n");
    AM_View_Pane* pane = rig.pane("edited");
    AM_ControlMenu menu;
    pane->buildEditMenu(menu);
    // These titles are items and headings mixed, which is why hasTitle is used and not entryFor.
    for (const char* title :
         {"rename Layer 1", "movable", "hideOnInit", "RackMember", "collapsible", "keepOffscreenCached",
          "filtersOnBackground", "Blendmode", "multiply", "save to file", "edit script", "enumerate children",
          "integerize children", "resize", "un-cache", "inject file"})
        EXPECT_TRUE(hasTitle(menu, title)) << title;

    // Pairs each item with the getter that shows its state, so one loop can check all the
    // switches.
    struct Toggle {
        const char* title;
        bool (AM_View_Pane::*state)() const;
    };
    const Toggle toggles[] = {{"movable", &AM_View_Pane::isMovable},
                              {"hideOnInit", &AM_View_Pane::isHideOnInit},
                              {"RackMember", &AM_View_Pane::isRackMember},
                              {"collapsible", &AM_View_Pane::isCollapsible},
                              {"keepOffscreenCached", &AM_View_Pane::keepsOffscreenCached},
                              {"filtersOnBackground", &AM_View_Pane::hasFiltersOnBackground}};
    for (const Toggle& toggle : toggles) {
        // The state before is taken as the reference, so the loop holds for switches that start on
        // as well as for those that start off.
        const bool was = (pane->*toggle.state)();
        const AM_MenuEntry entry = entryFor(menu, toggle.title);
        EXPECT_TRUE(pane->performMenuCommand(0, 0, 0, &entry));
        EXPECT_NE((pane->*toggle.state)(), was) << toggle.title;
    }
    const AM_MenuEntry multiply = entryFor(menu, "multiply");
    pane->performMenuCommand(0, 0, 0, &multiply);
    EXPECT_EQ(pane->getPaneBlendMode(), 2);
    // Read after the switches were toggled: a pane created as type Pane now gives the type of a
    // collapsible one, and that name is what a saved script uses.
    EXPECT_STREQ(pane->getTypeName(), "CollPane");

    // The fractions lie on both sides of a half: 10.6 becomes 10 and 30.7 becomes 30, so values
    // are cut and not rounded.
    PaintProbe* square = rig.probe("edited", {10.6f, 20.2f, 30.7f, 30.2f}, 0xFFFFFFFFu);
    PaintProbe* wide = rig.probe("edited", {0, 0, 40.5f, 20.9f}, 0xFFFFFFFFu);
    const AM_MenuEntry integerize = entryFor(menu, "integerize children");
    pane->performMenuCommand(0, 0, 0, &integerize);
    const AM_Rect s = square->getBounds();
    const AM_Rect w = wide->getBounds();
    EXPECT_EQ((std::vector<float>{s.x, s.y, s.width, s.height}), (std::vector<float>{10, 20, 30, 30}));
    EXPECT_EQ((std::vector<float>{w.width, w.height}), (std::vector<float>{40, 20}));

    pane->setName("Tape");
    const AM_MenuEntry enumerate = entryFor(menu, "enumerate children");
    pane->performMenuCommand(0, 0, 0, &enumerate);
    // The new names are made of the pane's name, "Pa" and the child's position counted from 0, so
    // they follow the order in which the children were added.
    EXPECT_STREQ(square->getName(), "TapePa0");
    EXPECT_STREQ(wide->getName(), "TapePa1");
}

TEST(ViewManPanes, EmbeddingMovesTheSenderIntoThePaneButNeverAPaneIntoItsOwnSubtree) {
    PaneRig rig("CONTROL type='Pane' name='outer' parent='back' bounds='0 0 200 200'\n"
                "CONTROL type='Pane' name='inner' parent='outer' bounds='10 10 50 50'\n"
                "CONTROL type='ScriptKnob' name='knob' parent='back' bounds='300 10 20 20'\n");
    AM_View_Pane* outer = rig.pane("outer");
    AM_View_Pane* inner = rig.pane("inner");
    // outer is the parent of inner. Moving it into inner would make a ring in the tree that no
    // walk could leave, so the message must change nothing.
    inner->receiveMessage(outer, 59, 1, nullptr);
    EXPECT_EQ(outer->getParentControl(), rig.control("back"));
    outer->receiveMessage(rig.control("knob"), 59, 1, nullptr);
    EXPECT_EQ(rig.control("knob")->getParentControl(), outer);
    // Bit 0 alone: the control joins the pane's first layer, which is the current one, and not all
    // layers.
    EXPECT_EQ(rig.control("knob")->getLayerMask(), 1u);
}

TEST(ViewManPanes, ARoundedPaneDrawsTheSharedRoundedPanelAndIsSavedAsAPaneThatFindsItAgain) {
    const std::string script =
        "COLOUR name='defaultBackground' rgba='303840ff'\n"
        "CONTROL type='RoundedPane' name='round' parent='editRootControl' bounds='10 10 100 60'\n";
    ViewManRig rig;
    rig.read(script);
    AM_ViewControl* round = rig.control("round");
    ASSERT_NE(round, nullptr);
    AM_Graphic* panel = rig.viewMan->getGraphic("defaultRoundRect");
    // The pane makes this graphic under a fixed name in the manager, so rounded panes can share
    // it.
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(round->getGraphic(0), panel);
    // From here on it is an ordinary pane with a graphic. The saved text no longer mentions the
    // rounded type, so the graphic's name has to carry the look.
    EXPECT_STREQ(round->getTypeName(), "Pane");
    const std::string written = rig.write();
    EXPECT_NE(written.find("type='Pane' name='round'"), std::string::npos) << written;

    // A new manager has only the written text to go by, so the panel must be found or made again
    // from its name.
    ViewManRig again;
    again.read(written);
    ASSERT_NE(again.control("round"), nullptr);
    ASSERT_NE(again.control("round")->getGraphic(0), nullptr) << written;
    EXPECT_STREQ(again.control("round")->getGraphic(0)->getName(), "defaultRoundRect");
}

TEST(ViewManPanes, APaneAboveTheOverlaysSuspendsThemWhileItShowsAndWhenItGoes) {
    PaneRig rig("CONTROL type='ScriptKnob' name='over' parent='back' bounds='0 0 100 100'\n"
                "CONTROL type='Pane' name='dialog' parent='back' bounds='200 0 100 100'\n"
                "PROPERTY control='dialog' name='isAboveOverlays' id='0' value='YES'\n");
    auto* over = dynamic_cast<ScriptControl*>(rig.control("over"));
    over->covers = true;
    rig.viewMan->addOverlay(over, true);
    AM_View_Pane* dialog = rig.pane("dialog");
    // The area lies under the covering control at (0, 0) and far from the dialog at x 200. A
    // changed answer therefore comes from the suspension and not from where the dialog is.
    const AM_Rect area{10, 10, 10, 10};
    dialog->setVisible(false, 0xFFFFFFFFu, false);
    EXPECT_TRUE(rig.viewMan->isCoveredByOverlay(area));
    dialog->setVisible(true, 0xFFFFFFFFu, false);
    // Shown a second time on purpose. If each call counted, the single hiding below would leave
    // one suspension in place and the overlays would stay off.
    dialog->setVisible(true, 0xFFFFFFFFu, false);
    EXPECT_FALSE(rig.viewMan->isCoveredByOverlay(area)) << "suspended while the pane shows";
    dialog->setVisible(false, 0xFFFFFFFFu, false);
    EXPECT_TRUE(rig.viewMan->isCoveredByOverlay(area)) << "one suspension, however often it was shown";
    dialog->setVisible(true, 0xFFFFFFFFu, false);
    // Deleted while it is showing, so its destructor has to end the suspension; nothing else would
    // do it later.
    delete dialog;
    EXPECT_TRUE(rig.viewMan->isCoveredByOverlay(area)) << "a pane that goes ends its suspension";
}

TEST(ViewManPanes, ARightClickOnTheSkinsBackgroundOffersTheGuiScalesThroughTheViewManager) {
    SkinRig rig;
    rig.write("Scripts/Wendelgram.txt", "CONTROL type='Pane' name='Background' parent='editRootControl' "
                                        "bounds='0 0 600 300'\n");
    rig.open({0, 0, 600, 300});
    // In edit mode a click belongs to the skin editor, so it is switched off for the skin to react
    // as in use.
    rig.viewMan->getRootControl()->setEditMode(false, true);
    AM_Point point{100, 100};
    rig.viewMan->handleMouseDown(point, AM_ViewMan::kModifierSecondary);
    // 5 in the upper half is the fifth scale counted from 70%, which is 110%, and the lower half
    // is the command for the GUI scale.
    const AM_MenuEntry* chosen = rig.viewMan->getMenuTable().findCommand((5 << 16) | 5);
    ASSERT_NE(chosen, nullptr) << "the 110 % item";
    EXPECT_STREQ(chosen->text, "110% - 660 x 330");
    // The choice goes through the manager, the way a real menu would report it, and ends in a
    // window 600 x 1.1 = 660 pixels wide.
    EXPECT_TRUE(rig.viewMan->handleMenuCommand(rig.control("Background"), 0, 0, 0, chosen));
    EXPECT_FLOAT_EQ(rig.viewMan->getGuiScale(), 1.1f);
    EXPECT_EQ(rig.viewMan->getContext()->getWidth(), 660);
}

TEST(ViewManPanes, AChildAskingToBeSeenSwitchesTheLayerUnlessThatHidesTheControlUnderTheMouse) {
    PaneRig rig("CONTROL type='Pane' name='layers' parent='back' bounds='0 0 200 200'\n"
                "PROPERTY control='layers' name='layer' id='1' value='Second'\n");
    AM_View_Pane* pane = rig.pane("layers");
    // The masks 0x1 and 0x2 put one child on the first layer and one on the second, so only one of
    // them can be visible at a time.
    auto* first = new PaintProbe(rig.viewMan.get(), {10, 10, 20, 20}, 0xFFFFFFFFu);
    auto* second = new PaintProbe(rig.viewMan.get(), {40, 10, 20, 20}, 0xFFFFFFFFu);
    pane->addChildControl(first, 0x1u, false);
    pane->addChildControl(second, 0x2u, false);

    // The mouse is held on the child of the first layer. Switching would hide that control in the
    // middle of its drag, so the request is refused and logged.
    rig.viewMan->setTrackedControl(first);
    LogCapture log;
    pane->notifyParent(second);
    EXPECT_EQ(pane->getCurrentLayer(), 0);
    EXPECT_TRUE(log.contains("Can not switch layer"));

    // With no control tracked, the same request goes through and the other layer comes up.
    rig.viewMan->setTrackedControl(nullptr);
    pane->notifyParent(second);
    EXPECT_EQ(pane->getCurrentLayer(), 1);
    EXPECT_TRUE(second->isVisible(true));
    EXPECT_FALSE(first->isVisible(true));
}

TEST(ViewManPanes, AnOffscreenPaneBeyondAnyBufferPaintsItsChildrenStraightIntoTheTarget) {
    PaneRig rig("CONTROL type='Pane' name='far' parent='editRootControl' bounds='20000 10 100 100'\n"
                "PROPERTY control='far' name='useOffscreen' id='0' value='YES'\n");
    PaintProbe* inside = rig.probe("far", {20010, 20, 20, 20}, 0xFFFFFFFFu);
    // The area is placed around the pane, so the painting is not skipped just because the pane
    // lies far outside the window.
    const AM_Rect area{19990, 0, 200, 200};
    rig.control("far")->paintTree(rig.context, area, true, false, false);
    // Painted twice to tell the cases apart: a composition kept in a buffer would leave the count
    // at 1, while direct painting reaches the child each time.
    rig.control("far")->paintTree(rig.context, area, true, false, false);
    ASSERT_EQ(inside->contexts.size(), 2u);
    EXPECT_EQ(inside->contexts.back(), rig.context);
}

TEST(ViewManPanes, AZLayerPaneCoversWhatItPaintsOpaquely) {
    PaneRig rig("COLOUR name='solid' rgba='405060ff'\n"
                "COLOUR name='glass' rgba='40506080'\n"
                "CONTROL type='Pane' name='solid' parent='back' bounds='0 0 100 100'\n"
                "PROPERTY control='solid' name='colours' id='0' value='solid'\n"
                "PROPERTY control='solid' name='Z Layer' id='0' value='2'\n"
                "CONTROL type='Pane' name='glass' parent='back' bounds='200 0 100 100'\n"
                "PROPERTY control='glass' name='colours' id='0' value='glass'\n"
                "PROPERTY control='glass' name='Z Layer' id='0' value='2'\n"
                "CONTROL type='Pane' name='flat' parent='back' bounds='0 150 100 100'\n"
                "PROPERTY control='flat' name='colours' id='0' value='solid'\n");
    // Covering needs a Z layer, an opaque colour, a visible pane and an area fully inside it. The
    // checks that follow each break one of these conditions; in the next one the area runs to x
    // 110 in a pane that ends at 100.
    EXPECT_TRUE(rig.pane("solid")->coversRect({10, 10, 20, 20}));
    EXPECT_FALSE(rig.pane("solid")->coversRect({90, 10, 20, 20})) << "reaching out of the pane";
    EXPECT_FALSE(rig.pane("glass")->coversRect({210, 10, 20, 20})) << "translucent";
    EXPECT_FALSE(rig.pane("flat")->coversRect({10, 160, 20, 20})) << "no Z layer";
    rig.pane("solid")->setVisible(false, 0xFFFFFFFFu, false);
    EXPECT_FALSE(rig.pane("solid")->coversRect({10, 10, 20, 20})) << "hidden";
}
