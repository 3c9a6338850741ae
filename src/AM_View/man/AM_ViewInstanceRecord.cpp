/*
 * Counts the open editors of each product in one process-wide list. An opening editor calls
 * acquire, which finds or makes the record for its product name; a closing one hands the same
 * pointer to release, which frees the record when its count reaches zero. Records are matched by
 * name when taken and by address when given back.
 */
#include "AM_View/man/AM_ViewInstanceRecord.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ProcessWide.h"

namespace {

using Records = std::vector<std::unique_ptr<AM_ViewInstanceRecord>>;

// Kept past the library's static destructors while an editor is open: a host may close it from an exit
// handler that runs after them.
bool releaseRecords(Records& list) {
    return list.empty();
}

// The records of the process, one per product with an open editor. [GUI thread]
Records& records() {
    return platform::processWide<Records, &releaseRecords>();
}

std::string productNameOf(const ProcessDescription& identity) {
    // strnlen stops at the end of the array, so a name that fills it without a terminator is not
    // read past it. Products whose names agree in their first 31 characters share one record.
    const std::size_t length = strnlen(identity.productName, sizeof identity.productName);
    return std::string(identity.productName, std::min(length, AM_ViewInstanceRecord::kNameLimit));
}

} // namespace

AM_ViewInstanceRecord::AM_ViewInstanceRecord(const ProcessDescription& description)
    : name(productNameOf(description)) {}

AM_ViewInstanceRecord* AM_ViewInstanceRecord::acquire(const ProcessDescription& identity) {
    const std::string product = productNameOf(identity);
    for (const auto& record : records())
        if (record->name == product) {
            ++record->referenceCount;
            return record.get();
        }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<AM_ViewInstanceRecord> record(new AM_ViewInstanceRecord(identity));
    record->referenceCount = 1;
    records().push_back(std::move(record));
    return records().back().get();
}

bool AM_ViewInstanceRecord::release(AM_ViewInstanceRecord* record) {
    auto& list = records();
    const auto at =
        std::find_if(list.begin(), list.end(), [record](const auto& r) { return r.get() == record; });
    if (at == list.end()) {
        AM_STD::debugPrint("NO RECORD");
        return false;
    }
    if (--record->referenceCount > 0) {
        AM_STD::debugPrintf("Records Still existing: %d", record->referenceCount);
        return false;
    }
    // Logged before the erase, which destroys the record together with its name.
    AM_STD::debugPrintf("~AM_ViewInstanceRecord for %s", record->getName());
    list.erase(at);
    return true;
}

int32_t AM_ViewInstanceRecord::getNumRecords() {
    return static_cast<int32_t>(records().size());
}
