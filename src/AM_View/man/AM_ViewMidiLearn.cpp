/*
 * Tells the engine which parameters learn a MIDI controller and mirrors that list for the editor.
 * Each command goes through writeCommand first, and the list changes only when the record was
 * written, so a failed command leaves it as it was. The modes sent are 0 to assign, 1 to start (or
 * to cancel, with target -1), 3 to add and 4 to clear.
 */
#include "AM_View/man/AM_ViewMidiLearn.h"

#include <algorithm>

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/man/AM_ParameterBlock.h"
#include "AudioModulesFrame/base/AM_Debug.h"

bool AM_ViewMidiLearn::writeCommand(int32_t target, int32_t mode) {
    const ParamInfo* command = bridge != nullptr ? bridge->findParameter("PCore", "MidiC") : nullptr;
    if (command == nullptr) {
        AM_STD::debugPrintf("MIDI learn command %d for %d not sent: the engine has no PCore MidiC", mode,
                            target);
        return false;
    }
    const int32_t record[2] = {target, mode};
    writeParameterBlock(*bridge, *command, record, sizeof record);
    return true;
}

void AM_ViewMidiLearn::setTargets(int32_t target, int32_t count) {
    targets.fill(-1);
    targets[0] = count > 0 ? target : -1;
    numTargets = count;
}

void AM_ViewMidiLearn::start(int32_t target) {
    if (!writeCommand(target, 1)) return;
    setTargets(target, 1);
}

void AM_ViewMidiLearn::learnAdditional(int32_t target) {
    if (!writeCommand(target, 3)) return;
    // With seven waiting, the eighth goes to index 7 and the count becomes 8; after that the list
    // stays as it is.
    if (numTargets < kMaxTargets) targets[static_cast<std::size_t>(numTargets++)] = target;
}

void AM_ViewMidiLearn::send(int32_t target) {
    if (!writeCommand(target, 0)) return;
    setTargets(-1, 0);
}

void AM_ViewMidiLearn::clearAllAssigns() {
    if (!writeCommand(0, 4)) return;
    setTargets(-1, 0);
}

void AM_ViewMidiLearn::cancel() {
    if (!writeCommand(-1, 1)) return;
    setTargets(-1, 0);
}

bool AM_ViewMidiLearn::isTarget(int32_t id) const {
    // The search stops at numTargets, so the -1 in unused slots is not taken for a target.
    return std::find(targets.begin(), targets.begin() + numTargets, id) != targets.begin() + numTargets;
}
