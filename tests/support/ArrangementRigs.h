/*
 * Builds small working editors around a real engine, so tests can click on a module grid or a
 * layer selector and then look at the engine, the rack or the recorded messages. Each rig first
 * engages the engine with its modules, then connects the bridge to the host, then creates the root
 * and hangs controls under it. The hosts and the listener only record what the controls send them.
 * GridRig builds its controls in the constructor, while LayerSelectorRig leaves panes and
 * selectors to the test.
 */
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/arrangement/AM_View_Grid.h"
#include "AM_View/arrangement/AM_View_LayerSelector.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/rack/AM_View_Rack.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "support/ControlRig.h"

// The rigs of the module grid and the layer selector: each a real engine, the editor's bridge and a small
// view host with a root of 400 x 300.

// The view host of the grid tests: it keeps the popup menu the grid fills.
class GridMenuHost : public TestViewHost {
public:
    // One menu line exactly as the grid passed it; choose() later hands command and data back to
    // the grid.
    struct Item {
        int32_t command;
        std::string text;
        uint32_t flags;
        void* data;
    };
    // Clearing here means items holds only the menu opened last.
    void beginMenu(int32_t, AM_Point, int32_t) override { items.clear(); }
    // The result is the number of entries so far, so the first entry gets 1. A null text is stored
    // as an empty string, because std::string cannot be built from null.
    int32_t addMenuItem(int32_t, int32_t command, const char* text, void*, uint32_t flags,
                        void* data) override {
        items.push_back({command, text != nullptr ? text : "", flags, data});
        return static_cast<int32_t>(items.size());
    }
    // The first entry with exactly this text, or null. The pointer leads into items, so it holds
    // only until the next beginMenu or addMenuItem.
    const Item* find(const std::string& text) const {
        for (const Item& item : items)
            if (item.text == text) return &item;
        return nullptr;
    }
    std::vector<Item> items;
};

// A control that hears the editor's module messages (78) as "show <name>" or "hide <name>".
class ModuleShowListener : public TestControl {
public:
    using TestControl::TestControl;
    // Messages without a name in data are not recorded, but every message still goes on to
    // TestControl. The order of shows is the order of arrival.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == kMessageShowModule && data != nullptr)
            shows.push_back((argument != 0 ? "show " : "hide ") +
                            std::string(static_cast<const char*>(data)));
        TestControl::receiveMessage(sender, message, argument, data);
    }
    std::vector<std::string> shows;
};

// One cell of a grid record built by makeGrid.
struct GridCellSpec {
    int32_t column;
    int32_t row;
    const char* name;
    uint32_t flags;
};

// Cells not listed stay zeroed. The array is indexed row first, so a spec with column 2 and row 1
// lands in cells[1][2]; of two specs for one place, the later wins. A name must be shorter than
// moduleName, since strncpy adds no terminator to one that fills the field. Columns and rows are
// not checked against the array.
inline AM_GridStructure makeGrid(int32_t columns, int32_t rows, const std::vector<GridCellSpec>& cells) {
    AM_GridStructure grid{};
    grid.magic = AM_GridStructure::kMagic;
    grid.columns = columns;
    grid.rows = rows;
    for (const GridCellSpec& cell : cells) {
        AM_GridCell& at = grid.cells[cell.row][cell.column];
        std::strncpy(at.moduleName, cell.name, sizeof at.moduleName);
        at.flags = cell.flags;
    }
    return grid;
}

