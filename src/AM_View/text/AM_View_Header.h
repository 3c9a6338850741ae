#pragma once

#include <cstdint>
#include <string>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/Controls/panes/AM_Layout.h"
#include "AM_View/text/AM_TextElision.h"
#include "AudioModulesFrame/base/AM_UserDataMixIn.h"

class AM_View_Header;
class AM_View_MenuDelegate;

// Who hears that a header folded or unfolded its section. [GUI thread]
class AM_EnflateListener {
public:
    virtual void enflateChanged(AM_View_Header* header) = 0;

protected:
    ~AM_EnflateListener() = default;
};

// The control of type "Header": a title bar over its first child, the section it folds away. A press in
// the triangle's square at the chosen end of the bar folds or unfolds the section; the header is then one
// bar high, or the bar and the section, and the layout container it sits in arranges its sections again.
// A press with the context button asks the menu delegate first. [GUI thread]
class AM_View_Header : public AM_FontControl,
                       public AM_Layout::ResizeSetable,
                       public AM_Layout::ILayouter,
                       public AM_UserDataMixIn {
public:
    enum TrianglePosition : int32_t { kTriangleNone = 0, kTriangleLeft = 1, kTriangleRight = 2 };

    // Named "Header <n>", unfolded, with a bar of 16 pixels and no triangle.
    AM_View_Header(AM_ViewControlHost* host, const AM_Rect& bounds);
    static AM_View_Header* create(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* createControl(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "Header"; }

    // The title; the setters drop the shortened form and redraw.
    void setText(const char* newText) override;
    const char* getText() const override { return title.c_str(); }
    virtual void clearText();

    bool isFolded() const { return folded; }
    // Folds or unfolds as a press in the triangle does: the owning layout is marked, the listener told.
    void setFolded(bool on);
    float getBarHeight() const { return barHeight; }
    void setBarHeight(float height) { barHeight = height; }
    int32_t getTrianglePosition() const { return trianglePosition; }
    void setTrianglePosition(int32_t position) { trianglePosition = position; }
    void setEnflateListener(AM_EnflateListener* newListener) { listener = newListener; }
    void setMenuDelegate(AM_View_MenuDelegate* delegate) { menuDelegate = delegate; }

    // Folded: one bar high. Unfolded: the first child placed under the bar, laid out when it is a layout
    // itself, and the header as high as the bar and the child.
    bool layout(AM_Context* context, const AM_Rect* clip) override;
    void place() override;

    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void draw(AM_Context* context) override;

    // "text truncation", "render style", "triangle position", then the resize records.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // "labeltext" (the title), the label alignments, size and offset besides the records.
    void setProperty(const char* name, int32_t id, const char* value) override;

    // Whether `point` lies in the triangle's square at the chosen end of the bar.
    bool isInTriangle(AM_Point point) const;

private:
    void toggle();
    AM_Rect titleRect() const;

    std::string title;
    AM_TextElision elision;
    float barHeight = 16;
    int32_t truncationMode = 1;
    int32_t renderStyle = 0;
    int32_t trianglePosition = kTriangleNone;
    bool folded = false;
    AM_EnflateListener* listener = nullptr;
    AM_View_MenuDelegate* menuDelegate = nullptr;
};
