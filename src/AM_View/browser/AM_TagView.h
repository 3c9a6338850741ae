#pragma once

#include <cstdint>
#include <string>

#include "AM_View/Controls/panes/AM_Layout.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/browser/AM_ScrollBar.h"
#include "AM_View/text/AM_View_Header.h"

class AM_View_MenuDelegate;
class ModulePresetList;

// What the tag filter and the preset inspector share: a scrolling column of collapsible sections (each a
// header over its content) in one vertical stack, the view's first child, with a scroll bar at the right
// edge, and the skin properties of both. The content is built lazily, in the editor's layout pass once
// the drawing context can measure text; a change of what the view shows only marks it for that pass.
//
// The layout pass runs on the control's timer, once per tick, with the drawing context of the last paint
// (controls reach no other): a view that was never painted builds nothing yet.
//
// Threads: [GUI thread] for everything.
class AM_TagView : public AM_ViewControl, public AM_Layout::ResizeSetable, public AM_EnflateListener {
public:
    static constexpr float kScrollBarWidth = 16;
    // The edit menu's section of the view's own entries.
    static constexpr int32_t kOwnMenuTag = 2147483647;
    static constexpr const char* kListName = "Presets";

    // The view's colour and graphic slots the frame draws with (-1: the view has none).
    struct Slots {
        int32_t background, headerBackground, headerText, headerLine;
        int32_t scrollBackground, scrollFrame, scrollHandle;
        int32_t backgroundGraphic, triangleOpen, triangleClosed;
    };

    AM_TagView(AM_ViewControlHost* host, const AM_Rect& bounds, const Slots& slots);
    ~AM_TagView() override;

    // Rebuilds or updates what was marked since the last pass.
    virtual void layoutPass() = 0;
    // The tick's timer runs the layout pass; what it or anything else made is left out of skin editing.
    void timer() override;

    // 74 (bounds or skin changed): message 45 to itself, then the content and the bar are placed again and
    // the content rebuilt (at once with a valid context, else in the next layout pass).
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Presses go to the scroll bar; the answer is whether it took the press as a drag.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    // The wheel scrolls when the content is taller than the view (also from the buttons inside).
    void mouseWheel(int32_t kind, float delta) override;
    bool handlesWheel() const override { return true; }
    void buildEditMenu(AM_Point point, bool open) override;
    // Follows the content's size and the scroll position, then paints the background and the bar.
    void draw(AM_Context* context) override;
    // Lays the content out first when it is marked (or in edit mode).
    void paintTree(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit,
                   bool withSiblings) override;
    // A header folded or unfolded: every section's content follows its header.
    void enflateChanged(AM_View_Header* header) override;

    const AM_ScrollBar& getScrollBar() const { return bar; }
    const AM_Rect& getContentRect() const { return contentRect; }
    AM_Layout::Stack* getContentStack() const;
    // The frame's properties of the skin (the inspector adds one of its own before the resize records).
    float layoutLineHeight = 16;
    float tagItemSpacing = 4;
    float tagItemHeight = 14;
    float tagTextMarginH = 2;
    float tagTextMarginV = 2;
    float tagFontSize = 9;
    float tagFontVOffset = -2;
    float tagSeparatorLineSize = 1;
    int32_t tagSeparatorLineAlign = 0;
    int32_t headerAlignment = 0;
    int32_t headerTrianglePosition = 0;
    float headerFontSize = 10;
    float headerFontVOffset = -2;
    float headerLineSize = 1;

protected:
    // Builds the sections into a new content stack (after newContentStack).
    virtual void rebuild() = 0;
    // After a fold or unfold; the default does nothing.
    virtual void sectionsFolded() {}
    // The frame's fourteen records at `list`; returns 14.
    int32_t getFrameProperties(AM_View_PropertyInfo* list);

    ModulePresetList* presetList() const;
    // The context of the last paint; null before the first.
    AM_Context* drawingContext() const { return lastContext; }
    bool hasValidContext() const;
    // Deletes the old content stack and makes the new one, empty, with `spacing` between sections.
    AM_Layout::Stack* newContentStack(float spacing);
    // A section header titled `title` (upper case), unfolded, over `content`; added to the content stack.
    AM_View_Header* addSection(const std::string& title, AM_ViewControl* content);
    // Lays the content stack out with the editor's context and the view's bounds.
    void layoutContent();
    void markContentForLayout();
    // The content's controls are the view's own, never the skin's: they start in edit mode (as every new
    // control does), which would frame them and let the skin editor take them. Clears their edit flags.
    void releaseContentFromEditing();
    // The content and the bar placed in the view's bounds.
    void placeContentAndBar();
    bool rebuildPending = true;

private:
    void redrawWhen(bool changed) {
        if (changed) redraw();
    }

    Slots slots;
    // The view manager's context, which outlives every control.
    AM_Context* lastContext = nullptr;
    AM_Rect contentRect{};
    AM_ScrollBar bar;
    // The edit epoch the last walk of the content ended at (AM_ViewControl_EditEpoch.h).
    uint64_t releasedAtEpoch = ~uint64_t{0};
};
