/*
 * Keeps one process-wide list of watchers, each listed once, and calls them from the destructor of
 * every node.
 */
#include "AM_View/graphics/AM_ViewNode.h"

#include <algorithm>
#include <vector>

namespace {

// Few views watch at once (the node views of the open editors).
std::vector<AM_ViewNodeWatcher*>& viewNodeWatchers() {
    static std::vector<AM_ViewNodeWatcher*> watchers;
    return watchers;
}

} // namespace

AM_ViewNode::~AM_ViewNode() {
    // Watchers must not add or remove themselves during the call, which would invalidate this
    // loop; the derived part of the node is already destroyed.
    for (AM_ViewNodeWatcher* watcher : viewNodeWatchers())
        watcher->viewNodeGone(this);
}

void AM_ViewNode::addWatcher(AM_ViewNodeWatcher* watcher) {
    auto& watchers = viewNodeWatchers();
    if (std::find(watchers.begin(), watchers.end(), watcher) == watchers.end()) watchers.push_back(watcher);
}

void AM_ViewNode::removeWatcher(AM_ViewNodeWatcher* watcher) {
    auto& watchers = viewNodeWatchers();
    watchers.erase(std::remove(watchers.begin(), watchers.end(), watcher), watchers.end());
}
