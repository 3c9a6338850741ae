#include "AudioModulesFrame/core/AM_Object.h"

#include <cstdio>
#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_MemoryRecord.h"

// ---------------------------------------------------------------------------------------------------------
// AM_Object

AM_Object::~AM_Object() {
    if (host != nullptr) host->remove(this);
}

void AM_Object::setHost(AM_ObjectHost* newHost) {
    if (host != nullptr) host->remove(this);
    host = newHost;
    if (host != nullptr) host->push(this);
}

void AM_Object::sendMessage(int32_t mask, int32_t message, int32_t argument, void* data) {
    if (host != nullptr) host->broadcast(this, mask, message, argument, data);
}

void AM_Object::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageHostClosing) {
        host = nullptr;
        return;
    }
    if (message == kMessageReportTo && sender != nullptr)
        sender->receiveMessage(this, argument, kMessageReportTo, data);
}

const char* AM_Object::getName() const {
    return "Object";
}

// ---------------------------------------------------------------------------------------------------------
// AM_Tree

// The node and its next siblings go away together, so the chain is cut before this node: no pointer to a
// destroyed node stays behind in the part of the tree that lives on. The siblings go one after another, not
// each inside the one before: a chain of many thousand controls would otherwise nest as deep on the stack.
AM_Tree::~AM_Tree() {
    destroyed.fetch_add(1, std::memory_order_relaxed);
    if (prevSibling != nullptr) {
        prevSibling->nextSibling = nullptr;
        if (parent != nullptr) parent->lastChild = prevSibling;
    } else if (parent != nullptr && parent->firstChild == this) {
        parent->firstChild = nullptr;
        parent->lastChild = nullptr;
    }
    delete firstChild;
    AM_Tree* next = nextSibling;
    nextSibling = nullptr;
    while (next != nullptr) {
        AM_Tree* after = next->nextSibling;
        next->nextSibling = nullptr;
        next->prevSibling = nullptr;
        delete next;
        next = after;
    }
}

// Siblings in a loop and children by recursion, here and in findFirst: the stack grows with the depth of
// the tree only, never with the number of siblings.
void AM_Tree::setHost(AM_ObjectHost* newHost) {
    for (AM_Tree* node = this; node != nullptr && node->getHost() != newHost; node = node->nextSibling) {
        node->AM_Object::setHost(newHost);
        if (node->firstChild != nullptr) node->firstChild->setHost(newHost);
    }
}

const char* AM_Tree::getName() const {
    return "Tree Object";
}

// A parent knows its last child, so that a skin of many thousand controls in one pane is read in time
// proportional to its size; only a chain without a parent is walked to its end.
void AM_Tree::addSibling(AM_Tree* node) {
    AM_Tree* last = parent != nullptr && parent->lastChild != nullptr ? parent->lastChild : this;
    while (last->nextSibling != nullptr)
        last = last->nextSibling;
    last->noteLinkChange();
    last->nextSibling = node;
    node->prevSibling = last;
    node->parent = parent;
    if (parent != nullptr) parent->lastChild = node;
    if (last->getHost() != nullptr) node->setHost(last->getHost());
}

void AM_Tree::add(AM_Tree* node) {
    if (firstChild != nullptr) {
        firstChild->addSibling(node);
        return;
    }
    noteLinkChange();
    firstChild = node;
    lastChild = node;
    node->parent = this;
    if (getHost() != nullptr) node->setHost(getHost());
}

int32_t AM_Tree::getNumChildren() const {
    int32_t number = 0;
    for (const AM_Tree* child = firstChild; child != nullptr; child = child->nextSibling)
        ++number;
    return number;
}

AM_Tree* AM_Tree::findByName(const char* name) {
    return name != nullptr ? findFirst(name, -1) : nullptr;
}

AM_Tree* AM_Tree::findByNamePrefix(const char* name, int32_t length) {
    if (name == nullptr) return nullptr;
    return findFirst(name, length > 0 ? length : static_cast<int32_t>(std::strlen(name)));
}

// `length` -1 compares whole names.
AM_Tree* AM_Tree::findFirst(const char* name, int32_t length) {
    for (AM_Tree* node = this; node != nullptr; node = node->nextSibling) {
        const char* own = node->getName();
        const bool matches = length < 0 ? std::strcmp(own, name) == 0
                                        : std::strncmp(own, name, static_cast<std::size_t>(length)) == 0;
        if (matches) return node;
        if (node->firstChild == nullptr) continue;
        if (AM_Tree* found = node->firstChild->findFirst(name, length)) return found;
    }
    return nullptr;
}

// Counted by the nearest host up the parents: a node past its host's capacity is registered nowhere, yet
// its tree changes.
void AM_Tree::noteLinkChange() const {
    for (const AM_Tree* node = this; node != nullptr; node = node->parent)
        if (AM_ObjectHost* counting = node->getHost()) {
            counting->noteTreeChange();
            return;
        }
}

