/*
 * Implements the tree folders that stand for favourite marks: one folder per mark, showing the
 * presets that carry the mark's tag, and a parent above them. A mark is an index into the
 * catalogue's first tag group, and the mark folder's queries, drops and exports give up when it
 * has no tag there. A drop runs in two steps, getDropAction telling what would happen and
 * performDrop doing it, so both have to test the same items in the same order. Favourites files go
 * out as clipboard promises that writePromisedContent fulfils, and come in through a shared import
 * that may first ask the user. Each folder's drop state holds the files of fulfilled promises and
 * the token that tells a late answer whether the folder still exists.
 */
#include "presets/library/PresetFavouriteFolder.h"

#include <cstring>
#include <fmt/format.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "platform/posix/PrivateFolder.h"
#include "presets/db/AM_DatabaseFavourites.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_FavouritesFile.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/files/AM_PresetTexts.h"
#include "presets/files/AM_PresetTypes.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/VirtualFolderSupport.h"

namespace {

// The highest mark with an icon name: 98 gives "FavIcon-98", 99 gives none. It limits icons alone;
// which marks can be used is decided by the size of the tag group in favouriteMarkTag.
constexpr int kHighestFavouriteMark = 98;
// The drag modes addClipboardItems tells apart: this one promises a favourites file, the next
// leaves the items to the base class. The parent adds nothing for other modes, while a mark folder
// passes them all to its base.
constexpr int32_t kFavouriteFileMode = 1;
constexpr int32_t kArchiveFileMode = 2;
// What a mark folder allows when dragged in mode 0; its other modes, and the parent in every mode,
// use the next value.
constexpr int32_t kPlainDragOperations = 52;
constexpr int32_t kFileDragOperations = 5;

// Exporting needs the state to be exactly `ready`, so a database in another state refuses the
// file. hasDatabase comes first because the view is asked for only when there is a database.
bool isReadyFavouritesDatabase(const ModulePresetList& list) {
    return list.hasDatabase() && list.databaseView().state() == AM_Presets::DatabaseState::ready;
}

// The tag of `mark` in the favourites group of the list's catalogue; none without a usable database and
// for a mark beyond the group's tags.
std::optional<int64_t> favouriteMarkTag(const ModulePresetList& list, int mark) {
    // Negative marks must go before the cast below: -1, which stands for no mark, would become a
    // huge unsigned index.
    if (!list.isDatabaseUsable() || mark < 0) return std::nullopt;
    const AM_Tags::TagGroup* group = favouritesGroupOf(list.databaseView().tagCatalogue());
    // With five tags in the group the marks 0 to 4 have a tag and mark 5 has none.
    if (group == nullptr || static_cast<std::size_t>(mark) >= group->tags.size()) return std::nullopt;
    return group->tags[static_cast<std::size_t>(mark)].tagID;
}

// The identity names are fixed-size fields that may be filled to the last byte without a
// terminator; strnlen stops at the field's size where a plain string construction would read on.
std::string favouritesIdentityText(const char* text) {
    return std::string(text, strnlen(text, ProcessDescription::kNameSize));
}

// Writes the favourites file of `mark` (every favourite mark for none) with the product's identity.
bool writeFavouritesOf(ModulePresetList& list, const std::filesystem::path& target, std::optional<int> mark) {
    if (!isReadyFavouritesDatabase(list)) return false;
    // Both the owner and its identity may be null. A default-made description then stands in, so
    // that the export still happens; it is declared at function scope because `identity` points to
    // it until writeFile returns.
    const ProcessDescription* identity =
        list.getOwner() != nullptr ? list.getOwner()->getPresetLibraryIdentity() : nullptr;
    const ProcessDescription none{};
    if (identity == nullptr) identity = &none;
    return list.databaseView().favourites().writeFile(target, favouritesIdentityText(identity->makerName),
                                                      favouritesIdentityText(identity->componentName),
                                                      favouritesIdentityText(identity->productName), mark);
}

// A promised favourites-file item named "<name>.ziv-fav".
std::unique_ptr<AM_Clipboard::Item> favouritesFileItem(AM_Clipboard::Promiser* promiser,
                                                       const std::string& name) {
    // No file is written yet: the item carries the promiser and the name to drop under, and the
    // content is made when the promise is called in.
    auto item = std::make_unique<AM_Clipboard::Item>(promiser, AM_VirtualFolder::kTypeFavourites);
    item->setUserData(AM_Clipboard::kKeyDropName, name + ".ziv-fav");
    return item;
}

// The favourites file an item stands for: its last path, or for a promise the file it produced. A promise
// is fulfilled once, into the drop state's private folder, and its file is remembered in the item.
std::optional<std::filesystem::path> favouritesFileOfItem(AM_Clipboard::Item& item,
                                                          FavouritesDropState& state) {
    // An item with real paths needs no work and leaves the drop state alone.
    if (!item.isPromised()) {
        const AM_Clipboard::PathList& paths = AM_VirtualFolder::pathsOf(item);
        if (paths.empty()) return std::nullopt;
        return paths.back();
    }
    // A promise fulfilled before left its path in the item. Without this look, each further
    // question about the same drag would write the file again and renew the folder.
    if (std::optional<std::string> produced = item.getString(AM_Clipboard::kKeyPromisedPath))
        return *produced;
    AM_Clipboard::Promiser* promiser = item.getPromiser();
    if (promiser == nullptr) return std::nullopt;
    // Renewing deletes the folder of the promise fulfilled before, together with its file, so a
    // path taken from there must not be kept beyond this point.
    const std::filesystem::path& folder = state.promises.renew();
    try {
        // Both failures are thrown so that they end in the same log line as an exception from the
        // promiser; the caller just sees no file.
        if (folder.empty()) throw std::runtime_error("no private folder could be made");
        const AM_Clipboard::PathList made = promiser->getPromisedPaths(item, folder);
        if (made.empty()) throw std::runtime_error("the promise produced no file");
        // Remembered only after a file was really made, so a failed promise is tried again at the
        // next call.
        item.setUserData(AM_Clipboard::kKeyPromisedPath, made.back().string());
        return made.back();
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("ERROR: Can't create temp file %s - %s\n", folder.c_str(), e.what());
        return std::nullopt;
    }
}

// The marks a favourites file holds, in its order; none when it cannot be read or holds no mark.
std::optional<std::vector<int32_t>> favouriteMarksOfItem(AM_Clipboard::Item& item,
                                                         FavouritesDropState& state) {
    const std::optional<std::filesystem::path> file = favouritesFileOfItem(item, state);
    if (!file) return std::nullopt;
    AM_Presets::FavouritesFileInfo info = AM_Presets::getFavouriteMarksOfFile(*file);
    if (info.error || info.marks.empty()) return std::nullopt;
    // The explicit move is needed: a member of a local is not moved on return by itself, and the
    // vector would be copied.
    return std::move(info.marks);
}

// The answer for a favourites file dropped onto the favourite folder of `targetMark` (`onMarkFolder`) or
// onto the parent. A file of one mark imports onto a favourite folder as its mark; onto the parent, a
// file of several marks imports them all, one of a single mark that mark (never junk alone).
void answerFavouritesFile(AM_DragDrop::Session& session, AM_Clipboard::Item& item, FavouritesDropState& state,
                          const ModulePresetList& list, int targetMark, bool onMarkFolder,
                          AM_DragDrop::DropAction& answer) {
    // On every early return before the operation is chosen the caller's answer keeps no text; that
    // is how a refusal looks.
    const std::optional<std::vector<int32_t>> marks = favouriteMarksOfItem(item, state);
    if (!marks) return;
    // Safe to take, since favouriteMarksOfItem gives no result for an empty list. For a file of
    // one mark, the last is that mark.
    const int32_t last = marks->back();
    const bool single = marks->size() == 1;
    // A mark folder takes files of one mark only: {3, 5} is refused there but accepted by the
    // parent. The parent refuses {0}, junk alone, and a single mark without a tag, such as {7} in
    // a group of five; {0} dropped onto a mark folder is accepted.
    if (onMarkFolder ? !single : single && (last == 0 || !favouriteMarkTag(list, last))) return;
    answer.itemCount = 1;
    if (AM_DragDrop::selectDropOperation(answer, session, AM_DragDrop::kOperationAny, true) == 0) return;
    if (!onMarkFolder) {
        answer.actionText = "Import Favourites";
        return;
    }
    // Dropping a file of mark 3 onto folder 3 needs no second name; onto folder 5 the text names
    // mark 3 as the source, and the target's name is set apart in `insertText`.
    answer.actionText = last == targetMark ? std::string("Import %1")
                                           : fmt::format("Import {} to %1", favouriteMarkName(last));
    answer.insertText = favouriteMarkName(targetMark);
}

// Imports the favourites file of `item` onto the favourite folder of `targetMark` (`onMarkFolder`) or onto
// the parent `folder`, asking first with `ask` whether the old marks go ("Replace") or stay ("Merge");
// "Stop" imports nothing. The answer may come on a later tick: the import then runs if the folder still
// exists.
void askAndImportFavourites(PresetFolder& folder, FavouritesDropState& state, AM_Clipboard::Item& item,
                            int targetMark, bool onMarkFolder, bool ask) {
    // The file is read again here and the conditions of answerFavouritesFile are repeated, so the
    // import does not depend on an answer given earlier in the drag. A change to one set of
    // conditions belongs in the other too.
    ModulePresetList* list = folder.getModulePresetList();
    if (list == nullptr) return;
    const std::optional<std::filesystem::path> file = favouritesFileOfItem(item, state);
    const AM_Presets::FavouritesFileInfo info =
        file ? AM_Presets::getFavouriteMarksOfFile(*file) : AM_Presets::FavouritesFileInfo{};
    // The message box covers a promise that gave no file as well as a file that cannot be read; a
    // readable file with unsuitable marks ends silently below.
    if (!file || info.error) {
        if (list->getOwner() != nullptr)
            list->getOwner()->showPresetListMessageBox("Import Favourties", "Can't import Favourites file");
        return;
    }
    // Set for exactly one mark, so it is empty both for no marks and for several.
    const std::optional<int> single =
        info.marks.size() == 1 ? std::optional<int>(info.marks.front()) : std::nullopt;
    if (onMarkFolder ? !single
                     : info.marks.empty() || (single && (*single == 0 || !favouriteMarkTag(*list, *single))))
        return;
    // A file of one mark dropped onto the parent goes to that mark, and the button says so: {3}
    // gives "Replace Fav 3", while {3, 5} gives "Replace".
    const bool ownMark = !onMarkFolder && single;
    const std::string replace = ownMark ? "Replace Fav " + std::to_string(*single) : std::string("Replace");
    // The raw `target` pointer may be used only while this token lives. The state belongs to the
    // folder, so the token must not be handed to anything that outlives it.
    const std::weak_ptr<bool> alive = state.lifetime;
    PresetFolder* target = &folder;
    // Everything is captured by value, since the dialog may answer after this function and its
    // locals are gone.
    auto apply = [alive, target, imported = *file, replace, single, targetMark, onMarkFolder,
                  ownMark](const std::string& answer) {
        // The expiry test has to come first, before `target` is touched. Any answer other than the
        // two labels, "Stop" included, changes nothing.
        if (alive.expired() || (answer != replace && answer != "Merge")) return;
        ModulePresetList* owner = target->getModulePresetList();
        if (owner == nullptr) return;
        // With {3} dropped onto folder 5 the import gets mark 5, with {3} on the parent mark 3,
        // and with {3, 5} on the parent the whole file with 0 and false. `*single` is read only
        // for `ownMark`, which implies that it is set.
        if (onMarkFolder || ownMark)
            owner->importFavouritesFile(imported, answer == replace, onMarkFolder ? targetMark : *single,
                                        true);
        else
            owner->importFavouritesFile(imported, answer == replace, 0, false);
    };
    // Callers pass false when the target holds no favourites. There is nothing to replace then, so
    // the import runs at once as a merge.
    if (!ask) {
        apply("Merge");
        return;
    }
    std::string title;
    // The later branches may dereference `single`, because a mark folder without exactly one mark
    // has returned above.
    if (!onMarkFolder)
        title = single ? fmt::format("Import {}", favouriteMarkName(*single))
                       : std::string("Import all Favourites");
    else if (*single == targetMark)
        title = fmt::format("Import {}", favouriteMarkName(targetMark));
    else
        title = fmt::format("Import {} to {}", favouriteMarkName(*single), favouriteMarkName(targetMark));
    // The answer is compared with the button's text, so the label shown and the string captured by
    // `apply` must stay the same.
    AM_Dialog::ask(title, "What to do with old Favourites?", {replace, "Merge", "Stop"}, 0, std::move(apply));
}

// Whether a favourites-file item can be read: a promise, or exactly one path.
bool isUsableFavouritesItem(const AM_Clipboard::Item& item) {
    // A promise is accepted without being fulfilled, which keeps this test cheap; whether it
    // really yields a usable file shows when its marks are read. Two or more paths are refused, as
    // one drop imports one file.
    return item.isPromised() || AM_VirtualFolder::pathsOf(item).size() == 1;
}

} // namespace

