/*
 * Exercises the object host (registration, masked broadcast, table growth, closing) and the tree
 * of objects (child chains, search, moves, deletion). Node writes its messages to a journal that
 * the test owns, and RecordingHost keeps the order of removals, so tests compare whole sequences.
 * Tree children are made with new and are destroyed along with their parent or an earlier sibling,
 * while nodes on the stack serve as roots. Journals and hosts are mostly declared before the nodes
 * using them, because a dying node still deregisters; the host-closing test reverses that order on
 * purpose.
 */
#include "AudioModulesFrame/core/AM_Object.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace {

// One journal row, filled by position in Node::receiveMessage, so the field order matters there.
// The pointers are only compared, never owned.
struct Received {
    AM_Object* receiver;
    AM_Object* sender;
    int32_t message;
    int32_t argument;
    void* data;
};

// A named node that records every message it receives before handing it to the base.
class Node : public AM_Tree {
public:
    // The flags are set in the body because they are an inherited member, which an initialiser
    // list cannot name. They must be in place before setHost, which is when the host takes its
    // mask.
    explicit Node(std::string nodeName, int32_t flagBits = 0, std::vector<Received>* journal = nullptr)
        : name(std::move(nodeName)), received(journal) {
        flags = flagBits;
    }
    const char* getName() const override { return name.c_str(); }
    // Recording comes first, since the base may answer by sending a message of its own and the
    // journal should keep the order of arrival. The base call cannot go: the reply to
    // kMessageReportTo comes from there, not from Node.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (received != nullptr) received->push_back({this, sender, message, argument, data});
        AM_Tree::receiveMessage(sender, message, argument, data);
    }

private:
    std::string name;
    std::vector<Received>* received;
};

// Remembers the order in which objects deregister.
class RecordingHost : public AM_ObjectHost {
public:
    using AM_ObjectHost::AM_ObjectHost;
    // Called while objects are being destroyed, so only the address is noted; reading a name from
    // the list afterwards would touch freed memory.
    void remove(AM_Object* object) override {
        removed.push_back(object);
        AM_ObjectHost::remove(object);
    }
    std::vector<AM_Object*> removed;
};

// Follows the forward links only, so a broken back link goes unnoticed here; expectConsistentChain
// covers those. A parent without children gives an empty list.
std::vector<std::string> childNames(const AM_Tree& parent) {
    std::vector<std::string> names;
    for (AM_Tree* child = parent.getFirstChild(); child != nullptr; child = child->getNextSibling())
        names.push_back(child->getName());
    return names;
}

// Every link of the parent's child chain agrees with its neighbours.
void expectConsistentChain(const AM_Tree& parent) {
    // Null at the start demands that the first child has no previous sibling.
    AM_Tree* previous = nullptr;
    for (AM_Tree* child = parent.getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        EXPECT_EQ(child->getPrevSibling(), previous) << child->getName();
        EXPECT_EQ(child->getParent(), &parent) << child->getName();
        previous = child;
    }
}

} // namespace

// Mask 0 reaches everyone but the sender; for other masks one shared bit is enough. 0x104 meets b
// (0x6) in 0x4 and c in 0x100, while 0x8 meets nobody. Mask 0x2 also fits a's own flags, yet only
// b gets the message. Comparing vectors fixes the order of delivery too.
TEST(ObjectHost, BroadcastReachesMatchingMasksButNeverTheSender) {
    std::vector<Received> received;
    AM_ObjectHost host(256);
    Node a("a", 0x2, &received), b("b", 0x6, &received), c("c", 0x100, &received);
    for (Node* node : {&a, &b, &c})
        node->setHost(&host);

    int payload = 0;
    const struct {
        int32_t mask;
        std::vector<AM_Object*> receivers;
    } cases[] = {{0, {&b, &c}}, {0x2, {&b}}, {0x4, {&b}}, {0x104, {&b, &c}}, {0x8, {}}};
    for (const auto& c : cases) {
        received.clear();
        a.sendMessage(c.mask, 77, 5, &payload);
        std::vector<AM_Object*> receivers;
        for (const Received& r : received) {
            receivers.push_back(r.receiver);
            EXPECT_EQ(r.sender, &a);
            EXPECT_EQ(r.message, 77);
            EXPECT_EQ(r.argument, 5);
            EXPECT_EQ(r.data, &payload);
        }
        EXPECT_EQ(receivers, c.receivers) << "mask " << c.mask;
    }
}

