#pragma once

#include <atomic>
#include <cstdint>

#include "AudioModulesFrame/core/AM_EngineMessage.h"

class AM_ObjectHost;

// Class bits: the low 16 bits of an object's flags word, also its message mask. InterCom addresses them
// by name ("AudioMan" is bit 0 and so on).
constexpr int32_t kTypeAudioMan = 0x1;
constexpr int32_t kTypeAudioObject = 0x2;
constexpr int32_t kTypeAudioCircuit = 0x4;
constexpr int32_t kTypeAudioMetaProcess = 0x8;
constexpr int32_t kTypeAudioModulator = 0x10;
constexpr int32_t kTypeAudioMixer = 0x20;
constexpr int32_t kTypeAudioEffect = 0x40;
constexpr int32_t kTypeAudioProxy = 0x80;
constexpr int32_t kTypeViewMan = 0x100;
constexpr int32_t kTypeViewObject = 0x200;
constexpr int32_t kTypeViewControl = 0x400;
constexpr int32_t kTypeViewGraphic = 0x800;
constexpr int32_t kTypeViewColour = 0x1000;
constexpr int32_t kTypeViewSurface = 0x2000;
constexpr int32_t kTypeViewFilter = 0x4000;
constexpr int32_t kTypeViewSceneObject = 0x8000;

// Base of every framework object: a flags word that is also its message mask, and the object host it is
// registered with. Objects talk through numbered messages (number, one integer, one pointer) that their
// host broadcasts (the engine's are listed in AM_EngineMessage.h). Objects are not copyable: the host
// keeps their addresses.
// [one thread] The one that builds the instance: nothing here is locked.
class AM_Object {
public:
    AM_Object() = default;
    AM_Object(const AM_Object&) = delete;
    AM_Object& operator=(const AM_Object&) = delete;
    // Deregisters from the host.
    virtual ~AM_Object();

    // Moves the object to `newHost` (null: to none), deregistering from the old one.
    virtual void setHost(AM_ObjectHost* newHost);
    // Broadcasts a message through the host to every other object whose mask shares a bit with `mask`
    // (mask 0: every other object). Nothing happens without a host.
    virtual void sendMessage(int32_t mask, int32_t message, int32_t argument, void* data);
    // Handles kMessageHostClosing and kMessageReportTo; ignores every other message.
    virtual void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data);
    virtual const char* getName() const;

    AM_ObjectHost* getHost() const { return host; }

    int32_t flags = 0; // class and capability bits; copied as the message mask at registration

private:
    friend class AM_ObjectHost;
    AM_ObjectHost* host = nullptr;
    int32_t hostIndex = -1; // the object's row in its host's table: deregistering costs the same at any size
};

// A named tree node. A tree owns its subtrees: destroying a node destroys its first child's subtree, then
// the whole chain of its next siblings (each deregistering itself), then the node itself. Every node below
// a root is therefore allocated with new.
class AM_Tree : public AM_Object {
public:
    AM_Tree() = default;
    ~AM_Tree() override;

    // Moves this node, its subtree and its next siblings to `newHost`; nothing when the host is unchanged.
    void setHost(AM_ObjectHost* newHost) override;
    const char* getName() const override;

    // Appends an unlinked `node` at the end of this node's sibling chain, under the same parent and host.
    virtual void addSibling(AM_Tree* node);
    // Appends an unlinked `node` as the last child; it gets this node's host.
    virtual void add(AM_Tree* node);
    virtual int32_t getNumChildren() const;
    // Depth first (this node, its first child's subtree, then its next siblings' subtrees): the first node
    // whose name equals `name`, or null.
    virtual AM_Tree* findByName(const char* name);
    // The same walk, comparing the first `length` characters of the names (0: the length of `name`).
    virtual AM_Tree* findByNamePrefix(const char* name, int32_t length);

    // The node reached by walking to the parent while there is one, else to the previous sibling.
    AM_Tree* getRoot();
    // Moves this node directly before `sibling`, a node of the same sibling chain.
    void moveBefore(AM_Tree* sibling);
    // Makes this node the first of its sibling chain, keeping the order of the others.
    void moveToFront();
    // Takes this node out of its sibling chain and away from its parent; its subtree stays below it.
    void detach();

    // How many tree nodes the process has destroyed. With the changes each host counts, an index of the
    // trees' names sees by it whether it still holds. [any thread]
    static std::uint64_t destroyedCount() { return destroyed.load(std::memory_order_relaxed); }

    AM_Tree* getParent() const { return parent; }
    AM_Tree* getFirstChild() const { return firstChild; }
    AM_Tree* getNextSibling() const { return nextSibling; }
    AM_Tree* getPrevSibling() const { return prevSibling; }

private:
    void unlink();
    AM_Tree* findFirst(const char* name, int32_t length);
    // Counts a link or unlink of this node with its host; a tree being built outside any host counts none.
    void noteLinkChange() const;

    static inline std::atomic<std::uint64_t> destroyed{0};

    AM_Tree* prevSibling = nullptr;
    AM_Tree* nextSibling = nullptr;
    AM_Tree* parent = nullptr;
    AM_Tree* firstChild = nullptr;
    AM_Tree* lastChild = nullptr; // the end of firstChild's chain
};

// The per-instance broadcaster: a table of registered objects, each with the mask it had when it was
// registered. The table grows in steps of 10 below 100 entries, 100 below 1000, 1000 below 10000 and 10000
// below 100000; a registration beyond that is refused.
class AM_ObjectHost {
public:
    explicit AM_ObjectHost(int32_t initialSize);
    AM_ObjectHost(const AM_ObjectHost&) = delete;
    AM_ObjectHost& operator=(const AM_ObjectHost&) = delete;
    // Tells every object still registered that the host is going away (and logs its name).
    virtual ~AM_ObjectHost();

    // Registers `object` with its current flags as mask. Use AM_Object::setHost rather than calling this.
    virtual void push(AM_Object* object);
    // Deregisters `object` (the last entry takes its place, so the order of the others changes); clears its
    // host in every case.
    virtual void remove(AM_Object* object);
    // Calls receiveMessage on every registered object except `sender`, in table order: all of them with
    // mask 0, else those whose registered mask shares a bit with `mask`. Synchronous, on the caller's thread.
    virtual void broadcast(AM_Object* sender, int32_t mask, int32_t message, int32_t argument, void* data);

    const char* getName() const { return name; }
    // Names the host (cut to 31 characters), as the engine ("AudioHost") and the editor ("ViewHost") do.
    void setName(const char* text);
    int32_t getCount() const { return count; }
    // How many times a node of a tree of this host was linked, unlinked or renamed (see AM_Tree and
    // AM_GuiObject::setName).
    std::uint64_t getTreeChanges() const { return treeChanges; }
    void noteTreeChange() { ++treeChanges; }
    int32_t getCapacity() const { return capacity; }

private:
    struct Item {
        AM_Object* object;
        int32_t mask;
    };

    bool grow();

    Item* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    std::uint64_t treeChanges = 0;
    char name[32] = "ObjectHost";
};
