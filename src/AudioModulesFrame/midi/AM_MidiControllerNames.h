#pragma once

#include <string>
#include <vector>

#include "AudioModulesFrame/core/AM_Types.h"

// One MIDI continuous controller as the framework names it for choice lists.
struct MidiControllerName {
    int number = 0;   // controller number 1 to 119
    std::string name; // "CC 1 Mod Wheel", "CC 3", ...
};

// The process-wide controller list: controllers 1 to 119 in ascending order, built once on first use and
// never rebuilt. Returns the number of records (119). [any thread] The first call builds the list under
// the language's guarded static initialisation, so concurrent first users are safe.
int initMidiControllerNames();

// The records of the list, in list order (builds the list first).
const std::vector<MidiControllerName>& midiControllerNames();

// The names of the list as 32-byte slots, in list order (builds the list first).
std::vector<AM_Name32> midiControllerNameList();
