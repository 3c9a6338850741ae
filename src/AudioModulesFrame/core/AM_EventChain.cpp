/*
 * Passes events down a linked chain by recursion: by default each link runs its own handler, then
 * calls the next, so a receive call returns only after the later links have finished.
 */
#include "AudioModulesFrame/core/AM_EventChain.h"

void AM_MidiEventChain::handleEvent(int32_t, int32_t, float, float, int32_t) {}

void AM_MidiEventChain::receiveEvent(int32_t type, int32_t id, float value1, float value2, int32_t offset) {
    handleEvent(type, id, value1, value2, offset);
    // The handler returns nothing, so it cannot stop or alter the event; that takes an override of
    // receiveEvent or forwardEvent.
    forwardEvent(type, id, value1, value2, offset);
}

void AM_MidiEventChain::forwardEvent(int32_t type, int32_t id, float value1, float value2, int32_t offset) {
    if (next != nullptr) next->receiveEvent(type, id, value1, value2, offset);
}

void AM_GateEventChain::handleGateEvent(int32_t, int32_t, float, float, int32_t) {}

void AM_GateEventChain::receiveGateEvent(int32_t type, int32_t id, float value1, float value2,
                                         int32_t offset) {
    handleGateEvent(type, id, value1, value2, offset);
    forwardGateEvent(type, id, value1, value2, offset);
}

void AM_GateEventChain::forwardGateEvent(int32_t type, int32_t id, float value1, float value2,
                                         int32_t offset) {
    // A null `next` ends the recursion, so the links must not form a ring.
    if (next != nullptr) next->receiveGateEvent(type, id, value1, value2, offset);
}
