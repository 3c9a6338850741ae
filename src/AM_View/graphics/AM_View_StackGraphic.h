#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_View_StackElement.h"

// A picture composed at run time from layers, as in an image editor's layer panel: a root folder holding
// image layers and folders. It is created from a GRAPHIC line of type "stack" and its layers from
// GR_PROPERTY lines with ids 1, 2, ... (written by the second setup pass, after every GRAPHIC line, so
// that image layers may name any graphic of the file). The lines are read as they come from a skin file
// and are not trusted: a layer with a missing parent, an unknown graphic or an id out of order is logged
// and skipped, and the tree stays well formed and bounded. [GUI thread] for everything.
class AM_View_StackGraphic : public AM_Graphic {
public:
    // Finds a registered graphic by name (the view manager's lookup); null when none.
    using GraphicLookup = std::function<AM_Graphic*(const char*)>;
    // The most layers one stack reads, and the deepest nesting.
    static constexpr int32_t kMaxElements = 256;
    static constexpr int32_t kMaxDepth = 16;
    // The largest side of the buffers in device pixels: every folder holds three, so a skin's size may
    // not make them take gigabytes. A larger stack is not composed (logged).
    static constexpr float kMaxBufferSide = 4096;

    // Named "Stack N" with the first N that `lookup` does not find; group 8.
    AM_View_StackGraphic(AM_ViewOwner* owner, int32_t imagePathIndex, GraphicLookup lookup);
    ~AM_View_StackGraphic() override;
    // A stack, blur or hue/saturation/value graphic for a GRAPHIC line's type; null for other types.
    static AM_Graphic* create(AM_ViewOwner* owner, int32_t imagePathIndex, const char* typeName,
                              GraphicLookup lookup);

    const char* getTypeName() const override { return "stack"; }
    // Composes the layers into the root's buffer and composites it into `rect` of `context`. An empty
    // stack only logs; a stack met again while it draws (one that shows itself) draws nothing.
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;
    // The layers' GR_PROPERTY lines, depth first with ids from 1.
    void outputLate(std::FILE* file) override;
    // Lines with id 0 are the graphic's own; others build the layers (see the class comment).
    void setProperty(const char* name, int32_t id, const char* text) override;

    // Takes (0, 0, width, height) of `rect` and prepares every folder's buffers at `scale`.
    void setBounds(const AM_Rect& rect, float scale = 1);
    // The one enabled element of the stack, null when none or more than one is enabled.
    AM_View_StackElement* getEnabledElement();
    // Places `element` (unlinked, taken over) just above the enabled element, else on top of the root's
    // children, else as the root's first child, else as the root.
    void insertElement(AM_View_StackElement* element);
    void setNumFrames();
    void bake();

    AM_View_StackFolder* getRoot() const { return root; }
    const AM_Rect& getStackBounds() const { return stackBounds; }
    // How many times the layers were composed.
    int32_t getComposeCount() const { return composeCount; }

private:
    bool readElementLine(const char* name, int32_t id, const char* text);
    void readParent(const char* text);
    void skipReading(const char* why);

    GraphicLookup lookup;
    AM_View_StackFolder* root = nullptr;
    AM_Rect stackBounds;
    float bufferScale = 1;
    // The element being read: owned here until a Parent line hangs it into the tree.
    AM_View_StackElement* reading = nullptr;
    std::unique_ptr<AM_View_StackElement> unplaced;
    int32_t readingId = 0;
    int32_t skippedId = 0;
    int32_t elementCount = 0;
    int32_t composeCount = 0;
    bool drawing = false;
};

// The filter graphic "blur": smooths everything painted below it in its folder, all four ways by Blur /
// 100. [GUI thread]
class AM_View_StackBlur : public AM_Graphic {
public:
    AM_View_StackBlur(AM_ViewOwner* owner, int32_t imagePathIndex);
    const char* getTypeName() const override { return "blur"; }
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    float blur = 0;
};

// The filter graphic "hsv": shifts hue (degrees), saturation and value (percent) of everything painted
// below it in its folder. [GUI thread]
class AM_View_StackHSV : public AM_Graphic {
public:
    AM_View_StackHSV(AM_ViewOwner* owner, int32_t imagePathIndex);
    const char* getTypeName() const override { return "hsv"; }
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    float hue = 0;
    float saturation = 0;
    float value = 0;
};
