// The view manager's undo history and the links of the skin.
#include <string>
#include <system_error>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ShellOpen.h"

// A text that begins with '/' is opened as a path, and any other text must first pass
// isOpenableAddress. A null `address` counts as the empty text, which can never take the path
// branch. A refused text becomes invalid_argument, so it is logged and answered with false just
// like a failed open.
bool AM_ViewMan::openLink(const char* address) {
    const std::string text = address != nullptr ? address : "";
    std::error_code error;
    if (!text.empty() && text[0] == '/')
        error = platform::openWithDesktop(text);
    else if (platform::isOpenableAddress(text))
        error = platform::openAddressWithDesktop(text);
    else
        error = std::make_error_code(std::errc::invalid_argument);
    if (error) {
        AM_STD::debugPrintf("ERROR: link not opened (%s): %s", error.message().c_str(), text.c_str());
        return false;
    }
    return true;
}

// ---- Undo

void AM_ViewMan::beginUndo(AM_UndoObject* record) {
    undoHistory.begin(record);
}

// Without a parameter no record is made, so a call with null leaves the history as it was.
void AM_ViewMan::beginParameterUndo(AM_ViewControl* control, const char* name, ParamInfo* parameter) {
    if (parameter != nullptr) beginUndo(new AM_ViewControl_ParameterUndo(this, name, parameter, control));
}

void AM_ViewMan::endUndo() {
    // Asked before end(), which closes the group. The buttons are refreshed only when there was a
    // group to close.
    const bool hadGroup = undoHistory.getOpenGroup() != nullptr;
    undoHistory.end();
    if (hadGroup) updateUndoButtons();
}

void AM_ViewMan::undo() {
    AM_STD::debugPrint("undo!\n");
    // An edit still held open is ended before the history is asked for its entry.
    if (undoHistory.groupOpen) endUndo();
    if (AM_UndoObject* entry = undoHistory.entryToUndo()) {
        // An entry with children is run with construction history off, and the earlier setting
        // comes back afterwards. A single entry runs under the setting as it stands.
        const bool keepHistory = constructionHistory;
        if (entry->getFirstChild() != nullptr) constructionHistory = false;
        AM_UndoObject::undoGroup(entry, true);
        constructionHistory = keepHistory;
    }
    // Paints what the step invalidated at once instead of leaving it to the next tick.
    if (dirtyRects.count() > 0) draw();
    updateUndoButtons();
}

void AM_ViewMan::redo() {
    AM_STD::debugPrint("redo!\n");
    if (undoHistory.groupOpen) endUndo();
    if (AM_UndoObject* entry = undoHistory.entryToRedo()) {
        const bool keepHistory = constructionHistory;
        if (entry->getFirstChild() != nullptr) constructionHistory = false;
        AM_UndoObject::redoGroup(entry, true);
        constructionHistory = keepHistory;
    }
    if (dirtyRects.count() > 0) draw();
    updateUndoButtons();
}

void AM_ViewMan::flushUndoHistory() {
    AM_STD::debugPrint("flushing Undo History");
    undoHistory.flush();
    updateUndoButtons();
}

void AM_ViewMan::updateUndoButtons() {
    if (rootView == nullptr) return;
    const struct {
        const char* button;
        const char* highlight;
        bool available;
    } buttons[] = {
        {"UndoButton", "UndoHighlight", undoHistory.entryToUndo() != nullptr},
        {"RedoButton", "RedoHighlight", undoHistory.entryToRedo() != nullptr},
    };
    for (const auto& b : buttons) {
        auto* control = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(rootView, b.button));
        if (control == nullptr) continue;
        AM_Graphic* highlight = getGraphic(b.highlight);
        // An unavailable step clears the graphic. An available one whose highlight the skin lacks
        // leaves the button's graphic unchanged. A skin without the button was skipped above.
        if (!b.available)
            control->setGraphic(nullptr, 0);
        else if (highlight != nullptr)
            control->setGraphic(highlight, 0);
        control->redraw();
    }
}
