#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "AM_View/AM_View_Property.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/graphics/AM_View_StackElement.h"

class AM_AGG_Context;
class AM_View_NodeView;
class AM_View_StackGraphic;

// The control of type "GraphicControl": the skin designer's workbench for graphic stacks. It shows one
// stack of the skin composed into its own offscreen picture, with two rows of property cells over it:
// the stack's extent and the value it is painted with along the top, the selected layer's properties
// along the bottom. Dragging a cell up or down changes its value, as the wheel does; dragging elsewhere
// moves the selected layers (with Ctrl resizes them, with Ctrl and Shift evenly). Its right-click menu
// makes a new stack or picks one of the skin's, and adds folders, images of the skin and filter layers.
// An attached node view lists the stack's layers. The control hears every change of the stack's layers.
//
// The stack belongs to the view manager's graphics: the control looks it up there before each use, so
// that a stack the skin no longer has is forgotten rather than touched.
//
// Threads: [GUI thread], all of it.
class AM_ViewGraphicControl : public AM_ViewControl, public iView_StackController {
public:
    enum DragMode : int32_t {
        kDragLayerProperty,
        kDragMove,
        kDragResize,
        kDragResizeEvenly,
        kDragOwnProperty
    };
    static constexpr float kCellRowHeight = 40;
    static constexpr int32_t kOwnPropertyCount = 5;
    static constexpr int32_t kSettingCount = 10;
    // Popup commands: class 5 with the item in the high 16 bits; class 4 adds a graphic of the skin.
    static constexpr int32_t kCommandClass = 5;
    static constexpr int32_t kCommandAddGraphic = 4;
    static constexpr int32_t kNewStack = 500;
    static constexpr int32_t kNewFolder = 501;
    static constexpr int32_t kPickStack = 502;
    static constexpr int32_t kAddFilter = 503;
    static constexpr int32_t kEditAttachNodeView = 16;
    static constexpr int32_t command(int32_t item) { return (item << 16) | kCommandClass; }

    AM_ViewGraphicControl(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_ViewGraphicControl() override;
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "GraphicControl"; }

    // The stack being edited, when the skin still has it.
    AM_View_StackGraphic* getEditedStack();
    // Makes `stack` the edited one (null: none): it takes the control's bounds and the attached node view
    // lists its layers.
    void editStack(AM_View_StackGraphic* stack);
    AM_View_NodeView* getClientNodeView() const { return clientNodeView; }
    void attachNodeView(AM_View_NodeView* view);

    // The own properties ("x", "y", "w", "h", "value"), rebuilt from the stack's visible selected layers.
    int32_t getOwnProperties(AM_View_PropertyInfo* list);
    // The selected layer's properties; none without a stack or one selected layer.
    int32_t getLayerProperties(AM_View_PropertyInfo* list);
    // Changes one record's value by a drag or wheel amount: a float by its step times the amount, an
    // integer by the whole part of that, both within their range; an on/off turns on above 0, else off.
    static void applyPropertyDelta(const AM_View_PropertyInfo& record, float amount);
    // The view setting the wheel changes over the picture, and its value.
    int32_t getSelectedSetting() const { return selectedSetting; }
    float getSetting(int32_t index) const;
    int32_t getBlendMode() const { return blendMode; }
    float getPaintValue() const { return value; }
    int32_t getDragMode() const { return dragMode; }
    int64_t getLastDrawMicroseconds() const { return lastDrawMicroseconds; }

    // Every enabled layer moves, or grows about its centre (`aboutCentre`); no shrink takes the smallest
    // of them below 10 pixels.
    void moveLayers(float dx, float dy);
    void resizeLayers(float dw, float dh, bool aboutCentre);

    void stackElementChanged(AM_View_StackElement* element) override;
    void draw(AM_Context* context) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseWheel(int32_t kind, float delta) override;
    void boundsChanged() override;
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    void buildEditMenu(AM_Point point, bool open) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void outputControl(std::FILE* file) override;
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* text) override;

private:
    struct Setting {
        float value;
        float minimum;
        float maximum;
        float step;
    };

    // The cell of a row of `count` cells along the top (or bottom) edge under `point`, -1 for none.
    int32_t cellAt(AM_Point point, int32_t count, bool top) const;
    void drawPropertyRow(AM_Context* context, const AM_View_PropertyInfo* list, int32_t count, float top);
    void openPopup(AM_Point point);
    bool performPopupCommand(int32_t item, const AM_MenuEntry& entry);
    void addFolder();
    void addFilter(const char* kind);
    void addImageLayer(AM_Graphic* graphic);
    void placeNewLayer(AM_View_StackElement* layer);
    void dragOwnProperty(int32_t index, float dx, float dy, float up);
    void forgetStack();
    void stepSetting(float amount);

    AM_View_StackGraphic* editedStack = nullptr;
    AM_View_NodeView* clientNodeView = nullptr;
    std::unique_ptr<AM_AGG_Context> offscreen;
    AM_Point lastPoint{};
    int32_t dragMode = kDragMove;
    Setting settings[kSettingCount];
    int32_t selectedSetting = 0;
    int32_t blendMode = 1;
    int32_t layerPropertyIndex = -1;
    int32_t ownPropertyIndex = -1;
    AM_Rect stackBounds{0, 0, 0, 0};
    float value = 0;
    int64_t lastDrawMicroseconds = 0;
};
