// Consolidation writes what the database knows of every ".h2p" preset below some folders into the files'
// headers, collecting the presets and then writing them a few at a time per tick.
#include "presets/library/PresetConsolidation.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/db/AM_TagCatalogue.h"

#include <algorithm>
#include <limits>

#include <sqlite3.h>

#include <fmt/format.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/files/AM_PresetTypes.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetListTags.h"

namespace {

// The headers queued for the writing thread at most.
constexpr std::size_t kConsolidationQueue = 32;

double consolidationSeconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

bool PresetConsolidation::collectFromFolder(PendingFolder& pending, std::unordered_set<int64_t>& found,
                                            std::chrono::steady_clock::time_point until) {
    auto* databaseFolder = dynamic_cast<PresetDBFolder*>(pending.folder);
    if (databaseFolder == nullptr) {
        for (const PresetListItem& item : pending.folder->getPresets())
            if (item.getEntry() != nullptr && item.getEntry()->extension == ".h2p")
                found.insert(item.getEntry()->presetID);
        return true;
    }
    // The rows the folder's listing holds, by ID only and a part at a time: listing a folder of ten
    // thousand presets whole (entries, paths, the sort) holds a tick for a tenth of a second.
    PresetFileFolderList* folderList = databaseFolder->getFileFolderList();
    if (folderList == nullptr || !folderList->isDatabaseUsable() ||
        databaseFolder->getPathCondition().empty())
        return true;
    if (!pending.collectedUpTo && !folderList->checkFileExists(databaseFolder->getDirectory(), true))
        return true;
    try {
        const std::string sql = AM_Presets::buildFolderIdsAfterSql(
            folderList->showsJunk(),
            databaseFolder->getPathCondition() + " AND p.format = " + std::to_string(AM_Presets::kH2p));
        AM_Sqlite::Statement query(folderList->databaseView().connection(), sql);
        query.bindInt64(1, pending.collectedUpTo.value_or(std::numeric_limits<int64_t>::min()));
        while (query.step() == SQLITE_ROW) {
            pending.collectedUpTo = query.columnInt64(0);
            found.insert(*pending.collectedUpTo);
            if (std::chrono::steady_clock::now() >= until) return false;
        }
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
    return true;
}

bool PresetConsolidation::collectH2PPresetIDs(Run& current, std::chrono::steady_clock::time_point until) {
    PresetRootFolder* root = list.getRootFolder();
    while (!current.folders.empty()) {
        PendingFolder& next = current.folders.back();
        if (next.folder == nullptr && root != nullptr)
            next.folder = next.path == root->getPath() ? root : root->findFolderByPath(next.path, false);
        PresetFolder* folder = next.folder;
        if (folder == nullptr) {
            current.folders.pop_back();
        } else if (collectFromFolder(next, current.found, until)) {
            current.folders.pop_back();
            // Tree order: the first child is collected next.
            const std::vector<PresetFolder*> children = folder->getChildren();
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                current.folders.push_back({*child, (*child)->getPath(), std::nullopt});
        }
        if (std::chrono::steady_clock::now() >= until) break;
    }
    return current.folders.empty();
}

void PresetConsolidation::releaseFolders(const PresetFolder& below, bool itself) {
    if (!run) return;
    for (PendingFolder& pending : run->folders)
        if ((itself || pending.folder != &below) && below.contains(pending.folder)) pending.folder = nullptr;
}

void PresetConsolidation::start(const std::vector<PresetFolder*>& folders,
                                std::chrono::steady_clock::duration budget) {
    if (folders.empty() || list.getName() != "Presets" || !list.isDatabaseReady()) return;
    const auto started = std::chrono::steady_clock::now();
    AM_STD::debugPrint("Starting to consolidate presets...");
    Run joined;
    joined.start = started;
    // A consolidation still under way joins the new one: its presets are written once, and what its
    // writer holds is finished by the same writer.
    if (run) {
        joined.found = std::move(run->found);
        joined.found.insert(run->presetIds.begin() + static_cast<std::ptrdiff_t>(run->next),
                            run->presetIds.end());
        joined.folders = std::move(run->folders);
        joined.writer = std::move(run->writer);
    }
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        if (*folder != nullptr) joined.folders.push_back({*folder, (*folder)->getPath(), std::nullopt});
    run = std::move(joined);
    collect(started + budget);
}

bool PresetConsolidation::collect(std::chrono::steady_clock::time_point until) {
    Run& current = *run;
    if (current.collected) return true;
    if (!collectH2PPresetIDs(current, until)) return false;
    AM_STD::debugPrint(fmt::format("Found {} presets to consolidate in {:.6f} seconds.", current.found.size(),
                                   consolidationSeconds(current.start))
                           .c_str());
    current.presetIds.assign(current.found.begin(), current.found.end());
    std::sort(current.presetIds.begin(), current.presetIds.end());
    current.found = {};
    current.collected = true;
    return true;
}

bool PresetConsolidation::continueFor(std::chrono::steady_clock::duration budget) {
    if (!run) return false;
    if (!list.hasDatabase()) {
        run.reset();
        return false;
    }
    // While the database scans, the headers wait: a file written now could be read half-way by the scan.
    if (!list.isDatabaseReady()) return true;
    const auto until = std::chrono::steady_clock::now() + budget;
    if (!collect(until)) return true;
    if (write(until)) return true;
    AM_STD::debugPrint(
        fmt::format("Finished consolidating in {:.6f} seconds.", consolidationSeconds(run->start)).c_str());
    run.reset();
    return false;
}

bool PresetConsolidation::write(std::chrono::steady_clock::time_point until) {
    Run& current = *run;
    if (current.writer == nullptr) current.writer = std::make_unique<AM_Presets::MetaHeaderWriter>();
    const AM_Presets::DatabaseView view = list.databaseView();
    // A short queue: the list's end waits for what is queued, and the headers stay close to the database.
    while (current.next < current.presetIds.size() && current.writer->pending() < kConsolidationQueue) {
        const int64_t id = current.presetIds[current.next++];
        const std::optional<AM_Presets::PresetEntry> entry = view.rows().getPresetInfo(id);
        if (entry && entry->extension == ".h2p" &&
            !PresetListTags::keepsItsBytes(entry->dbFolder,
                                           entry->fsFolder / (entry->name + entry->extension)))
            current.writer->add(
                entry->fsFolder / (entry->name + entry->extension),
                AM_Presets::buildMetaHeader(view.rows().getPresetMeta(id), view.tagCatalogue()));
        if (std::chrono::steady_clock::now() >= until) break;
    }
    return current.next < current.presetIds.size() || current.writer->pending() > 0;
}