TEST(ObjectHost, MaskIsTakenAtRegistration) {
    std::vector<Received> received;
    AM_ObjectHost host(16);
    Node sender("sender", 0), late("late", 0x2, &received);
    sender.setHost(&host);
    late.setHost(&host);
    // The host goes on using the 0x2 it copied in setHost, so a broadcast to 0x4 finds nobody and
    // one to 0x2 still arrives.
    late.flags = 0x4;
    sender.sendMessage(0x4, 1, 0, nullptr);
    EXPECT_TRUE(received.empty());
    sender.sendMessage(0x2, 1, 0, nullptr);
    EXPECT_EQ(received.size(), 1u);
}

TEST(ObjectHost, RemoveTakesTheLastEntryAndAlwaysClearsTheHost) {
    std::vector<Received> received;
    AM_ObjectHost host(16);
    Node sender("sender"), a("a", 0, &received), b("b", 0, &received), c("c", 0, &received);
    for (Node* node : {&sender, &a, &b, &c})
        node->setHost(&host);
    // The rows were sender, a, b, c. Removing a puts c into row 1 and shortens the table to
    // sender, c, b, which is the order the broadcast then follows. Code that removes objects while
    // walking the rows has to reckon with this.
    host.remove(&a);
    EXPECT_EQ(a.getHost(), nullptr);
    EXPECT_EQ(host.getCount(), 3);
    sender.sendMessage(0, 9, 0, nullptr);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].receiver, &c); // the last entry took a's place
    EXPECT_EQ(received[1].receiver, &b);

    AM_ObjectHost other(16);
    Node stranger("stranger");
    stranger.setHost(&other);
    // This host never held the stranger, so its count stays at 3, but the stranger's host pointer
    // is cleared all the same.
    host.remove(&stranger);
    EXPECT_EQ(stranger.getHost(), nullptr);
    EXPECT_EQ(host.getCount(), 3);
    EXPECT_EQ(other.getCount(), 1); // only the host asked forgets the object
    // The stranger no longer knows its host and so cannot deregister when destroyed. Without this
    // call the other host would still list a dead object and send it the closing message.
    other.remove(&stranger);
}

TEST(ObjectHost, RemovalsInAnyOrderLeaveExactlyTheOthersRegistered) {
    std::vector<Received> received;
    AM_ObjectHost host(64);
    Node sender("sender");
    sender.setHost(&host);
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < 40; ++i) {
        nodes.push_back(std::make_unique<Node>(std::to_string(i), 0, &received));
        nodes.back()->setHost(&host);
    }
    // Every third from the middle outwards, then the rest from the end: the moved entries must keep
    // their rows right for the removals after them.
    std::vector<Node*> order;
    // Gives 20, 23 and so on to 38, followed by 19, 16 and so on down to 1: fourteen removals,
    // after which 26 of the 40 nodes are still registered.
    for (int i = 20; i < 40; i += 3)
        order.push_back(nodes[static_cast<std::size_t>(i)].get());
    for (int i = 19; i >= 0; i -= 3)
        order.push_back(nodes[static_cast<std::size_t>(i)].get());
    std::set<AM_Object*> live;
    for (const auto& node : nodes)
        live.insert(node.get());
    for (Node* node : order) {
        node->setHost(nullptr);
        live.erase(node);
        received.clear();
        sender.sendMessage(0, 9, 0, nullptr);
        // Removal shuffles the rows, so the receivers are compared as a set. A set hides
        // duplicates, hence the separate check of the sizes.
        std::set<AM_Object*> reached;
        for (const Received& entry : received)
            reached.insert(entry.receiver);
        EXPECT_EQ(reached, live);
        EXPECT_EQ(received.size(), live.size()); // none twice
    }
}

