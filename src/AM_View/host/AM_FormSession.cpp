/*
 * Runs a modal form drawn in the editor, plus the text dialog and the save-preset form built on
 * it. The build step reads a setup script below the blocker and keeps pointers to the form's
 * controls. Mouse, key and text input then changes the fields or sets an outcome, after which
 * further input is swallowed. Nothing is stored until finish runs: it calls the accepted or
 * cancelled hook while the fields still exist, and only then deletes the form. The hooks therefore
 * read their answers straight from the fields.
 */
#include "AM_View/host/AM_FormSession.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/base/AM_PreferencesView.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/host/AM_FormScripts.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AM_View/man/AM_View_ModalMessageBox.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "presets/library/ModulePresetList.h"

using AM_ViewInput::kKeyEnter;
using AM_ViewInput::kKeyEscape;
using AM_ViewInput::kKeyTab;
using AM_ViewInput::kShift;

namespace {

// The engine's usage text: the third of the meta texts, after the author and the description.
constexpr const char* kUsageText = "MetaH";

// All four edges count as inside, so a box at x 10 with width 90 takes presses from 10 to 100
// inclusive. A null control is never hit.
bool contains(const AM_ViewControl* control, AM_Point point) {
    if (control == nullptr) return false;
    const AM_Rect& b = control->getBounds();
    return point.x >= b.x && point.x <= b.x + b.width && point.y >= b.y && point.y <= b.y + b.height;
}

} // namespace

AM_FormSession::AM_FormSession(AM_ViewMan& viewMan, AM_TextClipboard& clipboard)
    : viewMan(viewMan), clipboard(clipboard) {}

// Takes the form off the screen when the session goes without finish; after finish there is
// nothing left to remove.
AM_FormSession::~AM_FormSession() {
    removeForm();
}

// The blocker is only hidden, as build looks it up again for the next form, while the form pane is
// detached and deleted here. Clearing the blocker pointer makes a second call return at once,
// which the destructor after finish relies on.
void AM_FormSession::removeForm() {
    if (blocker == nullptr) return;
    blocker->setVisible(false, kAllLayers, false);
    viewMan.removeOverlay(blocker);
    viewMan.invalidateRect(blocker->getBounds());
    if (form != nullptr) {
        form->detach();
        delete form;
    }
    form = nullptr;
    fields.clear();
    focused = nullptr;
    blocker = nullptr;
}

// Only ever lowers `complete`, never raises it, so build can look up all its controls in a row,
// log each missing one and test the flag once at the end.
AM_ViewControl* AM_FormSession::find(const char* name, bool& complete) const {
    auto* control = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(blocker, name));
    if (control == nullptr) {
        AM_STD::debugPrintf("Error! AM_FormSession::build can't find %s", name);
        complete = false;
    }
    return control;
}

bool AM_FormSession::build(const char* script, const std::vector<const char*>& fieldNames) {
    blocker = AM_View_BaseModalMessageBox::blockerPane(viewMan, kBlockerName, kBlockerZOrder);
    if (blocker == nullptr) {
        AM_STD::debugPrintf("Error! AM_FormSession::build can't find %s", kBlockerName);
        return false;
    }
    // A form pane left below the blocker goes first; otherwise the lookup by name after the script
    // is read could return the old pane instead of the new one.
    if (auto* earlier = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(blocker, "ModalFormPane"))) {
        earlier->detach();
        delete earlier;
    }
    viewMan.readSetupWithPlaceholder(script, false, kBlockerName);
    bool complete = true;
    form = find("ModalFormPane", complete);
    okButton = find("FormOkButton", complete);
    cancelButton = find("FormCancelButton", complete);
    for (const char* name : fieldNames)
        if (auto* field = dynamic_cast<AM_View_TextField*>(find(name, complete))) fields.push_back(field);
    // With a control missing, the half-built form is taken down here, before it was made visible
    // or added as an overlay.
    if (!complete) {
        removeForm();
        return false;
    }
    const AM_Rect& outer = blocker->getBounds();
    const AM_Rect& inner = form->getBounds();
    // Centres the form: in a blocker 800 wide at x 0, a form 300 wide gets its left edge at 400 -
    // 150 = 250.
    placeAt({outer.x + outer.width / 2 - inner.width / 2, outer.y + outer.height / 2 - inner.height / 2});
    form->setVisible(true, kAllLayers, false);
    blocker->setVisible(true, kAllLayers, false);
    viewMan.addOverlay(blocker, true);
    focus(fields.empty() ? nullptr : fields.front());
    viewMan.invalidateRect(outer);
    return true;
}

