// The root view's edit menu: the skin editor's grid, switches, cloning modes, saving and tool keys.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// The root view's entries carry 5 in the low 16 bits and their action in the high 16 bits.
constexpr int32_t kRootCommand = 5;
// High halves of the menu commands; performMenuCommand switches on them, so each value must stay
// unique and fit above the low 16 bits.
enum RootAction : int32_t {
    kShowGrid = 1,
    kGridSpacing = 2,
    kSaveChanges = 3,
    kEditPane = 5,
    kCloneMode = 6,
    kConstructionHistory = 7,
    kLiveScale = 8,
    kFirstClick = 9,
    kToolKey = 10,
};
// Packs an action for addMenuItem, and performMenuCommand splits it again: kGridSpacing gives (2
// << 16) + 5 = 131077, with 5 in the low half and 2 in the high half.
constexpr int32_t command(RootAction action) {
    return (action << 16) + kRootCommand;
}

constexpr int32_t kMinCloneArrayCount = 2;
constexpr int32_t kMaxCloneArrayCount = 16;

// The clone mode names, built once: "empty instance", "Param +1" .. "Param +16", "next Module".
const std::array<AM_Name32, AM_RootView::kNumCloneModes>& cloneModeNames() {
    // The table keeps its addresses for the whole process, which the "Cloning" items need: they
    // carry these texts as user data after buildEditMenu has returned.
    static const std::array<AM_Name32, AM_RootView::kNumCloneModes> names = [] {
        std::array<AM_Name32, AM_RootView::kNumCloneModes> table{};
        table[0] = AM_Name32("empty instance");
        // The first and last slots have names of their own, so the loop leaves both out; the index
        // is also the number shown.
        for (int32_t i = 1; i < AM_RootView::kNumCloneModes - 1; ++i)
            std::snprintf(table[static_cast<std::size_t>(i)].text, AM_Name32::kCapacity, "Param +%d", i);
        table[AM_RootView::kNumCloneModes - 1] = AM_Name32("next Module");
        return table;
    }();
    return names;
}

// The tool panels' keys, pressed through message 76; "\b" deletes the selection.
struct ToolKey {
    const char* label;
    const char* key;
};
constexpr ToolKey kPanelKeys[] = {
    {"Inspector", "i"}, {"ColurLab", "c"}, {"TreeView", "t"}, {"Transform", "x"}, {"ShapeLab", "s"}};
constexpr ToolKey kEditKeys[] = {
    {"Undo", "@u"}, {"Redo", "@r"}, {"Delete Selection", "\b"}, {"+", "+"}, {"-", "-"}};

uint32_t ticked(bool on) {
    return kMenuCheckable | (on ? kMenuChecked : 0u);
}

} // namespace

// Null outside 0 to kNumCloneModes - 1; otherwise a pointer into the static table, which the
// caller must not free.
const char* AM_RootView::getCloneModeName(int32_t mode) {
    if (mode < 0 || mode >= kNumCloneModes) return nullptr;
    return cloneModeNames()[static_cast<std::size_t>(mode)].text;
}

// A count outside 2 to 16 is dropped, not clamped: 1 or 17 leaves the former count in place.
void AM_RootView::setCloneArrayCount(int32_t count) {
    if (count < kMinCloneArrayCount || count > kMaxCloneArrayCount) return;
    cloneArrayCount = count;
}