// Moving to a second host must first free the row in the old one, or the node would get broadcasts
// from both. A null host only deregisters.
TEST(ObjectHost, SetHostMovesTheRegistration) {
    AM_ObjectHost first(16), second(16);
    Node node("node");
    node.setHost(&first);
    node.setHost(&second);
    EXPECT_EQ(first.getCount(), 0);
    EXPECT_EQ(second.getCount(), 1);
    EXPECT_EQ(node.getHost(), &second);
    node.setHost(nullptr);
    EXPECT_EQ(second.getCount(), 0);
}

// A table of capacity n takes n - 1 objects in silence; the push that brings the count to n makes
// it grow and logs the old capacity. The step depends on the size: 95 grows by 10, 256 and 995 by
// 100, 9995 by 1000 and 99995 by 10000.
TEST(ObjectHost, TableGrowsInFixedSteps) {
    const struct {
        int32_t initial, grown;
    } cases[] = {{20, 30}, {95, 105}, {256, 356}, {995, 1095}, {9995, 10995}, {99995, 109995}};
    for (const auto& c : cases) {
        AM_ObjectHost host(c.initial);
        AM_Object object;
        LogCapture log;
        // The same object is pushed again and again: the host does not look for duplicates, and
        // each push takes a row of its own.
        for (int32_t i = 0; i < c.initial - 1; ++i)
            host.push(&object);
        EXPECT_EQ(host.getCapacity(), c.initial);
        EXPECT_EQ(log.text(), "");
        host.push(&object);
        EXPECT_EQ(host.getCapacity(), c.grown) << c.initial;
        EXPECT_EQ(host.getCount(), c.initial);
        EXPECT_TRUE(log.contains("Number of Objects exceeded " + std::to_string(c.initial) +
                                 ". Please increase initial size in AM_Host!\n"))
            << log.text();
        // One removal for each push. The object is declared after the host and dies before it, so
        // no row may still point to it by then.
        for (int32_t i = 0; i < c.initial; ++i)
            host.remove(&object);
    }
}

// A table of 99995 can still grow to 109995, but one of 100000 has no step left. With 99999
// fillers the next registration would need to grow it and is refused, leaving count and capacity
// as they were.
TEST(ObjectHost, RegistrationBeyondTheLastStepIsRefused) {
    AM_ObjectHost host(100000);
    AM_Object filler;
    for (int32_t i = 0; i < 99999; ++i)
        host.push(&filler);

    std::vector<Received> received;
    Node late("late", 0x2, &received), sender("sender");
    LogCapture log;
    late.setHost(&host);
    EXPECT_EQ(host.getCount(), 99999);
    EXPECT_EQ(host.getCapacity(), 100000);
    // A refused object must not keep a host pointer, or it would later try to leave a table it
    // never entered.
    EXPECT_EQ(late.getHost(), nullptr);
    EXPECT_TRUE(log.contains("ERROR: ObjectHost is full with 99999 objects, late is not registered"));
    EXPECT_FALSE(log.contains("Number of Objects exceeded"));

    // Emptying the table shows that the refusal was not final: the same node registers and
    // receives afterwards.
    for (int32_t i = 0; i < 99999; ++i)
        host.remove(&filler);
    sender.setHost(&host);
    late.setHost(&host);
    sender.sendMessage(0x2, 4, 0, nullptr);
    EXPECT_EQ(received.size(), 1u);
}

