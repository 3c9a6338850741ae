#include "AM_View/AM_GuiObject.h"

#include "AM_View/AM_ViewOwner.h"
#include "AudioModulesFrame/base/AM_Debug.h"

AM_GuiObject::AM_GuiObject(AM_ViewOwner* owner)
    : viewMan(owner), instanceNumber(owner != nullptr ? owner->nextUniqueId() : 0) {
    flags = kGuiListedBit | kGuiObjectBit;
}

void AM_GuiObject::setName(const char* text) {
    name = AM_Name32(text);
}

void AM_GuiObject::setAttributes(bool listed, bool immutable, bool withSiblings) {
    flags = listed ? flags | kGuiListedBit : flags & ~kGuiListedBit;
    flags = immutable ? flags | kGuiImmutableBit : flags & ~kGuiImmutableBit;
    if (auto* child = dynamic_cast<AM_GuiObject*>(getFirstChild()))
        child->setAttributes(listed, immutable, true);
    if (!withSiblings) return;
    if (auto* sibling = dynamic_cast<AM_GuiObject*>(getNextSibling()))
        sibling->setAttributes(listed, immutable, true);
}

void AM_GuiObject::dumpTree() {
    AM_STD::debugPrintf("%s @ %X", name.text, static_cast<const void*>(this));
    if (auto* child = dynamic_cast<AM_GuiObject*>(getFirstChild())) child->dumpTree();
    if (auto* sibling = dynamic_cast<AM_GuiObject*>(getNextSibling())) sibling->dumpTree();
}

AM_GuiObject* AM_GuiObject::findByName(AM_Tree* start, const char* text) {
    if (start == nullptr || text == nullptr) return nullptr;
    return dynamic_cast<AM_GuiObject*>(start->findByName(text));
}

int32_t AM_GuiObject::getPropertyList(AM_View_PropertyInfo*) {
    return 0;
}
