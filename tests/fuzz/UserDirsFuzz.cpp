/*
 * Overwrites the user-dirs file in the fuzz home with the input, then asks for four folders and
 * aborts if one is absent or relative. An empty or malformed file must therefore still lead to a
 * usable path.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "FuzzHome.h"
#include "platform/posix/KnownFolders.h"

// Each input becomes $XDG_CONFIG_HOME/user-dirs.dirs; every folder asked for is absolute.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::filesystem::path& home = fuzzHome();
    // The temporary stream closes at the semicolon, so the lookups read the complete file.
    std::ofstream(home / ".config/user-dirs.dirs", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    using platform::UserFolder;
    for (const UserFolder which :
         {UserFolder::Desktop, UserFolder::Documents, UserFolder::Downloads, UserFolder::PublicShare}) {
        const auto folder = platform::userFolder(which);
        if (!folder || !folder->is_absolute()) std::abort();
    }
    return 0;
}
