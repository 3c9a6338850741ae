#pragma once

#include <cstdint>

// One link of the chain through which MIDI events reach every object that takes them, in tree order.
// Event: type (0 note, 2 pitch bend, 4 aftertouch, ...), id (channel or note), two values, and the frame
// offset inside the current chunk. [audio thread] during MIDI dispatch.
class AM_MidiEventChain {
public:
    virtual ~AM_MidiEventChain() = default;

    // What this link does with an event; nothing by default.
    virtual void handleEvent(int32_t type, int32_t id, float value1, float value2, int32_t offset);
    // Handles the event, then passes it on.
    virtual void receiveEvent(int32_t type, int32_t id, float value1, float value2, int32_t offset);
    // Passes the event to the next link, if any.
    virtual void forwardEvent(int32_t type, int32_t id, float value1, float value2, int32_t offset);

    AM_MidiEventChain* next = nullptr;
};

// The same for gate events. The operations carry their own names so that an object taking both kinds of
// events overrides each chain separately.
class AM_GateEventChain {
public:
    virtual ~AM_GateEventChain() = default;

    virtual void handleGateEvent(int32_t type, int32_t id, float value1, float value2, int32_t offset);
    virtual void receiveGateEvent(int32_t type, int32_t id, float value1, float value2, int32_t offset);
    virtual void forwardGateEvent(int32_t type, int32_t id, float value1, float value2, int32_t offset);

    AM_GateEventChain* next = nullptr;
};