// The favourites are found by position, not by name: the catalogue's first group is taken, and its
// tag order gives the marks their numbers. Null for a catalogue without groups.
const AM_Tags::TagGroup* favouritesGroupOf(const AM_Tags::Description& catalogue) {
    return catalogue.groups.empty() ? nullptr : catalogue.groups.front().get();
}

// Mark 0 is junk and -1 is no mark, each with an icon name outside the numbered series; below -1
// or above the highest mark there is none.
std::optional<std::string> favouriteMarkIconName(int mark) {
    if (mark == 0) return "JunkIcon";
    if (mark == -1) return "FavIcon-None";
    if (mark >= 1 && mark <= kHighestFavouriteMark) return "FavIcon-" + std::to_string(mark);
    return std::nullopt;
}

// A mark without an icon name gives null and the owner is not asked.
AM_Graphic* favouriteMarkIcon(int mark, AM_PresetListOwner& owner) {
    const std::optional<std::string> name = favouriteMarkIconName(mark);
    return name ? owner.getGraphic(name->c_str()) : nullptr;
}

// The produced files live no longer than the drop state that holds this object.
FavouritesPromiseFolder::~FavouritesPromiseFolder() {
    if (!folder.empty()) platform::removeFolderTree(folder);
}

// Keeps at most one folder per object by removing the old one before making the next. The result
// refers to the member, so it changes with the next call; callers must be ready for an empty path.
const std::filesystem::path& FavouritesPromiseFolder::renew() {
    if (!folder.empty()) platform::removeFolderTree(folder);
    folder = platform::makePrivateFolder("wendelgram-favourites");
    return folder;
}

