#pragma once

#include <cstdint>

#include "AM_View/Controls/lights/AM_View_ImageFilter.h"

// The control of type "StandardFilter": brightness and contrast, gamma, a Gaussian blur, seeded noise, a
// hue/saturation/value shift, an "Overlay" colour laid over the area in a blend mode and a fade, in that
// order, over its parent's area. At its defaults without an overlay colour it changes nothing.
// [GUI thread] for everything.
class AM_View_StandardFilter : public AM_View_ImageFilter {
public:
    AM_View_StandardFilter(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "StandardFilter"; }
    // The parent's bounds whenever there is a parent.
    AM_Rect getDrawBounds() const override { return parentBoundsOrOwn(); }
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    float alpha = 1;
    float brightness = 0;
    float contrast = 0;
    float gammaValue = 1;
    float noise = 0;
    float gauss = 1;
    float hue = 0;
    float saturation = 0;
    float value = 0;
    int32_t colourBlendMode = 4; // overlay

protected:
    AM_Context* filterTarget(AM_Context* painted) override { return paintedOrOffscreen(painted); }
    void process(AM_Context& region) override;
    const char* nullTargetText() const override { return "Standard on NULL"; }
};
