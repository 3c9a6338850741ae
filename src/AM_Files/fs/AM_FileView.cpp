#include "AM_Files/fs/AM_FileView.h"

#include <exception>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileAccess.h"

namespace AM_FileView {

bool FileMap::Impl::load(const std::filesystem::path& path) {
    try {
        bytes = platform::readWholeFile(path, kMaxFileBytes);
        return true;
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("ERROR: FileMap::Impl::load %s failed - %s.", path, error.what());
    } catch (...) {
        AM_STD::debugPrintf("ERROR: FileMap::Impl::load %s failed - %s.", path, "unknown error");
    }
    return false;
}

FileMap::FileMap(const std::filesystem::path& path) {
    try {
        auto loaded = std::make_unique<Impl>();
        // An empty file is kept as an empty handle: there is nothing to parse, and nothing went wrong.
        if (loaded->load(path) && loaded->size() > 0) body = std::move(loaded);
    } catch (...) {
        AM_STD::debugPrintf("ERROR: FileMap::Impl::load %s failed - %s.", path, "out of memory");
    }
}

} // namespace AM_FileView