// ---- One mark

PresetFavouriteFolder::PresetFavouriteFolder(int favouriteMark)
    : PresetFolderWithCountInName(favouriteMarkName(favouriteMark)), mark(favouriteMark) {}

// The text and the flag go together: clearing one alone would leave a name with the old count or a
// count not taken again.
void PresetFavouriteFolder::markCountStale() {
    displayCache.clear();
    countStale = true;
}

// Looks for preset files first, then a folder, then a favourites file, and the first kind found
// decides. An answer returned early, without text, means that the drop is refused.
AM_DragDrop::DropAction PresetFavouriteFolder::getDropAction(AM_DragDrop::Session& session) {
    AM_DragDrop::DropAction answer;
    ModulePresetList* list = getModulePresetList();
    const std::optional<AM_Clipboard::Type> type =
        list ? AM_VirtualFolder::presetFileType(*list) : std::nullopt;
    // Without a list, a preset file type or a tag for this mark there is nothing a drop could set.
    if (!type || !favouriteMarkTag(*list, mark)) return answer;
    std::string text = "Mark As %1";
    if (AM_Clipboard::Item* item = AM_VirtualFolder::findItem(session, *type)) {
        if (item->isPromised()) return answer;
        // Only paths the list knows count, with AppleDouble companion files filtered out; a drag
        // of unknown files alone is refused rather than shown as zero items.
        const int count = list->navigation().countKnownPaths(AM_VirtualFolder::pathsOf(*item),
                                                             AM_Presets::isNotAppleDoubleFile);
        if (count == 0) return answer;
        answer.itemCount += count;
    } else if (AM_Clipboard::Item* folderItem =
                   AM_VirtualFolder::findItem(session, AM_Clipboard::kTypeFolder)) {
        if (folderItem->isPromised()) {
            // A promised folder is one dragged from a preset tree. It has no paths to count, so it
            // counts as one item, and dropping a mark folder onto itself is refused.
            PresetFolder* dragged = AM_VirtualFolder::draggedFolder(session, list);
            if (dragged == nullptr || dragged == this) return answer;
            if (const auto* other = dynamic_cast<const PresetFavouriteFolder*>(dragged))
                text =
                    fmt::format("Merge {} With {}", favouriteMarkName(other->mark), favouriteMarkName(mark));
            answer.itemCount = 1;
        } else {
            const int count = list->navigation().countKnownPaths(AM_VirtualFolder::pathsOf(*folderItem),
                                                                 AM_Presets::isNotAppleDoubleFile);
            if (count == 0) return answer;
            answer.itemCount += count;
        }
    } else {
        AM_Clipboard::Item* favourites =
            AM_VirtualFolder::findItem(session, AM_VirtualFolder::kTypeFavourites);
        if (favourites != nullptr && isUsableFavouritesItem(*favourites))
            answerFavouritesFile(session, *favourites, dropState, *list, mark, true, answer);
        // Returned here because answerFavouritesFile has chosen the operation and the texts
        // itself; the label step below would choose again.
        return answer;
    }
    if (AM_VirtualFolder::selectLabelOperation(answer, session) != 0) {
        answer.actionText = text;
        answer.insertText = name;
    }
    return answer;
}

