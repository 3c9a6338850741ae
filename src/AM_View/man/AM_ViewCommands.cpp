/*
 * Fills popup menus, passes a chosen item on to whoever acts on it, and carries out commands named
 * by four-character codes. A code first goes through the table of browser messages, which are sent
 * to the root control, and otherwise to the preset list, the editor, the open message box, the
 * MIDI assigns or the selection. Navigation menu items carry such a code as their parameter. Work
 * on the selection is recorded as undo records before the controls change, and a long preset run
 * is only counted here and continued one step at a time by later calls.
 */
#include "AM_View/man/AM_ViewCommands.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/man/AM_TimerClient.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AM_View/man/AM_ViewMidiLearn.h"
#include "AM_View/man/AM_ViewUserInput.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/library/ModulePresetList.h"

namespace {

// The first character lands in the highest byte: "undo" gives 0x756E646F. The array length of 5
// includes the closing null, so a literal of another length does not compile. The casts through
// unsigned char keep a character above 0x7F from spreading its sign over the higher bytes.
constexpr uint32_t fourCharacters(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

constexpr uint32_t kNextPreset = fourCharacters("nepr");
constexpr uint32_t kPreviousPreset = fourCharacters("pvpr");
constexpr uint32_t kUndo = fourCharacters("undo");
constexpr uint32_t kRedo = fourCharacters("redo");
constexpr uint32_t kTransform = fourCharacters("xfrm");
constexpr uint32_t kArray = fourCharacters("xarr");
constexpr uint32_t kAlignTop = fourCharacters("alnt");
constexpr uint32_t kAlignLeft = fourCharacters("alnl");
constexpr uint32_t kAlignRight = fourCharacters("alnr");
constexpr uint32_t kAlignBottom = fourCharacters("alnb");
constexpr uint32_t kWebsite = fourCharacters("_web");
constexpr uint32_t kClearMidiAssigns = fourCharacters("rmaM");
constexpr uint32_t kBoxConfirm = fourCharacters("mmCC");
constexpr uint32_t kBoxDisagree = fourCharacters("mmDC");
constexpr uint32_t kBoxAlternative = fourCharacters("mmXC");
constexpr uint32_t kBoxAbort = fourCharacters("mmAC");
constexpr uint32_t kToggleJunk = fourCharacters("tgsj");
constexpr uint32_t kToggleEmptyFolders = fourCharacters("tgef");
constexpr uint32_t kToggleTagInspector = fourCharacters("tgti");
constexpr uint32_t kFolderUp = fourCharacters("folU");
constexpr uint32_t kClearFolder = fourCharacters("cleF");
constexpr uint32_t kRestorePreset = fourCharacters("resP");
constexpr uint32_t kShowDirectory = fourCharacters("pbSD");
constexpr uint32_t kShowSearch = fourCharacters("pbSS");
constexpr uint32_t kLink = fourCharacters("_lnk");
constexpr uint32_t kDirectory = fourCharacters("_dir");

// The labelled commands, in the order the navigation menu offers them.
struct NavigationRow {
    uint32_t code;
    const char* label;
};
// kBoxAlternative, kLink and kDirectory have no row here and are reached only by their code
// through runCommand.
constexpr NavigationRow kNavigationRows[] = {
    {kNextPreset, "next preset"},
    {kPreviousPreset, "prev preset"},
    {kUndo, "undo"},
    {kRedo, "redo"},
    {kTransform, "transform"},
    {kArray, "array"},
    {kAlignTop, "align top"},
    {kAlignLeft, "align left"},
    {kAlignRight, "align right"},
    {kAlignBottom, "align bottom"},
    {kWebsite, "go website"},
    {kClearMidiAssigns, "clear all MIDI assigns"},
    {kBoxConfirm, "message box confirm"},
    {kBoxDisagree, "message box abort"},
    {kBoxAbort, "message box disagree"},
    {kToggleJunk, "toggle show junk"},
    {kToggleEmptyFolders, "toggle show empty folders"},
    {kToggleTagInspector, "toggle tag inspector"},
    {kFolderUp, "folder up"},
    {kClearFolder, "clear folder"},
    {kRestorePreset, "restore preset"},
    {kShowDirectory, "preset browser - show directory"},
    {kShowSearch, "preset browser - show search"},
};

// The messages the preset views act on, sent with the list name "Presets" as data.
struct BrowserMessage {
    uint32_t code;
    int32_t message;
};
// runCommand searches this table before its switch, so a code listed here never reaches a case
// there.
constexpr BrowserMessage kBrowserMessages[] = {
    {kFolderUp, kMessageFolderUp},           {kClearFolder, kMessageClearFolder},
    {kRestorePreset, kMessageRestorePreset}, {kShowDirectory, kMessageShowDirectory},
    {kShowSearch, kMessageShowSearch},
};

// Also the list that preset commands work on when the caller names no other.
constexpr const char* kPresetListName = "Presets";
constexpr const char* kMakerHomePage = "https://zivo.example";
// Preset steps the tick takes one by one after 'nepr' or 'pvpr' with the Alt bit.
constexpr int32_t kPresetRunSteps = 100;

} // namespace

// ---- Menus

void AM_ViewCommands::buildMenu(AM_Menu::Menu&& menu, int32_t column) {
    int32_t counter = 0;
    menu.buildItems(menuTable, 0, 32, &counter);
    // The menu must outlive this call, because handleMenuCommand asks it to perform the value of
    // the chosen entry. It is stored before the popup is shown, so that it is in place for any
    // choice, and stays until endMenu.
    keptMenu = std::make_unique<AM_Menu::Menu>(std::move(menu));
    editor.showPopupMenu(0, column);
}

void AM_ViewCommands::popupMenu(int32_t column, AM_Menu::Menu&& menu) {
    beginMenu(0);
    buildMenu(std::move(menu), column);
}

bool AM_ViewCommands::handleMenuCommand(AM_ViewControl* control, int32_t a, int32_t b, int32_t c,
                                        const AM_MenuEntry* entry) {
    if (entry == nullptr) return false;
    // The kept menu has the first say. With no control there is nobody else to ask, so the choice
    // counts as handled even when the menu did not perform it.
    if (keptMenu != nullptr && (keptMenu->performCommand(entry->value) || control == nullptr)) return true;
    if (control == nullptr) return false;
    // An entry acts on the whole selection only when it is flagged for that and the control it was
    // opened on is selected; otherwise that control acts alone.
    if (!control->isSelected() || (entry->flags & kMenuAllSelected) == 0)
        return control->performMenuCommand(a, b, c, entry);
    bool handled = false;
    // performMenuCommand stands left of the ||, so the remaining controls are still called after
    // one has handled the entry.
    for (AM_ViewControl* selected = input.getSelectionRoot(); selected != nullptr;
         selected = selected->getNextSelected())
        handled = selected->performMenuCommand(a, b, c, entry) || handled;
    return handled;
}

void AM_ViewCommands::endMenu() {
    menuTable.end();
    keptMenu.reset();
}

void AM_ViewCommands::addControlMenu(int32_t parent, AM_ViewControl* control, const AM_ControlMenu& entries) {
    // A stack of open submenus whose last element receives the next entry. For item A, begin B,
    // item C, end, item D, the items A and D land in `parent` and C in the submenu B.
    std::vector<int32_t> parents{parent};
    for (const AM_ControlMenuEntry& entry : entries) {
        switch (entry.kind) {
        case AM_ControlMenuEntry::Kind::Item:
            addMenuItem(parents.back(), entry.command, entry.title.c_str(), control,
                        entry.flags | kMenuCopyText, entry.parameter);
            break;
        case AM_ControlMenuEntry::Kind::Separator:
            addMenuItem(parents.back(), 0, "-", nullptr, kMenuSeparator, nullptr);
            break;
        case AM_ControlMenuEntry::Kind::BeginSubMenu:
            parents.push_back(addSubMenu(parents.back(), entry.title.c_str(), control, true));
            break;
        case AM_ControlMenuEntry::Kind::EndSubMenu:
            // The bottom element stays, so a surplus end is ignored and parents.back() is valid
            // throughout.
            if (parents.size() > 1) parents.pop_back();
            break;
        }
    }
}

void AM_ViewCommands::showControlMenu(AM_ViewControl* control, const AM_ControlMenu& entries) {
    beginMenu(0);
    addControlMenu(0, control, entries);
    editor.showPopupMenu(0, 0);
}

// The items share one `commandId` and differ in their parameter, which is the row's code stored as
// a pointer value. It is a number and no address: the receiver must cast it back and never
// dereference it.
void AM_ViewCommands::addNavigationMenuItems(int32_t parent, int32_t commandId, void* target) {
    // The window hands a chosen item to its target: without one the command would reach no control.
    for (const NavigationRow& row : kNavigationRows)
        addMenuItem(parent, commandId, row.label, target, 0,
                    reinterpret_cast<void*>(static_cast<uintptr_t>(row.code)));
}

void AM_ViewCommands::addPathMenuItems(int32_t parent, int32_t command, void* target) {
    // Slot 0 is the parent menu itself, and the loop below puts a submenu into each other slot,
    // whether or not a graphic will end up in it.
    int32_t folders[AM_ViewMan::kNumPathNames] = {parent};
    for (int32_t i = 1; i < AM_ViewMan::kNumPathNames; ++i)
        folders[i] = addSubMenu(parent, AM_ViewMan::getPathName(i), target, false);
    for (AM_Tree* node = editor.getFirstGraphic(); node != nullptr; node = node->getNextSibling()) {
        // The chain is walked as plain tree nodes; one that is not an AM_Graphic, or is not
        // listed, gets no item.
        auto* graphic = dynamic_cast<AM_Graphic*>(node);
        if (graphic == nullptr || !graphic->isListed()) continue;
        const int32_t path = graphic->getPath();
        // Path 0, a negative path and one of kNumPathNames or above fall back to the parent menu,
        // which also keeps the index inside `folders`.
        const int32_t menu = path > 0 && path < AM_ViewMan::kNumPathNames ? folders[path] : parent;
        addMenuItem(menu, command, graphic->getName(), target, kMenuCheckable, graphic);
    }
}

// ---- Commands

int32_t AM_ViewCommands::runCommand(uint32_t code, const char* text) {
    // The code itself is returned in every case, for an unknown code or a missing list too, so the
    // result does not tell whether anything happened.
    const int32_t result = static_cast<int32_t>(code);
    for (const BrowserMessage& row : kBrowserMessages) {
        if (row.code != code) continue;
        // The cast only satisfies the parameter type: the data points at a string literal, which a
        // receiver must not write to.
        if (AM_ViewControl* root = editor.getRootControl())
            root->sendMessage(0, row.message, 0, const_cast<char*>(kPresetListName));
        return result;
    }
    switch (code) {
    case kNextPreset:
    case kPreviousPreset:
    case kToggleJunk:
    case kToggleEmptyFolders:
    case kToggleTagInspector:
        runPresetListCommand(code, text);
        break;
    case kUndo:
        editor.undo();
        break;
    case kRedo:
        editor.redo();
        break;
    case kTransform:
        transformSelection();
        break;
    // The numbers of the four align commands go unchanged to setBounds as its mask.
    case kAlignTop:
        alignSelection(2);
        break;
    case kAlignLeft:
        alignSelection(12);
        break;
    case kAlignRight:
        alignSelection(24);
        break;
    case kAlignBottom:
        alignSelection(4);
        break;
    // Without a text both open the maker's home page, while kDirectory below does nothing without
    // one.
    case kWebsite:
    case kLink:
        editor.openLink(text != nullptr && text[0] != '\0' ? text : kMakerHomePage);
        break;
    case kDirectory:
        if (text != nullptr && text[0] != '\0') editor.openLink(text);
        break;
    case kBoxConfirm:
    case kBoxDisagree:
    case kBoxAlternative:
    case kBoxAbort:
        pressMessageBoxButton(code);
        break;
    case kClearMidiAssigns:
        midiLearn.clearAllAssigns();
        break;
    case kArray:
        cloneArray();
        break;
    default:
        break;
    }
    return result;
}

// The answer is given first and the box closed after it. The box is used again after its handler
// returns, so a handler must not destroy it. With no box showing, the command has no effect.
void AM_ViewCommands::pressMessageBoxButton(uint32_t code) {
    AM_View_IModalMessageBox* box = editor.getCurrentMessageBox();
    if (box == nullptr) return;
    if (code == kBoxConfirm) box->onConfirmButtonClicked();
    if (code == kBoxDisagree) box->onDisagreeButtonClicked();
    if (code == kBoxAlternative) box->onAlternativeButtonClicked();
    if (code == kBoxAbort) box->onAbortButtonClicked();
    box->close();
}

void AM_ViewCommands::runPresetListCommand(uint32_t code, const char* listName) {
    const bool isStep = code == kNextPreset || code == kPreviousPreset;
    // Only the two step commands follow the caller's list name; the toggles work on the "Presets"
    // list whatever text came with them.
    const char* name = isStep && listName != nullptr && listName[0] != '\0' ? listName : kPresetListName;
    ModulePresetList* list = bridge != nullptr ? bridge->getModulePresetList(name) : nullptr;
    if (list == nullptr) return;
    switch (code) {
    case kNextPreset:
        // With Alt one preset loads now and 100 more are left to stepPendingPresets, 101 in all if
        // nothing interrupts the run. Without Alt the count is left alone, so a run in progress
        // goes on; Alt with the other direction replaces it.
        if ((input.getLastModifiers() & AM_ViewInput::kAlt) != 0) pendingPresetSteps = kPresetRunSteps;
        list->navigation().loadNextPreset();
        break;
    case kPreviousPreset:
        if ((input.getLastModifiers() & AM_ViewInput::kAlt) != 0) pendingPresetSteps = -kPresetRunSteps;
        list->navigation().loadPreviousPreset();
        break;
    case kToggleJunk:
        list->toggleShowJunk();
        break;
    case kToggleEmptyFolders:
        list->hideEmptyFolders();
        break;
    // Stands for kToggleTagInspector, the one remaining code that runCommand passes here.
    default:
        list->toggleTagInspector();
        break;
    }
}

// The sign of the count is the direction and its size the steps left. Each call loads one preset
// and moves the count one towards zero, so -100 means 100 calls that each load the previous
// preset.
void AM_ViewCommands::stepPendingPresets() {
    if (pendingPresetSteps == 0) return;
    ModulePresetList* list = bridge != nullptr ? bridge->getModulePresetList(kPresetListName) : nullptr;
    if (list == nullptr) {
        // When the list is gone the rest of the run is dropped, rather than resumed once a list
        // turns up again.
        pendingPresetSteps = 0;
        return;
    }
    if (pendingPresetSteps > 0) {
        --pendingPresetSteps;
        list->navigation().loadNextPreset();
    } else {
        ++pendingPresetSteps;
        list->navigation().loadPreviousPreset();
    }
}

void AM_ViewCommands::alignSelection(int32_t mask) {
    // This return also protects the code below, which uses the first selected control without
    // testing it for null.
    if (!input.hasMultiSelection()) return;
    AM_ViewControl* selectionRoot = input.getSelectionRoot();
    // The records are begun for the whole selection before the first setBounds, since they have to
    // hold the bounds from before the change.
    for (AM_ViewControl* c = selectionRoot; c != nullptr; c = c->getNextSelected())
        editor.beginUndo(new AM_ViewControl_BoundsUndo(c, "move", false));
    // Each selected control is placed against the first one by itself.
    const AM_Rect reference = selectionRoot->getBounds();
    // The loop starts at the second control: the first is the reference and keeps its place.
    for (AM_ViewControl* c = selectionRoot->getNextSelected(); c != nullptr; c = c->getNextSelected())
        c->setBounds(reference, mask, false);
    editor.endUndo();
}

void AM_ViewCommands::transformSelection() {
    // The root view's transform settings are read from its properties "transformX", "transformY",
    // "transformWidth" and "transformHeight" (offsets, then scales in percent).
    AM_ViewControl* pane = editor.getEditedPane();
    AM_ViewControl* selectionRoot = input.getSelectionRoot();
    // The settings come from the edited pane, so without one there is nothing to apply, even with
    // a selection.
    if (selectionRoot == nullptr || pane == nullptr) return;
    // These defaults change nothing (no offset, 100 percent), so a property the pane does not have
    // leaves its part of the transform out.
    float settings[4] = {0, 0, 100, 100};
    AM_View_PropertyInfo list[kMaxProperties];
    // The cap keeps the loop inside `list` should the pane report more properties than fit.
    const int32_t count = std::min(pane->getPropertyList(list), kMaxProperties);
    static constexpr const char* kNames[] = {"transformX", "transformY", "transformWidth", "transformHeight"};
    // The type is tested along with the name because the value is read through a float pointer; a
    // property with a matching name but another type is passed over.
    for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < 4; ++k)
            if (list[i].type == PropertyType::floatValue && std::strcmp(list[i].name.text, kNames[k]) == 0)
                settings[k] = *static_cast<const float*>(list[i].value);
    // One scale other than 100 is enough: a width of 50 and a height of 100 call scaleBy with 0.5
    // and 1.
    const bool scaling = settings[2] != 100 || settings[3] != 100;
    // As in alignSelection, the records precede the change. Their label and last argument follow
    // `scaling`, so a pure move is recorded as "move".
    for (AM_ViewControl* c = selectionRoot; c != nullptr; c = c->getNextSelected())
        editor.beginUndo(new AM_ViewControl_BoundsUndo(c, scaling ? "scale" : "move", scaling));
    // The move comes first, so the scaling starts from the moved bounds.
    selectionRoot->moveBy(settings[0], settings[1], false, true);
    if (scaling) selectionRoot->scaleBy(settings[2] / 100, settings[3] / 100, false, true);
    editor.endUndo();
}

