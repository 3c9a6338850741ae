#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class AM_Graphic;
class AM_ObjectHost;
class AM_Tree;

// The names the lines of a skin look up while one script is read: each name of the control tree, of the
// colours and of the graphics to the nodes a walk of that tree meets first, and the ends of the colour and
// graphic chains. Without it each line that names a control, a colour or a graphic walks a whole tree, and
// a long script takes time growing with its square.
//
// The index answers exactly what the walks answer. It follows the additions the reader makes itself
// (a node appended at the end of its chain) and is built again, by one walk, once anything else changed
// the trees: the editor's object host counts every link, unlink and rename in its trees, and AM_Tree
// every node destroyed. Control nodes carry their position in the walk (the indexes of the node and its
// ancestors among their siblings), so that a look starting at a pane finds the first match from there on.
// [GUI thread]
class AM_SkinNameIndex {
public:
    // The trees as the editor holds them now.
    struct Trees {
        const AM_ObjectHost& host; // the host of all three
        AM_Tree* controls;         // the root control and its next siblings
        AM_Tree* colours;          // the first colour of the chain
        AM_Graphic* graphics;
    };

    // Brackets a script's reading (nested: an included script); the outermost end drops the index.
    void begin() { ++depth; }
    void end();
    bool isActive() const { return depth > 0; }

    // What AM_Tree::findByName answers from `start`, a node of the control tree.
    AM_Tree* findControl(const Trees& trees, AM_Tree* start, const char* name);
    // What AM_Tree::findByName answers from the first colour.
    AM_Tree* findColour(const Trees& trees, const char* name);
    // What AM_Graphic::find answers from the first graphic.
    AM_Graphic* findGraphic(const Trees& trees, const char* name, int32_t imageSet);
    // The last node of the colour and the graphic chain, null for an empty chain.
    AM_Tree* lastColour(const Trees& trees);
    AM_Tree* lastGraphic(const Trees& trees);

    // The trees' changes so far.
    struct Stamp {
        std::uint64_t links = 0;
        std::uint64_t destroyed = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const Trees& trees);

    // Tells the index of `node`, which the reader linked into a tree with `links` links (0: it started an
    // empty chain) since the trees were at `before`. A node appended where the index can follow it is
    // indexed with its subtree; after any other change the index is built again at the next look.
    void controlAdded(const Trees& trees, Stamp before, AM_Tree* node, int links);
    void colourAdded(const Trees& trees, Stamp before, AM_Tree* node, int links);
    void graphicAdded(const Trees& trees, Stamp before, AM_Graphic* node, int links);

private:
    using Position = std::vector<uint32_t>; // ordered as the walk meets the nodes

    void refresh(const Trees& trees);
    // Indexes the controls the reader appended since the last look; false when one cannot be followed.
    bool indexAppendedControls();
    void indexControls(AM_Tree* first);
    void indexControlSubtree(AM_Tree* node, Position position);
    void indexColours(AM_Tree* first);
    void indexGraphics(AM_Graphic* first);
    void indexGraphicSubtree(AM_Graphic* node);
    // Whether the trees are as indexed after the reader's own `links` links since `before`.
    bool followsAddition(const Trees& trees, Stamp before, int links);

    int depth = 0;
    bool built = false;
    Stamp indexed;
    std::unordered_map<std::string, std::map<Position, AM_Tree*>> controls;
    std::unordered_map<const AM_Tree*, Position> positions;
    std::unordered_map<const AM_Tree*, uint32_t> childCounts; // the next child's index, per parent
    std::vector<AM_Tree*> appendedControls;                   // not yet indexed
    std::unordered_map<std::string, AM_Tree*> colours;
    std::unordered_map<std::string, std::vector<AM_Graphic*>> graphics;
    AM_Tree* colourTail = nullptr;
    AM_Tree* graphicTail = nullptr;
    bool graphicChainWhole = true; // AM_Graphic::find walks the chain up to its first other node
};