// The items are looked at in the order the answer looks at them, so that a drop does what its answer said.
bool PresetFavouriteFolder::performDrop(AM_DragDrop::Session& session) {
    ModulePresetList* list = getModulePresetList();
    const std::optional<AM_Clipboard::Type> type =
        list ? AM_VirtualFolder::presetFileType(*list) : std::nullopt;
    if (!type || !favouriteMarkTag(*list, mark)) return false;
    std::vector<std::filesystem::path> paths;
    if (const AM_Clipboard::Item* item = AM_VirtualFolder::findItem(session, *type)) {
        paths = AM_VirtualFolder::pathsOf(*item);
    } else if (AM_Clipboard::Item* folderItem =
                   AM_VirtualFolder::findItem(session, AM_Clipboard::kTypeFolder)) {
        // A real folder brings its own paths; for a promised one the paths of its presets are
        // gathered from the list. Dropped onto itself it leaves `paths` empty, so the drop ends as
        // false.
        if (!folderItem->isPromised())
            paths = AM_VirtualFolder::pathsOf(*folderItem);
        else if (const PresetFolder* dragged = AM_VirtualFolder::draggedFolder(session, list);
                 dragged != this)
            paths = collectDraggedFolderPresetPaths(session, list);
    } else if (AM_Clipboard::Item* favourites =
                   AM_VirtualFolder::findItem(session, AM_VirtualFolder::kTypeFavourites)) {
        if (!isUsableFavouritesItem(*favourites)) return false;
        // The question is asked only when this mark already has presets. True then says that the
        // drop was taken, not that the import is done, as the user may answer later or stop it.
        askAndImportFavourites(*this, dropState, *favourites, mark, true, getPresetCount() != 0);
        return true;
    }
    return !paths.empty() && list->setFavouriteMarkOfPaths(paths, mark) > 0;
}

