#pragma once

#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"

// The control named "root" that holds a skin: every script's top-level controls name it as their parent.
// It carries the skin editor's grid (spacing and switch, drawn in edit mode and snapped to while dragging)
// and the skin editor's page-wide values. A press on it is never taken: it tells every object (message 77)
// and passes on. [GUI thread]
class AM_RootView : public AM_ViewControl {
public:
    static constexpr int32_t kDefaultGridSpacing = 20;
    static constexpr int32_t kMinGridSpacing = 8; // the spacings the menu offers and setGridSpacing takes
    static constexpr int32_t kMaxGridSpacing = 32;
    static constexpr int32_t kDefaultCloneArrayCount = 8;
    // An axis snaps when the point lies closer than this to a grid line before it.
    static constexpr float kSnapDistance = 8;

    // Named "root", a container, locked against moving and resizing in edit mode.
    AM_RootView(AM_ViewControlHost* host, const AM_Rect& bounds);

    const char* getTypeName() const override { return "root"; }
    // Message 64 switches the grid and publishes "Grid ON" or "Grid OFF" with the spacing.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Any value on a listener port ("Gamma", "FontGamma", "FontWeight", "FontRenderer", "FontFace",
    // "GridSize") repaints the skin.
    void listenerValueChanged(int32_t index, const float* value) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // The control base's edit menu with the skin editor's own entries: the grid, its spacing, the editing
    // switches, the cloning mode, saving or leaving the edit pane, and the tool panels' keys.
    void buildEditMenu(AM_Point point, bool open) override;
    // The entries above (command 5 in the low 16 bits of the edit menu); the rest goes to the base.
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    // The cloning modes by number: "empty instance", "Param +1" to "Param +16", "next Module".
    static constexpr int32_t kNumCloneModes = 18;
    static const char* getCloneModeName(int32_t mode);
    // In edit mode: a light page with a thin blue frame.
    void drawEditFrame(AM_Context* context) override;
    // In edit mode with the grid on: its lines, every fourth one stronger.
    void drawMarkers(AM_Context* context) override;

    // With the grid on: the offset that moves `point` back onto the grid line before it, per axis, when
    // that line is closer than kSnapDistance. True when either axis snapped.
    bool snapToGrid(AM_Point point, AM_Point& offset) const;

    int32_t getGridSpacing() const { return gridSpacing; }
    // Spacings outside 8..32 are refused.
    void setGridSpacing(int32_t spacing);
    bool isGridVisible() const { return gridVisible != 0; }
    void setGridVisible(bool on);
    // How many controls the 'xarr' command leaves in a row, the prototype and its clone counted; counts
    // outside 2..16 are refused.
    int32_t getCloneArrayCount() const { return cloneArrayCount; }
    void setCloneArrayCount(int32_t count);

private:
    int32_t gridSpacing = kDefaultGridSpacing;
    int32_t gridVisible = 0;
    int32_t cloneArrayCount = kDefaultCloneArrayCount;
};
