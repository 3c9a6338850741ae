/*
 * Runs the SQL that derived folders hand over and turns the answer into a count or into preset
 * items; two free functions read the list's display scope and the preset paths of a drag. Folder,
 * tag and database notices end in markCountStale, which queries nothing, so the work waits until a
 * count is asked for. countBy and listBy first test canQuery and turn an exception into a log line
 * and an empty answer. getPresetsAmong steers listBy through the member restrictedTo, so a derived
 * getPresets has to list through listBy for the restriction to apply.
 */
#include "presets/library/PresetQueryFolder.h"

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetDatabaseView.h"

namespace {

constexpr AM_Clipboard::Type kPluginPresetItem = 3;
constexpr AM_Clipboard::Type kModulePresetItem = 5;
constexpr AM_Clipboard::Type kTuningItem = 6;

std::optional<AM_Clipboard::Type> presetItemTypeOf(PresetListKind kind) {
    switch (kind) {
    case PresetListKind::plugin:
        return kPluginPresetItem;
    case PresetListKind::module:
        return kModulePresetItem;
    case PresetListKind::tuning:
        return kTuningItem;
    }
    return std::nullopt;
}

} // namespace

void PresetQueryFolder::markCountStale() {
    displayCache.clear();
    countStale = true;
}

void PresetQueryFolder::updatePathAndLevel() {
    PresetFolderWithCountInName::updatePathAndLevel();
    markCountStale();
}

void PresetQueryFolder::onDatabaseReady() {
    markCountStale();
}

void PresetQueryFolder::onFolderSelected() {
    markCountStale();
}

void PresetQueryFolder::onFoldersChanged() {
    markCountStale();
}

void PresetQueryFolder::onPresetRowsChanged() {
    markCountStale();
}

std::optional<std::vector<PresetListItem>>
PresetQueryFolder::getPresetsAmong(const std::vector<int64_t>& presetIDs) {
    // No IDs means no presets, answered without a query; the result is an empty list, not nullopt.
    if (presetIDs.empty()) return std::vector<PresetListItem>{};
    // Points at the caller's vector, so it is set just for the getPresets call and reset before
    // returning; left set, it would narrow later listings too.
    restrictedTo = &presetIDs;
    std::vector<PresetListItem> found = getPresets();
    restrictedTo = nullptr;
    return found;
}

void PresetQueryFolder::onTagsChanged(int, int) {
    markCountStale();
}

bool PresetQueryFolder::canQuery() {
    ModulePresetList* list = getModulePresetList();
    return list != nullptr && list->isDatabaseUsable();
}

int PresetQueryFolder::countBy(const std::string& sql, const char* errorFormat) {
    if (!canQuery()) return 0;
    try {
        // The 64-bit result is narrowed to int, the type folder counts use.
        return static_cast<int>(getModulePresetList()->databaseView().rows().queryInt64(sql));
    } catch (const std::exception& e) {
        AM_STD::debugPrintf(errorFormat, e.what());
        return 0;
    }
}

std::vector<PresetListItem> PresetQueryFolder::listBy(const std::string& sql, const char* errorFormat) {
    if (!canQuery()) return {};
    try {
        return buildPresetListItems(
            this, getModulePresetList()->databaseView().rows().queryPresets(
                      restrictedTo != nullptr ? AM_Presets::restrictToPresets(sql, *restrictedTo) : sql));
    } catch (const std::exception& e) {
        AM_STD::debugPrintf(errorFormat, e.what());
        return {};
    }
}

AM_Graphic* PresetQueryFolder::namedIcon(AM_PresetListOwner& owner, bool wantIcon, const char* iconName) {
    return wantIcon ? owner.getGraphic(iconName) : nullptr;
}

std::optional<std::string> presetDisplayScope(const ModulePresetList& list) {
    const std::string& display = list.getDisplayFolderPath();
    // The root holds every preset: no condition at all finds the same rows without testing each path.
    if (display.empty() || display == "/" || display == "\\") return std::nullopt;
    return display;
}

std::vector<std::filesystem::path> listPresetItemPaths(AM_DragDrop::Session& session,
                                                       const ModulePresetList& list) {
    const std::optional<AM_Clipboard::Type> wanted = presetItemTypeOf(list.getKind());
    if (!wanted) {
        AM_STD::debugPrint("ERROR: unsupported type\n");
        return {};
    }
    for (const auto& item : session.getCore().getClipboard().items) {
        if (item == nullptr || item->getType() != *wanted) continue;
        // The first item of the wanted type decides: when it is promised or has no paths the
        // answer is empty, even if a later item of that type has some. For a module list, items of
        // types 3 and 5 skip the first and read the second.
        const AM_Clipboard::PathList* paths = item->isPromised() ? nullptr : item->getPaths();
        return paths != nullptr ? *paths : std::vector<std::filesystem::path>{};
    }
    return {};
}