void PresetFavouriteFolder::addClipboardItems(std::vector<std::unique_ptr<AM_Clipboard::Item>>& items,
                                              AM_Clipboard::Promiser* promiser, int32_t mode) {
    // The favourites file replaces the base class's items instead of joining them.
    if (mode == kFavouriteFileMode) {
        items.push_back(favouritesFileItem(promiser, getArchiveName()));
        return;
    }
    PresetFolderWithCountInName::addClipboardItems(items, promiser, mode);
}

int32_t PresetFavouriteFolder::getAllowedOperations(int32_t mode) {
    return mode == 0 ? kPlainDragOperations : kFileDragOperations;
}

AM_Graphic* PresetFavouriteFolder::getIcon(AM_PresetListOwner& owner, bool wantIcon) {
    return wantIcon ? favouriteMarkIcon(mark, owner) : nullptr;
}

// The label is kept in a member because the returned pointer must outlive the call; it is valid
// until the next call rebuilds the text. performMenuAction compares against the same text, so this
// string also identifies the action.
const char* PresetFavouriteFolder::getDeleteLabel() {
    deleteLabel = fmt::format("Remove All {} Marks", favouriteMarkName(mark));
    return deleteLabel.c_str();
}

// Runs a query on each call, within the list's query scope. A missing tag and a database error
// both give 0, the error being logged, so 0 does not prove that the mark is unused.
int PresetFavouriteFolder::getPresetCount() {
    ModulePresetList* list = getModulePresetList();
    const std::optional<int64_t> tag = list != nullptr ? favouriteMarkTag(*list, mark) : std::nullopt;
    if (!tag) return 0;
    try {
        const std::string sql =
            AM_Presets::buildTagFolderCountSql(*tag, AM_VirtualFolder::queryScope(*list), true);
        return static_cast<int>(list->databaseView().rows().queryInt64(sql));
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return 0;
    }
}