void AM_FormSession::placeAt(AM_Point point) {
    if (blocker == nullptr || form == nullptr) return;
    const AM_Rect& outer = blocker->getBounds();
    const AM_Rect& inner = form->getBounds();
    // std::clamp needs a lower bound no greater than its upper one, hence the inner max. For a
    // blocker 200 wide at x 0 and a form 300 wide the upper bound would be -100; it becomes 0, and
    // the form starts at the blocker's left edge.
    const float x = std::clamp(point.x, outer.x, std::max(outer.x, outer.x + outer.width - inner.width));
    const float y = std::clamp(point.y, outer.y, std::max(outer.y, outer.y + outer.height - inner.height));
    form->moveTo({x, y}, false);
    viewMan.invalidateRect(outer);
}

// Works out where the form must go from the field's offset within it. With the form at (100, 100),
// its field at (112, 140) and 22 high, and an area at (300, 200) that is 20 high, x is 300 - 12 =
// 288 and y is 210 - 51 = 159. The field's middle then lies at 210, the area's own middle. Without
// fields the form itself is aligned.
void AM_FormSession::placeFieldOver(const AM_Rect& area) {
    if (form == nullptr) return;
    const AM_Rect& outer = form->getBounds();
    const AM_Rect inner = fields.empty() ? outer : fields.front()->getBounds();
    placeAt(
        {area.x - (inner.x - outer.x), area.y + area.height / 2 - (inner.y + inner.height / 2 - outer.y)});
}

// An index past the end gives null, so callers may ask for a field that the form does not have.
AM_View_TextField* AM_FormSession::getField(std::size_t index) const {
    return index < fields.size() ? fields[index] : nullptr;
}

// The old field loses the focus before the new one gets it, so at most one field shows it and
// focusing the same field again leaves it focused. Null leaves no field focused.
void AM_FormSession::focus(AM_View_TextField* field) {
    if (focused != nullptr) focused->setFocused(false);
    focused = field;
    if (focused != nullptr) focused->setFocused(true);
}

// Reports every press as taken, even one beside the form, so that nothing below the blocker reacts
// while the form is open. A button only sets the outcome; the form stays until finish.
bool AM_FormSession::mouseDown(AM_Point point, uint32_t modifiers) {
    if (isDone()) return true;
    if (contains(okButton, point)) {
        accept();
    } else if (contains(cancelButton, point)) {
        cancel();
    } else {
        for (AM_View_TextField* field : fields) {
            if (!contains(field, point)) continue;
            focus(field);
            field->placeCaretAt(point, (modifiers & kShift) != 0);
        }
    }
    return true;
}

bool AM_FormSession::keyDown(int32_t key, uint32_t modifiers) {
    if (isDone()) return true;
    if (key == kKeyEscape) {
        cancel();
    } else if (key == kKeyTab && !fields.empty()) {
        const auto at = std::find(fields.begin(), fields.end(), focused);
        const std::size_t index = at == fields.end() ? 0 : static_cast<std::size_t>(at - fields.begin());
        // Shift+Tab steps back by adding one less than the number of fields, which avoids an
        // unsigned index below zero. With four fields, going back from 0 gives (0 + 3) % 4 = 3,
        // and going forward from 3 gives (3 + 1) % 4 = 0.
        const std::size_t step = (modifiers & kShift) != 0 ? fields.size() - 1 : 1;
        focus(fields[(index + step) % fields.size()]);
    } else if (key == kKeyEnter && (focused == nullptr || !focused->getBuffer().isMultiLine())) {
        accept();
    } else if (focused != nullptr) {
        // Enter reaches this branch when the focused field has several lines, and becomes an
        // ordinary field key there.
        focused->handleFieldKey(key, modifiers, &clipboard);
    }
    return true;
}

