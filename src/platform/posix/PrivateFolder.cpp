/*
 * Creates uniquely named folders for short-lived files and deletes them with their content,
 * reporting file-system failures through return values.
 */
#include "platform/posix/PrivateFolder.h"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

fs::path baseFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return fs::path(runtime);
    std::error_code error;
    fs::path temporary = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : temporary;
}

} // namespace

fs::path makePrivateFolder(const std::string& prefix) {
    std::string pattern = (baseFolder() / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) return {};
    return fs::path(buffer.data());
}

bool removeFolderTree(const fs::path& folder) {
    if (folder.empty()) return true;
    std::error_code error;
    // remove_all never follows symbolic links: a link is removed as the link itself.
    fs::remove_all(folder, error);
    // symlink_status does not follow links, so a dangling link still standing at `folder` counts
    // as left behind.
    return !error && !fs::exists(fs::symlink_status(folder, error));
}

} // namespace platform
