// Converting a selection of presets into the save format the editor holds: each preset is loaded into the
// plug-in and saved again under its own name, one question covers the targets that exist already, and the
// plug-in's state from before is put back at the end.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "presets/library/AM_PresetListMessage.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetListConversion.h"
#include "presets/library/PresetListFileOps.h"
#include "presets/library/PresetListSaving.h"

namespace {

namespace fs = std::filesystem;

// The save format after which run() asks the user to rescan in the host.
constexpr int32_t kConvertFormatNks = 3;

bool conversionTargetExists(const fs::path& path) {
    std::error_code error;
    // The link itself is examined, not its target, so a dangling symbolic link still counts as an
    // existing file. The error_code overload keeps a failed query from throwing.
    return fs::exists(fs::symlink_status(path, error));
}

// The plug-in's state and current preset as they were before the conversion, put back when the scope
// ends, on every way out, once a preset was loaded.
class ConversionStateSnapshot {
public:
    ConversionStateSnapshot(AM_PresetListOwner* owner, PresetListConversion::List& list)
        : owner(owner), list(list), name(list.getCurrentPresetName()),
          extension(list.getCurrentPresetExtension()) {
        // Taken before the first load, which replaces the state. Name and extension are kept as
        // strings of its own for the same reason.
        if (owner != nullptr) state = owner->getPresetListState(list.getName().c_str());
    }
    ~ConversionStateSnapshot() {
        // When no preset got as far as loading, the plug-in still has its state and is left alone.
        if (!loaded || owner == nullptr) return;
        owner->setPresetListState(list.getName().c_str(), state);
        list.setCurrentPreset(name.c_str(), extension.c_str());
        owner->requestInterfaceUpdate();
    }
    // A copy would put the state back a second time when it ends.
    ConversionStateSnapshot(const ConversionStateSnapshot&) = delete;
    ConversionStateSnapshot& operator=(const ConversionStateSnapshot&) = delete;

    // To be called before the load, not after it, so that a load that fails halfway is undone too.
    void loadWillRun() { loaded = true; }

private:
    AM_PresetListOwner* owner;
    PresetListConversion::List& list;
    std::vector<uint8_t> state;
    std::string name;
    std::string extension;
    bool loaded = false;
};

} // namespace

// What a conversion works through, kept by value: the answer to its question may come on a later tick.
struct PresetListConversion::Plan {
    // IDs instead of item pointers, because items do not outlive a new listing; run() finds each
    // one again.
    std::vector<int64_t> presetIds; // in selection order
    std::string folderPath;         // the folder the selection was made in
    int32_t format = 1;
    // From the last target looked at; only the closing message uses it.
    std::string extension;
};

// Goes through the selection twice: first to collect IDs, then to work out each target and note
// those that exist, before anything is loaded or saved. True means that run() went through, not
// that a preset was saved. False covers an empty selection, a refused format, an unreachable
// directory, a cancelled question and one not answered by the time ask() returns.
bool PresetListConversion::convertPresets(const std::vector<PresetListItem*>& items) {
    AM_PresetListOwner* owner = list.getOwner();
    Plan plan;
    plan.folderPath = list.getCurrentFolderPath();
    plan.format = owner != nullptr ? owner->getPresetSaveFormat() : 1;
    // Items without a database entry have no ID to find them by again and drop out here.
    for (const PresetListItem* item : items)
        if (item != nullptr && item->getEntry() != nullptr)
            plan.presetIds.push_back(item->getEntry()->presetID);
    if (plan.presetIds.empty()) return false;
    std::vector<int64_t> conflicts;
    std::optional<fs::path> lastConflict;
    for (const int64_t presetId : plan.presetIds) {
        const PresetListItem* item = findConvertedItem(plan, presetId);
        auto* folder = item != nullptr
                           ? saving.saveFolderFor(dynamic_cast<PresetFileFolder*>(
                                 list.getRootFolder()->findFileFolderByDirectory(item->getEntry()->fsFolder)))
                           : nullptr;
        if (folder == nullptr) continue;
        const PresetSaveTarget target = saving.getSaveTarget(item->getEntry()->name, *folder, plan.format);
        plan.extension = target.extension;
        // One refused preset ends the whole conversion, while no file has been written yet.
        if (!saving.canWriteFormat(target, item->getEntry()->name)) return false;
        if (!target.path) {
            AM_Dialog::ask("Error", "Can't access NKS directory", {"OK"}, AM_Dialog::kIconError,
                           [](const std::string&) {});
            return false;
        }
        if (conversionTargetExists(*target.path)) {
            conflicts.push_back(presetId);
            // Overwritten by each conflict, but read only when there is exactly one, and then it
            // is that one.
            lastConflict = *target.path;
        }
    }
    if (conflicts.empty()) return run(plan);

    const std::size_t total = plan.presetIds.size();
    const std::string title = conflicts.size() == 1
                                  ? fmt::format("{} already exists.", lastConflict->filename().string())
                                  : fmt::format("{} presets already exists.", conflicts.size());
    const std::string text =
        conflicts.size() == 1
            ? fmt::format("preset '{}' already exists at '{}'.", lastConflict->filename().string(),
                          lastConflict->parent_path().string())
            : fmt::format("{} of {} presets already exists.", conflicts.size(), total);
    // With 2 of 5 targets present the user may skip those 2 and convert 3. With 5 of 5 skipping
    // would leave nothing, so only "Replace" and "Cancel" are offered.
    const std::vector<std::string> options = conflicts.size() == total
                                                 ? std::vector<std::string>{"Replace", "Cancel"}
                                                 : std::vector<std::string>{"Replace", "Skip", "Cancel"};
    // Shared with the callback, which may run inside ask() or long after this method has returned.
    // It stays empty until an answer has come.
    auto ran = std::make_shared<std::optional<bool>>();
    const std::weak_ptr<bool> alive = lifetime;
    AM_Dialog::ask(title, text + "\n" + "What to do?", options, 0,
                   [this, alive, plan, conflicts, ran](const std::string& chosen) mutable {
                       // The callback holds a bare `this`, so nothing of the object may be touched
                       // before this check.
                       if (alive.expired()) return;
                       if (chosen == "Skip") {
                           // Changes the callback's own copy of the plan: IDs 11 to 15 with
                           // conflicts 12 and 14 leave 11, 13 and 15.
                           std::erase_if(plan.presetIds, [&conflicts](int64_t id) {
                               return std::find(conflicts.begin(), conflicts.end(), id) != conflicts.end();
                           });
                       } else if (chosen != "Replace") {
                           *ran = false;
                           // Any answer other than "Skip" and "Replace" ends here, not just
                           // "Cancel".
                           return;
                       }
                       *ran = run(plan);
                   });
    return ran->value_or(false);
}

