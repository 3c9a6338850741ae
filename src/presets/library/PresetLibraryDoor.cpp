#include "presets/library/PresetLibraryDoor.h"

#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetListDatabase.h"

namespace {

constexpr int kReadyState = static_cast<int>(AM_Presets::DatabaseState::ready);

} // namespace

const AM_Tags::Description* PresetLibraryDoor::tagCatalogue() const {
    return list.hasDatabase() ? &list.databaseView().tagCatalogue() : nullptr;
}

AM_Presets::SearchHistory* PresetLibraryDoor::searchHistory() const {
    return list.hasDatabase() ? list.databaseView().searchHistory() : nullptr;
}

std::optional<AM_Presets::PresetEntry> PresetLibraryDoor::presetInfo(std::int64_t presetID) const {
    return list.databaseView().rows().getPresetInfo(presetID);
}

AM_Presets::PresetMeta PresetLibraryDoor::presetMeta(std::int64_t presetID) const {
    return list.databaseView().rows().getPresetMeta(presetID);
}

bool PresetLibraryDoor::isMarkTag(std::int64_t tag) {
    return tag < AM_Presets::kFirstCatalogueTag;
}

float PresetLibraryDoor::scanProgress() const {
    return list.databaseView().scanProgress();
}

bool PresetLibraryDoor::acceptsWrites() const {
    return list.hasDatabase() && list.isDatabaseReady() && list.databaseView().canStartScan();
}

bool PresetLibraryDoor::takeUpdateFailure() const {
    return list.databaseView().takeUpdateFailure();
}

std::string PresetLibraryDoor::takeDroppedTagsNotice() const {
    return list.databaseView().takeDroppedTagsNotice();
}

bool PresetLibraryDoor::toldSearchable() const {
    if (!list.hasDatabase()) return false;
    const auto state = static_cast<AM_Presets::DatabaseState>(list.getDatabaseState());
    return state == AM_Presets::DatabaseState::ready || state == AM_Presets::DatabaseState::readingFiles ||
           state == AM_Presets::DatabaseState::rescanning;
}

bool PresetLibraryDoor::toldReady() const {
    return list.getDatabaseState() == kReadyState;
}

void PresetLibraryDoor::retellState() const {
    if (list.hasDatabase() && list.getDatabaseState() >= 0)
        list.databaseStateChanged(*list.getDatabase(), list.getDatabaseState(), 1);
}

void PresetLibraryDoor::rebuildFolders() const {
    if (list.hasDatabase()) list.folderCacheChanged(*list.getDatabase(), true);
}

std::shared_ptr<AM_Presets::Database> PresetLibraryDoor::installTarget() const {
    return toldReady() ? list.getDatabase() : nullptr;
}
