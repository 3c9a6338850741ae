#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AM_View/base/AM_ControlMenuEntry.h"
#include "AM_View/tables/AM_View_AbstractTableControl.h"

struct ModuleInfo;

// The table of one modulation source's slots (type "ModulationTable"): for the watched source
// ("watchedModSource"), every slot of the instance that it drives, with the slot's depth as a bar and as
// a number, a delete button per row, and an "Add" button whose pending row offers the free slots of the
// grouped modules. A slot is a source selector (a parameter with flag 0x10) and the depth its unit text
// names in the same module (possibly none). Rows follow the selectors: a slot changed anywhere shows up
// or leaves within 16 ticks, at once after an edit in the table. Every edit is an undo step.
// Everything on the [GUI thread].
class AM_View_ModulationTable : public AM_View_AbstractTableControl {
public:
    enum Column : int32_t { kParameterColumn, kDepthColumn, kDepth2Column, kDeleteColumn };
    // Menu commands: a free selector of the pending row's menu, a source of the edit menu.
    static constexpr int32_t kCommandAssignSelector = (2 << 16) + 5;
    static constexpr int32_t kCommandWatchSource = (1 << 16) + 5;
    static constexpr int32_t kRefreshTicks = 16;
    // Menu commands carry a value in 16 bits: no more source names than that.
    static constexpr int32_t kMaxSourceNames = 0x10000;

    // One slot: its selector, its depth (null: none), its module, the depth last seen.
    struct Slot {
        ParamInfo* selector = nullptr;
        ParamInfo* depth = nullptr;
        const ModuleInfo* module = nullptr;
        float lastDepth = 0;
    };

    AM_View_ModulationTable(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_ModulationTable() override;
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "ModulationTable"; }
    // The tables that exist in the process.
    static int32_t liveTables();

    int32_t getRowCount() override { return static_cast<int32_t>(rows.size()); }
    // Drops the rows whose selector left the watched source, adds the candidates that joined it.
    void refreshRows() override;
    void timer() override;
    // A press the editor never releases ends as a release would: its undo record closes.
    void dragInterrupted() override;
    bool performMenuCommand(int32_t menu, int32_t tag, int32_t checked, const AM_MenuEntry* entry) override;
    void buildEditMenu(AM_Point point, bool open) override;
    void outputProperties(std::FILE* file) override;
    // "watchedModSource" (on a table without master) watches the source of that name.
    void setProperty(const char* name, int32_t id, const char* text) override;

    // ---- Rows, for the cells and their interactions
    // The slot of data row `row`; null for the pending row or beyond the rows.
    const Slot* slotAt(int32_t row) const;
    bool isPendingRow(int32_t row) const { return addingRow && row == static_cast<int32_t>(rows.size()); }
    // The parameter cell's text: "-click to assign-" on the pending row, else "<module>:<selector>".
    std::string parameterText(int32_t row) const;
    float depthValue(const Slot& slot) const;
    void setDepth(const Slot& slot, float value);
    // The pending row's menu: per grouped module among the candidates a submenu of its selectors, the
    // free ones to choose, the busy ones disabled as "<name> (<source>)".
    AM_ControlMenu buildAssignMenu();
    void openAssignMenu(AM_Point point);
    // Sets `selector` to the watched source as one undo step and ends adding.
    void assignSelector(ParamInfo* selector);
    // On the pending row: ends adding. Else frees the row's selector (one undo step); a table on its
    // last page whose page count shrank moves to the new last page.
    void deleteRow(int32_t row);

    int32_t getWatchedSource() const;
    const std::vector<AM_Name32>& getSourceNames() const { return sourceNames; }
    const std::vector<Slot>& getCandidates() const { return candidates; }

private:
    // Every selector that can select the watched source (all of them while none is watched).
    void parseParameterList(std::vector<Slot>& list) const;
    void readSourceNames();
    // The name of source `value`, empty when it is none of the listed ones.
    std::string sourceName(int32_t value) const;
    void watchSource(const char* name);
    void setSelector(ParamInfo* selector, float value);
    // The candidates this table matches against: the chain root's for a follower.
    const std::vector<Slot>& chainCandidates();

    std::vector<Slot> candidates;
    std::vector<Slot> rows;
    int32_t watched = -1;
    std::vector<AM_Name32> sourceNames;
    int32_t firstSource = 0;
    int32_t ticks = 0;
    // The selectors the last pending-row menu offered, in its items' order.
    std::vector<ParamInfo*> offeredSelectors;
};
