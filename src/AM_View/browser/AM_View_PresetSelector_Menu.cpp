// The preset list's right-click menu: favourite and junk marks, "Show Junk", the shown folder's remove
// action, selecting, renaming, duplicating, revealing, converting and deleting presets.
//
// The actions keep the files they act on, never list items: the list may list its presets anew (a
// database notice, a scan) while the menu is open. They look the files up again when they run and act on
// those still listed.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/values/AM_View_ValueTexts.h"
#include "AM_View/base/AM_Menu.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/browser/AM_View_PresetSelector.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetBrowserPreferences.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetLibraryDoor.h"

namespace {

using Paths = std::vector<std::filesystem::path>;
using Self = std::shared_ptr<AM_View_PresetSelector*>;

// Stands both for a preset without a mark and for the value given to take a mark away; 0 is junk
// and favourite marks start at 1.
constexpr int kNoMark = -1;
constexpr int kJunkMark = 0;

// What the menu shows and enables, worked out once when it opens.
struct MenuState {
    ModulePresetList* list = nullptr;
    // Points into the list's items, so it is good while the menu is being built. Entries copy the
    // path instead of this pointer.
    const PresetListItem* clicked = nullptr;
    // The files the group entries act on: the whole selection when the clicked preset belongs to
    // it, the clicked file alone otherwise, and empty when no row was clicked.
    Paths actedOn;
    bool canMark = false;
    // Unlike canMark, this can hold for a list without a database, where renaming, duplicating and
    // deleting concern plain files.
    bool canEdit = false;
};

// A missing item and an item without a database entry both read as unmarked, so callers can pass a
// null clicked item.
int markOf(const PresetListItem* item) {
    return item != nullptr && item->getEntry() != nullptr ? item->getEntry()->favouriteMark : kNoMark;
}

// The listed items of `files`; files no longer listed are left out.
std::vector<PresetListItem*> listedItems(ModulePresetList& list, const Paths& files) {
    // Keeps the order of `files`. The pointers are meant for immediate use: each action calls this
    // again when it runs rather than keeping the result.
    std::vector<PresetListItem*> items;
    for (const std::filesystem::path& file : files)
        if (PresetListItem* item = list.findPresetItem(file)) items.push_back(item);
    return items;
}

// Runs `work` with the selector's list when the selector and its list still exist.
template <class Work> AM_Menu::Action::Callback withList(const Self& self, Work work) {
    // The callback shares the cell that holds the selector's pointer and reads it when it runs,
    // not when the menu is built. The cell outlives the selector, so a null in it means the
    // selector is gone and the action does nothing. The list is asked for anew as well.
    return [self, work = std::move(work)] {
        AM_View_PresetSelector* selector = *self;
        ModulePresetList* list = selector != nullptr ? selector->getList() : nullptr;
        if (list != nullptr) work(*selector, *list);
    };
}

// An action on the listed presets among `files`.
AM_Menu::Action::Callback onItems(const Self& self, Paths files,
                                  void (*work)(ModulePresetList&, const std::vector<PresetListItem*>&)) {
    // `work` is a plain function pointer, so callers pass lambdas without captures; what an action
    // needs to remember is the file list moved into this closure.
    return withList(
        self, [files = std::move(files), work](AM_View_PresetSelector& selector, ModulePresetList& list) {
            const std::vector<PresetListItem*> items = listedItems(list, files);
            // When none of the files is listed any more, the work is skipped and just the redraw
            // remains.
            if (!items.empty()) work(list, items);
            selector.redraw();
        });
}

bool databaseAcceptsMarks(ModulePresetList& list) {
    return PresetLibraryDoor(list).acceptsWrites();
}

// With A, B and C selected, a click on B acts on all three, while a click on an unselected D acts
// on D alone. Without a clicked item nothing is acted on and both permissions stay false, even if
// a selection exists.
MenuState menuState(ModulePresetList& list, const PresetListItem* clicked) {
    MenuState state;
    state.list = &list;
    state.clicked = clicked;
    if (clicked != nullptr && list.isPresetSelected(clicked))
        state.actedOn = list.getSelection();
    else if (clicked != nullptr)
        state.actedOn = {clicked->getPath()};
    state.canMark = clicked != nullptr && databaseAcceptsMarks(list);
    // A list with a database needs it to accept writes before files may change; a list without one
    // needs no such consent.
    state.canEdit = clicked != nullptr && (!list.hasDatabase() || databaseAcceptsMarks(list));
    return state;
}

// The number of tags in the first tag group: its marks 1 to n - 1 are offered.
int favouriteTagCount(ModulePresetList& list) {
    // A count of 0 makes the caller's loop add no favourite entries; the junk entries do not
    // depend on it.
    if (!list.isDatabaseUsable()) return 0;
    const auto& groups = PresetLibraryDoor(list).tagCatalogue()->groups;
    // An empty catalogue or a null first group counts as no tags.
    return groups.empty() || groups.front() == nullptr ? 0 : static_cast<int>(groups.front()->tags.size());
}

// The clicked preset's mark picks each entry's wording and direction, and that direction then
// holds for every file acted on. With four tags and a clicked mark of 2, the entries read "Mark as
// Favourite 1", "Unmark as Favourite 2" and "Mark as Favourite 3"; the second gives kNoMark to all
// the files, whatever mark each has.
void addMarkEntries(AM_Menu::Menu& menu, const MenuState& state, const Self& self) {
    const int clickedMark = markOf(state.clicked);
    const int count = favouriteTagCount(*state.list);
    for (int mark = 1; mark < count; ++mark) {
        const bool unmark = clickedMark == mark;
        std::string title =
            fmt::format(fmt::runtime(unmark ? "Unmark as Favourite {index}" : "Mark as Favourite {index}"),
                        fmt::arg("index", mark));
        const int given = unmark ? kNoMark : mark;
        AM_Menu::Action* action = menu.addAction(
            std::move(title), withList(self, [files = state.actedOn, given](AM_View_PresetSelector& selector,
                                                                            ModulePresetList& list) {
                // The new mark was settled when the menu opened; the items are looked up now, as
                // the list may have been filled again since.
                const std::vector<PresetListItem*> items = listedItems(list, files);
                if (!items.empty()) list.setFavouriteMark(items, given);
                selector.redraw();
            }));
        // Without write access the entries stay in the menu, greyed out, rather than vanish.
        action->setEnabled(state.canMark);
    }
    menu.addSeparator();
    // The junk mark goes on the clicked preset alone, however many are selected.
    const bool junk = clickedMark == kJunkMark;
    Paths clicked;
    if (state.clicked != nullptr) clicked.push_back(state.clicked->getPath());
    // Junk and favourites share one mark value per preset, so this takes the place of a favourite
    // mark, and unmarking leaves no mark rather than an earlier favourite.
    const int given = junk ? kNoMark : kJunkMark;
    AM_Menu::Action* action = menu.addAction(
        junk ? "Unmark as Junk" : "Mark as Junk",
        withList(self, [clicked, given](AM_View_PresetSelector& selector, ModulePresetList& list) {
            const std::vector<PresetListItem*> items = listedItems(list, clicked);
            if (!items.empty()) list.setFavouriteMark(items, given);
            selector.redraw();
        }));
    action->setEnabled(state.canMark);
    menu.addSeparator();
    AM_Menu::Action* showJunk = menu.addAction(
        "Show Junk", withList(self, [](AM_View_PresetSelector& selector, ModulePresetList& list) {
            // The setting is switched before the reload, so that the folder is read again under
            // the new setting and the junk rows come or go at once.
            list.toggleShowJunk();
            list.reloadCurrentFolder(true);
            selector.redraw();
        }));
    // The tick shows the setting as it was when the menu opened. The flags are added with "or" so
    // those the action already has stay set.
    showJunk->flags |= kMenuCheckable | (state.list->showsJunk() ? kMenuChecked : 0u);
    menu.addSeparator();
}

// The folder itself supplies the wording; no shown folder, or one with an empty label, means no
// entry and no separator.
void addRemoveEntry(AM_Menu::Menu& menu, const MenuState& state, const Self& self) {
    PresetFolder* folder = state.list->getCurrentFolder();
    const std::string label = folder != nullptr ? folder->getRemoveLabel() : std::string();
    if (label.empty()) return;
    // The folder is found again by its path: the tree may be rebuilt while the menu is open.
    AM_Menu::Action* action =
        menu.addAction(label, withList(self, [files = state.actedOn, path = folder->getPath()](
                                                 AM_View_PresetSelector& selector, ModulePresetList& list) {
                           PresetRootFolder* root = list.getRootFolder();
                           PresetFolder* shown =
                               root != nullptr ? root->findFolderByPath(path, false) : nullptr;
                           const std::vector<PresetListItem*> items = listedItems(list, files);
                           // Both the folder and at least one of the files must still be found,
                           // otherwise nothing is removed.
                           if (shown != nullptr && !items.empty()) shown->removeFromPresets(items);
                           selector.redraw();
                       }));
    action->setEnabled(state.canMark);
    menu.addSeparator();
}

bool everyPresetSelected(ModulePresetList& list) {
    // An empty list counts as fully selected, which greys out "Select All" when there is nothing
    // to select.
    return std::all_of(list.getPresets().begin(), list.getPresets().end(),
                       [&list](const PresetListItem& item) { return list.isPresetSelected(&item); });
}

// Whether a preset's folder is neither the "User" file folder nor below it (a folder not found counts as
// outside).
bool liesOutsideUser(ModulePresetList& list, const std::filesystem::path& file) {
    PresetRootFolder* root = list.getRootFolder();
    const PresetListItem* item = list.findPresetItem(file);
    // Anything that cannot be looked up is taken as outside, so in doubt the menu speaks of a copy
    // to the user folder.
    if (root == nullptr || item == nullptr || item->getEntry() == nullptr) return true;
    PresetFolder* user = root->findFolderByName("User", true);
    PresetFolder* folder = root->findFolderByPath(item->getEntry()->dbFolder, false);
    return user == nullptr || folder == nullptr || !user->contains(folder);
}

// Picks the wording alone; the entry runs the same duplicatePresets call either way. One file
// outside the user folder is enough for "Copy to User Folder", even if the others lie inside it.
const char* duplicateTitle(const MenuState& state) {
    ModulePresetList& list = *state.list;
    const bool intoUser = list.getName() == "Presets" &&
                          list.getPreferences().get(PresetBrowserPreference::alwaysSaveIntoUserFolder) &&
                          std::any_of(state.actedOn.begin(), state.actedOn.end(),
                                      [&list](const auto& file) { return liesOutsideUser(list, file); });
    return intoUser ? "Copy to User Folder" : "Duplicate";
}

// "Show in Browser": the folder of the current preset is shown with the preset in view.
void showCurrentPresetFolder(AM_View_PresetSelector& selector, ModulePresetList& list) {
    PresetRootFolder* root = list.getRootFolder();
    if (root == nullptr || list.getCurrentPresetFolderPath().empty()) return;
    PresetFolder* folder = root->findFolderByPath(list.getCurrentPresetFolderPath(), false);
    if (folder == nullptr) return;
    // The folder must be shown first: makeCurrentPresetVisible searches the presets now listed and
    // scrolls to the index it finds there.
    list.showFolder(folder, true);
    selector.makeCurrentPresetVisible();
    selector.redraw();
    if (AM_ViewControlHost* host = selector.getControlHost())
        host->sendPresetListMessage(AM_PresetListMessage::kSaveFolderShown, 0, &selector);
}

void addRevealEntry(AM_Menu::Menu& menu, const MenuState& state, const Self& self) {
    Paths clicked;
    if (state.clicked != nullptr) clicked.push_back(state.clicked->getPath());
    // This callback needs neither selector nor list, just the copied path, so it does without
    // withList and still works after the selector is gone.
    AM_Menu::Action* reveal = menu.addAction("Show in File Manager", [clicked] {
        if (!clicked.empty()) AM_FilesystemSupport::revealFileOrFolder(clicked.front());
    });
    // Without a clicked row there is nothing to reveal.
    reveal->setEnabled(state.clicked != nullptr);
    AM_Menu::Action inBrowser("Show in Browser", withList(self, showCurrentPresetFolder));
    // Available while the shown folder is something other than a file folder and exactly one
    // preset is selected.
    inBrowser.setEnabled(dynamic_cast<PresetFileFolder*>(state.list->getCurrentFolder()) == nullptr &&
                         state.list->getSelection().size() == 1);
    reveal->setAlternate(std::move(inBrowser));
}

// Offered for the list "Presets" where the engine has the save format's parameter.
void addConvertEntry(AM_Menu::Menu& menu, const MenuState& state, AM_View_Interface* link,
                     AM_View_PresetSelector& selector, const Self& self) {
    // No interface or no such parameter leaves `info` null, and the entry is then left out
    // altogether.
    const ParamInfo* info = link != nullptr ? link->findParameter("PCore", "PForm") : nullptr;
    if (selector.getListName() != "Presets" || info == nullptr) return;
    const std::vector<AM_Name32> texts = AM_View_ValueTexts::build(selector.getControlHost(), *info);
    // Turns the format's value into an index into the texts: with a minimum of 1, format 3 gives
    // index 2. A value below the minimum wraps to a huge unsigned number, fails the bounds test on
    // the next line and yields an empty name.
    const auto position =
        static_cast<std::size_t>(link->getPresetFormat() - static_cast<int32_t>(info->minValue));
    const std::string format = position < texts.size() ? texts[position].text : std::string();
    const bool nativeOnly = format == "native";
    // Looks at the clicked preset alone; the extensions of other selected files do not affect
    // whether the entry is enabled.
    const bool h2p = state.clicked != nullptr && state.clicked->getEntry() != nullptr &&
                     state.clicked->getEntry()->extension == ".h2p";
    AM_Menu::Action* action =
        menu.addAction(fmt::format("Convert to {format}", fmt::arg("format", format)),
                       onItems(self, state.actedOn, [](ModulePresetList& list, const auto& items) {
                           list.conversion().convertPresets(items);
                       }));
    action->setEnabled(state.canEdit && (!nativeOnly || h2p));
}

} // namespace

