/*
 * Runs one input through two judgements, by name and bytes in memory and by path on disk, and
 * traps when a result code leaves its range. The preset text passed to both is the same; only the
 * disk pass needs the shared folder, and it removes its file again before the run ends.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "presets/files/AM_TypeScanner.h"

namespace {

constexpr const char* kExtensions[] = {".h2p",  ".fxp", ".vstpreset", ".tfx",
                                       ".nksf", ".tun", ".ziv-fav",   ".h2p.bak"};
constexpr const char* kModules[] = {"main", "Tuning", "Delay 2", ""};

struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("wendelgram-typescan-fuzz-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

// The first byte chooses the file's extension and the list's module, the rest is the file: judged from
// memory as a drop, and from disk as a found file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    static Folder folder;
    // The low three bits pick the extension and the next two the module, so they vary
    // independently. A first byte of 10 gives 10 % 8 = 2, ".vstpreset", and 10 >> 3 = 1, "Tuning".
    const std::string extension = kExtensions[data[0] % 8];
    const std::string module = kModules[(data[0] >> 3) % 4];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto verdict =
        AM_Parser::scanTypeFromData("preset" + extension, bytes, "Wendelgram", module, true, true);
    if (verdict.code < 0 || verdict.code > 5) __builtin_trap();
    std::string fileModule, fileProduct;
    AM_Parser::readModuleAndProduct(bytes, fileModule, fileProduct);
    if (fileModule.size() > bytes.size() || fileProduct.size() > bytes.size()) __builtin_trap();

    const auto path = folder.path / ("preset" + extension);
    // The stream is a temporary, so the file is flushed and closed before the scan below opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const auto kind = determinteTypeFromFile(path, "Wendelgram");
    if (kind.type < 0 || kind.type > 10) __builtin_trap();
    std::filesystem::remove(path);
    return 0;
}
