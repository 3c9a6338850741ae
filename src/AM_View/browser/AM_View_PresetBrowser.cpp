/*
 * Joins the panes of a preset browser, which are named child controls, into one view. Once the
 * view is initialised, bindChildren finds them by name, makes the browser their delegate and sets
 * their first state; a name that is not found stays null and is passed over. After that, messages
 * lead to small update methods that ask the preset list afresh. Changes to panes or columns set
 * layoutDirty, and the next paint places the columns. Menu actions can run after the browser is
 * gone, so they reach it through the shared lifetime pointer.
 */
#include "AM_View/browser/AM_View_PresetBrowser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/base/AM_Menu.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/browser/AM_View_PresetManager.h"
#include "AM_View/browser/AM_View_PresetSelector.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetLibraryDoor.h"

namespace {

// The order is fixed by the index constants below: 0 and 1 are the browser's own, 2 to 5 belong to
// indicator state 0 and 6 to 9 to state 1. A colour inserted in between would shift the
// indicator's.
const AM_Name32 kBrowserColours[] = {"Background",          "Border",         "Scan Off:Background",
                                     "Scan Off:Frame",      "Scan Off:Text",  "Scan Off:Progress",
                                     "Scan On :Background", "Scan On :Frame", "Scan On :Text",
                                     "Scan On :Progress"};
const AM_Name32 kBrowserGraphics[] = {"Background"};
constexpr int32_t kBrowserBackground = 0;
constexpr int32_t kBrowserBorder = 1;
// The indicator's states take the browser's colours from here on, four each (background, frame, text,
// progress).
constexpr int32_t kFirstIndicatorColour = 2;

// Packs four characters into one number, the first in the highest byte: "pbSD" becomes 0x70625344.
// The array type makes any literal of another length a compile error.
constexpr uint32_t browserCommand(const char (&code)[5]) {
    return (static_cast<uint32_t>(code[0]) << 24) | (static_cast<uint32_t>(code[1]) << 16) |
           (static_cast<uint32_t>(code[2]) << 8) | static_cast<uint32_t>(code[3]);
}

// The tree paths of the display folder and its ancestors below the root, deepest first.
std::vector<std::string> ancestorPaths(const std::string& path) {
    // Cuts one element from the end per round. "Root\A\B" gives "Root\A\B" and "Root\A"; the bare
    // "Root" has no separator and ends the loop. An element left empty by a trailing separator is
    // not listed.
    std::vector<std::string> paths;
    std::string rest = path;
    while (!rest.empty()) {
        const std::size_t cut = rest.find_last_of('\\');
        if (cut == std::string::npos) break;
        if (cut + 1 < rest.size()) paths.push_back(rest);
        rest.resize(cut);
    }
    return paths;
}

std::string pathElementName(const std::string& path) {
    const std::size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

// No child is looked up here; the pointers are filled when the view-initialised message arrives.
AM_View_PresetBrowser::AM_View_PresetBrowser(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("PresetBrowser");
    setup({.numColours = static_cast<int32_t>(std::size(kBrowserColours)),
           .colourNames = kBrowserColours,
           .numGraphics = 1,
           .graphicNames = kBrowserGraphics,
           .timerEnabled = true});
    // The timer moves the scan's progress bar, which nobody sees while the browser is hidden.
    setTimerOnlyWhileShown();
    setContainer(true);
}

// The menu closures hold copies of lifetime. Clearing what it points to lets an action chosen
// later see that the browser is gone and do nothing.
AM_View_PresetBrowser::~AM_View_PresetBrowser() {
    *lifetime = nullptr;
    // The children outlive this part of the browser for a moment: they must not call back into it.
    releaseDelegates();
}

AM_ViewControl* AM_View_PresetBrowser::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    // The bounds are dereferenced without a test, so they must not be null.
    return new AM_View_PresetBrowser(host, *bounds);
}

ModulePresetList* AM_View_PresetBrowser::presetList() const {
    // Asked for on each use and not kept, so callers must allow for null whenever no interface or
    // list is there.
    AM_View_Interface* link = bridge();
    return link != nullptr ? link->getModulePresetList(kListName) : nullptr;
}

// Lets go only where the browser is still the registered delegate; one that was set by someone
// else in the meantime stays.
void AM_View_PresetBrowser::releaseDelegates() {
    for (AM_View_Button* button : {children.viewMenuButtonPS, children.viewMenuButtonPI})
        if (button != nullptr && button->getMenuDelegate() == this) button->setMenuDelegate(nullptr);
    if (children.indicator != nullptr && children.indicator->getProgressDelegate() == this)
        children.indicator->setProgressDelegate(nullptr);
    if (children.tagFilter != nullptr && children.tagFilter->getDelegate() == this)
        children.tagFilter->setDelegate(nullptr);
}

// ---- Binding

template <class Child> Child* AM_View_PresetBrowser::lookUp(const char* name) {
    // The first child's search covers its siblings too: every descendant, never the browser itself.
    auto* found = dynamic_cast<Child*>(AM_GuiObject::findByName(getFirstChildControl(), name));
    // Remembered by address, so forgetChild can tell a bound control from any other that is going
    // away.
    if (found != nullptr) boundControls.push_back(found);
    return found;
}

void AM_View_PresetBrowser::lookUpChildren() {
    // Emptied first because a lookup may run many times; addresses from an earlier one could
    // otherwise match an unrelated control later.
    boundControls.clear();
    Children& c = children;
    c.managerStack = lookUp<AM_Layout::Stack>("_PresetManagerStack");
    c.selectorStack = lookUp<AM_Layout::Stack>("_PresetSelectorStack");
    c.inspectorStack = lookUp<AM_Layout::Stack>("_PresetInspectorStack");
    c.managerFrameStack = lookUp<AM_Layout::Stack>("_PresetManagerFrameStack");
    c.tagFilterFrameStack = lookUp<AM_Layout::Stack>("_TagFilterFrameStack");
    c.displayRootStack = lookUp<AM_Layout::Stack>("_DisplayRootStack");
    c.directoryButton = lookUp<AM_View_Button>("_DirectoryButton");
    c.searchButton = lookUp<AM_View_Button>("_SearchButton");
    c.viewMenuButtonPS = lookUp<AM_View_Button>("_ViewMenuButtonPS");
    c.viewMenuButtonPI = lookUp<AM_View_Button>("_ViewMenuButtonPI");
    c.showJunkButton = lookUp<AM_View_Button>("_ShowJunkButton");
    c.showTagInspectorButton = lookUp<AM_View_Button>("_ShowTagInspectorButton");
    c.restoreButton = lookUp<AM_View_Button>("_RestoreButton");
    c.restoreLabel = lookUp<AM_View_Label>("_RestoreLabel");
    c.displayPathLabel = lookUp<AM_View_Label>("_DisplayPathLabel");
    c.selector = lookUp<AM_View_PresetSelector>("_PresetSelectorView");
    c.managerView = lookUp<AM_View_PresetManager>("_PresetManagerView");
    c.indicator = lookUp<AM_StateButton::Control>("_DatabaseUpdateIndicator");
    c.searchField = lookUp<AM_ViewControl>("_SearchTextInput");
    AM_ViewControl* first = getFirstChildControl();
    // Searched by the start of its name, so a name that continues after "_TagFilterView" is found
    // as well. The first child is tested because this search is called on it.
    c.tagFilter = first != nullptr
                      ? dynamic_cast<AM_View_TagFilter*>(first->findByNamePrefix("_TagFilterView", 0))
                      : nullptr;
    if (c.tagFilter != nullptr) boundControls.push_back(c.tagFilter);
}

void AM_View_PresetBrowser::bindChildren() {
    // Has to precede the lookup, which overwrites the pointers: a control that is no longer found
    // would otherwise keep the browser as its delegate.
    releaseDelegates();
    lookUpChildren();
    Children& c = children;
    if (c.directoryButton != nullptr)
        c.directoryButton->setAction(browserCommand("pbSD"), "DIRECTORY", false);
    if (c.searchButton != nullptr) c.searchButton->setAction(browserCommand("pbSS"), "SEARCH", false);
    if (c.restoreButton != nullptr) c.restoreButton->setAction(browserCommand("resP"), "RESTORE", false);
    for (AM_View_Button* button : {c.viewMenuButtonPS, c.viewMenuButtonPI})
        if (button != nullptr) button->setMenuDelegate(this);
    // The browser's own folder view makes a double-clicked folder the display folder.
    if (c.managerView != nullptr) c.managerView->setDoubleClickSelects(true);
    if (c.tagFilter != nullptr) c.tagFilter->setDelegate(this);
    bindIndicator();

    // From here on the first state is set, which needs the pointers filled above. arrangePanes
    // also updates the view menu buttons.
    updateTagInspectorButton();
    arrangePanes();
    updateJunkButton();
    updateDisplayPath();
    updateRestoreLabel();
}

void AM_View_PresetBrowser::bindIndicator() {
    AM_StateButton::Control* indicator = children.indicator;
    if (indicator == nullptr) return;
    indicator->setProgressDelegate(this);
    indicator->setNumStates(2);
    // State 0 takes colours 2 to 5 and state 1 takes 6 to 9 (2 + 4 * 1 = 6).
    for (int32_t state = 0; state < 2; ++state) {
        AM_StateButton::State& look = indicator->getState(state);
        const int32_t first = kFirstIndicatorColour + 4 * state;
        look.fill = getColour(first);
        look.frame = getColour(first + 1);
        look.text = getColour(first + 2);
        look.progress = getColour(first + 3);
    }
    // No real width is negative, so the next tick is sure to redraw the indicator.
    lastIndicatorWidth = -1.0f;
    // The list tells its database's state again: messages 120 to 122 set the indicator and the search field.
    ModulePresetList* list = presetList();
    // Needs the colours and states to be in place already, as the answer switches between them.
    if (list != nullptr) PresetLibraryDoor(*list).retellState();
}

void AM_View_PresetBrowser::forgetChild(const AM_ViewControl* gone) {
    // Runs for every control that reports its end, so strangers are sorted out by address first.
    // The pointer is only compared and never followed.
    if (gone == nullptr || std::find(boundControls.begin(), boundControls.end(), gone) == boundControls.end())
        return;
    // The child is in its destructor: the look-up no longer takes it for its class, and the columns are
    // listed again without it.
    lookUpChildren();
    arrangePanes();
}

// ---- Columns and panes

void AM_View_PresetBrowser::arrangePanes() {
    // Rebuilt from nothing each time, so a stack that has gone leaves no entry behind.
    columnList.clear();
    ModulePresetList* list = presetList();
    // Doubles as the inspector's width in units: hidden, it keeps its entry with 0.
    const int32_t inspectorShown =
        list != nullptr && list->getPreferences().get(PresetBrowserPreference::showPresetInspector) ? 1 : 0;
    // A "columns" value too small for the columns shown still leaves the list one unit.
    const int32_t listColumns = std::max(layout.columns - inspectorShown - 1, 1);
    for (auto [button, on] : {std::pair{children.searchButton, searchShown},
                              std::pair{children.directoryButton, directoryShown}}) {
        if (button == nullptr) continue;
        button->setShownOn(on);
        button->postParameterInfo();
    }
    if (children.tagFilterFrameStack != nullptr) children.tagFilterFrameStack->setDisplayEnabled(searchShown);
    if (children.managerFrameStack != nullptr) children.managerFrameStack->setDisplayEnabled(directoryShown);
    if (children.managerStack != nullptr) columnList.emplace_back(1, children.managerStack);
    if (children.selectorStack != nullptr) columnList.emplace_back(listColumns, children.selectorStack);
    if (children.inspectorStack != nullptr) columnList.emplace_back(inspectorShown, children.inspectorStack);
    if (AM_View_PresetSelector* selector = children.selector; selector != nullptr) {
        // Compared first, so the selector is not set again when only a pane was switched.
        if (selector->getColumns() != listColumns) selector->setColumns(listColumns);
    }
    updateViewMenuButtons();
    // Only marked here: paintTree calls layoutColumns before the children are painted.
    layoutDirty = true;
    redraw();
}

void AM_View_PresetBrowser::layoutColumns() {
    const AM_Rect& own = getBounds();
    const float inner = own.height - 2 * layout.marginV;
    // The height snaps to whole rows: 10.4 units become 10 and 10.6 become 11, so the columns can
    // end up to half a row above or below the browser's edge. A browser lower than its margins
    // gets 0 rows, not a negative number.
    const float rows = std::max(std::round(inner / kRowUnit), 0.0f);
    // The margins taken off for the rounding are added back, so the rectangle spans them again.
    const AM_Rect rect{own.x, own.y, own.width, rows * kRowUnit + 2 * layout.marginV};
    layout.arrange(columnList, rect);
    layoutDirty = false;
}

void AM_View_PresetBrowser::showPane(bool directory) {
    // The two flags are set as opposites before arrangePanes, which reads them for both the
    // buttons and the frame stacks.
    directoryShown = directory;
    searchShown = !directory;
    arrangePanes();
    if (children.managerStack != nullptr) children.managerStack->setNeedsLayout();
    updateSearchDisplay();
}

void AM_View_PresetBrowser::showDirectoryPane() {
    showPane(true);
}

void AM_View_PresetBrowser::showSearchPane() {
    // "SEARCH" with no search yet shows the result of an empty one at once.
    if (currentSearch == nullptr) startSearch("", {}, {}, makeSearchPath());
    showPane(false);
}

void AM_View_PresetBrowser::updateViewMenuButtons() {
    // The two buttons take turns, so both have to be bound; with one alone neither is touched.
    AM_View_Button* ps = children.viewMenuButtonPS;
    AM_View_Button* pi = children.viewMenuButtonPI;
    if (ps == nullptr || pi == nullptr) return;
    ModulePresetList* list = presetList();
    const bool inspector =
        list != nullptr && list->getPreferences().get(PresetBrowserPreference::showPresetInspector);
    // Only while the browser shows: a hidden browser's children stay hidden.
    const bool shown = isVisible(false);
    pi->setVisible(shown && inspector, kAllLayers, false);
    ps->setVisible(shown && !inspector, kAllLayers, false);
}

// ---- Buttons and labels

void AM_View_PresetBrowser::updateTagInspectorButton() {
    ModulePresetList* list = presetList();
    if (children.showTagInspectorButton != nullptr && list != nullptr)
        children.showTagInspectorButton->setShownOn(list->isTagInspectorVisible());
}

void AM_View_PresetBrowser::updateJunkButton() {
    ModulePresetList* list = presetList();
    // The state is inverted: the button is lit while junk is hidden.
    if (children.showJunkButton != nullptr && list != nullptr)
        children.showJunkButton->setShownOn(!list->showsJunk());
}

void AM_View_PresetBrowser::updateRestoreLabel() {
    ModulePresetList* list = presetList();
    const LoadedStateSnapshot* snapshot = list != nullptr ? list->getLoadedState() : nullptr;
    // Without a snapshot the label keeps its last text.
    if (children.restoreLabel != nullptr && snapshot != nullptr)
        children.restoreLabel->setText(snapshot->name.c_str());
}

// The root is compared by path first, since the search below starts at it. Null means that the
// path is empty or that no folder is found for it, and callers treat this as a normal case.
PresetFolder* AM_View_PresetBrowser::displayFolder(ModulePresetList& list) const {
    PresetRootFolder* root = list.getRootFolder();
    if (root == nullptr) return nullptr;
    const std::string& path = list.getDisplayFolderPath();
    if (path == root->getPath()) return root;
    return path.empty() ? nullptr : root->findFolderByPath(path, false);
}

void AM_View_PresetBrowser::updateDisplayPath() {
    ModulePresetList* list = presetList();
    if (list == nullptr) return;
    PresetFolder* folder = displayFolder(*list);
    // A path whose folder cannot be found counts as not being the root, so the display stack stays
    // enabled for it.
    const bool notRoot = folder == nullptr || !folder->isRoot();
    if (children.displayRootStack != nullptr) children.displayRootStack->setDisplayEnabled(notRoot);
    // The flag holds the last answer, so the manager stack is laid out again only when it changes
    // and not on every folder message.
    if (notRoot != displayRootShown) {
        displayRootShown = notRoot;
        if (children.managerStack != nullptr) children.managerStack->setNeedsLayout();
        redraw();
    }
    if (children.displayPathLabel != nullptr)
        children.displayPathLabel->setText(list->getDisplayFolderPath().c_str());
}

void AM_View_PresetBrowser::setDatabaseDisplay(bool usable, const char* text, int32_t state) {
    // Done before the indicator is tested, so the search field follows the database's state even
    // where there is no indicator.
    if (children.searchField != nullptr) children.searchField->setMouseEnabled(usable);
    if (children.indicator == nullptr) return;
    children.indicator->setText(text);
    children.indicator->setCurrentState(state);
    children.indicator->redraw();
}

// ---- Messages

void AM_View_PresetBrowser::receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) {
    ModulePresetList* list = presetList();
    const char* text = static_cast<const char*>(data);
    switch (message) {
    case kMessageControlGoingAway:
        // Its own end is left out, since only children are looked up again.
        if (sender != this) forgetChild(dynamic_cast<AM_ViewControl*>(sender));
        break;
    case kMessageLayerChanged:
        updateViewMenuButtons();
        break;
    case AM_PresetListMessage::kPresetsChanged:
        updateRestoreLabel();
        break;
    case AM_PresetListMessage::kFoldersChanged:
    case AM_PresetListMessage::kFolderCacheChanged:
        updateDisplayPath();
        updateJunkButton();
        break;
    case kMessageViewInitialised:
        bindChildren();
        break;
    case kMessageRestorePreset:
        // Goes back to the state that setVisible recorded when the browser was last shown.
        if (list != nullptr) list->revertToLoadedState();
        break;
    case AM_PresetListMessage::kTagInspectorToggled:
        updateTagInspectorButton();
        break;
    case AM_PresetListMessage::kDatabaseReady:
        setDatabaseDisplay(true, "ready", 0);
        break;
    case AM_PresetListMessage::kDatabaseBusy:
        // Value 2 reads "wait" and every other value "scan"; both take the second set of colours
        // and block the search field.
        setDatabaseDisplay(false, value == 2 ? "wait" : "scan", 1);
        break;
    case AM_PresetListMessage::kDatabaseRefreshing:
        setDatabaseDisplay(false, "refresh", 1);
        break;
    case kMessageShowDirectory:
        showDirectoryPane();
        break;
    case kMessageShowSearch:
        showSearchPane();
        break;
    case kMessageShowFreshSearch:
        showSearchPane();
        searchFromFolder = false;
        break;
    case kMessageTextInputClosed:
        // The message may concern another text field, so it counts only while the browser's own
        // input is open.
        if (searchInputOpen) endSearchInput();
        break;
    case AM_PresetListMessage::kSearchesChanged:
        // The data is used as text only under this message and the folder one, and a null is
        // skipped.
        if (text != nullptr) onSearchesChanged(text);
        break;
    case AM_PresetListMessage::kSearchResultLeft:
        clearSearch();
        break;
    case AM_PresetListMessage::kFolderShown:
        if (text != nullptr) onFolderShown(text);
        break;
    case kMessageTaggerShown:
        if (list != nullptr) {
            // Both flags follow the same value: anything but 0 suppresses, and 0 lifts both.
            list->getFlags().suppressGenerationalName = value != 0;
            list->getFlags().suppressUserFolderRedirect = value != 0;
        }
        break;
    default:
        break;
    }
    // Reached after every case, so the base class sees each message too, with the browser's own
    // work already done.
    AM_ViewControl::receiveMessage(sender, message, value, data);
}

