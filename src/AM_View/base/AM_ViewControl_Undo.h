#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AM_View/base/AM_UndoObject.h"
#include "AM_View/draw/AM_Rect.h"
#include "AudioModulesFrame/core/AM_Types.h"

class AM_ViewControl;
class AM_ViewControlHost;

// The undo records of controls. [GUI thread] for everything.

// One parameter's value: the value when the edit began and when it ended. Float kinds (integer,
// continuous, XY, parameter reference) keep floats; complex parameters a copy of their data block.
class AM_ViewControl_ParameterUndo : public AM_UndoObject {
public:
    // Reads the value the edit starts from through the host's bridge.
    AM_ViewControl_ParameterUndo(AM_ViewControlHost* host, const char* name, ParamInfo* parameter,
                                 AM_ViewControl* control);
    // Reads the value now; false when it equals the starting value.
    bool end() override;
    void undo() override;
    void redo() override;
    bool refersTo(const AM_ViewControl* c) const override { return c == control; }
    // A later record of the same parameter: this one holds the value from before both.
    bool covers(const AM_UndoObject& later) const override;

private:
    bool readValue(float& value, std::vector<uint8_t>& block) const;
    void sendValue(float value, const std::vector<uint8_t>& block) const;

    AM_ViewControlHost* host;
    ParamInfo* parameter;
    AM_ViewControl* control;
    float oldValue = 0;
    float newValue = 0;
    std::vector<uint8_t> oldBlock;
    std::vector<uint8_t> newBlock;
};

// The whole plug-in state with the current preset of the list "Presets", before and after an edit of a
// parameter that replaces the state.
class AM_ViewControl_StateUndo : public AM_UndoObject {
public:
    struct Snapshot {
        std::vector<uint8_t> state;
        std::string presetName;
        std::string presetExtension;
    };

    // Named "preset"; captures the state before the edit when there is a host.
    AM_ViewControl_StateUndo(AM_ViewControlHost* host, const char* ignored, AM_ViewControl* control);
    bool end() override;
    void undo() override;
    void redo() override;
    virtual void captureState(Snapshot& snapshot);
    bool refersTo(const AM_ViewControl* c) const override { return c == control; }

private:
    void restore(const Snapshot& snapshot);

    AM_ViewControlHost* host;
    AM_ViewControl* control;
    Snapshot before;
    Snapshot after;
};

// A control's position (a move) or rectangle (a resize).
class AM_ViewControl_BoundsUndo : public AM_UndoObject {
public:
    AM_ViewControl_BoundsUndo(AM_ViewControl* control, const char* name, bool resize);
    bool end() override;
    void undo() override;
    void redo() override;
    bool refersTo(const AM_ViewControl* c) const override { return c == control; }

private:
    void restore(const AM_Rect& target);

    AM_ViewControl* control;
    AM_Rect oldBounds;
    AM_Rect newBounds{};
    bool resize;
};

// A control taken out of the tree when its group closes. While the deletion is in effect (done) the record
// owns the control and destroys it with itself; once undone the control lives in the tree again and the
// tree destroys it. Either way it is destroyed exactly once.
class AM_ViewControl_DeleteUndo : public AM_UndoObject {
public:
    // Records `control` with its parent and previous sibling (null when it was the first child).
    AM_ViewControl_DeleteUndo(const char* name, AM_ViewControl* control);
    ~AM_ViewControl_DeleteUndo() override;
    // Takes the control out of the tree and marks it disposed; true.
    bool end() override;
    // Puts it back in its place: after its previous sibling, else first, else as the only child.
    void undo() override;
    void redo() override { end(); }
    bool refersTo(const AM_ViewControl* c) const override {
        return c == control || c == parent || c == previous;
    }
    AM_ViewControl* getControl() const { return control; }

private:
    AM_ViewControl* control;
    AM_ViewControl* parent;
    AM_ViewControl* previous;
    bool removed = false;
};
