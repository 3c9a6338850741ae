// The author and bank values of presets: renamed, merged, assigned and removed
// in the database and written into the headers of the ".h2p" files, so that a
// later scan of the files reads the same values back.
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <system_error>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "platform/posix/OutputFile.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/files/AM_PresetTypes.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetFolder.h"
#include "presets/library/PresetListMetaValues.h"
#include "presets/library/PresetListTags.h"

namespace {

constexpr int kAuthorField = 1;
constexpr int kBankField = 7;

bool isValueField(int field) {
    return field == kAuthorField || field == kBankField;
}

bool isReadyDatabase(const std::shared_ptr<AM_Presets::Database>& database) {
    return database && AM_Presets::DatabaseView(*database).state() == AM_Presets::DatabaseState::ready;
}

std::string valueCondition(int field) {
    return field == kAuthorField ? "p.author=?1" : "p.bank=?1";
}

// The presets whose field has `value`, in `folder` and below (the whole library
// for none).
std::vector<AM_Presets::PresetEntry> presetsWithValue(const AM_Presets::DatabaseView& view, int field,
                                                      const std::string& value, bool includeJunk,
                                                      const std::optional<std::string>& folder) {
    try {
        return view.rows().queryPresetsWithParams(
            AM_Presets::buildFolderListSql(includeJunk, valueCondition(field), folder, false), {value});
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return {};
    }
}

// Asks the question with the options "Cancel" and `option` and runs `change`
// once `option` is chosen, now or on a later tick, unless the list that asked
// is gone by then. True when it ran before the return.
bool askBeforeChange(const std::weak_ptr<bool>& alive, const std::string& title, const std::string& text,
                     const std::string& option, std::function<void()> change) {
    auto ranNow = std::make_shared<bool>(false);
    auto asking = std::make_shared<bool>(true);
    AM_Dialog::ask(title, text + "\n" + "What to do?", {"Cancel", option}, 0,
                   [alive, option, change = std::move(change), ranNow, asking](const std::string& answer) {
                       if (answer != option || alive.expired()) return;
                       change();
                       *ranNow = *asking;
                   });
    *asking = false;
    return *ranNow;
}

// `treePath` with its last component `oldValue` replaced by `newValue` when it
// lies in the branch `branch` ("\Author\", "\Bank\"); otherwise unchanged.
// Components are compared whole.
std::string followRenamedValue(const std::string& treePath, const std::string& branch,
                               const std::string& oldValue, const std::string& newValue) {
    if (!treePath.starts_with(branch)) return treePath;
    const std::size_t last = treePath.find_last_of('\\');
    if (treePath.compare(last + 1, std::string::npos, oldValue) != 0) return treePath;
    return treePath.substr(0, last + 1) + newValue;
}

// The known ".h2p" presets at or below `paths`, breadth first; a directory
// already walked (a link back up) is not entered again.
std::vector<AM_Presets::PresetEntry> collectKnownH2pPresets(const AM_Presets::DatabaseView& view,
                                                            const std::vector<std::filesystem::path>& paths) {
    std::vector<AM_Presets::PresetEntry> found;
    std::vector<platform::FileIdentity> walked;
    std::deque<std::filesystem::path> queue(paths.begin(), paths.end());
    while (!queue.empty()) {
        const std::filesystem::path path = queue.front();
        queue.pop_front();
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            const platform::FileIdentity identity = platform::identifyFile(path);
            if (std::any_of(walked.begin(), walked.end(), [&identity](const platform::FileIdentity& seen) {
                    return seen.sameFileAs(identity);
                }))
                continue;
            walked.push_back(identity);
            std::vector<std::filesystem::path> entries;
            for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
                 it.increment(error))
                entries.push_back(it->path());
            std::sort(entries.begin(), entries.end());
            queue.insert(queue.end(), entries.begin(), entries.end());
            continue;
        }
        if (!std::filesystem::is_regular_file(path, error) || !AM_Presets::isH2pPresetFile(path)) continue;
        if (const std::optional<int64_t> id = view.rows().getPresetID(path))
            if (std::optional<AM_Presets::PresetEntry> entry = view.rows().getPresetInfo(*id))
                found.push_back(std::move(*entry));
    }
    return found;
}

} // namespace

AM_Presets::DatabaseView PresetListMetaValues::databaseView() const {
    return AM_Presets::DatabaseView(*database);
}

