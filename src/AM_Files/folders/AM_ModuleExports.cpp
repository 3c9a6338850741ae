/*
 * Exports plain C hooks that do almost nothing and a few services that return a bare value, so
 * exceptions thrown by the path work are caught here and become false or an empty text. The write
 * check first climbs to an existing folder, while the link lookup leaves its answer in one static
 * buffer that the next call overwrites.
 */
#include "AM_Files/folders/AM_ModuleExports.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_String.h"
#include "platform/posix/FileAccess.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kShortcutBufferSize = 4096;

char shortcutTarget[kShortcutBufferSize];

// The path itself when it is a folder, else its nearest existing parent folder.
fs::path nearestExistingFolder(const fs::path& path) {
    fs::path folder = fs::absolute(path).lexically_normal();
    std::error_code error;
    // A missing entry and a plain file both fail the test and lose their last element; the root
    // has no relative part and ends the climb. With only /home/a present, /home/a/new/x.txt gives
    // /home/a.
    while (!fs::is_directory(folder, error) && folder.has_relative_path())
        folder = folder.parent_path();
    return folder;
}

} // namespace

bool InitDll() {
    return true;
}

bool ExitDll() {
    return true;
}

void postInstall() {}

bool checkWritePermissions(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    try {
        return platform::mayWriteInto(nearestExistingFolder(path));
    } catch (...) {
        return false;
    }
}

const char* resolveShortcut(const char* path) {
    AM_STD::debugPrintf("Trying to resolve link called %s", path);
    std::memset(shortcutTarget, 0, sizeof shortcutTarget);
    if (path != nullptr) {
        try {
            const auto target = AM_DataFolder::readShortcutTarget(path);
            // The strict comparison keeps one zero byte behind the text: 4095 bytes fit, 4096
            // leave the result empty.
            if (target && target->native().size() < sizeof shortcutTarget)
                std::memcpy(shortcutTarget, target->c_str(), target->native().size());
        } catch (...) {
            std::memset(shortcutTarget, 0, sizeof shortcutTarget);
        }
    }
    AM_STD::debugPrintf("What we found was: %s", shortcutTarget);
    return shortcutTarget;
}

void Function1() {
    AM_STD::debugPrint("HELLO WORLD!");
}

void Function2(const char* text) {
    const AM_String copy(text != nullptr ? text : "");
    AM_STD::debugPrintf("Log: %S", &copy);
}
