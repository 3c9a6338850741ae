#pragma once

#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"

class AM_Graphic;

// The control of type "CompositeView": a skin designer's look at one graphic of the skin at a time. It
// steps through the view manager's graphics list (clicks, double clicks, the arrow keys, two listener
// ports a momentary button may drive, the path submenus of its menu) and tunes the shown graphic's six
// image adjustments through listener ports that ordinary controls such as sliders feed; when the graphic
// changes, those controls are set to its accumulated adjustments (sliders also to each adjustment's
// range). Its menu copies the accumulated adjustments into a clipboard that every composite view of the
// process shares, pastes them as a graphic's own, resets them, and hands the graphic to the view
// manager's graphic clipboard. The graphic is drawn fitted into the bounds, keeping its aspect and never
// enlarged, over a grey background that a listener port sets. The view never owns a graphic: they all
// live in the view manager's list until the view manager goes.
//
// Threads: [GUI thread] for everything.
class AM_View_CompositeView : public AM_ViewControl {
public:
    // The listener ports.
    enum ListenerPort : int32_t {
        kPortPrevious = 0,
        kPortNext = 1,
        kPortBackground = 2,
        kPortValue = 3,
        kPortFirstAdjustment = 4, // Exposure; Offset, Gamma, Hue, Saturation and Brightness follow
    };
    // Context 0, tag 5: the view's own menu items; tag 4: a graphic of the path submenus.
    static constexpr int32_t kCommandCopyAdjustments = 0x10005;
    static constexpr int32_t kCommandPasteAdjustments = 0x20005;
    static constexpr int32_t kCommandResetAdjustments = 0x30005;
    static constexpr int32_t kCommandCopyGraphic = 0x40005;
    static constexpr int32_t kCommandEditCopied = 0x50005;
    static constexpr int32_t kCommandGraphicTag = 4;

    AM_View_CompositeView(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "CompositeView"; }
    // Steps on a non-zero value of the two stepping ports (a button's release, 0, does nothing); sets the
    // background grey or the drawn value; sets an adjustment of the shown graphic (dropped without one).
    void listenerValueChanged(int32_t index, const float* value) override;
    // The next graphic.
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // A plain click shows the next graphic and starts no drag; the secondary button opens the menu.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // Left and right arrows step back and forth.
    bool keyDown(int32_t character, uint32_t modifiers) override;
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    void draw(AM_Context* context) override;

    // The next graphic of the list, the first after the last (or without one).
    void nextGraphic();
    // The previous graphic of the list, the last before the first (or without one).
    void previousGraphic();
    // Sets the controls the adjustment ports listen to to the graphic's accumulated adjustments (the
    // defaults without a graphic); sliders also take each adjustment's range and default.
    void syncAdjustmentControls();
    AM_Graphic* getCurrentGraphic() const { return currentGraphic; }
    // Where draw puts the current graphic: fitted into the bounds, centred; empty without one or for a
    // graphic without an area.
    AM_Rect fittedRect();

private:
    void showGraphic(AM_Graphic* graphic);
    // The menu of the secondary button.
    void openMenu(AM_Point point);
    void setOwnAdjustments(const float* values);

    AM_Graphic* currentGraphic = nullptr;
    float value = 0;
    float backgroundGrey = 0;
    // Set while the listened controls are being set, so that their values coming back are not taken as
    // the user's edits of the graphic's own adjustments.
    bool syncing = false;
};
