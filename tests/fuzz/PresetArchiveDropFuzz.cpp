#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "presets/library/PresetFolderDragDrop.h"

// A ZIP archive dropped onto a folder of the preset browser: checked member by member against the
// product, then its presets unpacked into the folder. Whatever the archive holds, nothing may be written
// beside the folder, and every path the unpack reports lies inside it.
namespace {

namespace fs = std::filesystem;

struct WorkFolder {
    WorkFolder()
        : path(fs::temp_directory_path() / ("wendelgram-preset-drop-fuzz-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

const fs::path& workFolder() {
    static const WorkFolder folder;
    return folder.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path archive = workFolder() / "input.zip";
    const fs::path destination = workFolder() / "Pads";
    fs::remove_all(destination);
    fs::create_directories(destination);
    std::ofstream(archive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::vector<fs::path> written;
    unpackArchiveInto(written, destination, archive, "Wendelgram", "main",
                      [](const std::string&, const std::string&) {});
    for (const fs::path& path : written)
        if (path.parent_path() != destination) std::abort();
    for (const fs::directory_entry& entry : fs::directory_iterator(workFolder()))
        if (entry.path() != archive && entry.path() != destination) std::abort();
    return 0;
}
