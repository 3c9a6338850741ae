// The backups a save keeps of the file it replaces.
#include "presets/library/PresetFileBackup.h"

#include <string>
#include <system_error>

#include "platform/posix/FileBackup.h"

void backupPresetFile(const std::filesystem::path& file) {
    constexpr int kCandidates = 3;
    const auto candidate = [&file](int index) {
        std::filesystem::path backup = file;
        backup += index == 0 ? std::string(".bak") : ".bak" + std::to_string(index);
        return backup;
    };
    int chosen = 0;
    while (chosen < kCandidates &&
           std::filesystem::exists(std::filesystem::symlink_status(candidate(chosen))))
        ++chosen;
    if (chosen < 2) {
        platform::addFileName(file, candidate(chosen), platform::NameInUse::replace);
        return;
    }
    // Both backups are there: a file keeps at most two, so the next round starts from ".bak" again. The
    // newest backup takes its name before the older ones go, so that a failure never leaves none; an older
    // one that cannot go stays, which costs the save nothing.
    platform::addFileName(file, candidate(0), platform::NameInUse::replace);
    std::error_code ignored;
    for (int index = 1; index < kCandidates; ++index)
        std::filesystem::remove(candidate(index), ignored);
}
