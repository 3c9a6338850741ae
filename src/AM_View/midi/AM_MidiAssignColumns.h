#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AM_View/tables/AM_TableElements.h"

struct AM_MidiAssign;

// The columns and toolbar buttons of the MIDI-assign table, and the names its cells show. [GUI thread]
namespace AM_MidiAssignColumns {

std::vector<std::unique_ptr<AbstractTableColumn>> makeColumns();
std::vector<std::unique_ptr<TableToolbarButton>> makeButtons();

// The entry of the controller names that shows `assign`'s controller: "1".."127" by controller − 1, and
// for a 14-bit assignment of a controller up to 31 "00+32".."31+63" from 127 on; -1 when there is none
// (controller 0 of another type).
int32_t controllerNameIndex(const AM_MidiAssign& assign);
// The name tables: 16 channels, 159 controllers, 15 modes, 4 types.
const AM_Name32* channelNames();
const AM_Name32* controllerNames();
const AM_Name32* modeNames();
const AM_Name32* typeNames();
constexpr int32_t kNumChannelNames = 16;
constexpr int32_t kNumControllerNames = 127 + 32;

} // namespace AM_MidiAssignColumns
