#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AudioModulesFrame/core/AM_RenderContext.h"

// What the open editors of one product share in the process: their count. The product's preferences are
// its shared AM_PreferencesView; the last editor to close writes them and lets them go. The view managers
// keep the records; a record lives while an editor of its product is open. [GUI thread] for everything.
class AM_ViewInstanceRecord final {
public:
    static constexpr std::size_t kNameLimit = 31;

    // The record of `identity`'s product, made when there is none.
    static AM_ViewInstanceRecord* acquire(const ProcessDescription& identity);
    // One editor of the record's product closes. The last one frees the record and answers true;
    // otherwise logs "Records Still existing: <count>".
    static bool release(AM_ViewInstanceRecord* record);
    // The number of records in the process.
    static int32_t getNumRecords();

    const char* getName() const { return name.c_str(); }
    int32_t getReferenceCount() const { return referenceCount; }

private:
    explicit AM_ViewInstanceRecord(const ProcessDescription& identity);

    std::string name;
    int32_t referenceCount = 0;
};
