#pragma once

#include <cstdint>

#include "AM_View/Controls/lights/AM_ViewLight.h"

// The control of type "ViewPrimitive": a solid body of the lit drawing (a sphere, a disc-shaped cylinder
// or a bevelled box) whose every pixel is ray-cast and shaded (Blinn-Phong) from the lights of its pane,
// with the shadows the other primitives of the pane cast. It renders into the pixels of the context it is
// painted into, so it shows only in a pane that composes offscreen. [GUI thread] for everything.
class AM_ViewPrimitive : public AM_ViewControl, public AM_ScenePrimitive {
public:
    // baseShape values; any other is a sphere.
    static constexpr int32_t kCylinder = 1;
    static constexpr int32_t kBox = 2;

    AM_ViewPrimitive(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "ViewPrimitive"; }
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    void prepareForDrawing() override { update(); }
    // Makes the lights and primitives among its siblings the context's scene, then renders.
    void draw(AM_Context* context) override;
    // Without a menu true; with tag 0 the item commands 5 from 0x320000 up, with the largest tag every item
    // command 5; everything else goes to the control base.
    bool performMenuCommand(int32_t point, int32_t tag, int32_t menu, const AM_MenuEntry* entry) override;

    // The normal of the top face at `point` for the face's centre `centre`, by capStyle: 0 a dome of
    // radius `radius` x width, 1 concentric ripples, else flat.
    LitVec3 surfaceNormal(const LitVec3& point, const LitVec3& centre) const;
    bool intersectCylinder(const LitVec3& origin, const LitVec3& direction, LitVec3& normal, LitVec3& point,
                           float& distance) const;
    bool intersectBox(const LitVec3& origin, const LitVec3& direction, LitVec3& normal, LitVec3& point,
                      float& distance) const;
    // Whether the ray hits the body; `distance` is negative on a hit and otherwise by how much it misses.
    bool intersect(const LitVec3& origin, const LitVec3& direction, LitVec3& normal, LitVec3& point,
                   float& distance) const;
    // The unclamped colour (red, green, blue) of surface `point` with `normal` seen along `view`.
    void shade(float rgb[3], AM_Context& context, const LitVec3& view, const LitVec3& point,
               const LitVec3& normal) const;
    // Ray-casts the pixels of the context's buffer inside its clip and writes the lit ones opaque;
    // nothing (logged) without a buffer.
    void render(AM_Context& context);
    // An antialiased lit sphere of `radius` device pixels about (`cx`, `cy`) in the context's buffer, lit
    // by up to 32 of its lights, composited over the pixels.
    void renderLitBall(AM_Context& context, float cx, float cy, float radius);
    // Recomputes the centre, the box, the bevel width, the specular power and the colours.
    void update();
    // How many times render has ray-cast the buffer.
    int32_t getRenderCount() const { return renderCount; }

    float specular = 5;
    float specDepth = 0.3f;
    float ambient = 0.1f;
    float diffuse = 0.6f;
    float reflection = 0.1f; // stored and saved; the rendering does not read it
    int32_t baseShape = 1;
    int32_t capStyle = 2;
    float radius = 0.5f;
    float bevel = 0;
    float extrusion = 10;
    float extent1 = 0.5f;
    float extent2 = 0.4f;
    bool parentBounds = false; // stored and saved; the rendering does not read it
    float anisotropyDensity = 0.01f;
    float anisotropyHeight = 2;

private:
    bool intersectSphere(const LitVec3& origin, const LitVec3& direction, LitVec3& normal, LitVec3& point,
                         float& distance) const;
    void collectScene(AM_Context& context);

    LitVec3 centre;
    float x0 = 0;
    float x1 = 0;
    float y0 = 0;
    float y1 = 0;
    float z0 = 0;
    float z1 = 0;
    float bevelWidth = 0;
    float specularPower = 4;
    float diffuseColour[4] = {1, 1, 1, 1};
    float specularColour[4] = {1, 1, 1, 1};
    float ambientColour[4] = {1, 1, 1, 1};
    float reflectionColour[4] = {1, 1, 1, 1};
    int32_t renderCount = 0;
};