// ---- Mouse and menus

bool AM_View_PresetBrowser::isInsidePathLabel(AM_Point point) const {
    // Unlike the scroll bar's test, all four edges count as inside.
    if (children.displayPathLabel == nullptr) return false;
    const AM_Rect& b = children.displayPathLabel->getBounds();
    return point.x >= b.x && point.x <= b.x + b.width && point.y >= b.y && point.y <= b.y + b.height;
}

bool AM_View_PresetBrowser::mouseDown(AM_Point point, uint32_t modifiers) {
    // The search field is tested first. A secondary press on it falls through to the path label's
    // test, and every path answers false, also after acting on the press.
    if ((modifiers & AM_ViewInput::kSecondary) == 0 && isInside(children.searchField, point)) {
        beginSearchInput();
        return false;
    }
    if (!isInsidePathLabel(point)) return false;
    if ((modifiers & AM_ViewInput::kSecondary) != 0)
        showPathMenu(point);
    else
        returnToDisplayFolder();
    return false;
}

void AM_View_PresetBrowser::returnToDisplayFolder() {
    ModulePresetList* list = presetList();
    if (list == nullptr) return;
    PresetFolder* folder = displayFolder(*list);
    // The folder is not shown again when it is already the current one.
    if (folder != nullptr && folder != list->getCurrentFolder()) list->showFolder(folder, true);
}