bool AM_FormSession::typeText(const char* text) {
    if (isDone() || focused == nullptr || text == nullptr) return true;
    focused->typeText(text);
    return true;
}

// The hook must run before removeForm, which deletes the fields it reads. Members are still used
// after the hook, so a hook must not destroy the session.
void AM_FormSession::finish() {
    if (outcome == Outcome::accepted)
        accepted();
    else
        cancelled();
    removeForm();
}

// ---- The text dialog

AM_TextDialogSession::AM_TextDialogSession(AM_ViewMan& viewMan, AM_TextClipboard& clipboard, char* buffer,
                                           int32_t length, std::function<void(bool)> ended)
    : AM_FormSession(viewMan, clipboard), buffer(buffer), length(std::max(length, 1)),
      ended(std::move(ended)) {}

// The buffer must hold zero-terminated text, as strlen measures it. A null buffer leaves the field
// as the script made it, and a null title becomes an empty one.
bool AM_TextDialogSession::open(bool severalLines, const char* title) {
    if (!build(AM_FormScripts::textInput(title != nullptr ? title : "", severalLines).c_str(),
               {"TextInputField"}))
        return false;
    // An empty text opens empty: a placeholder would be taken as the text by an OK without typing (a
    // search for "...").
    if (buffer != nullptr)
        getField(0)->setFieldText(std::string(buffer, AM_View_Text::cutLength(buffer, std::strlen(buffer))));
    return true;
}

// The callback runs after the buffer is filled but while the form is still in place.
void AM_TextDialogSession::accepted() {
    if (buffer != nullptr)
        AM_View_Text::copy(buffer, static_cast<std::size_t>(length), getField(0)->getText());
    ended(false);
}

// ---- The save-preset form

AM_SavePresetSession::AM_SavePresetSession(AM_ViewMan& viewMan, AM_TextClipboard& clipboard,
                                           std::string listName, int32_t maxNameSize)
    : AM_FormSession(viewMan, clipboard), listName(std::move(listName)),
      maxNameSize(std::max(maxNameSize, 2)) {}

