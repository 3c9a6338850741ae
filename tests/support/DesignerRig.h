#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/designer/AM_ViewGraphicControl.h"
#include "AM_View/designer/AM_View_NodeView.h"
#include "AM_View/designer/AM_View_TreeGraph.h"
#include "AM_View/graphics/AM_View_StackGraphic.h"
#include "support/StackRig.h"
#include "support/ViewManRig.h"

// A headless view manager whose one-line text input opens: it keeps the buffer it was given, which the test
// fills before it ends the input with message 67, as the window does.
class TextInputViewMan : public AM_AGG_ViewMan {
public:
    using AM_AGG_ViewMan::AM_AGG_ViewMan;
    bool beginTextInput(AM_ViewControl* control, int32_t capacity, char* buffer, const char*, bool) override {
        inputControl = control;
        inputCapacity = capacity;
        inputBuffer = buffer;
        return true;
    }
    // Types `text` into the open input and ends it.
    void finishTextInput(const char* text) {
        if (inputBuffer == nullptr || inputControl == nullptr) return;
        std::snprintf(inputBuffer, static_cast<size_t>(inputCapacity), "%s", text);
        inputControl->receiveMessage(nullptr, kMessageTextInputClosed, 0, nullptr);
        inputBuffer = nullptr;
    }

    AM_ViewControl* inputControl = nullptr;
    int32_t inputCapacity = 0;
    char* inputBuffer = nullptr;
};

// The editor of the designer's tests: designer controls out of edit mode and fixed, so that the mouse
// reaches them, beside the skin's other controls; the graphics "eye", "empty" and
// "GUI_ItemIcon" that their rows show.
struct DesignerRig : BasicViewManRig<TextInputViewMan> {
    explicit DesignerRig(const std::string& more = {}) {
        read(more);
        addFill("eye", 0x202020FFu, 16, 10);
        addFill("empty", 0xC0C0C0FFu, 16, 10);
        addFill("GUI_ItemIcon", 0x4070C0FFu, 20, 20);
    }
    // A graphic of the skin that fills its place with `rgba`.
    FillGraphic* addFill(const char* name, uint32_t rgba, float width = 20, float height = 10) {
        auto* fill = new FillGraphic(viewMan.get(), name, rgba);
        fill->setWidth(width);
        fill->setHeight(height);
        viewMan->addGraphic(fill);
        return fill;
    }
    // A designer control of `type` at `bounds` in the main pane, out of edit mode.
    template <class Control> Control* add(const char* type, const AM_Rect& bounds) {
        AM_ViewControl* made = viewMan->createControl(type, &bounds);
        viewMan->getMainPane()->addChildControl(made, kAllLayers, false);
        made->setEditMode(false, false);
        // As the editor's own panels are: neither selected nor saved with the skin.
        made->setAttributes(true, true, false);
        made->setVisible(true, kAllLayers, false);
        return dynamic_cast<Control*>(made);
    }
    void press(float x, float y, uint32_t modifiers = 0) {
        AM_Point p{x, y};
        viewMan->handleMouseDown(p, modifiers);
    }
    void dragTo(float x, float y) {
        AM_Point p{x, y};
        viewMan->handleMouseDrag(p);
    }
    void release(float x, float y) {
        AM_Point p{x, y};
        viewMan->handleMouseUp(p);
    }
    void wheel(float x, float y, int32_t step) {
        AM_Point p{x, y};
        viewMan->handleMouseWheel(p, 0, step);
    }
    static void choose(AM_ViewControl* target, int32_t tag, int32_t command, const char* text = nullptr,
                       void* data = nullptr) {
        const AM_MenuEntry entry{text, 0, command, data, target};
        target->performMenuCommand(0, tag, 0, &entry);
    }
};

// A stack layer of `graphic` at `bounds`, added last under `folder`.
inline AM_View_StackImage* addImageLayer(AM_View_StackFolder* folder, AM_Graphic* graphic,
                                         const AM_Rect& bounds, const char* name = nullptr) {
    auto* layer = new AM_View_StackImage();
    layer->setGraphic(graphic, nullptr);
    layer->bounds = bounds;
    if (name != nullptr) layer->setName(name);
    folder->add(layer);
    return layer;
}

inline AM_View_StackFolder* addFolderLayer(AM_View_StackFolder* parent, const char* name) {
    auto* folder = new AM_View_StackFolder();
    folder->setName(name);
    parent->add(folder);
    return folder;
}
