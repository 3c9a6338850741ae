/*
 * Backs a browser folder that stands for one author or bank value, holding no files of its own:
 * its content is whatever database rows match an SQL condition chosen at construction and bound to
 * the value. Counting and listing build their queries from that same condition. Drops are first
 * judged by getDropAction, which prepares the texts, and then carried out by performDrop, which
 * works out the paths afresh. Drops, renames and the delete action all hand their change to the
 * list's metaValues(), and that call may rebuild the branch and destroy this folder.
 */
#include "presets/library/PresetMetaDataFolder.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/files/AM_PresetTypes.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetListDatabase.h"
#include "presets/library/VirtualFolderSupport.h"

namespace {

// Only this number is tested for: any other field gets the author's labels and SQL condition.
constexpr int kMetaFolderBankField = 7;

// An empty text counts as blank too, since all_of holds for an empty range. The cast matters for
// UTF-8 bytes above 127, which are negative where char is signed and which isspace must not be
// given.
bool isBlankMetaValue(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

} // namespace

const char* noMetaValueLabel(int field) {
    return field == kMetaFolderBankField ? "[no Bank]" : "[no Author]";
}

// An empty name passes here; acceptsTypedMetaValue refuses that case itself. Without an owner the
// refusal is silent.
bool validateFolderName(AM_PresetListOwner* owner, const std::string& name) {
    if (name.find_first_of("/\\") == std::string::npos) return true;
    if (owner != nullptr)
        owner->showPresetListMessageBox("Invalid Characters", "Name can't include / or \\ characters.\n");
    return false;
}

// Blankness is tested first, so a blank value leaves only a log line, while one with a separator,
// such as "A/B", reaches the message box.
bool acceptsTypedMetaValue(AM_PresetListOwner* owner, const std::string& value) {
    if (isBlankMetaValue(value)) {
        AM_STD::debugPrintf("A blank author or bank name is not used: '%s'\n", value.c_str());
        return false;
    }
    return validateFolderName(owner, value);
}

// The base is initialised before the members, so the label is taken from metaValue before it is
// moved into the value member. From then on only the member may be read, as the body does.
PresetMetaDataFolder::PresetMetaDataFolder(int metaField, std::string metaValue)
    : PresetFolderWithCountInName(metaValue.empty() ? std::string(noMetaValueLabel(metaField)) : metaValue),
      field(metaField), value(std::move(metaValue)),
      condition(metaField == kMetaFolderBankField ? "p.bank = ?1" : "p.author = ?1") {
    const std::string fieldName = metaField == kMetaFolderBankField ? "Bank" : "Author";
    // For field 7 this gives "Remove Bank" for the folder without a value and "Change Bank To %1"
    // for the others.
    dropActionText = value.empty() ? "Remove " + fieldName : "Change " + fieldName + " To %1";
}

void PresetMetaDataFolder::markCountStale() {
    displayCache.clear();
    countStale = true;
}

// A result of 0 makes getDropAction refuse the drop. For the folder without a value, three known
// ".h2p" paths of which one has an empty field count as 2, because that one has nothing to remove.
int PresetMetaDataFolder::countChangeablePresets(ModulePresetList& list,
                                                 const std::vector<std::filesystem::path>& paths) {
    if (!isNoValueFolder()) return list.navigation().countKnownPaths(paths, AM_Presets::isH2pPresetFile);
    if (!list.isDatabaseUsable()) return 0;
    AM_Presets::DatabaseRows& rows = list.databaseView().rows();
    return static_cast<int>(std::count_if(paths.begin(), paths.end(), [&](const std::filesystem::path& path) {
        if (!AM_Presets::isH2pPresetFile(path)) return false;
        const std::optional<int64_t> id = rows.getPresetID(path);
        // getBank is passed the field number, so it is asked for authors here as well as banks. A
        // path without a row has no ID and is not counted.
        return id && !rows.getBank(field, *id).empty();
    }));
}

// Each early return hands back the answer as filled so far, which up to the first count is the
// default one. Preset files are looked for before folders, so a session holding both is judged by
// its files.
AM_DragDrop::DropAction PresetMetaDataFolder::getDropAction(AM_DragDrop::Session& session) {
    AM_DragDrop::DropAction answer;
    ModulePresetList* list = getModulePresetList();
    const std::optional<AM_Clipboard::Type> type =
        list ? AM_VirtualFolder::presetFileType(*list) : std::nullopt;
    if (!type) return answer;
    const std::string fieldName = presetFieldName(field);
    std::string text;
    if (AM_Clipboard::Item* item = AM_VirtualFolder::findItem(session, *type)) {
        if (item->isPromised()) return answer;
        const int count = countChangeablePresets(*list, AM_VirtualFolder::pathsOf(*item));
        if (count == 0) return answer;
        answer.itemCount += count;
        if (AM_VirtualFolder::selectLabelOperation(answer, session) == AM_DragDrop::kOperationMoveLabel) {
            answer.actionText = dropActionText;
            answer.insertText = name;
        }
        return answer;
    }
    AM_Clipboard::Item* folderItem = AM_VirtualFolder::findItem(session, AM_Clipboard::kTypeFolder);
    if (folderItem == nullptr) return answer;
    // A promised folder item is resolved to the dragged folder itself and counts as one item
    // however many presets it has; otherwise the item's paths are counted.
    if (folderItem->isPromised()) {
        PresetFolder* dragged = AM_VirtualFolder::draggedFolder(session, list);
        if (dragged == nullptr || dragged == this) return answer;
        const auto* sameBranch = dynamic_cast<const PresetMetaDataFolder*>(dragged);
        answer.itemCount = 1;
        // A merge needs the same field as well as the same class: an author folder dropped onto a
        // bank folder reads as "Change Bank to".
        text = sameBranch != nullptr && sameBranch->field == field
                   ? fmt::format("Merge {} '{}' with '{}'", fieldName, dragged->getName(), name)
                   : fmt::format("Change {} to '{}'", fieldName, name);
    } else {
        const int count = list->navigation().countKnownPaths(AM_VirtualFolder::pathsOf(*folderItem),
                                                             AM_Presets::isH2pPresetFile);
        if (count == 0) return answer;
        answer.itemCount += count;
        text = fmt::format("Change {} to '{}'", fieldName, name);
    }
    if (AM_VirtualFolder::selectLabelOperation(answer, session) != 0) answer.actionText = text;
    return answer;
}

// Every case that yields nothing to assign, including a folder dropped onto itself, leaves the
// paths empty and ends at the one check below.
bool PresetMetaDataFolder::performDrop(AM_DragDrop::Session& session) {
    ModulePresetList* list = getModulePresetList();
    const std::optional<AM_Clipboard::Type> type =
        list ? AM_VirtualFolder::presetFileType(*list) : std::nullopt;
    if (!type) return false;
    std::vector<std::filesystem::path> paths;
    bool merge = false;
    if (AM_Clipboard::Item* item = AM_VirtualFolder::findItem(session, *type)) {
        paths = AM_VirtualFolder::pathsOf(*item);
    } else if (AM_Clipboard::Item* folderItem =
                   AM_VirtualFolder::findItem(session, AM_Clipboard::kTypeFolder)) {
        if (!folderItem->isPromised()) {
            paths = AM_VirtualFolder::pathsOf(*folderItem);
        } else if (PresetFolder* dragged = AM_VirtualFolder::draggedFolder(session, list); dragged != this) {
            // The dragged folder may be null here, as only being this folder is excluded; the cast
            // then gives null and merge stays false.
            const auto* sameBranch = dynamic_cast<const PresetMetaDataFolder*>(dragged);
            merge = sameBranch != nullptr && sameBranch->field == field;
            paths = collectDraggedFolderPresetPaths(session, list);
        }
    }
    if (paths.empty()) return false;
    // The assignment rebuilds the branch; this folder survives it, as its value still has presets, but
    // whether it did is asked rather than assumed.
    const std::weak_ptr<bool> alive = lifetime;
    const bool assigned = list->metaValues().assignMetaField(field, paths, value, false);
    // The order of the tests matters: expired() reads a local weak pointer, so this folder is not
    // touched unless it still exists.
    if (assigned && merge && !alive.expired()) list->showFolder(this, true);
    return assigned;
}

// A folder with a value borrows its parent's icon, and has none while it has no parent.
AM_Graphic* PresetMetaDataFolder::getIcon(AM_PresetListOwner& owner, bool wantIcon) {
    if (!wantIcon) return nullptr;
    if (isNoValueFolder()) return owner.getGraphic("BrowserIcon-UntaggedFolder");
    return parent != nullptr ? parent->getIcon(owner, wantIcon) : nullptr;
}

const char* PresetMetaDataFolder::getDeleteLabel() {
    return field == kMetaFolderBankField ? "Remove Presets from Bank" : "Remove Author from Presets";
}

// 0 can also mean that the database is unusable or that the query failed, which is only logged.
int PresetMetaDataFolder::getPresetCount() {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !list->isDatabaseUsable()) return 0;
    try {
        const std::string sql = AM_Presets::buildFolderCountSql(list->showsJunk(), condition,
                                                                AM_VirtualFolder::queryScope(*list));
        // The value is bound to ?1 and not written into the SQL, so a quote in an author's name
        // can't break the statement.
        return static_cast<int>(list->databaseView().rows().queryInt64WithParams(sql, {value}));
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return 0;
    }
}

