/*
 * Edits a control's text in place through a field laid over it as an overlay. The constructor
 * creates and shows the field, input goes to it until an outcome is set, and finish copies the
 * text on acceptance, removes the field and reports the result. The session owns the field and
 * deletes it itself.
 */
#include "AM_View/host/AM_InPlaceEditSession.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/man/AM_ViewMan.h"

using AM_ViewInput::kKeyEnter;
using AM_ViewInput::kKeyEscape;
using AM_ViewInput::kShift;

AM_InPlaceEditSession::AM_InPlaceEditSession(AM_ViewMan& viewMan, AM_TextClipboard& clipboard,
                                             AM_ViewControl& control, char* buffer, int32_t length,
                                             std::function<void(bool)> ended)
    : viewMan(viewMan), clipboard(clipboard), buffer(buffer), length(std::max(length, 1)),
      ended(std::move(ended)) {
    AM_Rect bounds = control.getBounds();
    bounds.y += 1;
    // A control at y 20 and 20 high gets a field at y 21 and 17 high; a very flat control still
    // gets a height of 1.
    bounds.height = std::max(bounds.height - 3, 1.0f);
    field = new AM_View_TextField(&viewMan, bounds);
    field->setAttributes(false, true, false);
    field->setEditFlags(field->getEditFlags() & ~kEditMode);
    field->setName("InPlaceEditField");
    field->setColour(control.getColour(0) != nullptr ? control.getColour(0) : viewMan.getColour("white"), 0);
    field->setFontSize(kFontSize);
    // Uses the member, raised to at least 1, not the parameter of the same name: a length of 0
    // would otherwise turn into a huge capacity. One byte stays free for the terminating zero.
    field->configure(static_cast<std::size_t>(this->length - 1), false);
    field->setFieldText(buffer != nullptr
                            ? std::string(buffer, strnlen(buffer, static_cast<std::size_t>(this->length)))
                            : std::string());
    field->setZOrder(kZOrder);
    field->setFocused(true);
    if (AM_ViewControl* root = viewMan.getRootControl()) root->addChildControl(field, kAllLayers, false);
    field->setVisible(true, kAllLayers, false);
    viewMan.addOverlay(field, true);
    viewMan.invalidateRect(bounds);
}

AM_InPlaceEditSession::~AM_InPlaceEditSession() {
    removeField();
}

// The overlay entry and the bounds are dealt with while the field still exists. The null check
// lets the destructor call this again after finish.
void AM_InPlaceEditSession::removeField() {
    if (field == nullptr) return;
    viewMan.removeOverlay(field);
    viewMan.invalidateRect(field->getBounds());
    field->detach();
    delete field;
    field = nullptr;
}

bool AM_InPlaceEditSession::mouseDown(AM_Point point, uint32_t modifiers) {
    if (isDone() || field == nullptr) return true;
    const AM_Rect& b = field->getBounds();
    if (point.x >= b.x && point.x <= b.x + b.width && point.y >= b.y && point.y <= b.y + b.height)
        field->placeCaretAt(point, (modifiers & kShift) != 0);
    else
        accept();
    return true;
}

bool AM_InPlaceEditSession::keyDown(int32_t key, uint32_t modifiers) {
    if (isDone() || field == nullptr) return true;
    if (key == kKeyEnter)
        accept();
    else if (key == kKeyEscape)
        cancel();
    else
        field->handleFieldKey(key, modifiers, &clipboard);
    return true;
}

bool AM_InPlaceEditSession::typeText(const char* text) {
    if (!isDone() && field != nullptr && text != nullptr) field->typeText(text);
    return true;
}

// The text is copied before the field that holds it is deleted, and the callback comes last, when
// the overlay is already gone. Any outcome other than accepted is reported as cancelled.
void AM_InPlaceEditSession::finish() {
    const bool cancelled = outcome != Outcome::accepted;
    if (!cancelled && buffer != nullptr && field != nullptr)
        AM_View_Text::copy(buffer, static_cast<std::size_t>(length), field->getText());
    removeField();
    ended(cancelled);
}
