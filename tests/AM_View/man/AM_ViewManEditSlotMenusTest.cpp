// The edit menu's "Graphics" and "Colours" submenus of a control, and a pane's rack rename and clone.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/rack/AM_View_Rack.h"
#include "support/LogCapture.h"
#include "support/ViewManRig.h"

namespace {

// Three shapes of the skin: one outside the folders, one under "Shapes" (1), one under "Panes" (3); a
// colour of the skin, one named as a default colour, and a shape read as fixed (not listed).
const char* const kSlotMenusSkin = R"(COLOUR name='panel' rgba='203040ff'
COLOUR name='defaultText' rgba='e0e0e0ff'
GRAPHIC name='dial' path='0' type='circ'
GRAPHIC name='pointer' path='1' type='rotate tri'
GRAPHIC name='plate' path='3' type='rounded rect'
CONTROL type='Pane' name='Panel' bounds='10 10 400 300' parent='root'
)";
const char* const kFixedSkin = "GRAPHIC name='fixedShape' path='1' type='circ'\n";

// Two graphic slots and two colour slots.
class SlotControl : public AM_ViewControl {
public:
    // A name's place in its array is the slot's index: "Fill" and "Face" are 0, "Line" and "Back"
    // are 1. The arrays are static, so the names outlive the constructor whatever setup() keeps of
    // them.
    explicit SlotControl(AM_ViewMan* viewMan) : AM_ViewControl(viewMan, {20, 20, 40, 40}) {
        static const AM_Name32 colourSlots[] = {AM_Name32("Fill"), AM_Name32("Line")};
        static const AM_Name32 graphicSlots[] = {AM_Name32("Face"), AM_Name32("Back")};
        setup({.numColours = 2, .colourNames = colourSlots, .numGraphics = 2, .graphicNames = graphicSlots});
    }
    const char* getTypeName() const override { return "Slots"; }
};

// A control without colour or graphic slots.
class BareControl : public AM_ViewControl {
public:
    // The empty description leaves the slot counts at their defaults, which is what makes the
    // control bare.
    explicit BareControl(AM_ViewMan* viewMan) : AM_ViewControl(viewMan, {0, 0, 200, 400}) { setup({}); }
    const char* getTypeName() const override { return "Bare"; }
};

// The lookups read the view manager's one menu table, so they answer for the menu built last.
// Submenu numbers and entry pointers have to be fetched again after another buildEditMenu.
struct SlotMenuRig : ViewManRig {
    SlotMenuRig() {
        // The second argument false is what sets this read apart from the next one; its shape must
        // later be missing from the slot menus.
        read(kFixedSkin, false);
        read(kSlotMenusSkin);
        // "Panel" comes from the skin just read, so the control can be added only now.
        control("Panel")->addChildControl(slots, 0xFFFFFFFFu, true);
    }
    const AM_MenuTable& table() const { return viewMan->getMenuTable(); }
    // The entry index of submenu `text` directly under submenu `parent`; -1 when none.
    int32_t subMenu(int32_t parent, const char* text) const {
        for (int32_t i = 1; i <= table().getItemCount(); ++i) {
            // An entry's flags hold its kind together with the number of the submenu it lies in, 0
            // being the top level. A submenu's `value` is its own number, the one its children
            // carry as parent.
            const AM_MenuEntry* e = table().getEntry(i);
            if ((e->flags & kMenuSubMenu) != 0 &&
                static_cast<int32_t>(e->flags & kMenuParentMask) == parent && e->text != nullptr &&
                std::string(e->text) == text)
                return e->value;
        }
        // Zero is the top level, so a missing submenu needs a number of its own.
        return -1;
    }
    // The texts directly under submenu `parent`, submenus ending in "/".
    std::vector<std::string> under(int32_t parent) const {
        std::vector<std::string> texts;
        for (int32_t i = 1; i <= table().getItemCount(); ++i) {
            const AM_MenuEntry* e = table().getEntry(i);
            // Separators are skipped before their text is looked at, since a string is built from
            // the text below.
            if (static_cast<int32_t>(e->flags & kMenuParentMask) != parent ||
                (e->flags & kMenuSeparator) != 0)
                continue;
            texts.push_back(std::string(e->text) + ((e->flags & kMenuSubMenu) != 0 ? "/" : ""));
        }
        return texts;
    }
    // The item `text` directly under submenu `parent`, or null.
    const AM_MenuEntry* item(int32_t parent, const char* text) const {
        for (int32_t i = 1; i <= table().getItemCount(); ++i) {
            const AM_MenuEntry* e = table().getEntry(i);
            // The flag test keeps a submenu from being taken for an item with the same text.
            if ((e->flags & kMenuSubMenu) == 0 &&
                static_cast<int32_t>(e->flags & kMenuParentMask) == parent && std::string(e->text) == text)
                return e;
        }
        return nullptr;
    }
    // The slot's submenu under "Graphics" or "Colours" of the menu just built.
    int32_t slotMenu(const char* group, const char* slot) const { return subMenu(subMenu(0, group), slot); }
    // A missing entry gives false, so a test stops at its assertion and not at a null pointer
    // inside the dispatcher.
    bool choose(const AM_MenuEntry* entry) {
        return entry != nullptr &&
               viewMan->handleMenuCommand(slots, 0, AM_ViewControl::kEditMenuTag, 0, entry);
    }

