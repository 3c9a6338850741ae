#pragma once

#include <cstdint>

#include "AM_View/graphics/AM_Shape.h"

// The rectangular panel shapes: a plain rounded rectangle with a border, a panel with a caption band and a
// two-tone border, and a rounded panel with a soft drop shadow. None depends on the value. The drawn
// border is `border` x 25 pixels and the corner radius `radius` x 100 pixels, both limited to half the
// rectangle. [GUI thread] for everything.

// The outline of `rect` with corners of `radius`: below 2 the 4 corners counter-clockwise from the top
// left; else quarter circles of int(radius) points (at most 63) per corner, clockwise on the screen from
// the top-left corner's left end. `points` needs room for 252 points; returns the count.
int32_t roundRectPolygon(AM_Point* points, const AM_Rect& rect, float radius);

// Background in slot 0 (or the `fill` argument), border in slot 1 (or `frame`); honours alpha.
class AM_RoundRect : public AM_Shape {
public:
    AM_RoundRect(AM_ViewOwner* owner, int32_t imagePathIndex);
    const char* getTypeName() const override { return "rounded rect"; }
    int32_t getNumColours() const override { return 2; }
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;

    float border = 0.1f;
    float radius = 0.1f;

protected:
    int32_t getOwnParameters(OwnParameter* out) override;
};

// Body in slot 0 (or `fill`), caption band of `caption` pixels at the top in slot 1 (or `frame`), border
// upper left in slot 2 and lower right in slot 3 (slot 2 alone: one colour all round). Alpha is not read.
class AM_CaptionRect : public AM_Shape {
public:
    AM_CaptionRect(AM_ViewOwner* owner, int32_t imagePathIndex);
    const char* getTypeName() const override { return "captioned rect"; }
    int32_t getNumColours() const override { return 4; }
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;

    float border = 0.1f;
    float radius = 0.1f;
    float caption = 12;

protected:
    int32_t getOwnParameters(OwnParameter* out) override;
};

// Fill in slot 0, border in slot 1, a shadow of int(shadowSize x 10) pixels in slot 2's colour at
// `shadowAlpha`, fading over layers each a pixel larger; rectangles under 16 pixels get no shadow.
class AM_LolliRect : public AM_Shape {
public:
    AM_LolliRect(AM_ViewOwner* owner, int32_t imagePathIndex);
    const char* getTypeName() const override { return "lolli rect"; }
    int32_t getNumColours() const override { return 4; }
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;
    // The shadow's size in pixels for `rect` and the number of layers it is drawn with.
    int32_t getShadowSize(const AM_Rect& rect) const;
    static int32_t shadowLayerCount(int32_t shadowSize);

    float border = 0.1f;
    float radius = 0.1f;
    float shadowSize = 0;
    float shadowAlpha = 1;

protected:
    int32_t getOwnParameters(OwnParameter* out) override;
};
