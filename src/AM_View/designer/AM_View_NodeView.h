#pragma once

#include <cstdint>

#include "AM_View/designer/AM_View_TreeRows.h"
#include "AM_View/graphics/AM_ViewNode.h"

// The control of type "NodeView": a tree of view nodes (the layers of a graphic stack) as rows, folders
// opening in place down to ten levels below the node shown, indented by their depth. The header goes up
// to the shown node's parent; a click on a folder's triangle opens or closes it; a drop on the lower half
// of an empty folder puts the node into it; a double click renames a node through the window's text
// input. The graphic control attaches one to show its stack.
//
// Threads: [GUI thread], all of it.
class AM_View_NodeView : public AM_View_TreeRows, private AM_ViewNodeWatcher {
public:
    static constexpr float kIndent = 32;
    // Rows are listed down to this depth below the shown node (0 its children).
    static constexpr int32_t kMaxDepth = 9;
    // A name typed for a node, with its terminating zero (the nodes keep 31 bytes).
    static constexpr int32_t kRenameBytes = 32;

    AM_View_NodeView(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_NodeView() override;
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "NodeView"; }

    // Lists the children of `node` (none: an empty list) from the top.
    void setRoot(AM_ViewNode* node);
    AM_ViewNode* getShownNode() const { return static_cast<AM_ViewNode*>(shownNode); }
    AM_ViewNode* getRenamedNode() const { return renameNode; }

    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;

protected:
    AM_Tree* listedParent() override { return shownNode; }
    int32_t collectRows(int32_t first, int32_t count, std::vector<Row>& rows) override;
    bool isRowSelected(AM_Tree* node) const override;
    void setRowSelected(AM_Tree* node, bool on) override;
    void deselectEverything() override;
    bool isRowHidden(AM_Tree* node) const override;
    void setRowHidden(AM_Tree* node, bool on) override;
    int32_t countChildren(AM_Tree* node) const override;
    bool takeRowClick(const Row& row, float x) override;
    void clickedBelowRows() override;
    bool headerGoesUp(float x) const override { return x < kHeaderHeight; }
    void drawHeader(AM_Context* context, const AM_Rect& area) override;
    void drawRowBody(AM_Context* context, const Row& row, AM_Rect& area) override;
    bool refusesDrop(AM_Tree* dragged, AM_Tree* target) const override;
    bool dropIntoFolder(AM_Tree* dragged, AM_Tree* target) override;
    void afterDrop(AM_Tree* dragged) override;
    void tellListed() override;
    void logRowBeyond(int32_t row, int32_t total) override;
    const char* dragLogText() const override { return "AM_View_NodeView::mouseDrag"; }

private:
    void viewNodeGone(AM_ViewNode* node) override;
    static AM_ViewNode* asNode(AM_Tree* node) { return static_cast<AM_ViewNode*>(node); }

    AM_ViewNode* renameNode = nullptr;
    char renameBuffer[kRenameBytes] = {};
};