    // This initializer runs after the ViewManRig base is built and before the constructor's body,
    // so `viewMan` exists here and the control is ready when the body adds it to "Panel".
    SlotControl* slots = new SlotControl(viewMan.get());
};

} // namespace

TEST(EditSlotMenus, EveryGraphicSlotListsNoneThenTheListedGraphicsByFolder) {
    SlotMenuRig rig;
    rig.slots->buildEditMenu({25, 25}, true);
    // A graphic's path counts along this list from 1: "pointer" with path 1 lies in "Shapes" and
    // "plate" with path 3 in "Panes". Folders without a graphic are listed too.
    const std::vector<std::string> folders = {"Shapes/", "Controls/", "Panes/", "Animations/",
                                              "Icons/",  "Stickers/", "Other/", "Stacks/"};
    for (int32_t slot = 0; slot < 2; ++slot) {
        const char* slotName = slot == 0 ? "Face" : "Back";
        SCOPED_TRACE(slotName);
        const int32_t menu = rig.slotMenu("Graphics", slotName);
        // Zero would be the top level and -1 a missing submenu, so a real slot menu is above both.
        ASSERT_GT(menu, 0);
        std::vector<std::string> expected = {"none"};
        expected.insert(expected.end(), folders.begin(), folders.end());
        expected.push_back("dial");
        EXPECT_EQ(rig.under(menu), expected) << "a graphic outside the folders sits in the slot's menu";
        EXPECT_EQ(rig.under(rig.subMenu(menu, "Shapes")), std::vector<std::string>{"pointer"})
            << "the fixed shape is not listed";
        EXPECT_EQ(rig.under(rig.subMenu(menu, "Panes")), std::vector<std::string>{"plate"});
        // The item's value packs the slot above the lower 16 bits and the command into them: for
        // "Back", slot 1, it is 65536 plus kEditSetGraphic.
        for (const char* name : {"none", "dial"})
            EXPECT_EQ(rig.item(menu, name)->value, (slot << 16) + AM_ViewControl::kEditSetGraphic) << name;
    }

    // Choosing a graphic fills the slot it was listed under, "none" empties it.
    const struct {
        const char* slot;
        const char* folder;
        const char* graphic;
        int32_t index;
    } choices[] = {{"Back", "Panes", "plate", 1}, {"Face", nullptr, "dial", 0}, {"Back", nullptr, "none", 1}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.graphic);
        // The menu is rebuilt for each choice, so the entry comes from the current table.
        rig.slots->buildEditMenu({25, 25}, true);
        int32_t menu = rig.slotMenu("Graphics", choice.slot);
        if (choice.folder != nullptr) menu = rig.subMenu(menu, choice.folder);
        ASSERT_TRUE(rig.choose(rig.item(menu, choice.graphic)));
        // An emptied slot returns null, which is compared as "none".
        AM_Graphic* shown = rig.slots->getGraphic(choice.index);
        EXPECT_STREQ(shown != nullptr ? shown->getName() : "none", choice.graphic);
    }
    EXPECT_STREQ(rig.slots->getGraphic(0)->getName(), "dial") << "the other slot keeps its graphic";
}

