#include "AM_View/man/AM_SkinNameIndex.h"

#include <algorithm>
#include <utility>

#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/core/AM_Object.h"

namespace {

AM_Graphic* asSkinGraphic(AM_Tree* node) {
    return dynamic_cast<AM_Graphic*>(node);
}

// Whether `position` lies in the range a walk from `start` covers: the start's subtree and its next
// siblings' subtrees, from the start on.
bool walkedFrom(const std::vector<uint32_t>& start, const std::vector<uint32_t>& position) {
    return position.size() >= start.size() && std::equal(start.begin(), start.end() - 1, position.begin());
}

} // namespace

void AM_SkinNameIndex::end() {
    if (depth == 0 || --depth > 0) return;
    *this = AM_SkinNameIndex();
}

AM_Tree* AM_SkinNameIndex::findControl(const Trees& trees, AM_Tree* start, const char* name) {
    if (start == nullptr || name == nullptr) return nullptr;
    refresh(trees);
    const auto from = positions.find(start);
    // A start outside the indexed tree (a pane taken out of it) is walked.
    if (from == positions.end()) return start->findByName(name);
    const auto named = controls.find(name);
    if (named == controls.end()) return nullptr;
    const auto first = named->second.lower_bound(from->second);
    return first != named->second.end() && walkedFrom(from->second, first->first) ? first->second : nullptr;
}

AM_Tree* AM_SkinNameIndex::findColour(const Trees& trees, const char* name) {
    if (name == nullptr) return nullptr;
    refresh(trees);
    const auto found = colours.find(name);
    return found != colours.end() ? found->second : nullptr;
}

AM_Graphic* AM_SkinNameIndex::findGraphic(const Trees& trees, const char* name, int32_t imageSet) {
    if (name == nullptr) return nullptr;
    refresh(trees);
    const auto found = graphics.find(name);
    if (found == graphics.end()) return nullptr;
    for (AM_Graphic* graphic : found->second)
        if (graphic->getImagePathIndex() == imageSet) return graphic;
    return nullptr;
}

AM_Tree* AM_SkinNameIndex::lastColour(const Trees& trees) {
    refresh(trees);
    return colourTail;
}

AM_Tree* AM_SkinNameIndex::lastGraphic(const Trees& trees) {
    refresh(trees);
    return graphicTail;
}

AM_SkinNameIndex::Stamp AM_SkinNameIndex::stampOf(const Trees& trees) {
    return {trees.host.getTreeChanges(), AM_Tree::destroyedCount()};
}

// Indexed at the next look: a script of controls alone never pays for an index it does not use.
void AM_SkinNameIndex::controlAdded(const Trees& trees, Stamp before, AM_Tree* node, int links) {
    if (!followsAddition(trees, before, links)) return;
    if (node->getParent() == nullptr || node->getNextSibling() != nullptr) {
        built = false;
        return;
    }
    appendedControls.push_back(node);
}

// In the order they were appended, each the last child of its parent then.
bool AM_SkinNameIndex::indexAppendedControls() {
    for (AM_Tree* node : appendedControls) {
        AM_Tree* parent = node->getParent();
        const auto parentPosition = positions.find(parent);
        if (parentPosition == positions.end()) return false;
        Position position = parentPosition->second;
        position.push_back(childCounts[parent]++);
        indexControlSubtree(node, std::move(position));
    }
    appendedControls.clear();
    return true;
}

void AM_SkinNameIndex::colourAdded(const Trees& trees, Stamp before, AM_Tree* node, int links) {
    if (!followsAddition(trees, before, links)) return;
    const bool last = node->getParent() == nullptr && node->getNextSibling() == nullptr;
    // A node placed before others in the walk is the first of its name only when the name is new.
    if (!last && colours.count(node->getName()) != 0) {
        built = false;
        return;
    }
    if (node->getParent() == nullptr) colourTail = node;
    colours.emplace(node->getName(), node);
    if (AM_Tree* child = node->getFirstChild()) indexColours(child);
}

