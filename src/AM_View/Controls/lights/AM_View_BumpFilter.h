#pragma once

#include <cstdint>

#include "AM_View/Controls/lights/AM_View_ImageFilter.h"

// The control of type "BumpFilter": reads the alpha of the parent pane's composed pixels as a height
// field and lights it from the upper left, brightening the slopes that face the light by highLight and
// darkening the others by shade. A flat area keeps its colours and alpha. [GUI thread] for everything.
class AM_View_BumpFilter : public AM_View_ImageFilter {
public:
    AM_View_BumpFilter(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "BumpFilter"; }
    // The parent's bounds whenever there is a parent.
    AM_Rect getDrawBounds() const override { return parentBoundsOrOwn(); }
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // The pass itself, on the whole of `region`, in place (rows from the top, pixels from the left).
    static void applyBump(AM_Context& region, float highLight, float shade);

    float highLight = 1;
    float shade = 1;

protected:
    void process(AM_Context& region) override;
    const char* nullTargetText() const override { return "Bump on NULL"; }
};