TEST(ObjectHost, ClosingHostReleasesTheObjectsStillRegistered) {
    LogCapture log;
    std::vector<Received> received;
    Node survivor("survivor", 0, &received);
    {
        AM_ObjectHost host(8);
        survivor.setHost(&host);
        // Drops anything registration may have delivered, so that the single entry expected below
        // can only come from closing.
        received.clear();
    }
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, kMessageHostClosing);
    // The closing message has no sender, so a receiver must not reply to the sender without
    // checking it for null.
    EXPECT_EQ(received[0].sender, nullptr);
    EXPECT_NE(received[0].data, nullptr);
    EXPECT_EQ(survivor.getHost(), nullptr);
    EXPECT_TRUE(log.contains("Object still alive while shutting down: survivor"));
}

TEST(Object, ReportsToTheSenderUnderTheRequestedNumber) {
    std::vector<Received> received;
    AM_ObjectHost host(8);
    Node engine("engine", 0, &received), a("a", 0x2), b("b", 0x2);
    for (Node* node : {&engine, &a, &b})
        node->setHost(&host);
    int table = 0;
    // The argument carries the number under which to answer. Each receiver sends message 25
    // straight back to the engine with kMessageReportTo as its argument, so the two numbers swap
    // places, and passes the data pointer on. The engine's journal gets two entries, not three,
    // since a broadcast skips its sender.
    engine.sendMessage(0, kMessageReportTo, 25, &table);
    ASSERT_EQ(received.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(received[i].receiver, &engine);
        EXPECT_EQ(received[i].sender, i == 0 ? &a : &b);
        EXPECT_EQ(received[i].message, 25);
        EXPECT_EQ(received[i].argument, kMessageReportTo);
        EXPECT_EQ(received[i].data, &table);
    }
}

TEST(Object, DefaultNames) {
    AM_Object object;
    AM_Tree tree;
    EXPECT_STREQ(object.getName(), "Object");
    EXPECT_STREQ(tree.getName(), "Tree Object");
}

TEST(Tree, ChildrenAndSiblingsShareParentAndHost) {
    AM_ObjectHost host(16);
    Node root("root");
    root.setHost(&host);
    auto* a = new Node("a");
    auto* b = new Node("b");
    auto* b1 = new Node("b1");
    // Neither node has a host yet. When b joins the root, the host has to be handed down to b1 as
    // well, or b1 would miss all broadcasts.
    b->add(b1); // built before it joins the tree
    root.add(a);
    root.add(b);
    auto* c = new Node("c");
    // The sibling goes to the end of the chain, behind b, not directly behind a, and takes over
    // a's parent and host.
    a->addSibling(c);

    EXPECT_EQ(childNames(root), (std::vector<std::string>{"a", "b", "c"}));
    expectConsistentChain(root);
    // Counts direct children only; b1 shows up in b's count and in the host's five registrations.
    EXPECT_EQ(root.getNumChildren(), 3);
    EXPECT_EQ(b->getNumChildren(), 1);
    for (AM_Tree* node : std::vector<AM_Tree*>{a, b, b1, c})
        EXPECT_EQ(node->getHost(), &host) << node->getName();
    EXPECT_EQ(host.getCount(), 5);
}

TEST(Tree, SetHostMovesTheWholeSubtree) {
    AM_ObjectHost first(16), second(16);
    Node root("root");
    auto* a = new Node("a");
    auto* a1 = new Node("a1");
    root.add(a);
    a->add(a1);
    root.add(new Node("b"));
    root.setHost(&first);
    EXPECT_EQ(first.getCount(), 4);
    root.setHost(&second);
    EXPECT_EQ(first.getCount(), 0);
    EXPECT_EQ(second.getCount(), 4);
    EXPECT_EQ(a1->getHost(), &second);
}

