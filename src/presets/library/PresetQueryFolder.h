#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AudioModulesFrame/base/AM_DragDrop.h"
#include "presets/library/PresetFolder.h"

// A virtual folder whose presets the preset database finds by a query (a tag, no tags, a duplicate name,
// a search), shown with its count after its name. Without a usable database (scanning or ready) it counts
// 0 and lists nothing. [GUI thread] for everything.
class PresetQueryFolder : public PresetFolderWithCountInName {
public:
    using PresetFolderWithCountInName::PresetFolderWithCountInName;

    // By the count query: stepping through the tree asks many folders, and a count lists nothing.
    bool hasPresets() override { return getPresetCount() > 0; }
    // What the folder finds may have changed: it is counted again.
    void updatePathAndLevel() override;
    void onDatabaseReady() override;
    void onFolderSelected() override;
    void onFoldersChanged() override;
    void onPresetRowsChanged() override;
    void onTagsChanged(int first, int second) override;
    // getPresets with its listing query restricted to those rows.
    std::optional<std::vector<PresetListItem>>
    getPresetsAmong(const std::vector<int64_t>& presetIDs) override;

protected:
    // The name is shown as " (*)" again until the next count pass counts the folder.
    void markCountStale();
    // Column 0 of the count query; 0 without a usable database or when the query fails (the failure is
    // logged with `errorFormat`, whose one "%s" takes the error).
    int countBy(const std::string& sql, const char* errorFormat);
    // The presets of the listing query as items of this folder (while getPresetsAmong asks, those among its
    // rows only); empty as countBy is 0.
    std::vector<PresetListItem> listBy(const std::string& sql, const char* errorFormat);
    // The graphic `iconName` of the skin; null when `wantIcon` is false.
    static AM_Graphic* namedIcon(AM_PresetListOwner& owner, bool wantIcon, const char* iconName);
    // The list's database answers queries.
    bool canQuery();

private:
    // The rows getPresetsAmong restricts the listing to, while it runs; null otherwise.
    const std::vector<int64_t>* restrictedTo = nullptr;
};

// The folder whose presets a virtual folder lists: the list's display folder, none for the whole library
// (no display folder, "/" or the root "\").
std::optional<std::string> presetDisplayScope(const ModulePresetList& list);

// The paths of the first item of the drag that carries preset files of `list`'s kind: the plug-in's
// presets (type 3), a module's (5) or tuning files (6). Empty when the drag carries none, and for a promised
// item, whose files are not written yet. A list of any other kind has no preset files a folder could take:
// "unsupported type" is logged and nothing answered.
std::vector<std::filesystem::path> listPresetItemPaths(AM_DragDrop::Session& session,
                                                       const ModulePresetList& list);