void AM_SkinNameIndex::graphicAdded(const Trees& trees, Stamp before, AM_Graphic* node, int links) {
    if (!followsAddition(trees, before, links)) return;
    if (node->getParent() != nullptr || node->getNextSibling() != nullptr) {
        built = false;
        return;
    }
    graphicTail = node;
    if (graphicChainWhole) indexGraphicSubtree(node);
}

bool AM_SkinNameIndex::followsAddition(const Trees& trees, Stamp before, int links) {
    if (!built || !(indexed == before)) return false;
    const Stamp now = stampOf(trees);
    built = now == Stamp{before.links + static_cast<std::uint64_t>(links), before.destroyed};
    indexed = now;
    return built;
}

void AM_SkinNameIndex::refresh(const Trees& trees) {
    if (built && indexed == stampOf(trees) && indexAppendedControls()) return;
    appendedControls.clear();
    controls.clear();
    positions.clear();
    childCounts.clear();
    colours.clear();
    graphics.clear();
    colourTail = nullptr;
    graphicTail = nullptr;
    graphicChainWhole = true;
    indexControls(trees.controls);
    indexColours(trees.colours);
    for (AM_Tree* node = trees.colours; node != nullptr; node = node->getNextSibling())
        colourTail = node;
    indexGraphics(trees.graphics);
    for (AM_Tree* node = trees.graphics; node != nullptr; node = node->getNextSibling())
        graphicTail = node;
    built = true;
    indexed = stampOf(trees);
}

void AM_SkinNameIndex::indexControls(AM_Tree* first) {
    uint32_t index = 0;
    for (AM_Tree* node = first; node != nullptr; node = node->getNextSibling())
        indexControlSubtree(node, Position{index++});
}

// With a stack of its own: a tree of any depth is walked without recursion.
void AM_SkinNameIndex::indexControlSubtree(AM_Tree* node, Position position) {
    std::vector<std::pair<AM_Tree*, Position>> pending{{node, std::move(position)}};
    while (!pending.empty()) {
        auto [current, at] = std::move(pending.back());
        pending.pop_back();
        std::vector<AM_Tree*> children;
        for (AM_Tree* child = current->getFirstChild(); child != nullptr; child = child->getNextSibling())
            children.push_back(child);
        childCounts[current] = static_cast<uint32_t>(children.size());
        for (uint32_t i = static_cast<uint32_t>(children.size()); i-- > 0;) {
            Position below = at;
            below.push_back(i);
            pending.emplace_back(children[i], std::move(below));
        }
        controls[current->getName()].emplace(at, current);
        positions.emplace(current, std::move(at));
    }
}

// The walk of AM_Tree::findByName: the first node of each name wins.
void AM_SkinNameIndex::indexColours(AM_Tree* first) {
    std::vector<AM_Tree*> pending{first};
    while (!pending.empty()) {
        AM_Tree* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        colours.emplace(node->getName(), node);
        pending.push_back(node->getNextSibling());
        pending.push_back(node->getFirstChild());
    }
}

// The walk of AM_Graphic::find: along each chain up to its first node that is no graphic, and into the
// children that are graphics.
void AM_SkinNameIndex::indexGraphics(AM_Graphic* first) {
    for (AM_Graphic* node = first; node != nullptr;) {
        indexGraphicSubtree(node);
        AM_Tree* next = node->getNextSibling();
        node = asSkinGraphic(next);
        if (next != nullptr && node == nullptr) graphicChainWhole = false;
    }
}

void AM_SkinNameIndex::indexGraphicSubtree(AM_Graphic* node) {
    graphics[node->getName()].push_back(node);
    std::vector<AM_Graphic*> pending{asSkinGraphic(node->getFirstChild())};
    while (!pending.empty()) {
        AM_Graphic* child = pending.back();
        pending.pop_back();
        if (child == nullptr) continue;
        graphics[child->getName()].push_back(child);
        pending.push_back(asSkinGraphic(child->getNextSibling()));
        pending.push_back(asSkinGraphic(child->getFirstChild()));
    }
}
