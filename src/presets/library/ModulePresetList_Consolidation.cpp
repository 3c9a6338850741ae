// Two bulk operations between the preset database and files: consolidation writes what the database knows
// of every ".h2p" preset below some folders into the files' headers, a few at a time per tick; the
// favourites import reads a favourites file into the favourite marks.
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "presets/db/AM_MetaHeaderRewrite.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"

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

void ModulePresetList::collectH2PPresetIDs(std::unordered_set<int64_t>& presetIds, PresetFolder& folder) {
    for (const PresetListItem& item : folder.getPresets())
        if (item.getEntry() != nullptr && item.getEntry()->extension == ".h2p")
            presetIds.insert(item.getEntry()->presetID);
    for (PresetFolder* child : folder.getChildren())
        collectH2PPresetIDs(presetIds, *child);
}

void ModulePresetList::consolidateLibrary(const std::vector<PresetFolder*>& folders) {
    if (folders.empty() || name != "Presets" || !database ||
        database->getImpl().getState() != AM_Presets::DatabaseState::ready)
        return;
    const auto start = std::chrono::steady_clock::now();
    AM_STD::debugPrint("Starting to consolidate presets...");
    std::unordered_set<int64_t> presetIds(8);
    presetIds.max_load_factor(1.0f);
    // A consolidation still under way joins the new one: its presets are written once.
    if (consolidation)
        presetIds.insert(consolidation->presetIds.begin() + static_cast<std::ptrdiff_t>(consolidation->next),
                         consolidation->presetIds.end());
    for (PresetFolder* folder : folders)
        if (folder != nullptr) collectH2PPresetIDs(presetIds, *folder);
    AM_STD::debugPrint(fmt::format("Found {} presets to consolidate in {:.6f} seconds.", presetIds.size(),
                                   consolidationSeconds(start))
                           .c_str());
    ConsolidationRun run;
    run.presetIds.assign(presetIds.begin(), presetIds.end());
    std::sort(run.presetIds.begin(), run.presetIds.end());
    run.start = start;
    consolidation = std::move(run);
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
    ConsolidationRun& run = *consolidation;
    if (run.writer == nullptr) run.writer = std::make_unique<AM_Presets::MetaHeaderWriter>();
    AM_Presets::DatabaseImpl& impl = database->getImpl();
    // A short queue: the list's end waits for what is queued, and the headers stay close to the database.
    while (run.next < run.presetIds.size() && run.writer->pending() < kConsolidationQueue) {
        const int64_t id = run.presetIds[run.next++];
        const std::optional<AM_Presets::PresetEntry> entry = impl.getPresetInfo(id);
        if (entry && entry->extension == ".h2p")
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
