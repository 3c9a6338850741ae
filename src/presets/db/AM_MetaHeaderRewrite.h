#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "presets/files/AM_PresetMeta.h"

namespace AM_Tags {
class Description;
}

// Replacing the "/*@Meta" header of a native preset file. [GUI thread] Touches the disk.
namespace AM_Presets {

// The header text as the rewrite writes it: "/*@Meta", then Bank, Author, Description and Usage when not
// empty (escaped, quoted), then one quoted list per top-level tag group that holds tags of the preset, in
// catalogue order, then "*/"; every line ends with a line feed.
std::string buildMetaHeader(const PresetMeta& meta, const AM_Tags::Description& catalogue);

// The bytes a rewrite keeps of an old file: everything after the "*/" of a "/*@Meta" or "/*@meta" header
// that starts it and the line end after that; the whole file when it has no such header or the header is
// not closed.
std::string_view bodyAfterMetaHeader(std::string_view file);

// While it remembers a backup, its destruction puts the backup back in place of the preset file.
class BackupGuard {
public:
    BackupGuard(std::filesystem::path preset, std::filesystem::path backup)
        : preset(std::move(preset)), backup(std::move(backup)) {}
    ~BackupGuard();
    BackupGuard(const BackupGuard&) = delete;
    BackupGuard& operator=(const BackupGuard&) = delete;

    // Removes the backup, trying up to 100 times 100 ms apart; the last failure throws
    // std::filesystem::filesystem_error. Then forgets it.
    void commit();
    // Removes the preset file if it exists and renames the backup back; then forgets it.
    void restore() noexcept;

private:
    std::filesystem::path preset;
    std::optional<std::filesystem::path> backup;
};

// Writes a new header in front of the file's body through the backup `path`.bkp. True when rewritten;
// on any failure the earlier file is back in place, no backup is left, and one "Error:" line is logged.
bool rewriteMetaHeader(const std::filesystem::path& path, const PresetMeta& meta,
                       const AM_Tags::Description& catalogue);

} // namespace AM_Presets
