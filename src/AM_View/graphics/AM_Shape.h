#pragma once

#include <cstdint>
#include <cstdio>

#include "AM_View/draw/AM_CurveGeometry.h"
#include "AM_View/graphics/AM_Graphic.h"

// Vector shapes: skin graphics drawn from their parameters and a control's value (0..1) instead of from
// an image: knob arcs, pointer triangles, tick rings, stars, hexagonal bars and the rounded panels of
// AM_RoundRect.h. A shape has 16 colour slots pointing at the view manager's colours (not owned) and its
// float parameters, written to and read from GR_PROPERTY lines.
//
// Angles are degrees; for the value shapes 0 points up and angles grow clockwise on the screen. A shape
// with a null colour computes its geometry but paints nothing with it; a rectangle without area paints
// nothing at all. Outlines are built in fixed buffers on the stack.
// [GUI thread] for everything.
class AM_Shape : public AM_Graphic {
public:
    static constexpr int32_t kColourSlots = 16;

    // Sets the kind "shape"; a `label` renames the shape "<label> <instance number>".
    AM_Shape(AM_ViewOwner* owner, int32_t imagePathIndex, const char* label);
    // The shape class of a GRAPHIC line's type name, or null for a name that is not a shape.
    static AM_Shape* create(AM_ViewOwner* owner, int32_t imagePathIndex, const char* typeName);

    // The number of colour slots the class uses.
    virtual int32_t getNumColours() const = 0;
    // Stores the colour in slot `index` and tells the views showing the shape; an index outside the
    // slots is logged and ignored.
    virtual void setColour(int32_t index, AM_Colour* colour);
    AM_Colour* getColour(int32_t index) const;
    // The parameters the shape editor nudges: listed properties or the class's own parameters.
    virtual int32_t getNumParameters();
    // The parameter's name; past the end "none" (listed) or "huh?" (own parameters).
    virtual const char* getParameterName(int32_t index);
    // Changes parameter `index` by `delta` steps within its range. Own parameters publish "<name>: <value>"
    // in the owner's information record and the shape tells its views; listed ones are only changed.
    virtual void nudgeParameter(int32_t index, float delta);
    // The outline polygon for `rect` and `value`; the point count (0 when it does not fit `capacity`).
    virtual int32_t getOutline(AM_Point* points, const AM_Rect& rect, float value, int32_t capacity);

    // A colour of the shape changed (message 56): the shape tells its views (message 54).
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // The graphic's lines, one "colour" line per set slot, then the own parameters.
    void outputGraphic(std::FILE* file) override;
    // The graphic's names, "colour" (slot = id, by the owner's colour name), then the own parameters.
    void setProperty(const char* name, int32_t id, const char* text) override;

protected:
    // One parameter the class parses and writes itself: its setup name and id, its name in the editor,
    // its label in the information record, its step per nudge and its range (a range end given as another
    // parameter follows that one).
    struct OwnParameter {
        const char* setupName;
        int32_t id;
        const char* displayName;
        const char* infoLabel;
        float* value;
        float step;
        float min;
        float max;
        const float* minFrom = nullptr;
        const float* maxFrom = nullptr;
    };
    static constexpr int32_t kMaxOwnParameters = 8;
    // Fills `out` (kMaxOwnParameters) and returns the count; 0 for classes with listed parameters.
    virtual int32_t getOwnParameters(OwnParameter*) { return 0; }
    virtual const char* getInfoRecordName() const { return "RRParam"; }
    void sendChanged();
    // The colour to paint `colour` with at `alpha`: the colour itself, or a copy with its alpha scaled
    // that the caller frees with releasePaintColour. Null when nothing is to be painted.
    static AM_Colour* paintColourFor(const AM_Colour* colour, float alpha, bool& copied);
    static void releasePaintColour(AM_Context& context, AM_Colour* colour, bool copied);
    // Fills the polygon with `colour` at `alpha` (the alpha rule of every shape).
    static void fillWith(AM_Context& context, const AM_Colour* colour, float alpha, const AM_Point* points,
                         int32_t count);
    // Whether a rectangle has an area to paint in.
    static bool hasArea(const AM_Rect& rect) { return rect.width > 0 && rect.height > 0; }

private:
    AM_Colour* colours[kColourSlots] = {};
};

