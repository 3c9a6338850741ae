/*
 * Supplies the columns and toolbar buttons of the MIDI assignment table, together with the name
 * lists that its cells show. Cells hold no values of their own: an interaction reads the row's
 * entry from the menu each time, and a change reads the entry, alters one field and writes it
 * back. Displayed texts come from fixed name arrays, so each value is first turned into an index
 * into its array. makeColumns and makeButtons put the parts together and hand ownership to the
 * caller.
 */
#include "AM_View/midi/AM_MidiAssignColumns.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "AM_View/draw/AM_Context.h"
#include "AM_View/midi/AM_View_MidiAssignMenu.h"
#include "AM_View/tables/AM_TableColumns.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"

namespace {

constexpr float kMidiDragSensitivity = 2.0f / 17.0f;

// Gives null for a null table or one of another class, so callers test the result before they use
// it.
AM_View_MidiAssignMenu* midiMenuOf(AM_View_AbstractTableControl* table) {
    return dynamic_cast<AM_View_MidiAssignMenu*>(table);
}

// The row's entry read, changed by `change` and written back.
template <class Change>
void changeMidiEntry(AM_View_AbstractTableControl* table, int32_t row, Change change) {
    AM_View_MidiAssignMenu* menu = midiMenuOf(table);
    AM_MidiAssign entry;
    // If the entry cannot be read, nothing is written. Otherwise the whole entry goes back, with
    // the fields that `change` did not touch as they were read.
    if (menu == nullptr || !menu->readEntry(row, entry)) return;
    change(entry);
    menu->writeEntry(row, entry);
}

class MidiAssignMenu_ChannelInteraction final : public DragIntValueInteraction {
public:
    MidiAssignMenu_ChannelInteraction() : DragIntValueInteraction(kMidiDragSensitivity, 1, 16) {}
    int32_t getValue(int32_t r) override {
        AM_MidiAssign entry;
        AM_View_MidiAssignMenu* menu = midiMenuOf(table);
        // A failed read gives 0, which lies outside the range 1 to 16 and becomes index -1 in
        // getValueIndex.
        return menu != nullptr && menu->readEntry(r, entry) ? entry.channel : 0;
    }
    void setValue(int32_t r, int32_t value) override {
        changeMidiEntry(table, r, [value](AM_MidiAssign& e) { e.channel = static_cast<uint8_t>(value); });
    }
    // Channels count from 1 and the name array from 0: channel 10 has index 9, which holds "10".
    int32_t getValueIndex(int32_t r) override { return getValue(r) - 1; }
};

class MidiAssignMenu_ControllerInteraction final : public DragIntValueInteraction {
public:
    MidiAssignMenu_ControllerInteraction() : DragIntValueInteraction(kMidiDragSensitivity, 1, 127) {}
    int32_t getValue(int32_t r) override {
        AM_MidiAssign entry;
        AM_View_MidiAssignMenu* menu = midiMenuOf(table);
        return menu != nullptr && menu->readEntry(r, entry) ? entry.controller : 0;
    }
    void setValue(int32_t r, int32_t value) override {
        changeMidiEntry(table, r, [value](AM_MidiAssign& e) { e.controller = static_cast<uint8_t>(value); });
    }
    // Reads the whole entry instead of using getValue, because the index depends on the controller
    // type as well as the number.
    int32_t getValueIndex(int32_t r) override {
        AM_MidiAssign entry;
        AM_View_MidiAssignMenu* menu = midiMenuOf(table);
        if (menu == nullptr || !menu->readEntry(r, entry)) return -1;
        return AM_MidiAssignColumns::controllerNameIndex(entry);
    }
};

// Mode (column 3) or type (column 4), chosen from a popup menu.
class MidiAssignMenu_ChoiceInteraction final : public ValueChooserMenuInteraction {
public:
    explicit MidiAssignMenu_ChoiceInteraction(int32_t menuColumn) : column(menuColumn) {}
    int32_t getValue(int32_t r) override {
        AM_MidiAssign entry;
        AM_View_MidiAssignMenu* menu = midiMenuOf(table);
        // A failed read gives -1 here, not 0 as for channel and controller.
        if (menu == nullptr || !menu->readEntry(r, entry)) return -1;
        return column == AM_View_MidiAssignMenu::kMenuColumnMode ? entry.stepMode : entry.controllerType;
    }
    // The conditional picks the field itself, not a copy of its value, so the assignment goes into
    // the entry. The value is stored unchanged and has to be a position in modeNames or typeNames.
    void setValue(int32_t r, int32_t value) override {
        const bool mode = column == AM_View_MidiAssignMenu::kMenuColumnMode;
        changeMidiEntry(table, r, [value, mode](AM_MidiAssign& e) {
            (mode ? e.stepMode : e.controllerType) = static_cast<uint8_t>(value);
        });
    }
    bool onMouseDown(AM_Point point, uint32_t, int32_t r) override {
        if (AM_View_MidiAssignMenu* menu = midiMenuOf(table)) menu->openChoiceMenu(point, r, column);
        return false;
    }

private:
    int32_t column;
};

// Has no integer value to drag or choose; a click leaves the whole choice to the menu's parameter
// popup.
class MidiAssignMenuTable_ParameterInteraction final : public AbstractTableColumnInteraction {
public:
    bool onMouseDown(AM_Point point, uint32_t, int32_t r) override {
        if (AM_View_MidiAssignMenu* menu = midiMenuOf(table)) menu->openParameterMenu(point, r);
        return false;
    }
    bool isActive() const override { return false; }
};

class MidiAssignMenuTable_DeleteInteraction final : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(AM_Point, uint32_t, int32_t r) override {
        if (AM_View_MidiAssignMenu* menu = midiMenuOf(table)) menu->deleteRow(r);
        return false;
    }
};

