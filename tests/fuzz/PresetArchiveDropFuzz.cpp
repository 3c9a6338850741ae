#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzWorkFolder.h"
#include "presets/library/PresetFolderDragDrop.h"

// A ZIP archive dropped onto a folder of the preset browser: checked member by member against the
// product, then its presets unpacked into the folder. Whatever the archive holds, nothing may be written
// beside the folder, and every path the unpack reports lies inside it.
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& work = fuzzWorkFolder("wendelgram-preset-drop-fuzz");
    const fs::path archive = work / "input.zip";
    const fs::path destination = work / "Pads";
    fs::remove_all(destination);
    fs::create_directories(destination);
    writeFuzzInput(archive, data, size);
    std::vector<fs::path> written;
    unpackArchiveInto(written, destination, archive, "Wendelgram", "main",
                      [](const std::string&, const std::string&) {});
    for (const fs::path& path : written)
        if (path.parent_path() != destination) std::abort();
    for (const fs::directory_entry& entry : fs::directory_iterator(work))
        if (entry.path() != archive && entry.path() != destination) std::abort();
    return 0;
}
