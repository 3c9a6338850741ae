#pragma once

#include <cstdint>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/draw/AM_Context.h"

class AM_ViewPrimitive;

// A point in the space of the lit drawing: x and y in skin pixels, z towards the viewer. [any thread]
struct LitVec3 {
    float x = 0;
    float y = 0;
    float z = 0;

    LitVec3 operator+(const LitVec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    LitVec3 operator-(const LitVec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    LitVec3 operator*(float f) const { return {x * f, y * f, z * f}; }
    float dot(const LitVec3& o) const { return x * o.x + y * o.y + z * o.z; }
    float lengthSquared() const { return dot(*this); }
    // The unit vector of this one; a zero or non-finite vector gives (0, 0, 0), never a division by zero.
    LitVec3 normalised() const;
};

// The control of type "ViewLight": a positioned light of the lit drawing with a brightness, a
// specularity, a softness (the specular exponent's divisor) and a size (1 hard shadows, larger a
// penumbra that widens with the square of the size). It draws nothing; the lit primitives of its pane
// read it. [GUI thread] for everything.
class AM_ViewLight : public AM_ViewControl, public AM_SceneLight {
public:
    AM_ViewLight(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "ViewLight"; }
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    void prepareForDrawing() override { update(); }

    // The light's position: the centre of its bounds moved by x|x| and y|y|, at height z|z|.
    LitVec3 position() const;
    // Whether the light reaches `point` of `lit`; `direction` is the unit vector from the light towards
    // the point and `intensity` the share of the brightness that arrives. Other primitives of `context`
    // cast shadows: hard ones at size 1, soft ones that follow their signed miss distance otherwise.
    bool illuminate(AM_Context& context, const AM_ViewPrimitive* lit, const LitVec3& point,
                    LitVec3& direction, float& intensity) const;
    bool illuminateHard(AM_Context& context, const AM_ViewPrimitive* lit, const LitVec3& point,
                        LitVec3& direction, float& intensity) const;
    // 1 / 2^softness, recomputed by update.
    float getSoftnessFactor() const { return softnessFactor; }
    float getSpecularity() const { return specularity; }
    // Straight red, green, blue, alpha of the "Light" colour, or the owner's "white", as update found it.
    const float* getLightColour() const { return colour; }
    // Recomputes the colour and the softness factor.
    void update();

    float x = 0;
    float y = 0;
    float z = 0;
    float brightness = 1;
    float fallOff = 1; // stored and saved; the lighting does not read it
    float specularity = 1;
    float softness = 1;
    float size = 1;

private:
    float softnessFactor = 0.5f;
    float colour[4] = {1, 1, 1, 1};
};