TEST(Tree, FindsNodesDepthFirstByNameAndPrefix) {
    Node root("main: Main Output");
    auto* hold = new Node("Hold: MIDI Hold");
    auto* inner = new Node("Delay: Inner");
    auto* delay = new Node("Delay: Delay");
    root.add(hold);
    hold->add(inner);
    root.add(delay);

    // A length of 0 compares the whole given text, and a positive one cuts it first: "Delay: Dx"
    // with 8 becomes "Delay: D" and so finds the node. The node asked is itself a candidate, as
    // "main" shows.
    const struct {
        const char* name;
        int32_t length;
        AM_Tree* found;
    } prefixCases[] = {
        {"Dela", 0, inner},     // the first child's subtree comes before the next sibling
        {"Delay: D", 0, delay}, //
        {"Delay: Delay", 0, delay}, {"Delay: Dx", 8, delay}, // only the first 8 characters count
        {"main", 0, &root},         {"Reverb", 0, nullptr},
    };
    for (const auto& c : prefixCases)
        EXPECT_EQ(root.findByNamePrefix(c.name, c.length), c.found) << c.name;

    // The search by full name accepts no prefix, unlike the one above.
    EXPECT_EQ(root.findByName("Delay"), nullptr);
    EXPECT_EQ(root.findByName("Delay: Delay"), delay);
    EXPECT_EQ(root.findByName("Hold: MIDI Hold"), hold);
    EXPECT_EQ(delay->findByName("Hold: MIDI Hold"), nullptr); // the walk starts at the node it is asked on
    EXPECT_EQ(hold->findByName("Delay: Delay"), delay);       // and goes on along its next siblings
}

TEST(Tree, RootIsFoundThroughParentsAndPreviousSiblings) {
    Node first("first");
    auto* second = new Node("second");
    // Neither sibling has a parent, so the way up from grandChild goes through child to second and
    // then back along the previous siblings to first.
    first.addSibling(second);
    auto* child = new Node("child");
    second->add(child);
    auto* grandChild = new Node("grandChild");
    child->add(grandChild);
    EXPECT_EQ(grandChild->getRoot(), &first);
    EXPECT_EQ(first.getRoot(), &first);
}

// The cases include the ends of the chain: taking A away must make B the first child, putting a
// node before A must make that node first, and moving D must leave C last. Moving B before itself
// changes nothing.
TEST(Tree, MovesKeepTheChainConsistent) {
    const struct {
        const char* moved;
        const char* before; // null: moveToFront
        std::vector<std::string> order;
    } cases[] = {
        {"C", nullptr, {"C", "A", "B", "D"}}, {"A", nullptr, {"A", "B", "C", "D"}},
        {"D", nullptr, {"D", "A", "B", "C"}}, {"D", "B", {"A", "D", "B", "C"}},
        {"A", "C", {"B", "A", "C", "D"}},     {"B", "A", {"B", "A", "C", "D"}},
        {"B", "B", {"A", "B", "C", "D"}},     {"A", "D", {"B", "C", "A", "D"}},
    };
    for (const auto& c : cases) {
        Node parent("parent");
        for (const char* name : {"A", "B", "C", "D"})
            parent.add(new Node(name));
        auto* moved = parent.findByName(c.moved);
        if (c.before == nullptr)
            moved->moveToFront();
        else
            moved->moveBefore(parent.findByName(c.before));
        EXPECT_EQ(childNames(parent), c.order) << c.moved << " before " << (c.before ? c.before : "front");
        expectConsistentChain(parent);
    }
}

TEST(Tree, MoveRefusesANodeOfAnotherParent) {
    Node left("left"), right("right");
    auto* a = new Node("a");
    auto* b = new Node("b");
    left.add(a);
    right.add(b);
    // Linking a in front of b would tie two parents' chains together, so the call leaves both as
    // they are.
    a->moveBefore(b);
    EXPECT_EQ(childNames(left), std::vector<std::string>{"a"});
    EXPECT_EQ(childNames(right), std::vector<std::string>{"b"});
}

