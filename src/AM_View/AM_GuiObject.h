#pragma once

#include <cstdint>

#include "AM_View/AM_View_Property.h"
#include "AudioModulesFrame/core/AM_Object.h"
#include "AudioModulesFrame/core/AM_Types.h"

class AM_ViewOwner;

// Bits of a GUI object's flags word: message masks and attributes.
constexpr int32_t kGuiObjectBit = 0x400;
constexpr int32_t kGuiControlBit = 0x800;
constexpr int32_t kGuiGraphicBit = 0x1000;
constexpr int32_t kGuiColourBit = 0x2000;
constexpr int32_t kGuiListedBit = 0x100000;
constexpr int32_t kGuiImmutableBit = 0x200000;

// Base of every object that lives in an editor: controls, colours, graphics, fonts, undo records. A named
// tree node with a 32-byte name, its owning view manager and an instance number, whose editable
// properties are read and set through iView_PropertyInterface (setup scripts, cloning, the inspector).
// Destroying an object destroys its first-child subtree and its next siblings (AM_Tree).
// [GUI thread] for every operation.
class AM_GuiObject : public AM_Tree, public iView_PropertyInterface {
public:
    // `owner` may be null (undo records); the instance number is the owner's nextUniqueId, 0 without one.
    // The name starts empty; the flags word is listed | GUI object.
    explicit AM_GuiObject(AM_ViewOwner* owner);

    const char* getName() const override { return name.text; }
    // Copies at most 31 bytes (fitName), silently cutting the rest; null gives an empty name.
    virtual void setName(const char* text);
    // `text` as a name holds it: at most 31 bytes, cut before a UTF-8 character that would not fit whole.
    static AM_Name32 fitName(const char* text);
    // The name a new object carries until a script or the designer renames it: "<kind> <instance number>"
    // ("Knob 12"), so that objects of one kind stay apart in menus and saved scripts.
    void setNumberedName(const char* kind);

    // Sets or clears the listed and immutable bits on this object and its whole first-child subtree; on
    // the next siblings (and their subtrees) only when `withSiblings` is true.
    virtual void setAttributes(bool listed, bool immutable, bool withSiblings);
    virtual bool isListed() const { return (flags & kGuiListedBit) != 0; }
    // Immutable objects cannot be selected in edit mode and are not written to setup scripts.
    virtual bool isMutable() const { return (flags & kGuiImmutableBit) == 0; }
    virtual bool isEditable() const { return isMutable(); }
    virtual int32_t getFlags() const { return flags; }

    // Logs "name @ address" for this object, its first-child subtree and its next siblings.
    virtual void dumpTree();

    AM_ViewOwner* getViewMan() const { return viewMan; }
    int32_t getInstanceNumber() const { return instanceNumber; }

    // Depth first from `start` (the node, its first-child subtree, its next siblings with theirs): the
    // first GUI object whose name equals `text` exactly, or null.
    static AM_GuiObject* findByName(AM_Tree* start, const char* text);

    // No editable properties unless a subclass lists them.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

private:
    AM_Name32 name;
    AM_ViewOwner* viewMan;
    int32_t instanceNumber;
};
