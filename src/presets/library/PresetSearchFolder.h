#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "presets/db/AM_SearchList.h"
#include "presets/library/PresetQueryFolder.h"

namespace AM_Presets {
class DatabaseView;
}

// Which of the database's two search lists a search folder shows.
enum class PresetSearchListKind : int { saved = 0, history = 1 };

// One of the database's search lists in the folder tree ("Saved Searches", "Search History"), with one
// item folder per stored search in the list's order. The list is the database's: the folder reaches it
// through its list each time, so a database that goes away leaves no dangling list. [GUI thread] for
// everything.
class PresetSearchFolder : public PresetFolder {
public:
    // Named after the list, not draggable.
    explicit PresetSearchFolder(PresetSearchListKind kind);

    PresetSearchListKind getKind() const { return kind; }
    // The list of the database of the owning list; null without one.
    AM_Presets::SearchList* getSearchList();
    // Destroys the item folders and makes one for each stored search.
    void rebuildChildren();

    AM_Graphic* getIcon(AM_PresetListOwner& owner, bool wantIcon) override;
    // The number of stored searches.
    int getPresetCount() override;
    void onDatabaseReady() override;
    void onSearchesChanged() override;
    bool containsPresets() override;
    // The list's own commands: "Clear" for the history, none for the saved searches.
    const std::vector<std::string>& getMenuActions() override;
    // Runs the list's command (ready database only).
    bool performMenuAction(const std::string& action, const std::vector<std::string>& arguments) override;

private:
    PresetSearchListKind kind;
    std::vector<std::string> menuActions;
};

struct PresetSearchScope;

// One stored search: the presets it finds in the display scope. Named by the search's ID; it shows the
// search's name, or for a search without one the search as typed ("all presets" for an empty search). A
// search list rebuilds its item folders on every change of the searches: an item folder lives until then.
// [GUI thread] for everything.
class PresetSearchItemFolder : public PresetQueryFolder {
public:
    explicit PresetSearchItemFolder(AM_Presets::SearchItemPtr item);

    const AM_Presets::SearchItemPtr& getSearchItem() const { return searchItem; }
    // What the search found where it was run as it is shown now (PresetLibraryDoor::search): the folder's
    // count, and the measure its own count and list of the same generation take instead of measuring again.
    void takeResult(int found, AM_Presets::SearchMeasure measure);

    AM_Graphic* getIcon(AM_PresetListOwner& owner, bool wantIcon) override;
    // Only saved searches can be renamed.
    bool canRename() override;
    // The presets the search finds (0 and none when the search fails; the failure is logged).
    int getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
    void updatePathAndLevel() override;
    void onDatabaseReady() override;
    void onTagsChanged(int first, int second) override;
    void onPresetFieldChanged(int field) override;
    void onFolderSelected() override;
    void onFoldersChanged() override;
    void onSearchItemsChanged() override;
    bool containsPresets() override { return true; }
    bool isSearchResult() override { return true; }
    // Renames the saved search (ready database only); a name the list refuses is told to the user.
    void rename(AM_PresetListOwner* owner, const std::string& newName) override;
    // "Save Search" under the history, "Delete" under the saved searches.
    const std::vector<std::string>& getMenuActions() override;
    // "Save Search" stores a copy in the saved searches and takes the search out of the history only once
    // the copy is stored, then shows its new folder; "Delete" removes the saved search. Ready database
    // only. Either action rebuilds the search folders, which destroys this folder.
    bool performMenuAction(const std::string& action, const std::vector<std::string>& arguments) override;
    const std::string& getArchiveName() override { return getBaseDisplayName(); }
    const std::string& getBaseDisplayName() override;

private:
    // The search as typed when it has no name; the count is due again.
    void updateDisplayText();
    PresetSearchFolder* searchFolder();
    // The search, measured for the scope: the count and the list of one display share one measure, kept
    // until the search, its scope or the library's rows change.
    AM_Presets::SearchQuery measuredQuery(const AM_Presets::DatabaseView& view,
                                          const PresetSearchScope& scope);

    std::string displayText;
    AM_Presets::SearchItemPtr searchItem;
    AM_Presets::SearchMeasure lastMeasure;
};

// The item folder of `item` in the tree below `root`; null when none holds it. [GUI thread]
PresetSearchItemFolder* searchItemFolderOf(PresetFolder& root, const AM_Presets::SearchItemPtr& item);

// Where a search shown in the tree looks: below the display folder, and, when the display folder is a
// virtual folder with a tag (a tag or favourite folder), among the presets carrying that tag. A virtual
// folder holds presets of any directory, so its tree path restricts nothing.
struct PresetSearchScope {
    std::optional<std::string> folder;
    std::optional<int64_t> tag;
};
// The scope of the display folder `displayPath` of the tree below `root`. [GUI thread]
PresetSearchScope presetSearchScope(PresetFolder& root, const std::string& displayPath);