TEST(Tree, DestroysChildrenThenLaterSiblingsThenTheNode) {
    RecordingHost host(16);
    auto* root = new Node("R");
    auto* a = new Node("A");
    auto* a1 = new Node("a1");
    auto* b = new Node("B");
    auto* c = new Node("C");
    root->add(a);
    a->add(a1);
    root->add(b);
    root->add(c);
    root->setHost(&host);

    // Deleting the root deletes its first child a. That node deletes its own child a1, then its
    // later siblings b and c in chain order, and deregisters after them; the root comes last.
    const std::vector<AM_Object*> order{a1, b, c, a, root};
    delete root;
    EXPECT_EQ(host.removed, order);
    EXPECT_EQ(host.getCount(), 0);
}

// A parent keeps the end of its chain for add: every way of taking a child out or moving it must leave that
// end right, or the next child would be linked behind a node that is gone or elsewhere.
TEST(Tree, AddAppendsAtTheEndAfterEveryMoveDetachAndDeletion) {
    Node parent("parent");
    auto named = [&parent](const char* name) { return parent.findByName(name); };
    for (const char* name : {"A", "B", "C"})
        parent.add(new Node(name));
    AM_Tree* c = named("C");
    // Once detached, c belongs to the test, which has to delete it itself.
    c->detach();
    delete c;
    parent.add(new Node("D"));
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"A", "B", "D"}));
    // D was the last child, so moving it forward makes B the end, and E must be linked behind B.
    named("D")->moveBefore(named("A"));
    parent.add(new Node("E"));
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"D", "A", "B", "E"}));
    delete named("B"); // takes E with it
    parent.add(new Node("F"));
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"D", "A", "F"}));
    // F was the last child, which makes A the end again before G is added through A.
    named("F")->moveToFront();
    named("A")->addSibling(new Node("G"));
    EXPECT_EQ(childNames(parent), (std::vector<std::string>{"F", "D", "A", "G"}));
    // Deleting the first child takes the whole chain with it, so H becomes first and last at once.
    delete parent.getFirstChild();
    parent.add(new Node("H"));
    EXPECT_EQ(childNames(parent), std::vector<std::string>{"H"});
}

TEST(Tree, ALongChainOfSiblingsGoesWithoutNestingOnTheStack) {
    // More siblings than a thread's stack holds nested frames of an unoptimised build.
    auto* root = new Node("root");
    AM_Tree* last = new Node("first");
    root->add(last);
    // Within what a host may register, so that moving the chain to one is walked as well.
    const int32_t siblings = 90000;
    for (int32_t i = 1; i < siblings; ++i) {
        auto* node = new AM_Tree;
        last->addSibling(node);
        last = node;
    }
    // No node has this name, so the search has to walk the whole chain.
    EXPECT_EQ(root->findByName("none"), nullptr);
    AM_ObjectHost host(16);
    root->setHost(&host);
    EXPECT_EQ(host.getCount(), siblings + 1);
    delete root;
    EXPECT_EQ(host.getCount(), 0);
}

TEST(Tree, DestroyingAMiddleChildTakesItsLaterSiblingsAndCutsTheChain) {
    RecordingHost host(16);
    Node parent("parent");
    parent.setHost(&host);
    for (const char* name : {"A", "B", "C"})
        parent.add(new Node(name));
    AM_Tree* b = parent.findByName("B");
    AM_Tree* c = parent.findByName("C");

    // The later sibling goes before the node being deleted. A lies ahead of it and stays.
    const std::vector<AM_Object*> order{c, b};
    delete b;
    EXPECT_EQ(childNames(parent), std::vector<std::string>{"A"});
    EXPECT_EQ(parent.getFirstChild()->getNextSibling(), nullptr);
    EXPECT_EQ(host.removed, order);

    // With the last child gone the parent must forget its first child too, or adding D would link
    // it behind freed memory.
    delete parent.getFirstChild();
    EXPECT_EQ(parent.getFirstChild(), nullptr);
    parent.add(new Node("D"));
    EXPECT_EQ(childNames(parent), std::vector<std::string>{"D"});
}