std::vector<PresetListItem> PresetMetaDataFolder::getPresets() {
    return listPresets(nullptr);
}

std::optional<std::vector<PresetListItem>>
PresetMetaDataFolder::getPresetsAmong(const std::vector<int64_t>& presetIDs) {
    // An empty selection answers with an empty list at once. The optional always holds a list,
    // even after a failed query.
    if (presetIDs.empty()) return std::vector<PresetListItem>{};
    return listPresets(&presetIDs);
}

// A null pointer means no restriction, whereas an empty vector would be passed on to
// restrictToPresets.
std::vector<PresetListItem> PresetMetaDataFolder::listPresets(const std::vector<int64_t>* among) {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !list->isDatabaseUsable()) return {};
    try {
        const std::string sql = AM_Presets::buildFolderListSql(list->showsJunk(), condition,
                                                               AM_VirtualFolder::queryScope(*list), true);
        return buildPresetListItems(
            this, list->databaseView().rows().queryPresetsWithParams(
                      among != nullptr ? AM_Presets::restrictToPresets(sql, *among) : sql, {value}));
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return {};
    }
}

void PresetMetaDataFolder::updatePathAndLevel() {
    PresetFolderWithCountInName::updatePathAndLevel();
    markCountStale();
}

// canRename is asked before the name is checked, so the folder without a value refuses silently,
// with no message about the name. The old value is passed as a copy, which stays valid if the
// rename destroys this folder.
void PresetMetaDataFolder::rename(AM_PresetListOwner* owner, const std::string& newName) {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !canRename() || !acceptsTypedMetaValue(owner, newName)) return;
    // The rename rebuilds the branch, which may destroy this folder: nothing of it is used afterwards.
    list->metaValues().renameMetaValue(field, std::string(value), newName);
}

// The label is compared as text, so the action must match the wording for this folder's field
// exactly. The preset paths are gathered before the change starts, and the result is false when no
// preset was changed.
bool PresetMetaDataFolder::performMenuAction(const std::string& action, const std::vector<std::string>&) {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !canRunDeleteAction() || action != getDeleteLabel()) return false;
    // As with a rename, this folder may be gone when the call returns.
    return list->metaValues().setMetaField(getPresetPaths(), field, "") > 0;
}