namespace {

// A null bridge gives null, so a result that is not null also proves that the bridge exists; the
// callers use the bridge on that ground.
const ParamInfo* metaParameter(AM_View_Interface* bridge, const char* name) {
    return bridge != nullptr ? bridge->findParameter("PCore", name) : nullptr;
}

// The parameter's maxValue is the size of its text block in bytes. strnlen stops there, so a text
// that fills the block without a terminating zero is still read within it.
std::string metaText(AM_View_Interface* bridge, const char* name) {
    const ParamInfo* info = metaParameter(bridge, name);
    const void* data = info != nullptr ? bridge->getParameterRecord(info->ParamID) : nullptr;
    if (data == nullptr) return {};
    const auto* text = static_cast<const char*>(data);
    return std::string(text, strnlen(text, static_cast<std::size_t>(info->maxValue)));
}

// Only spaces are trimmed. In "  My Pad " the first other character is at 2 and the last at 7, so
// 6 characters are kept. A text of blanks alone returns early, since there is no first position to
// cut from.
std::string trimmedBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

bool AM_SavePresetSession::open(const char* proposedName) {
    if (!build(AM_FormScripts::savePreset().c_str(),
               {"PresetNameField", "AuthorField", "DescriptionField", "UsageField"}))
        return false;
    AM_View_Interface* bridge = getViewMan().getViewInterface();
    if (const ParamInfo* author = metaParameter(bridge, "MetaA"))
        AM_STD::debugPrintf("PCore:MetaA is id %d", author->ParamID);
    getField(0)->setFieldText(proposedName != nullptr && proposedName[0] != '\0' ? proposedName : "untitled");
    std::string author = metaText(bridge, "MetaA");
    // The author held by the engine comes first; the default from the preferences only fills an
    // empty one.
    if (author.empty()) author = AM_PreferencesView::getAuthor();
    AM_STD::debugPrintf("storedAuthor %s", author.c_str());
    getField(1)->setFieldText(author);
    getField(2)->setFieldText(metaText(bridge, "MetaD"));
    getField(3)->setFieldText(metaText(bridge, kUsageText));
    getField(0)->getBuffer().selectAll();
    return true;
}

// Control bytes turn into blanks before the trimming, so a tab or line feed at either end
// disappears too: "\tAnn\n" becomes "Ann". The cast to unsigned keeps UTF-8 bytes above 127 from
// counting as negative, and so as below 32.
std::string AM_SavePresetSession::cleanAuthor(std::string author) {
    for (char& c : author)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    if (author == "[no Author]") return {};
    return trimmedBlanks(author);
}

// A missing parameter is logged and skipped, so the other texts are still stored. The block takes
// its size from maxValue, with at least one byte for the terminating zero.
void AM_SavePresetSession::storeMetaText(const char* parameter, const std::string& text) const {
    AM_View_Interface* bridge = getViewMan().getViewInterface();
    const ParamInfo* info = metaParameter(bridge, parameter);
    if (info == nullptr) {
        AM_STD::debugPrintf("PCore:%s missing: its text is not stored", parameter);
        return;
    }
    // The engine's block is cut between whole characters, never inside one.
    std::vector<char> block(static_cast<std::size_t>(std::max(info->maxValue, 1.0f)), '\0');
    AM_View_Text::copy(block.data(), block.size(), text.c_str());
    bridge->setStringParameter(info, block.data());
}

// The author, the description and the usage are stored before the name is checked, so they are
// kept even when the name is blank or the preset list is missing.
void AM_SavePresetSession::accepted() {
    AM_ViewMan& viewMan = getViewMan();
    const std::string& typed = getField(0)->getFieldText();
    std::vector<char> nameBuffer(static_cast<std::size_t>(maxNameSize), '\0');
    const bool cut = AM_View_Text::copy(nameBuffer.data(), nameBuffer.size(), typed.c_str());
    const std::string name(nameBuffer.data());
    if (cut)
        viewMan.showModalMessageBox(std::make_unique<AM_View_SimpleMessageBox>(
            viewMan, "Preset name too long", "Preset name shortened to '" + name + "'."));
    const std::string author = cleanAuthor(getField(1)->getFieldText());
    const std::string& description = getField(2)->getFieldText();
    const std::string& usage = getField(3)->getFieldText();
    AM_STD::debugPrintf("MetaA'%s'\n", author.c_str());
    AM_STD::debugPrintf("MetaD'%s'\n", description.c_str());
    AM_STD::debugPrintf("MetaU'%s'\n", usage.c_str());
    storeMetaText("MetaA", author);
    storeMetaText("MetaD", description);
    storeMetaText(kUsageText, usage);
    if (AM_IPreferencesStorage* storage = viewMan.getPreferenceStorage()) storage->setAuthor(author.c_str());
    // The trimmed copy serves only for this test; the preset is saved under the name as typed,
    // with any blanks around it.
    if (trimmedBlanks(name).empty()) return;
    AM_View_Interface* bridge = viewMan.getViewInterface();
    const std::string list = listName.empty() ? "Presets" : listName;
    ModulePresetList* presets = bridge != nullptr ? bridge->getModulePresetList(list.c_str()) : nullptr;
    if (presets == nullptr) {
        AM_STD::debugPrintf("No preset list %s: preset '%s' not saved", list.c_str(), name.c_str());
        return;
    }
    presets->saving().savePreset(name, false, false, nullptr);
}
