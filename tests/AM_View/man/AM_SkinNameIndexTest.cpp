// The skin reader's name index against the walks it stands in for: after every change a reader or the
// editor may make to the trees (nodes added where the reader adds them or anywhere else, renamed, moved,
// destroyed), every look answers what the walk answers.
#include "AM_View/man/AM_SkinNameIndex.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/AM_GuiObject.h"
#include "AM_View/man/AM_View_PlainGraphic.h"
#include "AudioModulesFrame/core/AM_Object.h"

namespace {

// Five names for a growing number of nodes make duplicates common, so the index has to find the
// same one of several matches as the walk does, not just some match.
const char* const kNames[] = {"a", "b", "c", "d", "e"};

// The three trees that the index looks through, on one shared host. The host is a member, so it is
// still there while the destructor's body deletes the trees.
struct Forest {
    Forest() {
        controls = node("root");
        controls->setHost(&host);
        colours = node("first");
        colours->setHost(&host);
        graphics = new AM_View_PlainGraphic(nullptr, 0, "blur");
        // Neither "g0" nor "first" is among the wanted names, and the renaming below only touches
        // control nodes, so these two heads match no look.
        graphics->setName("g0");
        graphics->setHost(&host);
    }
    ~Forest() {
        delete controls;
        delete colours;
        delete graphics;
    }

    // The caller owns the new node until it is added to a tree.
    static AM_GuiObject* node(const char* name) {
        auto* made = new AM_GuiObject(nullptr);
        made->setName(name);
        return made;
    }

    AM_SkinNameIndex::Trees trees() const { return {host, controls, colours, graphics}; }

    // Every node of the tree under `top`, its next siblings' included.
    static void collect(AM_Tree* top, std::vector<AM_Tree*>& into) {
        // A node is listed before its children, and its children before its next sibling.
        for (AM_Tree* at = top; at != nullptr; at = at->getNextSibling()) {
            into.push_back(at);
            collect(at->getFirstChild(), into);
        }
    }

    AM_ObjectHost host{1024};
    AM_Tree* controls;
    AM_Tree* colours;
    AM_Graphic* graphics;
};

// Makes 1500 random steps and after each one compares the index with the plain walks. An assertion
// ends the test at the first difference and names the step.
TEST(AM_SkinNameIndex, EveryLookAnswersWhatTheWalkAnswersAfterAnyChangeOfTheTrees) {
    // The fixed seed repeats the same sequence on every run, so a failing step can be reached
    // again. The plain modulo keeps the picks independent of the library's own distributions. The
    // count must not be 0, which holds because the heads of the trees stay.
    std::mt19937 random(7);
    const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    Forest forest;
    AM_SkinNameIndex index;
    index.begin();
    for (int step = 0; step < 1500; ++step) {
        // Collected anew in each step, since pointers from an earlier step may belong to deleted
        // nodes.
        std::vector<AM_Tree*> nodes;
        Forest::collect(forest.controls, nodes);
        std::vector<AM_Tree*> colours;
        Forest::collect(forest.colours, colours);
        AM_Tree* target = nodes[pick(nodes.size())];
        const char* name = kNames[pick(5)];
        // Of the eight picks, 7 falls to the default and changes nothing, so the index is also
        // asked again over unchanged trees.
        switch (pick(8)) {
        case 0: { // the reader's own addition, as CONTROL lines make it
            // The stamp has to be taken before the node goes in; afterwards it would already
            // describe the changed trees.
            const AM_SkinNameIndex::Stamp before = AM_SkinNameIndex::stampOf(forest.trees());
            AM_GuiObject* added = Forest::node(name);
            // The new node gets its child before it joins the tree, so one report to the index
            // covers two nodes.
            added->add(Forest::node(kNames[pick(5)]));
            target->add(added);
            index.controlAdded(forest.trees(), before, added, 1);
            break;
        }
        case 1: // anyone else's
            // Nothing is reported to the index here, nor in the next three cases; it has to notice
            // the change by itself.
            target->add(Forest::node(name));
            break;
        case 2:
            if (auto* named = dynamic_cast<AM_GuiObject*>(target)) named->setName(name);
            break;
        case 3:
            // The root is spared because the forest deletes it at the end and the picks need at
            // least one node.
            if (target != forest.controls) {
                target->detach();
                delete target;
            }
            break;
        case 4:
            // Moving a node changes no name, but it can change which of several equal names the
            // walk meets first.
            if (target != forest.controls) target->moveToFront();
            break;
        case 5: { // a colour or an element added as the reader does
            AM_Tree* parent = colours[pick(colours.size())];
            const bool top = pick(2) == 0;
            // A top-level colour is appended behind the last one, which the index itself supplies;
            // otherwise the node becomes a child of any colour node, nested ones included.
            AM_Tree* last = index.lastColour(forest.trees());
            const AM_SkinNameIndex::Stamp before = AM_SkinNameIndex::stampOf(forest.trees());
            AM_GuiObject* added = Forest::node(name);
            if (top)
                last->addSibling(added);
            else
                parent->add(added);
            index.colourAdded(forest.trees(), before, added, 1);
            break;
        }
        case 6: {
            AM_Tree* last = index.lastGraphic(forest.trees());
            const AM_SkinNameIndex::Stamp before = AM_SkinNameIndex::stampOf(forest.trees());
            // Graphics with the same name can land in set 0 or set 1, so a look has to tell the
            // sets apart.
            auto* added = new AM_View_PlainGraphic(nullptr, static_cast<int32_t>(pick(2)), "blur");
            added->setName(name);
            last->addSibling(added);
            index.graphicAdded(forest.trees(), before, added, 1);
            break;
        }
        default:
            break;
        }
        // The step may have deleted nodes, so the lists are rebuilt before a start node is picked
        // from them.
        nodes.clear();
        Forest::collect(forest.controls, nodes);
        colours.clear();
        Forest::collect(forest.colours, colours);
        for (const char* wanted : kNames) {
            for (int probe = 0; probe < 4; ++probe) {
                AM_Tree* start = nodes[pick(nodes.size())];
                // Compares the nodes themselves, not their names; where the walk finds nothing,
                // the index has to answer null as well.
                ASSERT_EQ(index.findControl(forest.trees(), start, wanted), start->findByName(wanted))
                    << "step " << step << ", from " << start->getName() << " for " << wanted;
            }
            ASSERT_EQ(index.findColour(forest.trees(), wanted), forest.colours->findByName(wanted)) << step;
            for (int32_t set : {0, 1})
                ASSERT_EQ(index.findGraphic(forest.trees(), wanted, set), forest.graphics->find(wanted, set))
                    << step;
        }
        // Only the siblings of the first colour count here; nodes added below a colour do not move
        // the end of this row.
        AM_Tree* lastColour = forest.colours;
        while (lastColour->getNextSibling() != nullptr)
            lastColour = lastColour->getNextSibling();
        ASSERT_EQ(index.lastColour(forest.trees()), lastColour) << step;
    }
    index.end();
}

} // namespace
