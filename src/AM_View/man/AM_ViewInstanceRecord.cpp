#include "AM_View/man/AM_ViewInstanceRecord.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// The records of the process, one per product with an open editor. [GUI thread]
std::vector<std::unique_ptr<AM_ViewInstanceRecord>>& records() {
    static std::vector<std::unique_ptr<AM_ViewInstanceRecord>> list;
    return list;
}

std::string productNameOf(const ProcessDescription& identity) {
    const std::size_t length = strnlen(identity.productName, sizeof identity.productName);
    return std::string(identity.productName, std::min(length, AM_ViewInstanceRecord::kNameLimit));
}

bool same(const char* a, const char* b) {
    return std::strncmp(a, b, AM_PreferenceRecord::kFieldSize - 1) == 0;
}

} // namespace

AM_ViewInstanceRecord::AM_ViewInstanceRecord(const ProcessDescription& description)
    : name(productNameOf(description)), identity(description) {}

AM_ViewInstanceRecord* AM_ViewInstanceRecord::acquire(const ProcessDescription& identity) {
    const std::string product = productNameOf(identity);
    for (const auto& record : records())
        if (record->name == product) {
            ++record->referenceCount;
            return record.get();
        }
    std::unique_ptr<AM_ViewInstanceRecord> record(new AM_ViewInstanceRecord(identity));
    // The file holds what earlier sessions stored; it is read first so that writing it back keeps it.
    AM_Preferences::loadPreferencesFile(&record->identity, record.get());
    record->referenceCount = 1;
    records().push_back(std::move(record));
    return records().back().get();
}

void AM_ViewInstanceRecord::release(AM_ViewInstanceRecord* record) {
    auto& list = records();
    const auto at =
        std::find_if(list.begin(), list.end(), [record](const auto& r) { return r.get() == record; });
    if (at == list.end()) {
        AM_STD::debugPrint("NO RECORD");
        return;
    }
    if (--record->referenceCount > 0) {
        AM_STD::debugPrintf("Records Still existing: %d", record->referenceCount);
        return;
    }
    record->storePreferences();
    AM_STD::debugPrintf("~AM_ViewInstanceRecord for %s", record->getName());
    list.erase(at);
}

int32_t AM_ViewInstanceRecord::getNumRecords() {
    return static_cast<int32_t>(records().size());
}

void AM_ViewInstanceRecord::storePreferences() const {
    AM_Preferences::storePreferencesFile(AM_Preferences::fileName(identity).c_str(), preferences, &identity,
                                         author.c_str());
}

void AM_ViewInstanceRecord::setPreference(const char* category, const char* subName, const char* value,
                                          int32_t id, int32_t type, bool) {
    if (category == nullptr || subName == nullptr || value == nullptr) return;
    for (AM_PreferenceRecord& kept : preferences)
        if (same(kept.name, category) && same(kept.subName, subName) && kept.id == id) {
            kept = AM_PreferenceRecord(category, subName, value, id, type);
            return;
        }
    preferences.emplace_back(category, subName, value, id, type);
}

const char* AM_ViewInstanceRecord::getPreference(const char* category, const char* subName, int32_t id) {
    if (category == nullptr || subName == nullptr) return nullptr;
    for (const AM_PreferenceRecord& kept : preferences)
        if (same(kept.name, category) && same(kept.subName, subName) && kept.id == id) return kept.value;
    return nullptr;
}

void AM_ViewInstanceRecord::setAuthor(const char* text) {
    author.assign(text != nullptr ? text : "", 0, AM_Preferences::kAuthorSize - 1);
}
