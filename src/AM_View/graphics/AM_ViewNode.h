#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_Object.h"

class AM_Graphic;
class AM_ViewNode;

// Told when any view node is destroyed, so that a view holding nodes (the one it shows, the one being
// dragged or renamed) drops them before they are gone. [GUI thread]
class AM_ViewNodeWatcher {
public:
    virtual void viewNodeGone(AM_ViewNode* node) = 0;

protected:
    ~AM_ViewNodeWatcher() = default;
};

// A node of a tree that the designer's node view lists as rows: the layers of a graphic stack. Besides the
// tree links it has a selected ("enabled") mark, a hidden mark shown as the row's eye, a folder's collapsed
// state and a name that may be edited. [GUI thread] for everything.
class AM_ViewNode : public AM_Tree {
public:
    // Tells every watcher, while the node and its subtree are still whole.
    ~AM_ViewNode() override;

    // Whether the node shows as a row; an unlisted node is neither drawn nor counted.
    virtual bool isListed() const { return true; }
    virtual bool isEnabled() const = 0;
    // Enabling without `multiSelection` leaves this node the only enabled one of its branch (its enabled
    // ancestors and every node below it are disabled); with it the others stay as they are.
    virtual void setEnabled(bool on, bool multiSelection) = 0;
    // Disables this node and every node below it.
    virtual void deselectAll() = 0;
    virtual bool isHidden() const = 0;
    virtual void setHidden(bool on) = 0;
    // The picture of the row; null for the view's own.
    virtual AM_Graphic* getIcon() const { return nullptr; }
    // Several nodes changed at once (a reorder, a paint over rows): the tree's owner hears it.
    virtual void nodesChanged() = 0;
    virtual void changed() = 0;
    virtual bool isFolder() const { return false; }
    virtual bool isCollapsed() const { return collapsed; }
    virtual void setCollapsed(bool on) { collapsed = on; }
    virtual bool canRename() const { return true; }
    virtual void setName(const char* text) = 0;

    AM_ViewNode* parentNode() const { return static_cast<AM_ViewNode*>(getParent()); }
    AM_ViewNode* firstChildNode() const { return static_cast<AM_ViewNode*>(getFirstChild()); }
    AM_ViewNode* nextNode() const { return static_cast<AM_ViewNode*>(getNextSibling()); }

    // A watcher hears of every node destroyed until it is removed; adding one twice lists it once.
    static void addWatcher(AM_ViewNodeWatcher* watcher);
    static void removeWatcher(AM_ViewNodeWatcher* watcher);

private:
    bool collapsed = false;
};