// An engine with four modules the grid arranges and a module "Arr" holding the grid record; a grid of
// 200 x 160 at the origin (cells of 50 x 40 with four columns and rows), attached to a rack with a layer
// per module, and a control that hears the module messages.
struct GridRig {
    GridRig() : bridge(engine) {
        std::vector<AM_AudioObject*> modules;
        for (const char* name : {"Dly1: Delay", "Flt1: Filter", "Mod1: Modulation", "Chorus12: Chorus"})
            modules.push_back(new RecordingModule(&engine, name));
        auto* arrangement = new RecordingModule(&engine, "Arr: Arrangement");
        // The record travels as a single parameter, and its size in bytes is given in the
        // declaration.
        arrangement->declare(ParamInfo("Grid", "Grid", 0x504, 0, sizeof(AM_GridStructure), 0), 0x4);
        modules.push_back(arrangement);
        // Points at the module's own storage, which lets engineRecord() look past the bridge and
        // the grid control.
        gridCell = &arrangement->cells[0];
        engine.engageWith(modules);
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        root = new TestControl(host, {0, 0, 400, 300}, nullptr, 0);
        root->setHost(&host.objects);
        root->setVisible(true, 0xFFFFFFFFu, false);
        host.root = root;
        const AM_Rect rackBounds{250, 0, 100, 100};
        rack = static_cast<AM_View_Rack*>(AM_View_Rack::create(&host, &rackBounds));
        rack->setName("Rack");
        root->addChildControl(rack, 0xFFFFFFFFu, false);
        // These are the parts of the module names before the colon, so one short name serves for
        // the rack layer, the grid cell and the module lookup.
        const char* layers[] = {"Dly1", "Flt1", "Mod1", "Chorus12"};
        for (int32_t i = 0; i < 4; ++i)
            rack->setProperty("layer", i, layers[i]);
        listener = new ModuleShowListener(host, {0, 290, 10, 10});
        root->addChildControl(listener, 0xFFFFFFFFu, false);
        const AM_Rect bounds{0, 0, 200, 160};
        grid = static_cast<AM_View_Grid*>(AM_View_Grid::create(&host, &bounds));
        root->addChildControl(grid, 0xFFFFFFFFu, false);
        grid->setVisible(true, 0xFFFFFFFFu, false);
        grid->setEditMode(false, false);
        grid->connectParameterPort(0, engine.findParameter("Arr", "Grid"));
        // The value is the name given to the rack above; the two must stay the same.
        grid->setProperty("clientRack", 1, "Rack");
    }
    // A destructor body runs before the members are destroyed, so the root goes while host, bridge
    // and engine still exist.
    ~GridRig() { delete host.root; }

    // The record as the engine holds it.
    AM_GridStructure engineRecord() const {
        AM_GridStructure out{};
        // Copying the bytes out avoids reading the char storage through a struct pointer. The
        // storage must hold at least a full record.
        std::memcpy(&out, gridCell->data(), sizeof out);
        return out;
    }
    // Whether the rack shows the layer named like the module.
    bool layerShown(const char* moduleName) const {
        // Visible layers form a bit mask: layer 2 is tested with 1u << 2, which is 4. An unknown
        // name gives a negative index and counts as not shown, before the shift is reached.
        const int32_t layer = rack->findLayer(moduleName);
        return layer >= 0 && (rack->getVisibleLayers() & (1u << layer)) != 0;
    }
    // Sends a whole record by way of the bridge. The float pointer only fits the setter's
    // signature; what it points at is the record's bytes.
    void load(const AM_GridStructure& record) {
        bridge.view_setParameter(engine.findParameter("Arr", "Grid")->ParamID,
                                 reinterpret_cast<const float*>(&record));
    }
    // A module the bridge does not know counts as off.
    bool moduleOn(const char* shortName) {
        const ModuleInfo* module = bridge.findModuleInfo(shortName);
        return module != nullptr && (module->group & 0x100) != 0;
    }
    // A negative release.x means no drag: press and release then both happen at `at`. With a
    // release of {75, 20} the grid gets the press, one drag to that point and the release there.
    void click(AM_Point at, uint32_t modifiers = 0, AM_Point release = {-1, -1}) {
        grid->handleMouseDown(at, modifiers);
        if (release.x >= 0) grid->handleMouseDrag(0, release);
        grid->handleMouseUp(release.x >= 0 ? release : at);
    }
    void choose(const GridMenuHost::Item* item) {
        // A failed ASSERT returns from this function only, which keeps a missing entry from being
        // dereferenced; the calling test carries on.
        ASSERT_NE(item, nullptr);
        AM_MenuEntry entry;
        entry.value = item->command;
        entry.userData = item->data;
        grid->performMenuCommand(0, 0, 0, &entry);
    }
    // Uses the 50 x 40 cells of this rig: column 2, row 1 gives {125, 60}. Other column or row
    // counts in the record need other points.
    static AM_Point centreOf(int32_t column, int32_t row) {
        return {static_cast<float>(column) * 50 + 25, static_cast<float>(row) * 40 + 20};
    }

    // The engine is declared before the bridge because the bridge is constructed from it;
    // destruction runs the other way round.
    TestAudioMan engine;
    RecordingBridge bridge;
    GridMenuHost host;
    TestControl* root = nullptr;
    AM_View_Rack* rack = nullptr;
    ModuleShowListener* listener = nullptr;
    AM_View_Grid* grid = nullptr;
    std::vector<char>* gridCell = nullptr;
};

