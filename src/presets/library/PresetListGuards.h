#pragma once

#include <cstdint>

#include "presets/library/AM_PresetListOwner.h"

// Scope guards of the preset list's operations: what they raise or open comes down or closes on every
// way out, a throw included. [GUI thread]

// Raises a count for the life of a scope.
class PresetListCountRaise {
public:
    explicit PresetListCountRaise(int32_t& count) : count(count) { ++count; }
    ~PresetListCountRaise() { --count; }
    PresetListCountRaise(const PresetListCountRaise&) = delete;
    PresetListCountRaise& operator=(const PresetListCountRaise&) = delete;

private:
    int32_t& count;
};

// An undo step of the owner's (the plug-in's state and current preset as they were), closed at the end of
// the scope with the state after the change. Nothing without an owner.
class PresetListUndoStep {
public:
    explicit PresetListUndoStep(AM_PresetListOwner* owner) : owner(owner) {
        if (owner != nullptr) owner->beginPresetUndo();
    }
    ~PresetListUndoStep() {
        if (owner != nullptr) owner->endPresetUndo();
    }
    PresetListUndoStep(const PresetListUndoStep&) = delete;
    PresetListUndoStep& operator=(const PresetListUndoStep&) = delete;

private:
    AM_PresetListOwner* owner;
};