// Must use the same tag and scope as getPresetCount, or the number in the folder's name would
// disagree with its content.
std::vector<PresetListItem> PresetFavouriteFolder::getPresets() {
    ModulePresetList* list = getModulePresetList();
    const std::optional<int64_t> tag = list != nullptr ? favouriteMarkTag(*list, mark) : std::nullopt;
    if (!tag) return {};
    try {
        const std::string sql =
            AM_Presets::buildTagFolderListSql(*tag, AM_VirtualFolder::queryScope(*list), true, true);
        return buildPresetListItems(this, list->databaseView().rows().queryPresets(sql));
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return {};
    }
}

// The base class updates first; then the count is marked to be taken afresh, since it was made for
// the folder's former place.
void PresetFavouriteFolder::updatePathAndLevel() {
    PresetFolderWithCountInName::updatePathAndLevel();
    markCountStale();
}

bool PresetFavouriteFolder::performMenuAction(const std::string& action, const std::vector<std::string>&) {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || action != getDeleteLabel()) return false;
    // Mark -1 takes the mark away. The paths are collected in full before the first change, so the
    // folder's shrinking content does not disturb the removal.
    return list->setFavouriteMarkOfPaths(getPresetPaths(), -1) > 0;
}

std::optional<int64_t> PresetFavouriteFolder::getTagID() {
    ModulePresetList* list = getModulePresetList();
    return list != nullptr ? favouriteMarkTag(*list, mark) : std::nullopt;
}