// With `open` the menu is begun first and shown last; without it the items go into a menu that the
// caller has begun and will show.
void AM_RootView::buildEditMenu(AM_Point point, bool open) {
    AM_ViewControlHost& host = *getControlHost();
    AM_View_ControlServices* services = AM_View_ControlServices::of(&host);
    if (open) {
        host.beginMenu(0, point, kEditMenuTag);
        host.addMenuItem(0, 0, "root", this, 0, nullptr);
    }
    // False makes the base control add to the menu begun above instead of opening one of its own.
    AM_ViewControl::buildEditMenu(point, false);
    const auto separator = [&host](int32_t parent) {
        host.addMenuItem(parent, 0, "-", nullptr, kMenuSeparator, nullptr);
    };
    separator(0);
    host.addMenuItem(0, command(kShowGrid), "show Grid", this, ticked(isGridVisible()), nullptr);
    const int32_t spacings = host.addSubMenu(0, "Grid Spacing", this, false);
    // The spacing itself travels as the item's user data, hence the pointer-sized counter; it is a
    // number and must not be read as an address.
    for (intptr_t s = kMinGridSpacing; s <= kMaxGridSpacing; ++s) {
        char text[8];
        std::snprintf(text, sizeof text, "%dpx", static_cast<int>(s));
        // `text` lives only for this pass of the loop, so the item needs kMenuCopyText.
        host.addMenuItem(spacings, command(kGridSpacing), text, this,
                         ticked(s == gridSpacing) | kMenuCopyText, reinterpret_cast<void*>(s));
    }
    // Without services the three switches show as off, and choosing one changes nothing.
    const bool history = services != nullptr && services->isConstructionHistoryOn();
    const bool liveScale = services != nullptr && services->getLiveScale();
    const bool firstClick = services != nullptr && services->getFirstClickEnabled();
    host.addMenuItem(0, command(kConstructionHistory), "Construction History", this, ticked(history),
                     nullptr);
    host.addMenuItem(0, command(kLiveScale), "Live Scale", this, ticked(liveScale), nullptr);
    host.addMenuItem(0, command(kFirstClick), "First Click", this, ticked(firstClick), nullptr);
    separator(0);
    const int32_t cloning = host.addSubMenu(0, "Cloning", this, false);
    for (int32_t i = 0; i < kNumCloneModes; ++i) {
        const char* name = getCloneModeName(i);
        host.addMenuItem(cloning, command(kCloneMode), name, this, ticked(i == host.getCloneMode()),
                         const_cast<char*>(name));
    }
    separator(0);
    // Both labels carry the same command, since kEditPane flips whatever state it finds; only the
    // wording depends on the state now.
    if (host.isEditPaneVisible()) {
        host.addMenuItem(0, command(kSaveChanges), "save changes", this, 0, nullptr);
        separator(0);
        host.addMenuItem(0, command(kEditPane), "check out", this, 0, nullptr);
    } else {
        host.addMenuItem(0, command(kEditPane), "back to edit", this, 0, nullptr);
    }
    separator(0);
    for (const ToolKey& row : kPanelKeys)
        host.addMenuItem(0, command(kToolKey), row.label, this, 0, const_cast<char*>(row.key));
    separator(0);
    for (const ToolKey& row : kEditKeys)
        host.addMenuItem(0, command(kToolKey), row.label, this, 0, const_cast<char*>(row.key));
    if (open) host.showPopupMenu(0, 0);
}

// Acts on the commands buildEditMenu gave out and passes a null entry, another menu's tag or
// another low half to the base control. The root's own commands count as handled even when there
// are no services to act on them.
bool AM_RootView::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr || tag != kEditMenuTag || (entry->value & 0xFFFF) != kRootCommand)
        return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    AM_ViewControlHost& host = *getControlHost();
    AM_View_ControlServices* services = AM_View_ControlServices::of(&host);
    switch (entry->value >> 16) {
    case kShowGrid:
        setGridVisible(!isGridVisible());
        break;
    case kGridSpacing:
        setGridSpacing(static_cast<int32_t>(reinterpret_cast<intptr_t>(entry->userData)));
        break;
    case kSaveChanges:
        if (services != nullptr) services->saveSetup();
        break;
    case kEditPane:
        if (services != nullptr) services->setEditPaneVisible(!host.isEditPaneVisible());
        break;
    case kCloneMode:
        // The mode is found by comparing texts, not by index; the names differ, so at most one
        // matches. Null user data ends the loop at once.
        for (int32_t i = 0; i < kNumCloneModes && entry->userData != nullptr; ++i) {
            if (std::strcmp(getCloneModeName(i), static_cast<const char*>(entry->userData)) != 0) continue;
            AM_STD::debugPrintf("cloning mode %s", getCloneModeName(i));
            if (services != nullptr) services->setCloneMode(i);
        }
        redraw();
        break;
    case kConstructionHistory:
        if (services != nullptr) services->setConstructionHistory(!services->isConstructionHistoryOn());
        break;
    case kLiveScale:
        if (services != nullptr) services->setLiveScale(!services->getLiveScale());
        break;
    case kFirstClick:
        if (services != nullptr) services->setFirstClickEnabled(!services->getFirstClickEnabled());
        break;
    case kToolKey:
        if (entry->userData == nullptr) break;
        if (std::strcmp(static_cast<const char*>(entry->userData), "i") == 0)
            AM_STD::debugPrint("fake inspector i pressed");
        // The key's text is the message data. It points to a string literal, so a receiver must
        // not write to it.
        sendMessage(0, kMessageKeyFromMenu, 0, entry->userData);
        break;
    default:
        break;
    }
    return true;
}