// The preferences every editor of the product shares.
class SharedLayerPreferences : public AM_IPreferencesStorage {
public:
    // Stored under "name/subName", replacing an earlier value. None of the strings may be null,
    // and the two integers and the flag are ignored.
    void setPreference(const char* name, const char* subName, const char* value, int32_t, int32_t,
                       bool) override {
        values[std::string(name) + "/" + subName] = value;
    }
    // Null for a preference never set. The returned text belongs to the map and may change or move
    // when the same preference is set again.
    const char* getPreference(const char* name, const char* subName, int32_t) override {
        const auto found = values.find(std::string(name) + "/" + subName);
        return found != values.end() ? found->second.c_str() : nullptr;
    }
    void setAuthor(const char*) override {}
    std::map<std::string, std::string> values;
};

// Keeps a copy of the last control menu and hands out the preferences the rig was given, which may
// be null.
class LayerSelectorHost : public TestViewHost, public AM_View_ControlServices {
public:
    int32_t runCommand(uint32_t, const char*) override { return 0; }
    void showControlMenu(AM_ViewControl*, AM_Point, const AM_ControlMenu& entries) override {
        menu = entries;
    }
    AM_IPreferencesStorage* getPreferenceStorage() override { return preferences; }
    AM_ControlMenu menu;
    AM_IPreferencesStorage* preferences = nullptr;
};

// One editor: an engine with stepped parameters "Four" (0..3), "Unset" (-1..3, default -1: no choice) and
// "Offset" (2..5), and a root of 400 x 300.
struct LayerSelectorRig {
    // The storage is borrowed and must outlive the rig. Passing the same object to two rigs gives
    // two editors with common preferences.
    explicit LayerSelectorRig(AM_IPreferencesStorage* preferences = nullptr) : bridge(engine) {
        auto* module = new RecordingModule(&engine, "Knobs: Knobs");
        module->declare(ParamInfo("Four", "Four", ParamKind::Integer, 0, 3, 0), 0x4);
        module->declare(ParamInfo("Unset", "Unset", ParamKind::Integer, -1, 3, -1), 0x4);
        module->declare(ParamInfo("Offset", "Offset", ParamKind::Integer, 2, 5, 2), 0x4);
        engine.engageWith({module});
        host.bridge = &bridge;
        host.preferences = preferences;
        bridge.connectViewMan(&host);
        root = new TestControl(host, {0, 0, 400, 300}, nullptr, 0);
        root->setHost(&host.objects);
        root->setVisible(true, 0xFFFFFFFFu, false);
        host.root = root;
    }
    ~LayerSelectorRig() { delete host.root; }

    // A layer's index is its position in the list, so the order given here is the order a test
    // counts in.
    AM_View_Pane* addPane(const char* name, std::vector<const char*> layers) {
        const AM_Rect bounds{0, 40, 200, 100};
        auto* pane = static_cast<AM_View_Pane*>(AM_View_Pane::create(&host, &bounds));
        pane->setName(name);
        root->addChildControl(pane, 0xFFFFFFFFu, false);
        for (std::size_t i = 0; i < layers.size(); ++i)
            pane->setProperty("layer", static_cast<int32_t>(i), layers[i]);
        return pane;
    }
    // A selector of 202 x 16 at the origin: its buttons share the 200 pixels from x = 1.
    AM_View_LayerSelector* addSelector(const char* parameterName = nullptr, const char* name = "Tabs") {
        const AM_Rect bounds{0, 0, 202, 16};
        auto* selector = static_cast<AM_View_LayerSelector*>(AM_View_LayerSelector::create(&host, &bounds));
        selector->setName(name);
        root->addChildControl(selector, 0xFFFFFFFFu, false);
        selector->setVisible(true, 0xFFFFFFFFu, false);
        selector->setEditMode(false, false);
        // Without a parameter name the selector stays unconnected.
        if (parameterName != nullptr) selector->connectParameterPort(0, parameter(parameterName));
        return selector;
    }
    ParamInfo* parameter(const char* name) { return engine.findParameter("Knobs", name); }
    // Asks the engine directly, so a test sees whether a click got past the control.
    float engineValue(const char* name) { return engine.getParameterValue(parameter(name)->ParamID, false); }

    TestAudioMan engine;
    RecordingBridge bridge;
    LayerSelectorHost host;
    TestControl* root = nullptr;
};
