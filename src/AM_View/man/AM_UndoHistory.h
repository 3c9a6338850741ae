#pragma once

#include <cstdint>

#include "AM_View/base/AM_UndoObject.h"

// The editor's undo history: the group being recorded and a chain of at most kMaxEntries kept groups, from
// the oldest to the newest through their sibling links, each applied (done) or undone. Applied entries
// always come before undone ones. It owns every record it holds. [GUI thread]
class AM_UndoHistory {
public:
    static constexpr int32_t kMaxEntries = 10;

    AM_UndoHistory() = default;
    ~AM_UndoHistory() { flush(); }
    AM_UndoHistory(const AM_UndoHistory&) = delete;
    AM_UndoHistory& operator=(const AM_UndoHistory&) = delete;

    // Adds `record` to the open group (or opens one with it) and begins it with its children. A record the
    // open group already covers is deleted instead: a group undoes its records first to last, so a second
    // record of a value would bring back the value from the middle of the group, not the one before it.
    void begin(AM_UndoObject* record);
    // Closes the open group: a group reporting no change is logged and deleted; a changed one drops every
    // entry redo could still reach and becomes the newest entry, the oldest going beyond kMaxEntries.
    // True when the group was kept.
    bool end();
    // The newest applied entry (what undo takes next) and the oldest undone one (what redo takes), or null.
    AM_UndoObject* entryToUndo() const;
    AM_UndoObject* entryToRedo() const;
    // Deletes the open group and every entry.
    void flush();
    // `control` is going away outside the history: when a record refers to it the whole history goes, so
    // that no undo or redo touches it later. Controls the history's own records destroy are ignored.
    void forget(const AM_ViewControl* control);

    AM_UndoObject* getOpenGroup() const { return openGroup; }
    AM_UndoObject* getOldest() const { return oldest; }
    int32_t getNumEntries() const;

    // Set while a run of arrow keys moves the selection: the group stays open over the run.
    bool groupOpen = false;
    // Keeps the group open over wheel messages.
    bool keepOpen = false;

private:
    // Deletes every entry after `last` (all of them with null).
    void deleteAfter(AM_UndoObject* last);

    // Deletes `record` (with its children, not its next siblings).
    void deleteRecord(AM_UndoObject* record);

    AM_UndoObject* openGroup = nullptr;
    AM_UndoObject* oldest = nullptr;
    bool deleting = false;
};
