#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AM_MenuTable;
struct ParamInfo;
class AM_ViewMan;

// Context menus as a small object model: a menu of actions (each with its own callback), separators and
// submenus. Building a menu into the view manager's popup table gives every action its command id; the
// chosen id then finds its action again. Everything here runs on the GUI thread.
namespace AM_Menu {

// The base of every entry: a title and a tag, which the popup table keeps as the entry's target value.
class Item {
public:
    Item() = default;
    Item(std::string text, int32_t tagValue) : title(std::move(text)), tag(tagValue) {}
    virtual ~Item() = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    // True when command `id` belonged to this item (and was carried out).
    virtual bool performCommand(int32_t id) = 0;
    // The item that owns command `id`, or null.
    virtual Item* findItem(int32_t id) = 0;
    // Adds this item to `table` under submenu `parent`. Actions take the id (*counter << 16) | (base &
    // 0xffff) and count *counter up.
    virtual void build(AM_MenuTable& table, int32_t parent, int32_t base, int32_t* counter) = 0;

    std::string title;
    int32_t tag = 0;
};

// A chosen action: flags are the popup table's item flags (checkable, checked, disabled, alternates).
class Action : public Item {
public:
    using Callback = std::function<void()>;

    Action(const std::string& text, Callback function) : Item(text, 0), callback(std::move(function)) {}
    Action(std::string&& text, int32_t tagValue, Callback function)
        : Item(std::move(text), tagValue), callback(std::move(function)) {}

    // Clears (on) or sets (off) the disabled flag; a disabled action is still built and keeps its id.
    void setEnabled(bool on);
    // With `on` first drops the alternate mark; then sets or clears the has-alternate mark.
    void setHasAlternate(bool on);
    // `action` becomes this action's alternate (the old one is deleted): built and dispatched right after
    // it, marked as the alternate. Returns the alternate.
    Action* setAlternate(Action&& action);
    Action* getAlternate() const { return alternate.get(); }

    // Its own id: a checkable action toggles its checked mark, then the callback runs. Another id goes to
    // the alternate.
    bool performCommand(int32_t commandId) override;
    Item* findItem(int32_t commandId) override;
    void build(AM_MenuTable& table, int32_t parent, int32_t base, int32_t* counter) override;

    std::unique_ptr<Action> alternate;
    Callback callback;
    uint32_t flags = 0;
    int32_t id = 0; // assigned when the menu is built
};

// A separator line; the popup table drops one that follows another or opens a menu.
class Separator : public Item {
public:
    bool performCommand(int32_t) override { return false; }
    Item* findItem(int32_t) override { return nullptr; }
    void build(AM_MenuTable& table, int32_t parent, int32_t base, int32_t* counter) override;
};

// A menu, or a submenu when it is an item of another menu. It owns its items.
class Menu : public Item {
public:
    Menu() = default;
    explicit Menu(AM_ViewMan* owner) : viewMan(owner) {}
    // Copies the title: kind 2.
    Menu(AM_ViewMan* owner, const std::string& text) : Item(text, 0), viewMan(owner), kind(2) {}
    Menu(AM_ViewMan* owner, std::string&& text) : Item(std::move(text), 0), viewMan(owner) {}
    // Takes the title, tag, items, view manager and kind; `other` is left without items.
    Menu(Menu&& other) noexcept;

    // Moves `action` into a new action at the end of the list and returns it.
    Action* addAction(Action&& action);
    Action* addAction(std::string text, int32_t tagValue, Action::Callback callback);
    Action* addAction(std::string text, Action::Callback callback);
    Separator* addSeparator();
    // Appends `menu` as a submenu and returns it.
    Menu* addSubMenu(Menu&& menu);

    bool performCommand(int32_t commandId) override;
    Item* findItem(int32_t commandId) override;
    // As a submenu: a submenu entry with the title copied, then every item into it.
    void build(AM_MenuTable& table, int32_t parent, int32_t base, int32_t* counter) override;
    // As the whole popup: every item into `parent`.
    void buildItems(AM_MenuTable& table, int32_t parent, int32_t base, int32_t* counter);

    const std::vector<std::unique_ptr<Item>>& getItems() const { return items; }
    AM_ViewMan* getViewMan() const { return viewMan; }
    int32_t getKind() const { return kind; }

private:
    std::vector<std::unique_ptr<Item>> items;
    AM_ViewMan* viewMan = nullptr;
    int32_t kind = 0;
};

// The parameter type of a menu the engine prepares for a control (a button's "Context Menu" port).
constexpr int32_t kPendingMenuParameterType = 0x804;

// What such a parameter's block holds: the menu and a flag the engine sets when the menu is new. The
// control that shows it takes the menu out and clears the flag. The block is a live object, never bytes
// to store: a control takes it only from a parameter that presets and the host's state leave out
// (kParamFlagNotInPreset and kParamFlagNotInState). [GUI thread]
struct PendingMenu {
    Menu menu;
    bool pending = false;
};

// Whether `info`'s block may be taken as a pending menu: of that type, large enough, and never restored
// from stored bytes. [any thread]
bool holdsPendingMenu(const ParamInfo& info);

} // namespace AM_Menu
