/*
 * Turns a tree of owned menu items into rows of the popup table and leads a chosen command id back
 * to its action. Building walks the tree depth first with one shared counter, so ids follow the
 * order of the rows and an alternate comes right after its action. Performing or finding a command
 * walks the same tree, so the tree that was built has to outlive the popup.
 */
#include "AM_View/base/AM_Menu.h"

#include "AM_View/base/AM_MenuTable.h"
#include "AudioModulesFrame/core/AM_Types.h"

namespace AM_Menu {

bool holdsPendingMenu(const ParamInfo& info) {
    // The parameter's maximum is read as the size of its block in bytes, and the masked compare
    // demands both flags: one alone gives false.
    constexpr uint32_t kNeverStored = kParamFlagNotInPreset | kParamFlagNotInState;
    return info.type == kPendingMenuParameterType &&
           info.maxValue >= static_cast<float>(sizeof(PendingMenu)) &&
           (info.flags & kNeverStored) == kNeverStored;
}

void Action::setEnabled(bool on) {
    flags = on ? flags & ~kMenuDisabled : flags | kMenuDisabled;
}

void Action::setHasAlternate(bool on) {
    if (on) flags &= ~kMenuIsAlternate;
    flags = on ? flags | kMenuHasAlternate : flags & ~kMenuHasAlternate;
}

// Items can't be copied or moved, so a new action takes over the parts of `action`. The returned
// pointer holds until the alternate is replaced.
Action* Action::setAlternate(Action&& action) {
    flags = (flags & ~kMenuIsAlternate) | kMenuHasAlternate;
    auto replacement =
        std::make_unique<Action>(std::move(action.title), action.tag, std::move(action.callback));
    replacement->alternate = std::move(action.alternate);
    replacement->flags = (action.flags & ~kMenuHasAlternate) | kMenuIsAlternate;
    replacement->id = action.id;
    alternate = std::move(replacement);
    return alternate.get();
}

bool Action::performCommand(int32_t commandId) {
    if (commandId != id) return alternate != nullptr && alternate->performCommand(commandId);
    // Toggled before the callback, which therefore sees the new checked state.
    if ((flags & kMenuCheckable) != 0) flags ^= kMenuChecked;
    if (callback) callback();
    return true;
}

Item* Action::findItem(int32_t commandId) {
    if (commandId == id) return this;
    return alternate != nullptr ? alternate->findItem(commandId) : nullptr;
}

void Action::build(AM_MenuTable& table, int32_t parent, int32_t base, int32_t* counter) {
    // With *counter 3 and base 0x12 the id is 0x30012. The mask keeps a negative base out of the
    // counter's half.
    id = static_cast<int32_t>((static_cast<uint32_t>(*counter) << 16) |
                              (static_cast<uint32_t>(base) & 0xffffu));
    ++*counter;
    // Unless the flags hold kMenuCopyText, the table keeps this pointer into the title, so the
    // title must not change while the table is in use.
    table.addItem(parent, id, title.c_str(), reinterpret_cast<void*>(static_cast<intptr_t>(tag)), flags,
                  nullptr);
    if (alternate != nullptr) alternate->build(table, parent, base, counter);
}

void Separator::build(AM_MenuTable& table, int32_t parent, int32_t, int32_t*) {
    table.addItem(parent, 0, "-", nullptr, kMenuSeparator, nullptr);
}

// Only the ownership of the items moves, so pointers returned earlier by addAction or addSubMenu
// still hold.
Menu::Menu(Menu&& other) noexcept
    : Item(std::move(other.title), other.tag), items(std::move(other.items)), viewMan(other.viewMan),
      kind(other.kind) {
    other.items.clear();
}

Action* Menu::addAction(Action&& action) {
    auto added = std::make_unique<Action>(std::move(action.title), action.tag, std::move(action.callback));
    added->alternate = std::move(action.alternate);
    added->flags = action.flags;
    added->id = action.id;
    items.push_back(std::move(added));
    return static_cast<Action*>(items.back().get());
}

Action* Menu::addAction(std::string text, int32_t tagValue, Action::Callback callback) {
    items.push_back(std::make_unique<Action>(std::move(text), tagValue, std::move(callback)));
    return static_cast<Action*>(items.back().get());
}

Action* Menu::addAction(std::string text, Action::Callback callback) {
    return addAction(std::move(text), 0, std::move(callback));
}

Separator* Menu::addSeparator() {
    items.push_back(std::make_unique<Separator>());
    return static_cast<Separator*>(items.back().get());
}

Menu* Menu::addSubMenu(Menu&& menu) {
    items.push_back(std::make_unique<Menu>(std::move(menu)));
    return static_cast<Menu*>(items.back().get());
}

bool Menu::performCommand(int32_t commandId) {
    for (const auto& item : items)
        if (item->performCommand(commandId)) return true;
    return false;
}

Item* Menu::findItem(int32_t commandId) {
    for (const auto& item : items)
        if (Item* found = item->findItem(commandId)) return found;
    return nullptr;
}

void Menu::build(AM_MenuTable& table, int32_t parent, int32_t base, int32_t* counter) {
    // The table returns the submenu's own number, not its row, and the items below need that
    // number as their parent.
    const int32_t subMenu =
        table.addSubMenu(parent, title.c_str(), reinterpret_cast<void*>(static_cast<intptr_t>(tag)), true);
    buildItems(table, subMenu, base, counter);
}

void Menu::buildItems(AM_MenuTable& table, int32_t parent, int32_t base, int32_t* counter) {
    for (const auto& item : items)
        item->build(table, parent, base, counter);
}

} // namespace AM_Menu