void AM_View_PresetBrowser::showPathMenu(AM_Point point) {
    ModulePresetList* list = presetList();
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (list == nullptr || services == nullptr) return;
    AM_Menu::Menu menu;
    // The action keeps a path and not a folder pointer, because folders may change while the menu
    // is open. Browser, list, root and folder are all looked up when the entry is chosen, and a
    // missing one ends it quietly. An empty path stands for the root.
    auto choose = [self = lifetime](const std::string& path) {
        ModulePresetList* shown = *self != nullptr ? (*self)->presetList() : nullptr;
        PresetRootFolder* root = shown != nullptr ? shown->getRootFolder() : nullptr;
        if (root == nullptr) return;
        PresetFolder* folder = path.empty() ? root : root->findFolderByPath(path, false);
        if (folder != nullptr) shown->selectFolder(folder);
    };
    // For "Root\A\B" the menu reads "B", "A" and then "/" for the root, deepest first.
    for (const std::string& path : ancestorPaths(list->getDisplayFolderPath()))
        menu.addAction(pathElementName(path), [choose, path] { choose(path); });
    menu.addAction("/", [choose] { choose({}); });
    services->showObjectMenu(point, std::move(menu));
}

AM_View_MenuDelegate::Answer AM_View_PresetBrowser::showMenu(AM_ViewControl&, AM_Point point, uint32_t) {
    ModulePresetList* list = presetList();
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // Without a list or services no menu opens, and the default answer is given.
    if (list == nullptr || services == nullptr) return {};
    const bool inspector = list->getPreferences().get(PresetBrowserPreference::showPresetInspector);
    AM_Menu::Menu menu;
    // The entry flips the value found when it is chosen, not the one read when the menu opened, so
    // a change in between is respected. arrangePanes then reads the new value.
    AM_Menu::Action* info = menu.addAction("Show Preset Info", [self = lifetime] {
        ModulePresetList* shown = *self != nullptr ? (*self)->presetList() : nullptr;
        if (shown == nullptr) return;
        PreferencesSyncedValue<bool>& preference =
            shown->getPreferences()[PresetBrowserPreference::showPresetInspector];
        preference.set(!preference.get());
        (*self)->arrangePanes();
    });
    info->flags |= kMenuCheckable | (inspector ? kMenuChecked : 0u);
    // The usable test comes first, so the catalogue is not asked for while the database is busy. A
    // single group, or none, leaves the tag entry out.
    const bool groups =
        list->isDatabaseUsable() && PresetLibraryDoor(*list).tagCatalogue()->groups.size() > 1;
    if (groups) {
        AM_Menu::Action* tags = menu.addAction("Show Tags In Preset Info", [self = lifetime] {
            ModulePresetList* shown = *self != nullptr ? (*self)->presetList() : nullptr;
            if (shown == nullptr) return;
            shown->toggleTagInspector();
            (*self)->arrangePanes();
        });
        tags->flags |= kMenuCheckable | (list->isTagInspectorVisible() ? kMenuChecked : 0u);
        // The entry stays visible but cannot be chosen while the inspector is hidden.
        tags->setEnabled(inspector);
    }
    services->showObjectMenu(point, std::move(menu));
    return {true, false};
}