// A value arc: radii and angles move from the minimum to the maximum set with the value, the colour runs
// from slot 0 over slot 1 (at 0.5) to slot 2; slot 3 draws a pointer line at the arc's end.
class AM_ShapeCirc : public AM_Shape {
public:
    AM_ShapeCirc(AM_ViewOwner* owner, int32_t imagePathIndex);
    const char* getTypeName() const override { return "circ"; }
    int32_t getNumColours() const override { return 9; }
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;

    // What draw paints for a value: centre, radii, the two arc angles (the smaller first) and the colour.
    struct Geometry {
        AM_Point centre;
        float inner, outer, first, second, endAngle;
        float rgba[4];
    };
    Geometry geometryAt(const AM_Rect& rect, float value, float alpha) const;

    float minAngleStart = -135, minAngleArc = 1, minRadiusInner = 0.4f, minRadiusOuter = 0.45f;
    float maxAngleStart = -135, maxAngleArc = 270, maxRadiusInner = 0.4f, maxRadiusOuter = 0.45f;
    float centreX = 0.5f, centreY = 0.5f;

protected:
    int32_t getOwnParameters(OwnParameter* out) override;
    const char* getInfoRecordName() const override { return "CircParam"; }
};

// A pointer triangle turning with the value; its parameters are listed properties.
class AM_ShapeRotateTri : public AM_Shape {
public:
    AM_ShapeRotateTri(AM_ViewOwner* owner, int32_t imagePathIndex);
    const char* getTypeName() const override { return "rotate tri"; }
    int32_t getNumColours() const override { return 1; }
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    int32_t getOutline(AM_Point* points, const AM_Rect& rect, float value, int32_t capacity) override;
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;

    float minAngle = -150, maxAngle = 150, innerRadius = 50, outerRadius = 70, arrowAngle = 60;
};

// Ticks (quads) or dots along an arc, main ticks with division ticks between them; a gradient colour runs
// along the ring. Fewer than 2 ticks count as 2.
class AM_ShapeTickRing : public AM_Shape {
public:
    AM_ShapeTickRing(AM_ViewOwner* owner, int32_t imagePathIndex);
    const char* getTypeName() const override { return "tick ring"; }
    int32_t getNumColours() const override { return 1; }
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;

    // The number of ticks drawn, main and division ticks together.
    int32_t getTickCount() const;
    // The outline of tick `tick` (0 .. getTickCount() - 1) in `out` (room for kTickPoints); the count,
    // 0 for a tick past the end or a `shape` other than 0 and 1.
    static constexpr int32_t kTickPoints = 50;
    int32_t getTickOutline(int32_t tick, const AM_Rect& rect, AM_Point* out) const;

    float minAngle = -150, maxAngle = 150, numTicks = 5, numDivs = 0, innerRadius = 50, outerRadius = 70;
    float tickWidth = 2, divWidth = 1, divLen = 0, shape = 0;
};

// A star or polygon with rounded corners and bowed edges, turning with the value; slot 1 outlines it.
class AM_ShapeStar : public AM_Shape {
public:
    AM_ShapeStar(AM_ViewOwner* owner, int32_t imagePathIndex);
    const char* getTypeName() const override { return "star shape"; }
    int32_t getNumColours() const override { return 2; }
    int32_t getPropertyList(AM_View_PropertyInfo*) override { return 0; }
    int32_t getOutline(AM_Point* points, const AM_Rect& rect, float value, int32_t capacity) override;
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;

    float minAngle = 0, maxAngle = 0, numEdges = 5, cornerRadius = 0, edgeBow = 0, outlineWidth = 0;

protected:
    int32_t getOwnParameters(OwnParameter* out) override;
};

// A bar with pointed ends (30 degrees from the vertical), cut by the rectangle when the points would
// reach outside it.
class AM_ShapeHexaRect : public AM_Shape {
public:
    AM_ShapeHexaRect(AM_ViewOwner* owner, int32_t imagePathIndex);
    const char* getTypeName() const override { return "hexarect"; }
    int32_t getNumColours() const override { return 1; }
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    int32_t getOutline(AM_Point* points, const AM_Rect& rect, float value, int32_t capacity) override;
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;

    float hexOut = 0;
};
