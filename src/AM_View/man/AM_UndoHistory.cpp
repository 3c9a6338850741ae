/*
 * Collects records into one open group and, when the group closes, appends it to a bounded chain
 * of entries. Finding the next entry to undo or redo means finding the border between applied and
 * undone entries, which works because closing a group first drops the undone ones. Records are
 * deleted in one place, which raises a flag so that controls dying with a record do not flush the
 * history in the middle of the deletion.
 */
#include "AM_View/man/AM_UndoHistory.h"

#include "AudioModulesFrame/base/AM_Debug.h"

void AM_UndoHistory::begin(AM_UndoObject* record) {
    if (record == nullptr) return;
    if (openGroup != nullptr && AM_UndoObject::groupCovers(openGroup, true, *record)) {
        // The history owns `record` from the call on, so the caller must not use it afterwards.
        deleteRecord(record);
        return;
    }
    if (openGroup != nullptr)
        openGroup->add(record);
    else
        openGroup = record;
    AM_UndoObject::beginGroup(record, true);
}

bool AM_UndoHistory::end() {
    groupOpen = false;
    keepOpen = false;
    AM_UndoObject* group = openGroup;
    if (group == nullptr) return false;
    openGroup = nullptr;
    if (!AM_UndoObject::endGroup(group, true)) {
        AM_STD::debugPrintf("undoObject %s reports invalid!\n", group->getName());
        deleteRecord(group);
        return false;
    }
    // With A and B applied and C undone, B is the last one kept and C goes; when even the oldest
    // is undone, null empties the chain.
    deleteAfter(oldest != nullptr && oldest->isDone() ? AM_UndoObject::findLastDone(oldest) : nullptr);
    if (oldest == nullptr)
        oldest = group;
    else
        oldest->addSibling(group);
    while (getNumEntries() > kMaxEntries) {
        AM_UndoObject* gone = oldest;
        oldest = oldest->getNextRecord();
        deleteRecord(gone);
    }
    return true;
}

void AM_UndoHistory::deleteAfter(AM_UndoObject* last) {
    AM_UndoObject* next = last != nullptr ? last->getNextRecord() : oldest;
    if (last == nullptr) oldest = nullptr;
    while (next != nullptr) {
        AM_UndoObject* gone = next;
        next = next->getNextRecord();
        deleteRecord(gone);
    }
}

AM_UndoObject* AM_UndoHistory::entryToUndo() const {
    if (oldest == nullptr) return nullptr;
    if (AM_UndoObject* second = oldest->getNextRecord(); second != nullptr && second->isDone())
        return AM_UndoObject::findLastDone(second);
    return oldest->isDone() ? oldest : nullptr;
}

AM_UndoObject* AM_UndoHistory::entryToRedo() const {
    if (oldest == nullptr) return nullptr;
    return !oldest->isDone() ? oldest : AM_UndoObject::findFirstUndone(oldest->getNextRecord());
}

void AM_UndoHistory::deleteRecord(AM_UndoObject* record) {
    if (record == nullptr) return;
    // Its next siblings are not its own to delete.
    record->detach();
    // A delete record destroys its control here; the view manager then tells forget, which must not act.
    const bool wasDeleting = deleting;
    // The former value is put back afterwards, so a nested deletion does not lower the flag while
    // the outer one still runs.
    deleting = true;
    delete record;
    deleting = wasDeleting;
}

void AM_UndoHistory::forget(const AM_ViewControl* control) {
    if (deleting || control == nullptr) return;
    const bool referred = (openGroup != nullptr && AM_UndoObject::groupRefersTo(openGroup, true, control)) ||
                          (oldest != nullptr && AM_UndoObject::groupRefersTo(oldest, false, control));
    if (referred) flush();
}

void AM_UndoHistory::flush() {
    // The member is cleared before the deletion, so it never points at a record that is being
    // destroyed.
    AM_UndoObject* group = openGroup;
    openGroup = nullptr;
    deleteRecord(group);
    deleteAfter(nullptr);
    groupOpen = false;
    keepOpen = false;
}

int32_t AM_UndoHistory::getNumEntries() const {
    int32_t count = 0;
    for (const AM_UndoObject* r = oldest; r != nullptr; r = r->getNextRecord())
        ++count;
    return count;
}