class MidiAssignMenuTable_AddNewRowInteraction final : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(AM_Point, uint32_t, int32_t) override {
        AM_View_MidiAssignMenu* menu = midiMenuOf(table);
        if (menu == nullptr) return false;
        // A reference to the menu's own pending entry, so the change below takes effect without
        // writeEntry. The other fields keep what they last held.
        AM_MidiAssign& pending = menu->getPendingEntry();
        // The two selected modes are not carried over into a new row, which starts in normal mode
        // instead. This is settled before the adding state is switched on.
        if (pending.stepMode == kStepSelected || pending.stepMode == kStepFineSelected)
            pending.stepMode = kStepNormal;
        menu->setAddingRow(true);
        return false;
    }
};

// A toolbar action on the whole table, so the row passed in is ignored.
class MidiAssignMenuTable_DeleteAllInteraction final : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(AM_Point, uint32_t, int32_t) override {
        if (AM_View_MidiAssignMenu* menu = midiMenuOf(table)) menu->deleteAllMidiAssigns();
        return false;
    }
};

class MidiAssignMenuTableColumn_Parameter final : public AbstractTableColumn {
public:
    MidiAssignMenuTableColumn_Parameter()
        : AbstractTableColumn("Parameter", AM_View_MidiAssignMenu::kParameterColumn, 0,
                              std::make_unique<MidiAssignMenuTable_ParameterInteraction>()) {}
    std::string getWidthPropertyName() const override { return "widthParamName"; }
    void paintCell(AM_Context* context, int32_t dataRow, float y, float, AM_Colour* border, AM_Colour* text,
                   AM_Colour* background) override {
        AM_View_MidiAssignMenu* menu = midiMenuOf(table);
        AM_MidiAssign entry;
        // Comes before the test for the pending row, so that row too is painted only if readEntry
        // succeeds for it.
        if (menu == nullptr || !menu->readEntry(dataRow, entry)) return;
        if (menu->isPendingRow(dataRow)) {
            // The highlight colour replaces both the border and the text colour, which sets the
            // unfinished row apart from the assigned ones.
            AM_Colour* highlight = menu->getWorkingColour(AM_View_AbstractTableControl::kTextHighLight);
            menu->drawCellText(x, context, " -not assigned- ", y, width, highlight, highlight, background,
                               menu->getFontAlignment());
            return;
        }
        // The text is a temporary that lives until the call returns, so its pointer is good for
        // this call only.
        menu->drawCellText(x, context, menu->parameterText(dataRow, entry).c_str(), y, width, border, text,
                           background, 0);
    }
};

// An enum column with a width property name of its own.
class MidiAssignMenuTableColumn_Enum final : public GenericTableColumn_Enum {
public:
    MidiAssignMenuTableColumn_Enum(const char* name, int32_t id, const char* widthName,
                                   const AM_Name32* names, int32_t count,
                                   std::unique_ptr<IntValueInteraction> interaction)
        : GenericTableColumn_Enum(name, id, names, count, std::move(interaction)), widthName(widthName) {}
    std::string getWidthPropertyName() const override { return widthName; }

private:
    std::string widthName;
};

class MidiAssignMenuTableColumn_Delete final : public GenericTableColumn_NoHeaderTrigger {
public:
    MidiAssignMenuTableColumn_Delete()
        : GenericTableColumn_NoHeaderTrigger("Delete", AM_View_MidiAssignMenu::kDeleteColumn, "Delete",
                                             std::make_unique<MidiAssignMenuTable_DeleteInteraction>()) {}
    std::string getWidthPropertyName() const override { return "widthDelete"; }
};

// Adds property names for width and offset to any toolbar button class, so the add and the
// delete-all button share this code and differ only in `Base` and the strings passed in.
template <class Base> class MidiTableButton final : public Base {
public:
    MidiTableButton(const char* name, bool wide, const char* widthName, const char* offsetName,
                    std::unique_ptr<AbstractTableColumnInteraction> action)
        : Base(name, wide, std::move(action)), widthName(widthName), offsetName(offsetName) {}
    std::string getWidthPropertyName() const override { return widthName; }
    std::string getOffsetXPropertyName() const override { return offsetName; }

private:
    std::string widthName;
    std::string offsetName;
};

