// New preset files outside the move and copy plan: duplicates of listed presets, and the files a drop
// brings into a folder, put into the preset database.
#include <climits>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "AM_Files/fs/AM_PathUtils.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/midi/AM_MidiPrograms.h"
#include "platform/posix/FileAccess.h"
#include "platform/posix/FileReplacement.h"
#include "presets/db/AM_DatabaseFavourites.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/files/AM_PresetTypes.h"
#include "presets/library/AM_PresetListMessage.h"
#include "presets/library/PresetBrowserPreferences.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetListFileOps.h"
#include "presets/library/PresetNewFiles.h"
#include "presets/library/PresetSelection.h"

namespace {

namespace fs = std::filesystem;

// What a duplicate needs of its source, taken before anything can list the presets anew.
struct DuplicateSource {
    fs::path directory;
    std::string name;
    std::string extension;
    std::string treePath;
    int64_t presetId = 0;
};

// The folder duplicates of presets from elsewhere go to: "User" of the list "Presets" while "Always Save
// Into User Folder" is on; null otherwise or when the tree has no "User".
PresetFileFolder* duplicateUserFolder(PresetNewFiles::List& list) {
    if (list.getName() != "Presets" ||
        !list.getPreferences().get(PresetBrowserPreference::alwaysSaveIntoUserFolder))
        return nullptr;
    for (PresetFileFolder* domain : list.getDomainFolders())
        if (domain->getName() == "User") return domain;
    return nullptr;
}

// The folder duplicates of shipped presets go to: "User", null when the tree has none.
PresetFileFolder* factoryCopiesFolder(PresetNewFiles::List& list) {
    for (PresetFileFolder* domain : list.getDomainFolders())
        if (domain->getName() == "User") return domain;
    return nullptr;
}

// Copies `from` to `to`, which must not exist yet. The copy is written beside `to` and takes its name
// only when complete and only when nothing has that name by then: a failure or a crash leaves no part of a
// preset under a preset's name, and never replaces a file. Only a plain preset file is read (a pipe would
// hold the editor), up to the size a preset may have.
bool copyDuplicateFile(const fs::path& from, const fs::path& to) {
    try {
        const std::vector<std::uint8_t> bytes = platform::readWholeFile(from, kMaxPresetFileBytes);
        platform::FileReplacement copy(to);
        copy.write({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        copy.finish();
        if (copy.publishWithoutReplacing()) return true;
        AM_STD::debugPrintf("ERROR: could not duplicate '%s' as '%s' - the name was taken meanwhile\n",
                            from.c_str(), to.c_str());
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("ERROR: could not duplicate '%s' as '%s' - %s\n", from.c_str(), to.c_str(),
                            e.what());
    }
    return false;
}

} // namespace

bool PresetNewFiles::duplicatePresets(const std::vector<PresetListItem*>& items) {
    if (items.empty()) return false;
    std::vector<DuplicateSource> sources;
    for (const PresetListItem* item : items)
        if (item != nullptr && item->getEntry() != nullptr) {
            const AM_Presets::PresetEntry& entry = *item->getEntry();
            sources.push_back({entry.fsFolder, entry.name, entry.extension, entry.dbFolder, entry.presetID});
        }
    PresetFileFolder* user = duplicateUserFolder(list);
    const int limit = list.getMaxNameLength() > 0 ? list.getMaxNameLength() : INT_MAX;
    std::vector<fs::path> targets;
    PresetFileFolder* targetsFolder = nullptr;
    bool oneFolder = true;
    for (const DuplicateSource& source : sources) {
        PresetRootFolder* rootFolder = list.getRootFolder();
        auto* sourceFolder =
            rootFolder != nullptr
                ? dynamic_cast<PresetFileFolder*>(rootFolder->findFolderByPath(source.treePath, true))
                : nullptr;
        PresetFileFolder* targetFolder = sourceFolder;
        fs::path target = AM_STD::uniqueCountedPath(source.directory, source.name, limit, source.extension);
        // The shipped presets' folder takes no new file: their duplicates go to "User" in any case.
        PresetFileFolder* into = fileOps.isInFactory(source.directory) ? factoryCopiesFolder(list) : user;
        if (into != nullptr && sourceFolder != nullptr && !into->contains(sourceFolder)) {
            target = AM_STD::uniqueCountedPath(into->getDirectory(), target.stem().string(), limit,
                                               target.extension().string());
            targetFolder = into;
        }
        if (targets.empty())
            targetsFolder = targetFolder;
        else if (targetFolder != targetsFolder)
            oneFolder = false;
        const fs::path from = AM_STD::buildFilePath(source.directory, source.name, source.extension);
        // Only a whole copy is indexed and marked: a failed copy must not bring the source's mark to a
        // file that was there before, or to nothing.
        if (list.checkFileExists(from, true) && copyDuplicateFile(from, target) && list.hasDatabase()) {
            const auto [added, id] = list.databaseView().rows().addPresetFileByName(
                target.parent_path(), target.stem().string(), target.extension().string());
            if (added) list.databaseView().favourites().copyMark(source.presetId, id);
        }
        targets.push_back(target);
    }
    fileOps.announceFoldersChanged();
    // The copies' folder is shown before anything is loaded or selected: only listed items can be, and
    // copies that went into "User" are not in the folder shown so far.
    auto* current = dynamic_cast<PresetFileFolder*>(list.getCurrentFolder());
    if (oneFolder && targetsFolder != nullptr && current != nullptr && current->exists())
        list.showFolder(targetsFolder, false);
    else
        list.reloadCurrentFolder(false);
    selection.clear();
    list.notifyBrowser(AM_PresetListMessage::kSelectionChanged);
    bool loaded = false;
    for (const fs::path& target : targets) {
        PresetListItem* item = list.findPresetItem(target);
        if (item == nullptr) continue;
        if (!loaded) {
            list.loadPreset(*item);
            loaded = true;
            continue;
        }
        selection.add(target);
        list.notifyBrowser(AM_PresetListMessage::kSelectionChanged);
    }
    return true;
}

void PresetNewFiles::registerUnpackedPresets(const std::vector<fs::path>& paths,
                                             const std::vector<std::optional<fs::path>>& origins) {
    if (list.hasDatabase()) {
        const AM_Presets::DatabaseView view = list.databaseView();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const fs::path& path = paths[i];
            if (const std::optional<int64_t> known = view.rows().getPresetID(path)) {
                view.rows().reloadPreset(*known, path);
                continue;
            }
            if (!PresetFolder::isPresetFileExtension(path) || !AM_Presets::isNotAppleDoubleFile(path))
                continue;
            const auto [added, id] = view.rows().addPresetFileByName(path.parent_path(), path.stem().string(),
                                                                     path.extension().string());
            // The drag source may name fewer origins than files: the others have none.
            if (!added || i >= origins.size() || !origins[i]) continue;
            if (const std::optional<int64_t> origin = view.rows().getPresetID(*origins[i]))
                view.favourites().copyMark(*origin, id);
        }
    }
    fileOps.announceFoldersChanged();
}

bool PresetNewFiles::addDroppedFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return false;
    if (!list.hasDatabase() || !PresetFolder::isPresetFileExtension(path) ||
        !AM_Presets::isNotAppleDoubleFile(path))
        return true;
    // A file dropped over a preset of the same name replaces it: it stays that preset, under its ID and
    // with its marks, rather than becoming a second row for the same file.
    const AM_Presets::DatabaseView view = list.databaseView();
    if (const std::optional<int64_t> known = view.rows().getPresetID(path))
        view.rows().reloadPreset(*known, path);
    else
        view.rows().addPresetFileByName(path.parent_path(), path.stem().string(), path.extension().string());
    return true;
}

std::optional<fs::path> PresetNewFiles::copyFileIntoFolder(const fs::path& file, PresetFileFolder& folder) {
    const int limit = list.getMaxNameLength() > 0 ? list.getMaxNameLength() : INT_MAX;
    const fs::path target = AM_STD::uniqueCountedPath(folder.getDirectory(), file.stem().string(), limit,
                                                      file.extension().string());
    if (!list.checkFileExists(file, true) || !copyDuplicateFile(file, target)) return std::nullopt;
    addDroppedFile(target);
    fileOps.announceFoldersChanged();
    list.reloadCurrentFolder(false);
    return target;
}
