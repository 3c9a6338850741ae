#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "SnapshotDial": selects one of N snapshots of a set of parameters. The engine keeps
// one copy per snapshot of every snapshot parameter at evenly spaced indexes: the copy for snapshot k of
// the parameter b whose copy for snapshot 1 is its alias a lies at b + (a - b) x k. Selecting snapshot k
// re-binds every control of the editor bound to such a parameter to its copy for k (message 68).
//
// The N positions lie on a ring, 0 at 12 o'clock, clockwise. A click on the ring selects a snapshot; a drag
// in the centre turns the dial's own value (port 0, 0..N over one turn) and, with "AutoSelect", selects
// the nearest position as it turns. The ring's context menu copies, pastes and interpolates snapshots;
// port 1 shows a meter position on the ring. The snapshot parameters are stored as "s_parameter" and
// "s_offset" lines.
//
// A position count below 1 never divides: the dial keeps 8 positions. Snapshot ids outside 0..63, a 65th
// parameter and module names over 15 characters are refused with a log line; a copy outside the engine's
// parameters is skipped.
// Threads: [GUI thread] for everything but setParameterValue, which host automation may call (it stores
// the value and asks for a redraw).
class AM_View_SnapshotDial : public AM_ViewControl {
public:
    static constexpr int32_t kValuePort = 0;
    static constexpr int32_t kMeterPort = 1;
    static constexpr int32_t kMaxSnapshotParams = 64;
    // Turning works on an angle of 336 units per turn.
    static constexpr float kTurnUnits = 336;
    // A point of the ring lies farther than this share of the half width from the centre.
    static constexpr float kRingShare = 0.65f;
    // Commands of the ring and centre menus and of the edit menu (tag 5, index in the high 16 bits).
    static constexpr int32_t kCommand = 5;
    enum MenuIndex : int32_t {
        kAutoSelect = 1,
        kInterpolateBackward = 20,
        kInterpolateForward = 21,
        kCopy = 30,
        kPaste = 31,
    };
    enum EditIndex : int32_t { kAddParam = 1, kRemoveParam = 2, kFirstAlias = 3 };

    AM_View_SnapshotDial(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "SnapshotDial"; }
    // Port 0 sets N to its parameter's maximum (below 1: N stays).
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    void setParameterValue(int32_t port, const float* value) override;
    // Ring: primary selects, secondary opens the ring menu. Centre: primary starts a drag, secondary opens
    // the centre menu ("AutoSelect", MIDI learn, assignment).
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    // On the ring the dial moves to the position clicked.
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // One position per notch; with Shift (kind's bit 1) one 336th of a turn.
    void mouseWheel(int32_t kind, float delta) override;
    // Polls the meter: a change above 0.01 redraws.
    void timer() override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    // The base's items, then "Add SnapShotParam" (per module), "Remove SnapShotParam" and "Set AliasParam".
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;
    bool hasRoundOutline() const override { return true; }
    // The base's lines, then one "s_parameter" line per snapshot parameter and "s_offset" for those with an
    // alias.
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* text) override;

    // The parameter index of the copy for snapshot `snapshot` of snapshot parameter `index`; 0 for none
    // (no base, or a copy outside the engine's parameters).
    virtual int32_t snapshotParameter(int32_t index, int32_t snapshot) const;

    // The ring position of `point`, -1 in the centre.
    int32_t ringPositionAt(AM_Point point) const;
    // Selects snapshot `snapshot`: re-binds the controls when it differs from the selection.
    void selectSnapshot(int32_t snapshot);
    // Appends a snapshot parameter (false when all 64 are taken) and sets an alias.
    bool addSnapshotParam(int32_t parameter);
    void setAliasParam(int32_t index, int32_t parameter);
    void removeSnapshotParam(int32_t parameter);

    int32_t getSelectedSnapshot() const { return selectedSnapshot; }
    float getDialValue() const { return dialValue; }
    float getMeterValue() const { return meterValue; }
    float getPositionCount() const { return positionCount; }
    bool isAutoSelect() const { return autoSelect; }
    int32_t getSnapshotParamCount() const { return snapshotParamCount; }
    int32_t getSnapshotParam(int32_t index) const {
        return snapshotParams.at(static_cast<std::size_t>(index));
    }
    int32_t getAliasParam(int32_t index) const { return aliasParams.at(static_cast<std::size_t>(index)); }

private:
    // N as the loops and divisions use it: at least 1.
    int32_t positions() const;
    void turnBy(float amount);
    void addChangeUndo(int32_t parameter);
    float parameterValue(int32_t parameter) const;
    void setParameter(int32_t parameter, float value);
    bool takesValue(int32_t parameter) const;
    bool openRingMenu(AM_Point point, int32_t position);
    bool openCentreMenu(AM_Point point);
    void copySnapshot();
    void pasteSnapshot();
    void interpolate(bool forward);
    void interpolateStep(int32_t from, int32_t to, int32_t step, float factor);
    void addParameterMenus();
    void writeParameterLine(std::FILE* file, const char* name, int32_t id, int32_t parameter);
    int32_t parameterOfLine(const char* text) const;

    float positionCount = 8;
    float dialValue = 0;
    float meterValue = 0;
    int32_t selectedSnapshot = 0;
    bool autoSelect = true;
    int32_t interpolateTarget = 0;
    int32_t menuSnapshot = 0;
    int32_t snapshotParamCount = 0;
    std::array<int32_t, kMaxSnapshotParams> snapshotParams{};
    std::array<int32_t, kMaxSnapshotParams> aliasParams{};
    std::array<float, kMaxSnapshotParams> scrapBook{};
    bool scrapBookValid = false;
    float lastMouseY = 0;
};