std::optional<std::string> PresetListMetaValues::displayScope() {
    const std::string& shown = *list.metaFolderPaths()[0];
    return shown.empty() ? std::nullopt : std::optional<std::string>(shown);
}

bool PresetListMetaValues::renameMetaValue(int field, const std::string& oldValue,
                                           const std::string& newValue) {
    if (!isValueField(field) || !isReadyDatabase(database)) return false;
    const std::string label = presetFieldName(field);
    auto rename = [this, field, oldValue, newValue] { applyMetaValueRename(field, oldValue, newValue); };
    if (presetsWithValue(databaseView(), field, newValue, list.metaShowsJunk(), displayScope()).empty()) {
        rename();
        return true;
    }
    return askBeforeChange(lifetime, "Same " + label,
                           "There is already a " + label + " named '" + newValue + "'.", "Merge", rename);
}

// The rewrite covers every preset the update changes, not only those of the
// folder shown: a header left with the old value would bring it back with the
// next full scan.
void PresetListMetaValues::applyMetaValueRename(int field, const std::string& oldValue,
                                                const std::string& newValue) {
    if (!isReadyDatabase(database)) return;
    const AM_Presets::DatabaseView view = databaseView();
    const std::vector<AM_Presets::PresetEntry> changed =
        presetsWithValue(view, field, oldValue, true, std::nullopt);
    view.rows().updateBankName(field, newValue, oldValue);
    for (const AM_Presets::PresetEntry& entry : changed)
        if (entry.extension == ".h2p") tags.rewriteMetaOfPreset(entry.presetID);
    // Built piece by piece: GCC 12 at -O3 warns wrongly about the copy in `"\\" +
    // std::string`.
    std::string branch = "\\";
    branch += presetFieldName(field);
    branch += '\\';
    for (std::string* treePath : list.metaFolderPaths())
        *treePath = followRenamedValue(*treePath, branch, oldValue, newValue);
    tags.refreshCurrentPresetMeta();
    list.tellPresetFieldChanged(field);
}

bool PresetListMetaValues::assignMetaField(int field, const std::vector<std::filesystem::path>& paths,
                                           const std::string& value, bool ask) {
    if (!isValueField(field) || !isReadyDatabase(database)) return false;
    const std::string label = presetFieldName(field);
    auto assign = [this, field, paths, value] { applyMetaFieldAssignment(field, paths, value); };
    if (!ask ||
        presetsWithValue(databaseView(), field, value, list.metaShowsJunk(), displayScope()).empty()) {
        assign();
        return true;
    }
    return askBeforeChange(lifetime, label + " Already Exists",
                           "A " + label + " named '" + value + "' already exists.", "Add", assign);
}

void PresetListMetaValues::applyMetaFieldAssignment(int field,
                                                    const std::vector<std::filesystem::path>& paths,
                                                    const std::string& value) {
    if (!isReadyDatabase(database)) return;
    const AM_Presets::DatabaseView view = databaseView();
    for (const AM_Presets::PresetEntry& entry : collectKnownH2pPresets(view, paths)) {
        view.rows().setPresetField(entry.presetID, field, value);
        tags.rewriteMetaOfPreset(entry.presetID);
    }
    tags.refreshCurrentPresetMeta();
    list.tellPresetFieldChanged(field);
}

int PresetListMetaValues::setMetaField(const std::vector<std::filesystem::path>& paths, int field,
                                       const std::string& value) {
    if (!database) return 0;
    const AM_Presets::DatabaseView view = databaseView();
    int changed = 0;
    for (const std::filesystem::path& path : paths) {
        if (!AM_Presets::isH2pPresetFile(path)) continue;
        const std::optional<int64_t> id = view.rows().getPresetID(path);
        if (!id) continue;
        view.rows().setPresetField(*id, field, value);
        ++changed;
    }
    tags.rewriteMetaOfFiles(paths);
    tags.refreshCurrentPresetMeta();
    list.tellPresetFieldChanged(field);
    return changed;
}

void PresetListMetaValues::reindexPreset(int64_t presetId, const std::filesystem::path& file) {
    if (!database) return;
    const AM_Presets::DatabaseView view = databaseView();
    view.rows().deletePreset(presetId, true);
    view.rows().addPresetFile(file, presetId);
}
