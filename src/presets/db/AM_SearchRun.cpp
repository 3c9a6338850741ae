#include "presets/db/AM_SearchRun.h"

#include <exception>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_SearchList.h"

namespace AM_Presets {
namespace {

// The history's entry of the request, stored: a new entry, or the changed one written once. Null when a
// new entry could not be stored.
SearchItemPtr keepInHistory(SearchHistory& history, const AM_Tags::Description& catalogue,
                            const SearchRequest& request) {
    if (request.changed == nullptr) {
        SearchItemPtr item =
            history.makeItem(request.text.value_or(std::string()), request.tags, request.groups);
        item->searchPath = request.path;
        return history.insertItem(item) ? item : nullptr;
    }
    SearchItem& item = *request.changed;
    if (request.text) {
        item.setUserInput(*request.text, request.tags, request.groups, catalogue);
        item.searchPath = request.path;
    } else {
        item.tagsIncluded = request.tags;
        item.allInGroup = request.groups;
    }
    // A failed write is logged; the search is shown as changed all the same, as the field shows it.
    history.updateItem(request.changed);
    return request.changed;
}

} // namespace

SearchResult runSearch(Database& database, const SearchRequest& request) {
    DatabaseImpl& impl = database.getImpl();
    SearchHistory* history = impl.searchHistory();
    if (history == nullptr) return {};
    SearchResult result;
    result.item = keepInHistory(*history, impl.tagCatalogue(), request);
    if (result.item == nullptr) return result;
    // Measured after the write, which moved the generation the measure is keyed by.
    SearchQuery query = *result.item;
    query.textIndex = impl.hasTextIndex();
    query.measure(impl.writeConnection(), impl.tagCatalogue(), request.scopeTag, request.scopeFolder,
                  impl.getCachedChangeCounter());
    result.measure = query.measured;
    DatabaseRows& rows = impl.presetRows();
    try {
        result.count = static_cast<int>(rows.queryInt64(query.buildCountSql(
            impl.tagCatalogue(), request.scopeTag, request.scopeFolder, request.showJunk)));
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("PresetSearch getPresetCount error:%s", e.what());
    }
    try {
        result.rows = rows.queryPresets(
            query.buildListSql(impl.tagCatalogue(), request.scopeTag, request.scopeFolder, request.showJunk));
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("PresetSearch getPresets error:%s", e.what());
    }
    return result;
}

} // namespace AM_Presets
