#include "presets/library/PresetAuthorFolder.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/files/AM_PresetTypes.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetMetaDataFolder.h"
#include "presets/library/VirtualFolderSupport.h"

namespace {

constexpr int kAuthorBranchField = 1;
constexpr int kBankBranchField = 7;

// The values read in a rebuild, looked up by the text SQLite hands out, without a copy of it.
struct MetaValueHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using MetaValueSet = std::unordered_set<std::string, MetaValueHash, std::equal_to<>>;

// The order of "ORDER BY value COLLATE NOCASE, value": SQLite's NOCASE compares the bytes with only the
// ASCII capitals folded (the shorter text first when one begins the other), and values equal so compare
// by their bytes. Each value is paired with its folded text, so that the sort compares plain strings.
std::vector<std::string> inMetaValueOrder(MetaValueSet values) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(values.size());
    while (!values.empty()) {
        std::string value = std::move(values.extract(values.begin()).value());
        std::string folded = value;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        keyed.emplace_back(std::move(folded), std::move(value));
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> ordered;
    ordered.reserve(keyed.size() + 1);
    for (auto& entry : keyed)
        ordered.push_back(std::move(entry.second));
    return ordered;
}

} // namespace

PresetMetaParentFolder::PresetMetaParentFolder(std::string folderName, int metaField)
    : PresetFolder(std::move(folderName)), field(metaField) {}

PresetMetaDataFolder* PresetMetaParentFolder::findValueFolder(const std::string& value) {
    prepareChildren();
    for (const auto& child : children)
        if (auto* valueFolder = dynamic_cast<PresetMetaDataFolder*>(child.get());
            valueFolder != nullptr && valueFolder->getValue() == value)
            return valueFolder;
    return nullptr;
}

// Every value is matched and shown as it is stored: "Ann" and "ann" are two children, and an author
// literally named "[no Author]" gets a child of its own beside the one of the presets without an author.
// The scope goes through the folder queries' path condition, which takes the display folder and what lies
// below it by whole components, whatever characters its path holds.
// The values are made distinct and ordered here, not by SQLite: over a display folder of 50,000 presets
// its DISTINCT and ORDER BY (temporary B-trees) cost about twice the reading of the rows, a hash set and
// the sort of the distinct values little. A value is copied only the first time it is read, and a row
// with the value of the row before (presets of one folder often share their author) is not looked up.
std::vector<std::string> PresetMetaParentFolder::queryValues(ModulePresetList& list) {
    const std::string column = field == kBankBranchField ? "p.bank" : "p.author";
    std::string sql = "SELECT " + column + " FROM main.presets p WHERE " + column + " <> ''";
    if (const std::optional<std::string> scope = AM_VirtualFolder::queryScope(list))
        sql += " AND " + AM_Presets::buildPathCondition(*scope, "p.path");
    sql += ";";
    MetaValueSet distinct;
    try {
        AM_Sqlite::Statement query(list.databaseView().connection(), sql);
        const std::string* last = nullptr;
        while (query.step() == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query.handle(), 0));
            const std::string_view value(text != nullptr ? text : "",
                                         static_cast<std::size_t>(sqlite3_column_bytes(query.handle(), 0)));
            if (last != nullptr && *last == value) continue;
            auto found = distinct.find(value);
            if (found == distinct.end()) found = distinct.emplace(value).first;
            last = &*found;
        }
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
    return inMetaValueOrder(std::move(distinct));
}

void PresetMetaParentFolder::prepareChildren() {
    if (!childrenBuilt) rebuildChildren();
}

void PresetMetaParentFolder::refreshChildren() {
    if (childrenBuilt) rebuildChildren();
}

void PresetMetaParentFolder::rebuildChildren() {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || !list->isDatabaseUsable()) return;
    std::vector<std::string> values = queryValues(*list);
    values.emplace_back();
    std::unordered_map<std::string, std::unique_ptr<PresetFolder>> previous;
    previous.reserve(children.size());
    bool dropsChildren = false;
    for (auto& child : children) {
        const auto* valueFolder = dynamic_cast<const PresetMetaDataFolder*>(child.get());
        if (valueFolder != nullptr && valueFolder->getField() == field)
            previous.emplace(valueFolder->getValue(), std::move(child));
        else
            dropsChildren = true;
    }
    std::vector<std::unique_ptr<PresetFolder>> rebuilt;
    rebuilt.reserve(values.size());
    bool addsChildren = false;
    for (std::string& value : values) {
        if (auto kept = previous.find(value); kept != previous.end()) {
            rebuilt.push_back(std::move(kept->second));
            previous.erase(kept);
            continue;
        }
        auto child = std::make_unique<PresetMetaDataFolder>(field, std::move(value));
        child->setParent(this, true);
        rebuilt.push_back(std::move(child));
        addsChildren = true;
    }
    // The list lets go of what it holds of the children that go, while they still exist.
    if (dropsChildren || !previous.empty()) list->releaseFoldersBelow(*this);
    previous.clear();
    children = std::move(rebuilt);
    childrenBuilt = true;
    // The folder count pass walks the children it knows of: new ones need a new walk.
    if (addsChildren) list->setCountState(1);
}