void AM_ViewCommands::cloneArray() {
    // Each copy becomes the selection, from which the next one is made.
    AM_ViewControl* first = input.getSelectionRoot();
    // The array needs a first copy made by hand: without a prototype behind the selected control
    // there is no distance to repeat.
    AM_ViewControl* prototype = first != nullptr ? first->getPrototype() : nullptr;
    AM_RootView* mainPane = editor.getMainPane();
    if (prototype == nullptr || mainPane == nullptr) return;
    // The step is the distance from the prototype to its copy, taken once and used for each
    // further copy. A prototype at x 10 and a copy at x 40 give a dx of 30.
    const float dx = first->getBounds().x - prototype->getBounds().x;
    const float dy = first->getBounds().y - prototype->getBounds().y;
    const int32_t count = mainPane->getCloneArrayCount();
    AM_STD::debugPrintf("doing %d clones now...", count);
    // Counting starts at 2 because the prototype and the first copy already belong to the array: a
    // count of 5 makes three more copies, and 2 or less makes none. The selection is read anew on
    // each pass because the body changes it.
    for (int32_t i = 2; i < count && input.getSelectionRoot() != nullptr; ++i) {
        AM_ViewControl* copy = input.getSelectionRoot()->clone(false, nullptr, dx, dy);
        // A failed clone ends the array early; the copies made so far stay.
        if (copy == nullptr) return;
        input.selectAlone(copy);
        input.trackControl(copy);
    }
}