TEST(EditSlotMenus, EveryColourSlotSortsTheColoursAndChecksTheSlotsOwn) {
    SlotMenuRig rig;
    AM_Colour* panel = rig.viewMan->getColour("panel");
    // The colour is set before the menu is built, so that "panel" is the one carrying the check
    // mark under "Line", slot 1.
    rig.slots->setColour(panel, 1);
    rig.slots->buildEditMenu({25, 25}, true);

    const int32_t fill = rig.slotMenu("Colours", "Fill");
    const int32_t line = rig.slotMenu("Colours", "Line");
    ASSERT_GT(fill, 0);
    ASSERT_GT(line, 0);
    // Where each kind of colour lands: fixed ones under "standard", "default..." under "default", the
    // skin's own right in the slot's menu after "none".
    const struct {
        const char* colour;
        const char* submenu;
    } placements[] = {{"black", "standard"},
                      {"invisible", "standard"},
                      {"defaultText", "default"},
                      {"panel", nullptr},
                      {"WireC1", nullptr}};
    // Both slots must offer the same placements and differ in the check mark alone.
    for (const int32_t slotMenu : {fill, line}) {
        const std::vector<std::string> texts = rig.under(slotMenu);
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
                  (std::vector<std::string>{"standard/", "default/", "none"}));
        // The two submenus are numbered straight after their slot's menu: for a slot menu 7 they
        // would be 8 and 9.
        EXPECT_EQ(rig.subMenu(slotMenu, "standard"), slotMenu + 1);
        EXPECT_EQ(rig.subMenu(slotMenu, "default"), slotMenu + 2);
        for (const auto& placement : placements) {
            SCOPED_TRACE(placement.colour);
            const int32_t menu =
                placement.submenu != nullptr ? rig.subMenu(slotMenu, placement.submenu) : slotMenu;
            const AM_MenuEntry* entry = rig.item(menu, placement.colour);
            ASSERT_NE(entry, nullptr);
            // The item carries the colour object itself as user data, so the pointers are compared
            // and not the names.
            EXPECT_EQ(entry->userData, rig.viewMan->getColour(placement.colour));
            // Of the ten pairs of slot and colour checked here, one is true: "panel" under "Line".
            const bool own = slotMenu == line && std::string(placement.colour) == "panel";
            EXPECT_EQ((entry->flags & kMenuChecked) != 0, own) << "only the slot's own colour is checked";
        }
    }

    // Choosing sets the colour of the slot the item was listed under; "none" empties it.
    ASSERT_TRUE(rig.choose(rig.item(rig.subMenu(fill, "default"), "defaultText")));
    EXPECT_EQ(rig.slots->getColour(0), rig.viewMan->getColour("defaultText"));
    // Filling "Fill" must leave the colour of "Line" as it was.
    EXPECT_EQ(rig.slots->getColour(1), panel);
    // `fill` and `line` belong to the earlier menu, so after the rebuild the slot's menu is looked
    // up afresh.
    rig.slots->buildEditMenu({25, 25}, true);
    ASSERT_TRUE(rig.choose(rig.item(rig.slotMenu("Colours", "Line"), "none")));
    EXPECT_EQ(rig.slots->getColour(1), nullptr);
    EXPECT_EQ(rig.slots->getColour(0), rig.viewMan->getColour("defaultText"));
}

