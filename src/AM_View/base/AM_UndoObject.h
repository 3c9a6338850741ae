#pragma once

#include "AM_View/AM_GuiObject.h"

class AM_ViewControl;

// One recorded user action that the editor's undo history can take back and do again. Records form a
// tree: a group's records are its children (with their siblings); the history chains its entries through
// their sibling links. Made without a view manager; `done` is true while the action is in effect.
// [GUI thread] for everything.
class AM_UndoObject : public AM_GuiObject {
public:
    // `name` is what the undo buttons show ("move", "Change Parameter", ...), cut to 31 characters.
    explicit AM_UndoObject(const char* name);

    // Called when the record joins the open group.
    virtual void begin() {}
    // Called when the group closes: true when the action changed something (else the group may be dropped).
    virtual bool end() { return false; }
    virtual void undo() {}
    virtual void redo() {}
    // Whether the record would touch `control` when undone or redone.
    virtual bool refersTo(const AM_ViewControl*) const { return false; }
    // Whether this record already keeps what `later` would (the same parameter's value, say): joining the
    // same group after this one, `later` adds nothing this record does not undo and redo.
    virtual bool covers(const AM_UndoObject& /*later*/) const { return false; }

    bool isDone() const { return done; }
    void setDone(bool on) { done = on; }
    AM_UndoObject* getNextRecord() const;
    AM_UndoObject* getFirstChildRecord() const;

    // The walks visit `record`, then its first child's subtree (children with their siblings), then, unless
    // `alone`, its following siblings with their subtrees.
    static void beginGroup(AM_UndoObject* record, bool alone);
    // True when any record visited reported a change.
    static bool endGroup(AM_UndoObject* record, bool alone);
    // Undoes every record visited, then marks each undone.
    static void undoGroup(AM_UndoObject* record, bool alone);
    // Redoes every record visited, then marks each done.
    static void redoGroup(AM_UndoObject* record, bool alone);
    // Along the next-sibling chain from `record`: the last of the run of done records starting at it; null
    // when `record` is not done.
    static AM_UndoObject* findLastDone(AM_UndoObject* record);
    // The first record from `record` on along the chain that is not done; null when none.
    static AM_UndoObject* findFirstUndone(AM_UndoObject* record);
    // Whether `record`, its subtree or (unless `alone`) its following siblings cover `later`.
    static bool groupCovers(AM_UndoObject* record, bool alone, const AM_UndoObject& later);
    // Whether `record`, its subtree or (unless `alone`) its following siblings refer to `control`.
    static bool groupRefersTo(AM_UndoObject* record, bool alone, const AM_ViewControl* control);

private:
    bool done = true;
};