float AM_View_PresetBrowser::getProgress(const AM_StateButton::Control&) {
    ModulePresetList* list = presetList();
    if (list == nullptr) return 0.0f;
    // A database that cannot be used yet shows a full bar, not an empty one.
    if (!list->isDatabaseUsable()) return 1.0f;
    return PresetLibraryDoor(*list).scanProgress();
}

void AM_View_PresetBrowser::timer() {
    AM_StateButton::Control* indicator = children.indicator;
    if (indicator == nullptr) return;
    // Whole pixels are compared, so small progress costs no redraw: at width 80, progress 0.505
    // and 0.51 both give 40, and 0.52 gives 41 and redraws.
    const float width = std::floor(indicator->getBounds().width * getProgress(*indicator));
    if (width == lastIndicatorWidth) return;
    lastIndicatorWidth = width;
    indicator->redraw();
}

// ---- Painting and visibility

void AM_View_PresetBrowser::paintTree(AM_Context* context, const AM_Rect& clip, bool drawSelf, bool drawEdit,
                                      bool withSiblings) {
    // Must precede the base class call, which paints the children where this puts them. A hidden
    // browser keeps layoutDirty set until it is shown. Edit mode lays out on every paint.
    if (isVisible(true) && (layoutDirty || isEditMode())) layoutColumns();
    AM_ViewControl::paintTree(context, clip, drawSelf, drawEdit, withSiblings);
}

