/*
 * Names GUI objects, keeps their listed and immutable bits, and logs or searches the tree they
 * stand in. Both ways of naming end in setName, which shortens the text with fitName and then
 * reports the change to the nearest host. setAttributes and dumpTree follow the first-child and
 * next-sibling links and stop on a chain at the first node that is not an AM_GuiObject.
 */
#include "AM_View/AM_GuiObject.h"

#include <cstdio>
#include <cstring>

#include "AM_View/AM_ViewOwner.h"
#include "AudioModulesFrame/base/AM_Debug.h"

AM_GuiObject::AM_GuiObject(AM_ViewOwner* owner)
    : viewMan(owner), instanceNumber(owner != nullptr ? owner->nextUniqueId() : 0) {
    flags = kGuiListedBit | kGuiObjectBit;
}

void AM_GuiObject::setName(const char* text) {
    name = fitName(text);
    // Counted as AM_Tree counts a link: by the nearest host up the parents.
    for (const AM_Tree* node = this; node != nullptr; node = node->getParent())
        if (AM_ObjectHost* counting = node->getHost()) {
            counting->noteTreeChange();
            break;
        }
}

void AM_GuiObject::setNumberedName(const char* kind) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %d", kind, static_cast<int>(instanceNumber));
    setName(text);
}

AM_Name32 AM_GuiObject::fitName(const char* text) {
    AM_Name32 fitted(text);
    std::size_t length = std::strlen(fitted.text);
    // The null test comes first because the next byte is read from the caller's string; a byte
    // other than the terminator there means the copy ended early.
    const bool cut = text != nullptr && text[length] != '\0';
    // Drops the continuation bytes at the cut and the lead byte they belong to.
    if (cut && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        // With 30 ASCII bytes and then a two-byte character, the lead byte is the 31st and
        // text[31] is a continuation byte: the lead byte goes and 30 bytes remain.
        while (length > 0 && (static_cast<unsigned char>(fitted.text[length - 1]) & 0xC0) == 0x80)
            fitted.text[--length] = '\0';
        if (length > 0 && (static_cast<unsigned char>(fitted.text[length - 1]) & 0xC0) == 0xC0)
            fitted.text[--length] = '\0';
    }
    return fitted;
}

// Siblings in a loop, children by recursion: the stack grows with the depth of the tree only.
void AM_GuiObject::setAttributes(bool listed, bool immutable, bool withSiblings) {
    flags = listed ? flags | kGuiListedBit : flags & ~kGuiListedBit;
    flags = immutable ? flags | kGuiImmutableBit : flags & ~kGuiImmutableBit;
    // One call on the first child covers all the children, since it walks its own siblings. The
    // siblings below are called with false, or each would walk the rest of the chain again.
    if (auto* child = dynamic_cast<AM_GuiObject*>(getFirstChild()))
        child->setAttributes(listed, immutable, true);
    if (!withSiblings) return;
    for (auto* sibling = dynamic_cast<AM_GuiObject*>(getNextSibling()); sibling != nullptr;
         sibling = dynamic_cast<AM_GuiObject*>(sibling->getNextSibling()))
        sibling->setAttributes(listed, immutable, false);
}

void AM_GuiObject::dumpTree() {
    for (AM_GuiObject* node = this; node != nullptr;
         node = dynamic_cast<AM_GuiObject*>(node->getNextSibling())) {
        AM_STD::debugPrintf("%s @ %X", node->name.text, static_cast<const void*>(node));
        if (auto* child = dynamic_cast<AM_GuiObject*>(node->getFirstChild())) child->dumpTree();
    }
}

AM_GuiObject* AM_GuiObject::findByName(AM_Tree* start, const char* text) {
    if (start == nullptr || text == nullptr) return nullptr;
    return dynamic_cast<AM_GuiObject*>(start->findByName(text));
}

int32_t AM_GuiObject::getPropertyList(AM_View_PropertyInfo*) {
    return 0;
}
