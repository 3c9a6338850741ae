#pragma once

#include "AM_Files/archive/AM_FileArchive.h"

namespace AM_FileArchive::DIR {

// An unpacked archive: a folder on disk. Symbolic links inside it are not listed (their targets may lie
// anywhere), nor anything but folders and plain files. Opening lists names and sizes only: no file is read
// until a member is asked for, so that looking at a large folder (a drag over the editor) costs a walk.
class Reader final : public AM_FileArchive::Reader {
public:
    // With `includeRoot` the folder itself is the first entry and every name starts with its name.
    // Always true. [any thread]
    bool open(const std::filesystem::path& path, bool includeRoot, const EntryFilter& filter) override;
    bool close() override { return true; }
    // The file root/name read into memory; engaged without a view when it is not a readable plain file
    // or the name would leave the root.
    Loaded loadEntry(std::string_view name) override;
    // Copies root/name to the target as a new file.
    bool extractEntry(std::string_view name, const std::filesystem::path& target) override;
    // The CRC-32 of root/name, read in pieces when asked for.
    std::optional<std::uint32_t> entryCrc(const Entry& entry) override;

private:
    std::filesystem::path root;
};

} // namespace AM_FileArchive::DIR