void AM_View_PresetBrowser::draw(AM_Context* context) {
    const AM_Rect& rect = getBounds();
    // The order matters: the colour covers the graphic unless it is see-through, and the border
    // comes last so that neither hides it.
    if (AM_Graphic* graphic = getGraphic(0)) graphic->drawPlain(*context, rect, 1.0f);
    if (AM_Colour* background = getColour(kBrowserBackground)) {
        context->setPaintColour(background);
        context->fillRect(&rect);
    }
    if (AM_Colour* border = getColour(kBrowserBorder)) {
        context->setPaintColour(border);
        context->frameRect(&rect, 2.0f);
    }
}

void AM_View_PresetBrowser::setVisible(bool on, uint32_t layerMask, bool withSiblings) {
    // The state is read before and after, because a call may leave it as it was. Without the
    // comparison, showing a browser that is already visible would replace the snapshot and lose
    // the state to go back to.
    const bool was = isVisible(false);
    AM_ViewControl::setVisible(on, layerMask, withSiblings);
    const bool now = isVisible(false);
    if (was == now) return;
    updateViewMenuButtons();
    ModulePresetList* list = presetList();
    if (list == nullptr) return;
    if (now) {
        // The snapshot must exist before the label is updated, which takes its name from it.
        list->snapshotLoadedState();
        updateRestoreLabel();
    } else {
        list->clearLoadedState();
    }
}

// ---- Properties

int32_t AM_View_PresetBrowser::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    // The four records follow those of the base class, so the caller's list needs room for both.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::integer, "columns", nullptr, &layout.columns, 0, 99, 1, 1, 0};
    own[1] = {PropertyType::floatValue, "spacing", nullptr, &layout.spacing, 0, 99, 0, 1, 0};
    own[2] = {PropertyType::floatValue, "margin H", nullptr, &layout.marginH, 0, 99, 0, 1, 0};
    own[3] = {PropertyType::floatValue, "margin V", nullptr, &layout.marginV, 0, 99, 0, 1, 0};
    return count + 4;
}

void AM_View_PresetBrowser::setProperty(const char* name, int32_t id, const char* text) {
    // The base class stores the value first, so arrangePanes already works with the new one. It
    // also gets a null name, which ends the work here.
    AM_ViewControl::setProperty(name, id, text);
    if (name == nullptr) return;
    // These names must match the ones in getPropertyList letter for letter, or an edited value
    // would not rearrange the columns.
    for (const char* own : {"columns", "spacing", "margin H", "margin V"})
        if (std::strcmp(name, own) == 0) arrangePanes();
}
