#pragma once

#include <atomic>
#include <cstdint>

#include "AudioModulesFrame/engine/AM_MidiLearnTargets.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"

class AM_AudioMan;

// The engine's MIDI learn and controller assignments: the parameters that wait for the next controller, the
// learn of a moved controller into the product's assignment map (a second controller 32 apart within 10 ms
// makes it a 14-bit pair), the assignments applied to the parameters and pages they name, the edits of the
// map, and the messages that tell the editor and the objects that the assignments changed. The map itself
// lives in the product's audio preferences; without them nothing is learned, applied or edited. The files
// are the engine's to write: a change only marks them pending for its next idle tick.
//
// Private to the engine, which holds one and forwards its calls; it reaches the engine's parameter manager,
// render context, host callback and InterCom object as a friend.
class AM_MidiLearn {
public:
    // `engine` holds this and outlives it.
    explicit AM_MidiLearn(AM_AudioMan& engine) : engine(engine) {}
    AM_MidiLearn(const AM_MidiLearn&) = delete;
    AM_MidiLearn& operator=(const AM_MidiLearn&) = delete;

    // ---- Learn targets and edits of the map [not the audio thread]

    // Replaces the waiting targets with `index` alone; a negative index only withdraws them.
    void start(int32_t index) { targets.start(index); }
    // Adds `index` to the waiting targets (see AM_MidiLearnTargets::add).
    void add(int32_t index) { targets.add(index); }
    // The learn targets no controller has taken yet, and one of them (-1 outside).
    int32_t waitingCount() const { return targets.waitingCount(); }
    int32_t waitingTarget(int32_t i) const { return targets.waitingTarget(i); }
    // Removes the assignments of parameter `index`, or all of them; the files become pending.
    void removeAssigns(int32_t index);
    void clearAssigns();

    // ---- A moved controller [any thread] The thread that delivers the MIDI, normally the audio thread:
    // only tries the map's lock (a movement that finds it taken is not learned or applied), never allocates.

    // Learns the controller for the waiting targets, completes a 14-bit pair and applies every assignment
    // of the controller.
    void handleController(int32_t channel, int32_t controller, int32_t value);

    // ---- The files and the messages

    // Whether a learn or an edit left the files to write; taking clears the mark. [any thread]
    bool takeFilesPending() { return filesPending.exchange(false); }
    // Tells the editor panes ("Preferences", "MidiLearnPane", "MidiAssignMenu") and every object listening
    // for kMessageAssignmentsChanged that the MIDI assignments changed. [not the audio thread]
    void announceChanged();

private:
    MidiAssignMap* assignMap() const;
    void learnController(MidiAssignMap& map, int32_t channel, int32_t controller);
    void detectFourteenBit(MidiAssignMap& map, int32_t channel, int32_t controller);
    void applyAssignments(MidiAssignMap& map, int32_t channel, int32_t controller, int32_t value);
    bool applyAssignment(MidiAssignMap& map, AM_MidiAssign& assign, int32_t controller, int32_t value);
    void movePage(MidiAssignMap& map, int32_t stepMode);
    double secondsSinceEngage() const;

    AM_AudioMan& engine;
    AM_MidiLearnTargets targets;           // set by the editor, taken by the next controller
    std::atomic<bool> filesPending{false}; // learning changed the map; the idle tick writes the files
    double learnTime = -1.0;               // seconds of the last learn, -1: not waiting for a 14-bit pair
    int32_t learnedIndex = -1;             // the map position of the last learned assignment
    AM_MidiAssign learned{};               // a copy of it
    int32_t lastTouchedParameter = -1;     // the parameter last moved through an assignment
};
