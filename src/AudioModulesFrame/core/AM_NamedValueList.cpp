/*
 * Keeps value texts in one process-wide registry, with registration and lookup under the same
 * mutex. Registration appends a list only when its pair of names is new; lookup runs the same
 * exact comparison up to twice, first with the module's name, then with the empty one. Lists are
 * not removed or changed here, so a returned pointer can be read after the lock is released.
 */
#include "AudioModulesFrame/core/AM_NamedValueList.h"

#include <deque>
#include <mutex>

namespace {

// The process-wide registry; a deque keeps every list where it was registered.
struct Registry {
    std::mutex mutex;
    std::deque<AM_NamedValueList> lists;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

const AM_NamedValueList* findExact(const std::deque<AM_NamedValueList>& lists, const std::string& listName,
                                   const std::string& moduleName) {
    for (const AM_NamedValueList& list : lists)
        if (list.listName == listName && list.moduleName == moduleName) return &list;
    return nullptr;
}

} // namespace

bool registerNamedValueList(const std::string& moduleName, const std::string& listName,
                            std::vector<AM_NamedValue> entries) {
    Registry& lists = registry();
    std::lock_guard<std::mutex> guard(lists.mutex);
    // Check and append share one lock; otherwise two threads could both register the same pair.
    if (findExact(lists.lists, listName, moduleName) != nullptr) return false;
    lists.lists.push_back(AM_NamedValueList{moduleName, listName, std::move(entries)});
    return true;
}

const AM_NamedValueList* findNamedValueList(const char* listName, const char* moduleName) {
    if (listName == nullptr) return nullptr;
    Registry& lists = registry();
    std::lock_guard<std::mutex> guard(lists.mutex);
    if (moduleName != nullptr)
        if (const AM_NamedValueList* found = findExact(lists.lists, listName, moduleName)) return found;
    return findExact(lists.lists, listName, "");
}