AM_DragDrop::DropAction PresetMetaParentFolder::getDropAction(AM_DragDrop::Session& session) {
    AM_DragDrop::DropAction answer;
    ModulePresetList* list = getModulePresetList();
    const std::optional<AM_Clipboard::Type> type =
        list ? AM_VirtualFolder::presetFileType(*list) : std::nullopt;
    if (!type) return answer;
    const bool bank = field == kBankBranchField;
    if (AM_Clipboard::Item* folderItem = AM_VirtualFolder::findItem(session, AM_Clipboard::kTypeFolder)) {
        if (folderItem->isPromised()) {
            // A folder of this branch dropped back onto it would only give its presets the value they have.
            const PresetFolder* dragged = AM_VirtualFolder::draggedFolder(session, list);
            if (dragged == nullptr || contains(dragged)) return answer;
        } else if (list->navigation().countKnownPaths(AM_VirtualFolder::pathsOf(*folderItem),
                                                      AM_Presets::isH2pPresetFile) == 0) {
            return answer;
        }
        answer.itemCount = 1;
        if (AM_VirtualFolder::selectLabelOperation(answer, session) != 0)
            answer.actionText =
                bank ? "Create New Bank with Folder Content" : "Assign New Author to Folder Content";
        return answer;
    }
    const AM_Clipboard::Item* item = AM_VirtualFolder::findPathItem(session, *type);
    if (item == nullptr) return answer;
    const int count =
        list->navigation().countKnownPaths(AM_VirtualFolder::pathsOf(*item), AM_Presets::isH2pPresetFile);
    if (count == 0) return answer;
    answer.itemCount += count;
    if (AM_VirtualFolder::selectLabelOperation(answer, session) != 0)
        answer.actionText = bank ? "Create New Bank with Presets" : "Assign New Author to Presets";
    return answer;
}

bool PresetMetaParentFolder::performDrop(AM_DragDrop::Session& session) {
    droppedPaths.clear();
    ModulePresetList* list = getModulePresetList();
    const std::optional<AM_Clipboard::Type> type =
        list ? AM_VirtualFolder::presetFileType(*list) : std::nullopt;
    if (!type) return false;
    if (AM_Clipboard::Item* folderItem = AM_VirtualFolder::findItem(session, AM_Clipboard::kTypeFolder)) {
        if (!folderItem->isPromised())
            droppedPaths = AM_VirtualFolder::pathsOf(*folderItem);
        else if (const PresetFolder* dragged = AM_VirtualFolder::draggedFolder(session, list);
                 dragged != nullptr && !contains(dragged))
            droppedPaths = collectDraggedFolderPresetPaths(session, list);
    } else if (const AM_Clipboard::Item* item = AM_VirtualFolder::findPathItem(session, *type)) {
        droppedPaths = AM_VirtualFolder::pathsOf(*item);
    }
    return !droppedPaths.empty();
}

AM_Graphic* PresetMetaParentFolder::getIcon(AM_PresetListOwner& owner, bool wantIcon) {
    if (!wantIcon) return nullptr;
    return owner.getGraphic(field == kBankBranchField ? "BrowserIcon-BankFolder"
                                                      : "BrowserIcon-AuthorFolder");
}

void PresetMetaParentFolder::updatePathAndLevel() {
    PresetFolder::updatePathAndLevel();
    refreshChildren();
}

void PresetMetaParentFolder::onPresetFieldChanged(int changed) {
    if (changed == field) refreshChildren();
}

void PresetMetaParentFolder::onFolderSelected() {
    countStale = true;
    refreshChildren();
}

bool PresetMetaParentFolder::performMenuAction(const std::string& action,
                                               const std::vector<std::string>& arguments) {
    ModulePresetList* list = getModulePresetList();
    if (list == nullptr || action != getNewValueAction() || arguments.size() != 1 || droppedPaths.empty())
        return false;
    if (!acceptsTypedMetaValue(list->getOwner(), arguments.front())) return false;
    return list->metaValues().assignMetaField(field, droppedPaths, arguments.front(), true);
}

std::optional<std::string> PresetMetaParentFolder::getNewValueAction() {
    return field == kBankBranchField ? "New Bank..." : "New Author...";
}

PresetAuthorParentFolder::PresetAuthorParentFolder(std::string folderName)
    : PresetMetaParentFolder(std::move(folderName), kAuthorBranchField) {}

void PresetAuthorParentFolder::onPresetFieldChanged(int changed) {
    PresetMetaParentFolder::onPresetFieldChanged(changed);
    ModulePresetList* list = getModulePresetList();
    if (changed != kAuthorBranchField || list == nullptr || !list->isDatabaseUsable() ||
        !list->getCurrentPresetId() || list->getOwner() == nullptr)
        return;
    list->getOwner()->setCoreText(
        "MetaA", list->databaseView().rows().getPresetMeta(*list->getCurrentPresetId()).author);
}

PresetBankParentFolder::PresetBankParentFolder(std::string folderName)
    : PresetMetaParentFolder(std::move(folderName), kBankBranchField) {}
