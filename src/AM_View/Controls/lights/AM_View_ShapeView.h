#pragma once

#include <cstdint>
#include <memory>

#include "AM_View/base/AM_ViewControl.h"

class AM_AGG_Context;
class AM_Shape;

// The control of type "ShapeEditView": the skin designer's workbench for vector shapes. It creates shapes
// (added to the skin's graphics, so that saving the skin writes them), selects one of the skin's shapes,
// previews it at value 0, at the "Value" listener's value and size, and at value 1, shows a strip of the
// shape's parameters that dragging up and down changes, and assigns the skin's colours to the shape's
// colour slots, through its menu and through the companion colour views "*i*Col_Co1" to "*i*Col_Co16".
// It paints into an offscreen context of its own, composed into the target over its bounds, unless
// "prefer native drawing" has it paint straight into the target. The view never owns a shape. [GUI thread]
class AM_View_ShapeView : public AM_ViewControl {
public:
    static constexpr float kStripHeight = 16;
    static constexpr int32_t kNumColourViews = 16;
    // Menu command kinds (low 16 bits) of the view's own menu.
    static constexpr int32_t kCommandCreate = 5;
    static constexpr int32_t kCommandSelectShape = 17;
    static constexpr int32_t kCommandColour = 18;
    static constexpr int32_t kCommandNativeDrawing = 0x640005;

    AM_View_ShapeView(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_ShapeView() override;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "ShapeEditView"; }
    // "Value" redraws; "Preview Width" and "Preview Height" also size the selected shape.
    void listenerValueChanged(int32_t index, const float* value) override;
    // On the strip: starts dragging the parameter under the point. Elsewhere: the view's menu.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // Upwards nudges the dragged parameter by a step per pixel.
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    // Message 54 from the selected shape redraws; 108 from a colour view sets a colour slot.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Paints the view into its offscreen context and composes that into `context`, or, preferring native
    // drawing or when no offscreen buffer reaches the bounds, straight into `context`.
    void draw(AM_Context* context) override;
    // Lays out the previews and the strip, and fits the offscreen context (made on first use) to the bounds.
    void boundsChanged() override;

    // Makes `shape` (or none) the selected shape and shows its colours in the colour views.
    void selectShape(AM_Shape* shape);
    AM_Shape* getSelectedShape() const { return shape; }
    // Tells each colour view the colour of its slot (none without a shape or beyond its colours).
    void updateColourViews();
    bool prefersNativeDrawing() const { return nativeDrawing; }
    // The offscreen context the view paints in unless it prefers native drawing.
    const AM_Context* getPreviewBuffer() const;
    int32_t getDraggedParameter() const { return draggedParameter; }

    // The layout: the previews at value 0, at the listeners' value and size, and at value 1, and the strip.
    const AM_Rect& getMinimumPreview() const { return minimumPreview; }
    AM_Rect getSizedPreview() const;
    const AM_Rect& getMaximumPreview() const { return maximumPreview; }
    const AM_Rect& getStrip() const { return strip; }

private:
    void buildMenu(AM_Point point);
    void createShape(int32_t group);
    float previewSide() const { return minimumPreview.width; }
    bool placeOffscreen(float scale);
    void paintView(AM_Context& context);

    AM_Shape* shape = nullptr;
    bool nativeDrawing = false;
    float value = 0;
    float previewWidth = 0;
    float previewHeight = 0;
    int32_t numParameters = 0;
    int32_t draggedParameter = -1;
    AM_Point lastPoint{};
    AM_Rect minimumPreview{};
    AM_Rect sizedPreview{};
    AM_Rect maximumPreview{};
    AM_Rect strip{};
    std::unique_ptr<AM_AGG_Context> offscreen;
};
