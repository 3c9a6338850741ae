#pragma once

#include <cstdint>

#include "AM_View/designer/AM_View_TreeRows.h"

// The control of type "TreeGraph": one level of the editor's control tree as rows, each visible child of
// the control shown (at first the editor's main pane) with a miniature of its place in its parent. A row
// is selected through the view manager's selection, its eye flips the control's hidden edit flag, the
// count at its right opens its children and the header goes back up; dragging a row reorders the
// siblings, which the saved skin keeps.
//
// Threads: [GUI thread], all of it.
class AM_View_TreeGraph : public AM_View_TreeRows {
public:
    AM_View_TreeGraph(AM_ViewControlHost* host, const AM_Rect& bounds);
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "TreeGraph"; }

    // The control whose children are listed.
    AM_ViewControl* getShownControl() { return static_cast<AM_ViewControl*>(listedParent()); }
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;

protected:
    AM_Tree* listedParent() override;
    int32_t collectRows(int32_t first, int32_t count, std::vector<Row>& rows) override;
    bool isRowSelected(AM_Tree* node) const override;
    void setRowSelected(AM_Tree* node, bool on) override;
    void deselectEverything() override;
    bool isRowHidden(AM_Tree* node) const override;
    void setRowHidden(AM_Tree* node, bool on) override;
    int32_t countChildren(AM_Tree* node) const override;
    bool headerGoesUp(float) const override { return true; }
    void drawRowBody(AM_Context* context, const Row& row, AM_Rect& area) override;
    bool refusesDrop(AM_Tree* dragged, AM_Tree* target) const override;
    void tellListed() override;
    const char* dragLogText() const override { return "AM_View_TreeGraph::mouseDrag"; }

private:
    static AM_ViewControl* asControl(AM_Tree* node) { return static_cast<AM_ViewControl*>(node); }
    void drawMiniature(AM_Context* context, AM_ViewControl* control, AM_Rect& area);
    void drawIcon(AM_Context* context, AM_ViewControl* control, AM_Rect& area);
    void drawNames(AM_Context* context, AM_ViewControl* control, const AM_Rect& area);
};
