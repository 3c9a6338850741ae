// Two bulk operations between the preset database and files: consolidation writes what the database knows
// of every ".h2p" preset below some folders into the files' headers, collecting the presets and then
// writing them a few at a time per tick; the favourites import reads a favourites file into the favourite
// marks.
#include <algorithm>
#include <cstring>
#include <limits>

#include <sqlite3.h>

#include <fmt/format.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_MetaHeaderRewrite.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/files/AM_PresetTypes.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"

namespace {

// The headers queued for the writing thread at most.
constexpr std::size_t kConsolidationQueue = 32;

double consolidationSeconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string identityName(const char* text) {
    return std::string(text, strnlen(text, ProcessDescription::kNameSize));
}

} // namespace

bool ModulePresetList::collectFromFolder(ConsolidationFolder& pending, std::unordered_set<int64_t>& found,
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
    ModulePresetList* list = databaseFolder->getModulePresetList();
    if (list == nullptr || !list->isDatabaseUsable() || databaseFolder->getPathCondition().empty())
        return true;
    if (!pending.collectedUpTo && !list->checkFileExists(databaseFolder->getDirectory(), true)) return true;
    try {
        const std::string sql = AM_Presets::buildFolderIdsAfterSql(
            list->showsJunk(),
            databaseFolder->getPathCondition() + " AND p.format = " + std::to_string(AM_Presets::kH2p));
        AM_Sqlite::Statement query(list->getDatabase()->getImpl().writeConnection(), sql);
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

bool ModulePresetList::collectH2PPresetIDs(ConsolidationRun& run,
                                           std::chrono::steady_clock::time_point until) {
    while (!run.folders.empty()) {
        ConsolidationFolder& next = run.folders.back();
        if (next.folder == nullptr && rootFolder != nullptr)
            next.folder = next.path == rootFolder->getPath() ? rootFolder.get()
                                                             : rootFolder->findFolderByPath(next.path, false);
        PresetFolder* folder = next.folder;
        if (folder == nullptr) {
            run.folders.pop_back();
        } else if (collectFromFolder(next, run.found, until)) {
            run.folders.pop_back();
            // Tree order: the first child is collected next.
            const std::vector<PresetFolder*> children = folder->getChildren();
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                run.folders.push_back({*child, (*child)->getPath(), std::nullopt});
        }
        if (std::chrono::steady_clock::now() >= until) break;
    }
    return run.folders.empty();
}

void ModulePresetList::releaseConsolidationFolders(const PresetFolder& below, bool itself) {
    if (!consolidation) return;
    for (ConsolidationFolder& pending : consolidation->folders)
        if ((itself || pending.folder != &below) && below.contains(pending.folder)) pending.folder = nullptr;
}

void ModulePresetList::consolidateLibrary(const std::vector<PresetFolder*>& folders,
                                          std::chrono::steady_clock::duration budget) {
    if (folders.empty() || name != "Presets" || !database ||
        database->getImpl().getState() != AM_Presets::DatabaseState::ready)
        return;
    const auto start = std::chrono::steady_clock::now();
    AM_STD::debugPrint("Starting to consolidate presets...");
    ConsolidationRun run;
    run.start = start;
    // A consolidation still under way joins the new one: its presets are written once, and what its
    // writer holds is finished by the same writer.
    if (consolidation) {
        run.found = std::move(consolidation->found);
        run.found.insert(consolidation->presetIds.begin() + static_cast<std::ptrdiff_t>(consolidation->next),
                         consolidation->presetIds.end());
        run.folders = std::move(consolidation->folders);
        run.writer = std::move(consolidation->writer);
    }
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        if (*folder != nullptr) run.folders.push_back({*folder, (*folder)->getPath(), std::nullopt});
    consolidation = std::move(run);
    collectConsolidation(start + budget);
}

bool ModulePresetList::collectConsolidation(std::chrono::steady_clock::time_point until) {
    ConsolidationRun& run = *consolidation;
    if (run.collected) return true;
    if (!collectH2PPresetIDs(run, until)) return false;
    AM_STD::debugPrint(fmt::format("Found {} presets to consolidate in {:.6f} seconds.", run.found.size(),
                                   consolidationSeconds(run.start))
                           .c_str());
    run.presetIds.assign(run.found.begin(), run.found.end());
    std::sort(run.presetIds.begin(), run.presetIds.end());
    run.found = {};
    run.collected = true;
    return true;
}

bool ModulePresetList::continueConsolidation(std::chrono::steady_clock::duration budget) {
    if (!consolidation) return false;
    if (!database) {
        consolidation.reset();
        return false;
    }
    // While the database scans, the headers wait: a file written now could be read half-way by the scan.
    if (database->getImpl().getState() != AM_Presets::DatabaseState::ready) return true;
    const auto until = std::chrono::steady_clock::now() + budget;
    if (!collectConsolidation(until)) return true;
    ConsolidationRun& run = *consolidation;
    if (run.writer == nullptr) run.writer = std::make_unique<AM_Presets::MetaHeaderWriter>();
    AM_Presets::DatabaseImpl& impl = database->getImpl();
    // A short queue: the list's end waits for what is queued, and the headers stay close to the database.
    while (run.next < run.presetIds.size() && run.writer->pending() < kConsolidationQueue) {
        const int64_t id = run.presetIds[run.next++];
        const std::optional<AM_Presets::PresetEntry> entry = impl.getPresetInfo(id);
        if (entry && entry->extension == ".h2p" &&
            !keepsItsBytes(entry->dbFolder, entry->fsFolder / (entry->name + entry->extension)))
            run.writer->add(entry->fsFolder / (entry->name + entry->extension),
                            AM_Presets::buildMetaHeader(impl.getPresetMeta(id), impl.tagCatalogue()));
        if (std::chrono::steady_clock::now() >= until) break;
    }
    if (run.next < run.presetIds.size() || run.writer->pending() > 0) return true;
    AM_STD::debugPrint(
        fmt::format("Finished consolidating in {:.6f} seconds.", consolidationSeconds(run.start)).c_str());
    consolidation.reset();
    return false;
}

// Clearing and applying are one transaction, rolled back when the file turns out unreadable or foreign:
// an import never costs the marks that were there.
void ModulePresetList::importFavouritesFile(const std::filesystem::path& file, bool clearFirst, int mark,
                                            bool singleMark) {
    if (!database || database->getImpl().getState() != AM_Presets::DatabaseState::ready) return;
    AM_Presets::DatabaseImpl& impl = database->getImpl();
    const ProcessDescription* identity = owner != nullptr ? owner->getPresetLibraryIdentity() : nullptr;
    const ProcessDescription none{};
    if (identity == nullptr) identity = &none;
    AM_Presets::FavouritesReadResult result;
    try {
        AM_Sqlite::Transaction transaction(impl.writeConnection(), AM_Sqlite::Transaction::Kind::immediate);
        if (clearFirst)
            impl.removeFavouriteMarks(singleMark ? std::optional<std::vector<int>>(std::vector<int>{mark})
                                                 : std::nullopt);
        result = impl.readFavouritesFile(file, identityName(identity->makerName),
                                         identityName(identity->componentName),
                                         identityName(identity->productName), std::nullopt,
                                         singleMark ? std::optional<int>(mark) : std::nullopt);
        if (result.error)
            transaction.rollback();
        else if (transaction.end() != 0)
            result.error = "the marks could not be written.";
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    if (result.error && owner != nullptr)
        owner->showPresetListMessageBox("Error during importing Favourites file", result.error->c_str());
    notifyTagsChanged();
    impl.notifyPresetsChanged();
    impl.notifyFoldersChanged();
}