// Loads and saves the presets one after another; one that fails is passed over and the rest go on.
// Existing targets are not asked about again, as convertPresets has settled that.
bool PresetListConversion::run(const Plan& plan) {
    AM_PresetListOwner* owner = list.getOwner();
    int processed = 0;
    int saved = 0;
    {
        // The enclosing block is there for this object: its end puts the plug-in's state back
        // before the browser is notified and the message box appears.
        ConversionStateSnapshot snapshot(owner, list);
        for (const int64_t presetId : plan.presetIds) {
            // Looked up anew in each round, because the load and save of the round before may have
            // replaced the listed items.
            const PresetListItem* item = findConvertedItem(plan, presetId);
            if (item == nullptr) continue;
            // The item lives in the listed presets, which the load and the save list anew.
            const AM_Presets::PresetEntry entry = *item->getEntry();
            const fs::path file = item->getPath();
            auto* folder = saving.saveFolderFor(dynamic_cast<PresetFileFolder*>(
                list.getRootFolder()->findFileFolderByDirectory(entry.fsFolder)));
            if (folder == nullptr) continue;
            // Counts the presets that reach the load. Of 5 IDs, one without a folder and one that
            // fails to load give 4 processed and at most 3 saved.
            ++processed;
            snapshot.loadWillRun();
            // A preset that did not load would be saved with the sound of the one before under its name.
            if (!list.loadFile(file)) {
                AM_STD::debugPrintf("PresetListConversion::convertPresets: %s not converted: it did not load",
                                    file.string());
                continue;
            }
            if (saving.savePreset(entry.name, true, true, folder)) ++saved;
        }
    }
    list.notifyBrowser(AM_PresetListMessage::kFoldersChanged);
    list.notifyBrowser(AM_PresetListMessage::kPresetsChanged);
    if (plan.format == kConvertFormatNks && saved > 0 && owner != nullptr) {
        const std::string text =
            fmt::format("{} presets saved as {}. Please go to preferences in your NKS host "
                        "and Rescan the {} preset directory.",
                        saved, plan.extension, list.getProductName());
        owner->showPresetListMessageBox("Preset Conversion", text.c_str());
    }
    AM_STD::debugPrintf("PresetListConversion::convertPresets: %d of %d presets converted", saved, processed);
    fileOps.announceFoldersChanged();
    return true;
}

// The user may have opened another folder before answering, so the list is first brought back to
// the plan's folder. If that folder is gone, the search runs in whatever is shown. Null means the
// preset was not found, and both callers then pass over it.
PresetListItem* PresetListConversion::findConvertedItem(const Plan& plan, int64_t presetId) {
    PresetRootFolder* root = list.getRootFolder();
    if (root == nullptr) return nullptr;
    if (list.getCurrentFolderPath() != plan.folderPath) {
        // The root is compared by its own path first; only other paths are searched for below it.
        PresetFolder* kept =
            plan.folderPath == root->getPath() ? root : root->findFolderByPath(plan.folderPath, false);
        if (kept != nullptr) list.showFolder(kept, false);
    }
    return saving.findPresetItemByID(presetId, false);
}