TEST(EditSlotMenus, AControlWithoutSlotsHasNeitherMenuAndStrayAnswersAddNothing) {
    SlotMenuRig rig;
    AM_ViewControl* panel = rig.control("Panel");
    AM_ViewControl* bare = new BareControl(rig.viewMan.get());
    panel->addChildControl(bare, 0xFFFFFFFFu, true);
    bare->buildEditMenu({0, 0}, true);
    // The result -1 means that the group is absent, not merely empty.
    EXPECT_EQ(rig.subMenu(0, "Graphics"), -1);
    EXPECT_EQ(rig.subMenu(0, "Colours"), -1);

    // A colour's answer for a slot the control does not have adds no item.
    const int32_t before = rig.table().getItemCount();
    AM_ColourMenuQuery query;
    // The control has colour slots 0 and 1, so 5 lies outside them. The answer is sent by hand, in
    // the colour's name, while the bare control's menu is still in the table.
    query.slot = 5;
    rig.slots->receiveMessage(rig.viewMan->getColour("panel"), kMessageColourMenuAnswer, kMessageReportTo,
                              &query);
    EXPECT_EQ(rig.table().getItemCount(), before);
}

TEST(EditSlotMenus, AControlCreatedFromTheMenuSitsAtTheClickAndGetsTheLabelItsTypeAsksFor) {
    const struct {
        const char* type;
        bool labelled;
    } cases[] = {{"Slider", true}, {"Surface", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // A new rig for each type starts again from a panel that holds just the slot control.
        SlotMenuRig rig;
        AM_ViewControl* panel = rig.control("Panel");
        // The new control takes this point unchanged as its x and y, without subtracting the 10,
        // 10 at which the panel itself begins.
        panel->buildEditMenu({110, 60}, true);
        const AM_MenuEntry* item = rig.item(rig.subMenu(0, "create control"), c.type);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(rig.viewMan->handleMenuCommand(panel, 0, AM_ViewControl::kEditMenuTag, 0, item));
        AM_ViewControl* made = panel->getFirstChildControl();
        // The panel already has the slot control as a child and the new one is added behind it, so
        // the walk goes to the last sibling.
        while (made->getNextSiblingControl() != nullptr)
            made = made->getNextSiblingControl();
        EXPECT_STREQ(made->getTypeName(), c.type);
        EXPECT_EQ(made->getBounds().x, 110);
        EXPECT_EQ(made->getBounds().y, 60);
        AM_ViewControl* label = made->getFirstChildControl();
        // The null test makes a control without children count as unlabelled, which is the
        // expected result for "Surface".
        EXPECT_EQ(label != nullptr && std::string(label->getTypeName()) == "Label", c.labelled);
    }
}

TEST(PaneEditMenu, ARackMemberReassignedToAModuleTakesItsNameAndAsksItsRack) {
    ViewManRig rig;
    const AM_Rect rackBounds{0, 0, 200, 400};
    auto* rack = dynamic_cast<AM_View_Rack*>(rig.viewMan->createControl("Rack", &rackBounds));
    ASSERT_NE(rack, nullptr);
    rig.viewMan->getRootControl()->addChildControl(rack, 0xFFFFFFFFu, true);
    // Layer 5 gets the module's name; a pane placed on it has the mask 1 << 5, which is 32.
    rack->setProperty("layer", 5, "Knobs");
    const int32_t panes[] = {0, 1};
    std::vector<AM_View_Pane*> members;
    for (const int32_t i : panes) {
        auto* pane = dynamic_cast<AM_View_Pane*>(rig.viewMan->createControl("Pane", nullptr));
        ASSERT_NE(pane, nullptr);
        // The panes start on masks 1 and 2, so a later move to another layer can be seen.
        rack->addChildControl(pane, 1u << i, true);
        if (i == 0) pane->setProperty("RackMember", 0, "YES");
        members.push_back(pane);
    }
    AM_View_Interface* bridge = rig.viewMan->getViewInterface();
    int32_t knobs = -1;
    // The menu command carries a module's index, so the index is looked up by long name. Modules
    // without info are passed over, and -1 remains if none matches.
    for (int32_t m = 0; m < bridge->getNumModules(); ++m)
        if (const ModuleInfo* info = bridge->getModuleInfo(m);
            info != nullptr && std::string(info->longName) == "Knobs")
            knobs = m;
    ASSERT_GE(knobs, 0);

    for (AM_View_Pane* pane : members) {
        SCOPED_TRACE(pane->isRackMember() ? "rack member" : "plain pane");
        pane->buildEditMenu({0, 0}, true);
        const AM_MenuTable& table = rig.viewMan->getMenuTable();
        // The command number holds the module's index above the lower 16 bits: index 2 would give
        // 131072 plus kEditReassignChildren.
        const AM_MenuEntry* reassign =
            table.findCommand((knobs << 16) + AM_ViewControl::kEditReassignChildren);
        ASSERT_NE(reassign, nullptr);
        // The capture begins after the menu is built, so lines logged during the build do not
        // count.
        LogCapture log;
        rig.viewMan->handleMenuCommand(pane, 0, AM_ViewControl::kEditMenuTag, 0, reassign);
        if (pane->isRackMember()) {
            EXPECT_STREQ(pane->getLayerName(0), "Knobs");
            EXPECT_TRUE(log.contains("reassigning Rackmember!"));
            EXPECT_TRUE(log.contains("setting first layer name to Knobs"));
        } else {
            // The plain pane keeps its default layer name, and later its mask of 2, although it
            // was given the same command.
            EXPECT_STREQ(pane->getLayerName(0), "Layer 1");
            EXPECT_FALSE(log.contains("reassigning Rackmember!"));
        }
    }
    EXPECT_EQ(members[0]->getLayerMask(), 1u << 5) << "the rack puts its member on the layer of that name";
    EXPECT_EQ(members[1]->getLayerMask(), 2u) << "only the rack member asks its rack";
}

TEST(PaneEditMenu, AClonedPaneKeepsItsLayersRackMembershipAndCollapsibility) {
    ViewManRig rig;
    // "Unit" has three layers, the middle one named "-", and is a rack member; "Plain" sets no
    // properties and stands for the defaults.
    rig.read(R"(CONTROL type='CollPane' name='Unit' bounds='10 10 200 100' parent='root'
PROPERTY control='Unit' name='layer' id='0' value='Open'
PROPERTY control='Unit' name='layer' id='1' value='-'
PROPERTY control='Unit' name='layer' id='2' value='Extra'
PROPERTY control='Unit' name='RackMember' id='0' value='YES'
CONTROL type='Pane' name='Plain' bounds='10 200 200 100' parent='root'
)");
    const struct {
        const char* name;
        int32_t layers;
        bool rackMember;
        bool collapsible;
    } cases[] = {{"Unit", 3, true, true}, {"Plain", 1, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* original = dynamic_cast<AM_View_Pane*>(rig.control(c.name));
        ASSERT_NE(original, nullptr);
        auto* copy = dynamic_cast<AM_View_Pane*>(original->clone(false, nullptr, 0, 50));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getNumLayers(), c.layers);
        // The comparison runs over all kMaxLayers names and not just the used ones, so a stray
        // name behind the last layer of the copy would be noticed.
        for (int32_t i = 0; i < AM_View_Pane::kMaxLayers; ++i)
            EXPECT_STREQ(copy->getLayerName(i), original->getLayerName(i)) << i;
        EXPECT_EQ(copy->isRackMember(), c.rackMember);
        EXPECT_EQ(copy->isCollapsible(), c.collapsible);
        EXPECT_EQ(copy->getPrototype(), original);
    }
    // The copy writes the same layer lines as its original.
    const std::string saved = rig.write();
    // The first and the last position differ only when the line occurs at least twice. A single
    // occurrence gives equal positions, and so does none, where both searches return npos.
    EXPECT_NE(saved.find("name='layer' id='2' value='Extra'"),
              saved.rfind("name='layer' id='2' value='Extra'"))
        << saved;
}