void AM_View_PresetSelector::showContextMenu(AM_Point point) {
    ModulePresetList* shown = getList();
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (shown == nullptr || services == nullptr) return;
    // The selection shows while the menu is open.
    redraw();
    // This state lives until the function returns, while the menu's actions run later, so each
    // action takes copies of the files it needs.
    const MenuState state = menuState(*shown, getClickedItem());
    AM_Menu::Menu menu;
    // Marks and folder removal are offered for lists with a database; other lists start their menu
    // at "Select All".
    if (shown->hasDatabase()) {
        addMarkEntries(menu, state, lifetime);
        addRemoveEntry(menu, state, lifetime);
    }
    menu.addAction("Select All", withList(lifetime,
                                          [](AM_View_PresetSelector& selector, ModulePresetList& list) {
                                              list.selectAllPresets();
                                              selector.redraw();
                                          }))
        ->setEnabled(!everyPresetSelected(*shown));
    menu.addAction("Deselect", withList(lifetime,
                                        [](AM_View_PresetSelector& selector, ModulePresetList& list) {
                                            // Null as the one preset to select leaves nothing
                                            // selected.
                                            list.selectOnlyPreset(nullptr);
                                            selector.redraw();
                                        }))
        ->setEnabled(!shown->getSelection().empty());
    menu.addSeparator();
    Paths clicked;
    if (state.clicked != nullptr) clicked.push_back(state.clicked->getPath());
    // Renaming concerns the clicked row alone, even when several are selected, and does nothing if
    // that file has left the list by then.
    menu.addAction("Rename...", withList(lifetime,
                                         [clicked](AM_View_PresetSelector& selector, ModulePresetList& list) {
                                             PresetListItem* item =
                                                 clicked.empty() ? nullptr
                                                                 : list.findPresetItem(clicked.front());
                                             if (item != nullptr) selector.beginPresetRename(*item);
                                         }))
        ->setEnabled(state.canEdit);
    menu.addAction(duplicateTitle(state), onItems(lifetime, state.actedOn,
                                                  [](ModulePresetList& list, const auto& items) {
                                                      list.newFiles().duplicatePresets(items);
                                                  }))
        ->setEnabled(state.canEdit);
    addRevealEntry(menu, state, lifetime);
    addConvertEntry(menu, state, bridge(), *this, lifetime);
    menu.addSeparator();
    menu.addAction("Move to Trash", onItems(lifetime, state.actedOn,
                                            [](ModulePresetList& list, const auto& items) {
                                                list.fileOps().deletePresets(items);
                                            }))
        ->setEnabled(state.canEdit);
    // Comes last because the finished menu is handed over here and `menu` is not to be used
    // afterwards.
    services->showObjectMenu(point, std::move(menu));
}