// Makes consecutive numbers as text: N = 3 and `first` = 1 give "1", "2", "3".
template <std::size_t N> std::array<AM_Name32, N> numberedMidiNames(int32_t first) {
    std::array<AM_Name32, N> names{};
    for (std::size_t i = 0; i < N; ++i)
        std::snprintf(names[i].text, sizeof names[i].text, "%d", first + static_cast<int32_t>(i));
    return names;
}

// The menu names of an enumeration whose texts the assignment map owns.
template <std::size_t N, typename NameOf> std::array<AM_Name32, N> namesOf(NameOf nameOf) {
    std::array<AM_Name32, N> names{};
    for (std::size_t i = 0; i < N; ++i)
        names[i] = AM_Name32(nameOf(static_cast<int32_t>(i)));
    return names;
}

} // namespace

namespace AM_MidiAssignColumns {

const AM_Name32* channelNames() {
    // Built on the first call and kept for the rest of the program, so the returned pointer stays
    // valid. The other name functions do the same.
    static const auto names = numberedMidiNames<kNumChannelNames>(1);
    return names.data();
}

const AM_Name32* controllerNames() {
    static const auto names = [] {
        std::array<AM_Name32, kNumControllerNames> all{};
        const auto plain = numberedMidiNames<127>(1);
        std::copy(plain.begin(), plain.end(), all.begin());
        // Positions 0 to 126 hold the plain numbers 1 to 127, and 127 to 158 hold the 14-bit
        // pairs. A pair joins a controller from 0 to 31 with the one 32 above it, as MIDI defines
        // it: i = 7 gives "07+39" at position 134.
        for (int32_t i = 0; i < 32; ++i)
            std::snprintf(all[std::size_t(127 + i)].text, sizeof all[0].text, "%02d+%02d", i, i + 32);
        return all;
    }();
    return names.data();
}

const AM_Name32* modeNames() {
    static const auto names = namesOf<kNumStepModes>(MidiAssignMap::stepModeName);
    return names.data();
}

const AM_Name32* typeNames() {
    static const auto names = namesOf<kNumControllerTypes>(MidiAssignMap::controllerTypeName);
    return names.data();
}

// Has to match the order built in controllerNames. Controller 7 gives 134 ("07+39") as a 14-bit
// type and 6 ("7") as any other. A 14-bit entry above 31 has no pair and falls back to its plain
// number, so 40 gives 39. Controller 0 without a pair gives -1, which is no position in the array.
int32_t controllerNameIndex(const AM_MidiAssign& assign) {
    if (assign.controllerType == kControllerContinuous14 && assign.controller <= 31)
        return assign.controller + 127;
    return assign.controller - 1;
}

// Each column gets an interaction object of its own. Mode and type use the same class and are told
// apart by the menu column passed to it, so that constant has to agree with the name list beside
// it.
std::vector<std::unique_ptr<AbstractTableColumn>> makeColumns() {
    using Menu = AM_View_MidiAssignMenu;
    std::vector<std::unique_ptr<AbstractTableColumn>> columns;
    columns.push_back(std::make_unique<MidiAssignMenuTableColumn_Parameter>());
    columns.push_back(std::make_unique<MidiAssignMenuTableColumn_Enum>(
        "Channel", Menu::kChannelColumn, "widthChannel", channelNames(), kNumChannelNames,
        std::make_unique<MidiAssignMenu_ChannelInteraction>()));
    columns.push_back(std::make_unique<MidiAssignMenuTableColumn_Enum>(
        "Controller", Menu::kControllerColumn, "widthControllerNr", controllerNames(), kNumControllerNames,
        std::make_unique<MidiAssignMenu_ControllerInteraction>()));
    columns.push_back(std::make_unique<MidiAssignMenuTableColumn_Enum>(
        "Mode", Menu::kModeColumn, "widthMode", modeNames(), kNumStepModes,
        std::make_unique<MidiAssignMenu_ChoiceInteraction>(Menu::kMenuColumnMode)));
    // The width property of this column is called "widthResolution", which does not follow from
    // its heading "Type".
    columns.push_back(std::make_unique<MidiAssignMenuTableColumn_Enum>(
        "Type", Menu::kTypeColumn, "widthResolution", typeNames(), kNumControllerTypes,
        std::make_unique<MidiAssignMenu_ChoiceInteraction>(Menu::kMenuColumnType)));
    columns.push_back(std::make_unique<MidiAssignMenuTableColumn_Delete>());
    return columns;
}

// The buttons reuse the column interaction classes for their actions, and each button owns its
// action.
std::vector<std::unique_ptr<TableToolbarButton>> makeButtons() {
    std::vector<std::unique_ptr<TableToolbarButton>> buttons;
    buttons.push_back(std::make_unique<MidiTableButton<TableToolbarAddRowButton>>(
        "Add", false, "widthAddButton", "offsetXAddButton",
        std::make_unique<MidiAssignMenuTable_AddNewRowInteraction>()));
    buttons.push_back(std::make_unique<MidiTableButton<TableToolbarDeleteAllButton>>(
        "Delete All", true, "widthDeleteAll", "offsetXDeleteAll",
        std::make_unique<MidiAssignMenuTable_DeleteAllInteraction>()));
    return buttons;
}

} // namespace AM_MidiAssignColumns
