#pragma once

#include <cstdint>

#include "AM_View/draw/AM_Rect.h"

class AM_Graphic;
class AM_ViewControl;
class AM_ViewControlHost;

// What a pane's context menu and edit menu ask of the editor: the skins to choose from, the GUI scale,
// text antialiasing, the graphics gamma, saving and injecting a pane's controls and the shared rounded
// panel of "RoundedPane". A view manager offers it by deriving from it; panes find it on their host, and
// without it the menus offer only what a pane knows itself. [GUI thread] for everything.
class AM_View_PaneServices {
public:
    // The GUI scales: the factors of the "GScale" values -3..10 and their names ("DefaultUISize" and the
    // pane's menu).
    static constexpr int32_t kNumGuiScales = 14;
    static constexpr float kGuiScaleFactors[kNumGuiScales] = {0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f,
                                                              1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f};
    static constexpr const char* kGuiScaleNames[kNumGuiScales] = {"70%",  "80%",  "90%",  "100%", "110%",
                                                                  "120%", "130%", "140%", "150%", "160%",
                                                                  "170%", "180%", "190%", "200%"};
    // The menu index that makes the current skin the default one.
    static constexpr int32_t kMakeDefaultSkin = 999;

    // The name of skin `index`, null beyond the last.
    virtual const char* getPaneMenuSkinName(int32_t) const { return nullptr; }
    virtual int32_t getPaneMenuActiveSkin() const { return 0; }
    // Switches to skin `index` (storing the choice), or makes the current skin the default one.
    virtual void choosePaneMenuSkin(int32_t) {}
    // The editor's size in GUI units and the scale its pixels are shown at.
    virtual AM_Rect getPaneMenuEditorBounds() const { return {}; }
    virtual float getPaneMenuGuiScale() const { return 1; }
    // The screen's work area in device pixels; false when unknown (no size is then refused).
    virtual bool getPaneMenuWorkArea(AM_Rect&) const { return false; }
    // Scale `index` 0..13 of the fourteen from 70 % to 200 %: stores it as the engine's "GScale" and
    // resizes the editor.
    virtual void choosePaneMenuGuiScale(int32_t) {}
    virtual bool isPaneMenuTextAntialiasing() const { return true; }
    // Flips the text antialiasing preference and repaints everything.
    virtual void togglePaneMenuTextAntialiasing() {}
    // The name of gamma setting `index`, null beyond the last; the current setting.
    virtual const char* getPaneMenuGammaName(int32_t) const { return nullptr; }
    virtual int32_t getPaneMenuGamma() const { return 2; }
    virtual void choosePaneMenuGamma(int32_t) {}
    // Writes the setup lines of `pane`'s subtree to a file named after it beside the skin's script; false
    // when none was written.
    virtual bool savePaneControls(AM_ViewControl*) { return false; }
    // Reads the injection script into the pane named `name`.
    virtual void injectIntoPane(const char*) {}
    // Opens the skin's script in the desktop's program for it; false when none was started.
    virtual bool editSkinScript() { return false; }
    // The shared rounded panel graphic of "RoundedPane", made on first use; null without one.
    virtual AM_Graphic* getDefaultRoundRect() { return nullptr; }

    // The services of `host`, or null when it offers none.
    static AM_View_PaneServices* of(AM_ViewControlHost* host);

protected:
    ~AM_View_PaneServices() = default;
};
