#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "support/ViewManRig.h"

// A view manager that keeps the information record 0 the controls publish.
class InfoViewMan : public AM_AGG_ViewMan {
public:
    using AM_AGG_ViewMan::AM_AGG_ViewMan;
    AM_ViewInfoRecord* getInfoRecord(int32_t index) override { return index == 0 ? &record : nullptr; }
    void publishInfoRecord(int32_t, bool) override {
        published.push_back(std::string(record.title) + ":" + record.text);
    }

    AM_ViewInfoRecord record;
    std::vector<std::string> published;
};

// Chooses for `control` the item (not a submenu) titled `title` of `viewMan`'s last popup menu, `tag` the
// menu's (kEditMenuTag for an edit menu); false when it has none.
inline bool chooseMenuItem(AM_ViewMan& viewMan, AM_ViewControl* control, const std::string& title,
                           int32_t tag = 0) {
    const AM_MenuTable& table = viewMan.getMenuTable();
    for (int32_t i = 1; i <= table.getItemCount(); ++i) {
        const AM_MenuEntry* entry = table.getEntry(i);
        if (entry->text == nullptr || title != entry->text || (entry->flags & kMenuSubMenu) != 0) continue;
        const AM_MenuEntry chosen = *entry;
        return viewMan.handleMenuCommand(control, 0, tag, 1, &chosen);
    }
    return false;
}

// What the control rigs over a real engine share: the engine, its bridge and, once the rig has engaged its
// modules and called `open`, a view manager that keeps the information records, over 1200 x 600 with a
// skin without controls. Its clock moves a second at every reading, so two presses never make a double
// click.
struct InfoEditorRig {
    using ViewManFactory = std::function<std::unique_ptr<InfoViewMan>(RecordingBridge*)>;

    InfoEditorRig() : bridge(engine) {}
    ~InfoEditorRig() { viewMan.reset(); }
    InfoEditorRig(const InfoEditorRig&) = delete;
    InfoEditorRig& operator=(const InfoEditorRig&) = delete;

    // `makeViewMan` gives a view manager of the test's own.
    void open(const ViewManFactory& makeViewMan = nullptr) {
        viewMan = makeViewMan ? makeViewMan(&bridge) : std::make_unique<InfoViewMan>(&bridge);
        viewMan->setClock([this] { return clockMilliseconds += 1000; });
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
    }
    int32_t read(const std::string& script) {
        return viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
    }
    std::string write() {
        return writtenText([this](std::FILE* file) { viewMan->writeSetup(file); });
    }

    void press(AM_Point p, uint32_t modifiers = 0) { viewMan->handleMouseDown(p, modifiers); }
    void drag(AM_Point p) { viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { viewMan->handleMouseUp(p); }
    void wheel(AM_Point p, int32_t steps, uint32_t modifiers = 0) {
        viewMan->handleMouseWheel(p, modifiers, steps);
    }

    // The titles of the last popup menu ("-" for separators without a text, submenus by their title).
    std::vector<std::string> menuTitles() const {
        std::vector<std::string> titles;
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            titles.push_back(table.getEntry(i)->text != nullptr ? table.getEntry(i)->text : "-");
        return titles;
    }
    // The item titled `title` of the last popup menu; null when it has none.
    const AM_MenuEntry* item(const std::string& title) const {
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if (table.getEntry(i)->text != nullptr && title == table.getEntry(i)->text)
                return table.getEntry(i);
        return nullptr;
    }
    // chooseMenuItem on this rig's view manager.
    bool choose(AM_ViewControl* control, const std::string& title, int32_t tag = 0) {
        return chooseMenuItem(*viewMan, control, title, tag);
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    uint64_t clockMilliseconds = 0;
    std::unique_ptr<InfoViewMan> viewMan;
};
