#include <cstdint>

#include "AM_Files/archive/AM_FileArchiveManifest.h"

// A sound set's "config.json" as the reader at open and the verify task's check read it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AM_UserDataMixIn values;
    AM_FileArchive::readManifest(data, size, "fuzz.zip", values);
    AM_FileArchive::VerifyReport report;
    AM_FileArchive::verifyManifestBytes(data, size, report);
    if (values.getString("title")) AM_FileArchive::titleFileName(*values.getString("title"));
    return 0;
}
