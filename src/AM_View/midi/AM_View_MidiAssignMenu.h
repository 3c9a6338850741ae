#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AM_View/midi/AM_OverlayHideState.h"
#include "AM_View/tables/AM_View_AbstractTableControl.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"

// The editor's table of MIDI controller assignments (type "MidiAssignMenu"): one row per entry of the
// editor's copy of the MIDI-assign map, with the parameter, channel, controller, mode and type of each and
// a delete button, and a toolbar with "Add" and "Delete All". Every edit goes into the editor's copy at
// once and to the engine's "Preferences" receiver ("ADD_MIDI_ASSIGN", "SINGLE_MIDI_ASSIGN_CHANGED",
// "SINGLE_MIDI_ASSIGN_DELETED"), which rewrites the MIDI-assign file; the table reloads its copy when the
// file's change count differs from the last it saw (on "MIDI_ASSIGN_MAP_CHANGED" or every 25 ticks).
// Everything on the [GUI thread].
class AM_View_MidiAssignMenu : public AM_View_AbstractTableControl {
public:
    // Column ids and menu command kinds.
    enum Column : int32_t {
        kParameterColumn,
        kChannelColumn,
        kControllerColumn,
        kModeColumn,
        kTypeColumn,
        kDeleteColumn
    };
    static constexpr int32_t kCommandChooseName = 5;
    static constexpr int32_t kCommandChooseParameter = 6;
    static constexpr int32_t kMenuColumnMode = 3;
    static constexpr int32_t kMenuColumnType = 4;
    static constexpr int32_t kMenuLastClicked = 5;
    static constexpr int32_t kMenuLastClickedFine = 6;
    // Ticks between two looks at the file's change count.
    static constexpr int32_t kPollTicks = 25;

    AM_View_MidiAssignMenu(AM_ViewControlHost* host, const AM_Rect& bounds);
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "MidiAssignMenu"; }

    int32_t getRowCount() override;
    void setAddingRow(bool on) override;
    void mouseUp(AM_Point point) override;
    void timer() override;
    // Quiet while hidden: the look at the assignment file's count is for a shown list.
    bool isTimerQuiet() const override;
    void receiveCom(const char* message, const char* data) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t checked, const AM_MenuEntry* entry) override;
    void setVisible(bool on, uint32_t layerMask, bool withSiblings) override;

    // ---- Rows, for the cells and their interactions
    // The entry shown on data row `row` (the pending entry on the pending row); false beyond the rows.
    bool readEntry(int32_t row, AM_MidiAssign& entry);
    // Writes `entry` back to row `row`: the pending entry, or the editor's copy (a real row's drag marks
    // the table dirty).
    void writeEntry(int32_t row, const AM_MidiAssign& entry);
    bool isPendingRow(int32_t row) { return addingRow && row == getRowCount(); }
    AM_MidiAssign& getPendingEntry() { return pending; }
    // The parameter cell's text of `entry` on `row`.
    std::string parameterText(int32_t row, const AM_MidiAssign& entry);
    // The offered modes (1..3, or 1..5 for an instrument) and types (0..3).
    int32_t getLastOfferedMode() const;
    const std::vector<ParamInfo*>& getLearnableParameters() const { return learnable; }
    const std::vector<std::string>& getModuleNames() const { return moduleNames; }
    // Opens the popup of the parameter, mode or type cell of `row` at `point`.
    void openParameterMenu(AM_Point point, int32_t row);
    void openChoiceMenu(AM_Point point, int32_t row, int32_t column);

    // ---- Actions of the delete and toolbar cells
    void deleteRow(int32_t row);
    void deleteAllMidiAssigns();
    // Sends "SINGLE_MIDI_ASSIGN_CHANGED" for data row `row`.
    void sendChanged(int32_t row);
    // Reloads the editor's copy when the change count `count` differs from the last one seen.
    void followChangeCount(int32_t count);

    // The order the module names are listed in: equal lengths by bytes; of different lengths the shorter
    // first when the longer begins with the shorter without its last character (so "Osc9" before
    // "Osc10"), otherwise by bytes. [any thread]
    static bool moduleNameBefore(const std::string& a, const std::string& b);

private:
    void collectLearnableParameters();
    MidiAssignMap* map() const;
    void send(const char* message, const std::string& data);
    bool chooseName(int32_t row, int32_t column, const char* text);
    void chooseLastClicked(int32_t row, int32_t column, const char* text);
    void chooseParameter(int32_t row, int32_t parameter);

    AM_MidiAssign pending;
    std::vector<ParamInfo*> learnable;
    std::vector<std::string> moduleNames;
    std::string singleModule;
    int32_t lastChangeCount = -1;
    int32_t ticks = 0;
    bool dirty = false;
    OverlayHideState overlays;
};