AM_Tree* AM_Tree::getRoot() {
    AM_Tree* node = this;
    while (node->parent != nullptr || node->prevSibling != nullptr)
        node = node->parent != nullptr ? node->parent : node->prevSibling;
    return node;
}

// Takes this node out of its sibling chain, fixing the parent's first child; the subtree stays below it.
void AM_Tree::unlink() {
    noteLinkChange();
    if (nextSibling == nullptr && parent != nullptr && parent->lastChild == this)
        parent->lastChild = prevSibling;
    if (prevSibling != nullptr)
        prevSibling->nextSibling = nextSibling;
    else if (parent != nullptr && parent->firstChild == this)
        parent->firstChild = nextSibling;
    if (nextSibling != nullptr) nextSibling->prevSibling = prevSibling;
    prevSibling = nullptr;
    nextSibling = nullptr;
}

void AM_Tree::moveBefore(AM_Tree* sibling) {
    if (sibling == nullptr || sibling == this || sibling->parent != parent) return;
    unlink();
    noteLinkChange();
    prevSibling = sibling->prevSibling;
    nextSibling = sibling;
    sibling->prevSibling = this;
    if (prevSibling != nullptr)
        prevSibling->nextSibling = this;
    else if (parent != nullptr)
        parent->firstChild = this;
}

void AM_Tree::detach() {
    unlink();
    parent = nullptr;
}

void AM_Tree::moveToFront() {
    AM_Tree* first = this;
    while (first->prevSibling != nullptr)
        first = first->prevSibling;
    moveBefore(first);
}

// ---------------------------------------------------------------------------------------------------------
// AM_ObjectHost

namespace {

constexpr int32_t kMaxCapacity = 100000;

int32_t grownCapacity(int32_t capacity) {
    if (capacity < 100) return capacity + 10;
    if (capacity < 1000) return capacity + 100;
    if (capacity < 10000) return capacity + 1000;
    return capacity + 10000;
}

} // namespace

AM_ObjectHost::AM_ObjectHost(int32_t initialSize) {
    if (initialSize <= 0) return;
    items = static_cast<Item*>(AM_MEM_ALLOC(static_cast<unsigned>(initialSize) * sizeof(Item)));
    capacity = initialSize;
}

void AM_ObjectHost::setName(const char* text) {
    std::snprintf(name, sizeof name, "%s", text != nullptr ? text : "");
}

AM_ObjectHost::~AM_ObjectHost() {
    for (int32_t i = 0; i < count; ++i) {
        AM_Object* object = items[i].object;
        object->receiveMessage(nullptr, kMessageHostClosing, 0, this);
        object->host = nullptr;
        AM_STD::debugPrintf("Object still alive while shutting down: %s", object->getName());
    }
    if (items != nullptr) AM_MEM_FREE(items);
}

void AM_ObjectHost::push(AM_Object* object) {
    if (count >= capacity - 1 && !grow()) {
        AM_STD::debugPrintf("ERROR: %s is full with %d objects, %s is not registered", name, count,
                            object->getName());
        if (object->host == this) object->host = nullptr;
        return;
    }
    object->hostIndex = count;
    items[count++] = {object, object->flags};
}

// One growth step; false when the table may not grow any more.
bool AM_ObjectHost::grow() {
    if (capacity >= kMaxCapacity) return false;
    AM_STD::debugPrintf("Number of Objects exceeded %d. Please increase initial size in AM_Host!\n",
                        capacity);
    const int32_t newCapacity = grownCapacity(capacity);
    auto* newItems = static_cast<Item*>(AM_MEM_ALLOC(static_cast<unsigned>(newCapacity) * sizeof(Item)));
    if (items != nullptr) {
        std::memcpy(newItems, items, static_cast<std::size_t>(count) * sizeof(Item));
        AM_MEM_FREE(items);
    }
    items = newItems;
    capacity = newCapacity;
    return true;
}

// The row the object remembers, else a search: an object registered more than once remembers only its
// last row.
void AM_ObjectHost::remove(AM_Object* object) {
    int32_t at = object->hostIndex;
    if (at < 0 || at >= count || items[at].object != object) {
        at = 0;
        while (at < count && items[at].object != object)
            ++at;
    }
    if (at < count) {
        items[at] = items[--count];
        items[at].object->hostIndex = at;
    }
    object->hostIndex = -1;
    object->host = nullptr;
}

void AM_ObjectHost::broadcast(AM_Object* sender, int32_t mask, int32_t message, int32_t argument,
                              void* data) {
    for (int32_t i = 0; i < count; ++i) {
        const Item item = items[i];
        if (item.object == sender || (mask != 0 && (item.mask & mask) == 0)) continue;
        item.object->receiveMessage(sender, message, argument, data);
    }
}