// Only the favourites type is written here, limited to this mark; other promised types, such as an
// archive, are the base class's work.
bool PresetFavouriteFolder::writePromisedContent(const AM_Clipboard::Item& item,
                                                 const std::filesystem::path& target) {
    if (item.getType() != AM_VirtualFolder::kTypeFavourites)
        return PresetFolderWithCountInName::writePromisedContent(item, target);
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !favouriteMarkTag(*list, mark)) return false;
    return writeFavouritesOf(*list, target, mark);
}

// ---- The parent

PresetFavouriteParentFolder::PresetFavouriteParentFolder(std::string folderName)
    : PresetFolder(std::move(folderName)) {}

// The parent stands for no mark of its own, so preset files and folders get an empty answer and
// only favourites files are considered. The 0 passed as target mark is not read when the last flag
// is false.
AM_DragDrop::DropAction PresetFavouriteParentFolder::getDropAction(AM_DragDrop::Session& session) {
    AM_DragDrop::DropAction answer;
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !AM_VirtualFolder::presetFileType(*list)) return answer;
    AM_Clipboard::Item* favourites = AM_VirtualFolder::findItem(session, AM_VirtualFolder::kTypeFavourites);
    if (favourites != nullptr && isUsableFavouritesItem(*favourites))
        answerFavouritesFile(session, *favourites, dropState, *list, 0, false, answer);
    return answer;
}

bool PresetFavouriteParentFolder::performDrop(AM_DragDrop::Session& session) {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !AM_VirtualFolder::presetFileType(*list)) return false;
    AM_Clipboard::Item* favourites = AM_VirtualFolder::findItem(session, AM_VirtualFolder::kTypeFavourites);
    if (favourites == nullptr || !isUsableFavouritesItem(*favourites)) return false;
    bool marked = false;
    // One child with presets is enough to make the question necessary, and stopping there saves
    // the remaining count queries.
    for (const auto& child : children)
        if (dynamic_cast<PresetFavouriteFolder*>(child.get()) != nullptr && child->getPresetCount() > 0) {
            marked = true;
            break;
        }
    askAndImportFavourites(*this, dropState, *favourites, 0, false, marked);
    return false;
}

void PresetFavouriteParentFolder::addClipboardItems(std::vector<std::unique_ptr<AM_Clipboard::Item>>& items,
                                                    AM_Clipboard::Promiser* promiser, int32_t mode) {
    if (mode == kFavouriteFileMode)
        items.push_back(favouritesFileItem(promiser, getArchiveName()));
    else if (mode == kArchiveFileMode)
        PresetFolder::addClipboardItems(items, promiser, mode);
}

int32_t PresetFavouriteParentFolder::getAllowedOperations(int32_t) {
    return kFileDragOperations;
}

AM_Graphic* PresetFavouriteParentFolder::getIcon(AM_PresetListOwner& owner, bool wantIcon) {
    return wantIcon ? owner.getGraphic("BrowserIcon-FavFolder") : nullptr;
}

// A plain drag of the parent does not start; Shift has to be held.
bool PresetFavouriteParentFolder::canDrag(int32_t modifiers) {
    return (modifiers & AM_DragDrop::kModifierShift) != 0;
}

bool PresetFavouriteParentFolder::writePromisedContent(const AM_Clipboard::Item& item,
                                                       const std::filesystem::path& target) {
    if (item.getType() != AM_VirtualFolder::kTypeFavourites)
        return PresetFolder::writePromisedContent(item, target);
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr) return false;
    // No mark given means every favourite mark goes into the one file, which the parent takes back
    // as "Import Favourites" when it holds several.
    return writeFavouritesOf(*list, target, std::nullopt);
}
