/*
 * Builds the display names of MIDI controllers once and hands them out as records or as fixed-size
 * names. Each name starts with "CC" and the number, followed by a numbered group name, a label
 * from the table or nothing. The accessors all go through midiControllerNames, so whichever runs
 * first triggers the build.
 */
#include "AudioModulesFrame/midi/AM_MidiControllerNames.h"

#include <string>

namespace {

constexpr int kFirstController = 1;
// MIDI reserves the numbers from 120 up for channel mode messages.
constexpr int kLastController = 119;

// The label that follows "CC <number> " for the controllers that carry one; null for the plain name.
// Controller 9 has an empty label, so its name keeps the separating blank ("CC 9 ").
const char* controllerLabel(int number) {
    switch (number) {
    case 1:
        return "Mod Wheel";
    case 2:
        return "Breath";
    case 4:
        return "Foot Ctrl";
    case 5:
        return "Portamento";
    case 7:
        return "Volume";
    case 8:
        return "Balance";
    case 9:
        return "";
    case 10:
        return "Pan";
    case 11:
        return "Expression";
    case 12:
        return "Effects 1";
    case 13:
        return "Effects 2";
    case 16:
        return "General 1";
    case 17:
        return "General 2";
    case 18:
        return "General 3";
    case 19:
        return "General 4";
    case 64:
        return "Sustain";
    case 65:
        return "Portamento";
    case 66:
        return "Sostenuto";
    case 67:
        return "Soft Pedal";
    case 68:
        return "Legato";
    case 69:
        return "Hold 2";
    case 80:
        return "General 5";
    case 81:
        return "General 6";
    case 82:
        return "General 7";
    case 83:
        return "General 8";
    case 84:
        return "Portamento";
    default:
        return nullptr;
    }
}

std::string controllerName(int number) {
    std::string name = "CC " + std::to_string(number);
    // Numbered from the start of the range: 70 becomes "CC 70 Sound 1" and 79 "CC 79 Sound 10".
    if (number >= 70 && number <= 79) return name + " Sound " + std::to_string(number - 69);
    // Likewise 91 becomes "CC 91 FX1 Depth" and 95 "CC 95 FX5 Depth".
    if (number >= 91 && number <= 95) return name + " FX" + std::to_string(number - 90) + " Depth";
    if (const char* label = controllerLabel(number)) return name + " " + label;
    return name;
}

std::vector<MidiControllerName> buildList() {
    std::vector<MidiControllerName> list;
    // 119 - 1 + 1 = 119 records. The record of a controller stands at its number minus 1, so 64 is
    // at index 63.
    list.reserve(kLastController - kFirstController + 1);
    for (int number = kFirstController; number <= kLastController; ++number)
        list.push_back({number, controllerName(number)});
    return list;
}

} // namespace

const std::vector<MidiControllerName>& midiControllerNames() {
    static const std::vector<MidiControllerName> list = buildList();
    return list;
}

int initMidiControllerNames() {
    // Calling this early moves the allocations of the build away from the first real use.
    return static_cast<int>(midiControllerNames().size());
}

std::vector<AM_Name32> midiControllerNameList() {
    // A new vector for each call, which the caller owns. The longest names, such as "CC 11
    // Expression", have 16 characters and so fit the 32-byte slots.
    std::vector<AM_Name32> names;
    names.reserve(midiControllerNames().size());
    for (const MidiControllerName& controller : midiControllerNames())
        names.emplace_back(controller.name.c_str());
    return names;
}
