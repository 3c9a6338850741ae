#pragma once

#include <filesystem>
#include <memory>

#include "AM_Files/archive/AM_FileArchive.h"

// Which kind of archive a path is, and the reader or writer that serves it. [any thread] Not for the
// audio thread: the kind of a path is read from the disk.
namespace AM_FileArchive {

enum class ArchiveType {
    None = 0,     // not an archive
    Folder = 1,   // an unpacked archive
    Zip = 2,      // ".zip"
    SoundSet = 3, // ".ziv-soundset"
    Locale = 4,   // ".ziv-locale"
};

constexpr char kZipExtension[] = ".zip";
constexpr char kSoundSetExtension[] = ".ziv-soundset";
constexpr char kLocaleExtension[] = ".ziv-locale";

// An existing folder is Folder; otherwise the extension decides, compared case-sensitively ("Set.ZIP" is
// None). Never throws: an unreadable path is no archive.
ArchiveType getArchiveType(const std::filesystem::path& path);
// Whether folder/"config.json" exists.
bool isUnpackedArchive(const std::filesystem::path& folder);
// A reader for the path's kind, not yet opened: a folder reader for Folder, a ZIP reader for the ZIP
// kinds, none for None.
std::unique_ptr<Reader> createReader(const std::filesystem::path& path);
// A ZIP writer for the ZIP kinds, keeping the kind's extension; none for None and Folder.
std::unique_ptr<Writer> createWriter(ArchiveType type);
std::unique_ptr<Writer> createZipWriter(const std::filesystem::path& extension);

} // namespace AM_FileArchive
