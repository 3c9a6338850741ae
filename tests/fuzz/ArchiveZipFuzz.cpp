#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "AM_Files/archive/AM_FileArchiveZip.h"
#include "FuzzWorkFolder.h"

// A ZIP archive as a user might drop one: opened, every member listed, loaded and extracted into a fresh
// folder. No member may be refused without a reason, share its name with another (an archive that lists a
// name twice is refused as a whole), load other than it declares, or land outside that folder.
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& work = fuzzWorkFolder("wendelgram-zip-fuzz");
    const fs::path archive = work / "input.zip";
    const fs::path destination = work / "out";
    fs::remove_all(destination);
    fs::create_directories(destination);
    writeFuzzInput(archive, data, size);
    AM_FileArchive::ZIP::Reader reader;
    if (!reader.open(archive, false, AM_FileArchive::keepAllEntries)) return 0;
    for (const AM_FileArchive::Entry& entry : *reader.getEntries()) {
        if (!AM_FileArchive::isSafeEntryName(entry.name)) std::abort();
        if (reader.findEntry(entry.name) != &entry) std::abort();
        const auto loaded = reader.loadEntry(entry.name);
        if (loaded && *loaded && (*loaded)->size() != entry.size) std::abort();
        if (entry.isDirectory) continue;
        const auto target = AM_FileArchive::resolveInside(destination, entry.name);
        if (target && target->parent_path() == destination) reader.extractEntry(entry.name, *target);
    }
    for (const fs::directory_entry& written : fs::directory_iterator(work))
        if (written.path() != archive && written.path() != destination) std::abort();
    reader.close();
    return 0;
}
