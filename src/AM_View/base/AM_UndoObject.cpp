/*
 * Runs undo and redo over trees of recorded actions and finds the place in a history chain where
 * the done records end. The group functions hand a small callable to one shared walk, which calls
 * it on a record before its children. A null record makes an empty walk, so they then do nothing
 * or return false.
 */
#include "AM_View/base/AM_UndoObject.h"

namespace {

// Visits as the group walks do; iterative along sibling chains, recursive only into children.
template <class Visit> void walk(AM_UndoObject* record, bool alone, Visit& visit) {
    // alone holds for the top level only: for A with children B and C and a sibling D, the walk
    // visits A, B, C, and then D unless alone is set. The next link is read after the visit, so a
    // visitor must not unlink or delete the record.
    for (AM_UndoObject* r = record; r != nullptr; r = alone ? nullptr : r->getNextRecord()) {
        visit(r);
        if (AM_UndoObject* child = r->getFirstChildRecord()) walk(child, false, visit);
    }
}

} // namespace

AM_UndoObject::AM_UndoObject(const char* name) : AM_GuiObject(nullptr) {
    setName(name);
}

AM_UndoObject* AM_UndoObject::getNextRecord() const {
    return dynamic_cast<AM_UndoObject*>(getNextSibling());
}

AM_UndoObject* AM_UndoObject::getFirstChildRecord() const {
    return dynamic_cast<AM_UndoObject*>(getFirstChild());
}

void AM_UndoObject::beginGroup(AM_UndoObject* record, bool alone) {
    auto visit = [](AM_UndoObject* r) { r->begin(); };
    walk(record, alone, visit);
}

bool AM_UndoObject::endGroup(AM_UndoObject* record, bool alone) {
    bool changed = false;
    // end() stands first so that it runs on every record; the other way round, the first change
    // would cut off the rest.
    auto visit = [&changed](AM_UndoObject* r) { changed = r->end() || changed; };
    walk(record, alone, visit);
    return changed;
}

void AM_UndoObject::undoGroup(AM_UndoObject* record, bool alone) {
    auto visit = [](AM_UndoObject* r) { r->undo(); };
    walk(record, alone, visit);
    // The marks change in a second walk, so isDone() still gives the old answer while the undo()
    // calls run.
    auto mark = [](AM_UndoObject* r) { r->done = false; };
    walk(record, alone, mark);
}

void AM_UndoObject::redoGroup(AM_UndoObject* record, bool alone) {
    auto visit = [](AM_UndoObject* r) { r->redo(); };
    walk(record, alone, visit);
    auto mark = [](AM_UndoObject* r) { r->done = true; };
    walk(record, alone, mark);
}

bool AM_UndoObject::groupRefersTo(AM_UndoObject* record, bool alone, const AM_ViewControl* control) {
    bool refers = false;
    auto visit = [&refers, control](AM_UndoObject* r) { refers = refers || r->refersTo(control); };
    walk(record, alone, visit);
    return refers;
}

bool AM_UndoObject::groupCovers(AM_UndoObject* record, bool alone, const AM_UndoObject& later) {
    bool covered = false;
    auto visit = [&covered, &later](AM_UndoObject* r) { covered = covered || r->covers(later); };
    walk(record, alone, visit);
    return covered;
}

AM_UndoObject* AM_UndoObject::findLastDone(AM_UndoObject* record) {
    if (record == nullptr || !record->done) return nullptr;
    AM_UndoObject* last = record;
    // With the marks done, done, undone, done, this stops at the second record; findFirstUndone
    // returns the third.
    for (AM_UndoObject* r = record->getNextRecord(); r != nullptr && r->done; r = r->getNextRecord())
        last = r;
    return last;
}

AM_UndoObject* AM_UndoObject::findFirstUndone(AM_UndoObject* record) {
    for (AM_UndoObject* r = record; r != nullptr; r = r->getNextRecord())
        if (!r->done) return r;
    return nullptr;
}
