#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "AM_View/AM_View_Property.h"
#include "AM_View/draw/AM_Rect.h"
#include "AM_View/graphics/AM_ViewNode.h"

class AM_AGG_Context;
class AM_Context;
class AM_Graphic;
class AM_View_StackElement;

// Told about every change of the layers it watches (the graphic editing control). [GUI thread]
class iView_StackController {
public:
    virtual void stackElementChanged(AM_View_StackElement* element) = 0;

protected:
    ~iView_StackController() = default;
};

// One layer of a graphic stack: a folder (AM_View_StackFolder) or an image layer (AM_View_StackImage).
// Layers form a tree through the AM_Tree links and are owned by their parent; siblings lie from top to
// bottom, the first on top. Usually one element of a branch is "enabled" (being edited): enabling one
// alone clears its ancestors and descendants; the node view's multi-selection enables several. The node
// view lists the layers as rows. [GUI thread] for everything.
class AM_View_StackElement : public AM_ViewNode, public iView_PropertyInterface {
public:
    static constexpr int32_t kNameBytes = 32;

    // Named "Element N" from a process-wide counter; bounds (0, 0, 100, 100), opacity 100, blend mode 1.
    AM_View_StackElement();
    ~AM_View_StackElement() override = default;

    const char* getName() const override { return name; }
    // At most 31 bytes, cut before a character that would not fit whole; null gives an empty name.
    void setName(const char* text) override;

    bool isEnabled() const override { return enabled; }
    // Enabling alone first clears every enabled ancestor and every enabled element below this one, then
    // stores the flag; every element whose flag changes reports it.
    void setEnabled(bool on) { setEnabled(on, false); }
    void setEnabled(bool on, bool multiSelection) override;
    // Clears the flag of this element, its following siblings and all their descendants.
    void disableSubtree();
    // Clears the flag of this element and all its descendants.
    void deselectAll() override;
    bool isHidden() const override { return hidden; }
    void setHidden(bool on) override;

    virtual bool isContainer() const { return false; }
    bool isFolder() const override { return false; }
    virtual bool isImage() const { return false; }

    // Tells the listener, when there is one.
    void changed() override;
    void nodesChanged() override { changed(); }
    iView_StackController* getOwner() const { return listener; }
    void setOwner(iView_StackController* controller) { listener = controller; }
    // The same controller for this element and every element below it.
    void setOwnerOfSubtree(iView_StackController* controller);

    // Moves the layer (a folder moves its children instead); reports the change.
    virtual void moveBy(float dx, float dy);
    // Grows the layer, each side at least 1 (a folder resizes its children instead); reports the change.
    virtual void resizeBy(float dw, float dh);

    // Paints the following siblings first (they lie below), then this layer unless it is hidden.
    void paint(AM_Context* target, float value);

    // "Opacity", "Blendmode" and "Name".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The layer's GR_PROPERTY lines under stack `stackName` with `lineId`: kind and name, parent, bounds
    // and the properties that differ from their defaults. Nothing for a null file.
    void outputProperties(std::FILE* file, const char* stackName, int32_t lineId);

    AM_View_StackElement* parentElement() const { return static_cast<AM_View_StackElement*>(getParent()); }
    AM_View_StackElement* firstChildElement() const {
        return static_cast<AM_View_StackElement*>(getFirstChild());
    }
    AM_View_StackElement* nextElement() const { return static_cast<AM_View_StackElement*>(getNextSibling()); }

    AM_Rect bounds{0, 0, 100, 100};
    float opacity = 100;
    int32_t blendMode = 1;
    int32_t id = 0;

protected:
    // This layer's own painting.
    virtual void paintSelf(AM_Context*, float) {}
    // "Folder" or "Image".
    virtual const char* kindText() const = 0;

private:
    iView_StackController* listener = nullptr;
    bool enabled = false;
    bool hidden = false;
    char name[kNameBytes] = {};
};

// A folder: composes its children into a buffer of its own, fades it to its opacity and composites it
// into the folder below with its blend mode.
class AM_View_StackFolder : public AM_View_StackElement {
public:
    AM_View_StackFolder();
    ~AM_View_StackFolder() override;

    bool isContainer() const override { return true; }
    bool isFolder() const override { return true; }
    bool getFolderFlag() const { return folderFlag; }
    void setFolderFlag(bool on) { folderFlag = on; }

    void moveBy(float dx, float dy) override;
    void resizeBy(float dw, float dh) override;
    // Makes (or resizes) the folder's three buffers to `rect`'s size at GUI scale `scale`, clears them
    // and takes (0, 0, width, height) as the folder's bounds.
    void prepareBuffers(float scale, const AM_Rect& rect);
    // The composition buffer, null until prepareBuffers.
    AM_Context* getBuffer() const;

protected:
    void paintSelf(AM_Context* target, float value) override;
    const char* kindText() const override { return "Folder"; }

private:
    std::unique_ptr<AM_AGG_Context> buffers[3];
    bool folderFlag = true;
};

// An image layer: draws a graphic of the skin (not owned) at its bounds with its opacity and blend mode. A
// filter graphic (blur, hue/saturation/value) works on everything painted below it in the same folder.
class AM_View_StackImage : public AM_View_StackElement {
public:
    bool isImage() const override { return true; }
    // Stores `graphic`; with `rect`, takes the graphic's size centred in it. The layer takes the
    // graphic's name ("Image" without one).
    void setGraphic(AM_Graphic* graphic, const AM_Rect* rect);
    AM_Graphic* getGraphic() const { return graphic; }
    // The layer's own graphic is its row's picture.
    AM_Graphic* getIcon() const override { return graphic; }
    // The element's three, then the graphic's own.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

protected:
    void paintSelf(AM_Context* target, float value) override;
    const char* kindText() const override { return "Image"; }

private:
    AM_Graphic* graphic = nullptr;
};

// Copies `text` into `out` (`size` bytes with the terminator), cut before the first UTF-8 character that
// would not fit whole. [any thread]
void copyNameAtCharacter(char* out, int32_t size, const char* text);
