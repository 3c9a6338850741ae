#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AM_Files/fs/AM_FileView.h"
#include "AudioModulesFrame/base/AM_UserDataMixIn.h"

// Sound sets and locale packs, as ZIP files or as unpacked folders, seen through one reader interface, and
// written through one writer interface. Entry names are UTF-8 texts relative to the archive's root with '/'
// between their elements. A reader or writer belongs to one task thread at a time and takes no lock;
// several may be open on different archives at once. [any thread] Everything here touches the disk; not
// for the audio thread. Failures come back as false or nothing, with the reason in the debug log (or the
// object's log file); nothing here throws to the caller.
namespace AM_FileArchive {

// Limits on what an archive may make us allocate or write: a member whose declared size is larger is not
// loaded, and a ZIP archive whose members declare more in total is not opened. No member yields more
// than it declares (reading stops there and fails), so the total bounds what an archive can write.
constexpr std::uint64_t kMaxEntryBytes = std::uint64_t{1} << 30;
constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t{16} << 30;
// A ZIP member that declares more than kRatioFreeBytes and more than kMaxExpansionRatio times its stored
// bytes is refused when the archive is opened: real content (presets, samples, documents) stays far below,
// a decompression bomb far above.
constexpr std::uint64_t kRatioFreeBytes = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxExpansionRatio = 200;
// Extraction moves a member to disk in pieces of this size, never whole through memory.
constexpr std::size_t kExtractChunkBytes = std::size_t{1} << 16;

// One member of an archive.
struct Entry {
    std::string name;                 // relative to the root, '/' between elements, no trailing separator
    std::uint64_t size = 0;           // uncompressed bytes; 0 for a folder
    std::uint64_t compressedSize = 0; // as stored in a ZIP archive; equal to `size` in a folder archive
    std::uint32_t crc32 = 0;          // zlib's CRC-32 of the uncompressed bytes
    bool crcValid = false;            // crc32 holds the stored value (Reader::entryCrc reads it otherwise)
    bool isDirectory = false;         // a folder (a ZIP member named with a trailing '/'), not an empty file

    bool operator==(const Entry&) const = default;
};

// Answers true for a member (given as its path inside the archive) that is to be left out of the listing.
using EntryFilter = std::function<bool(const std::filesystem::path&)>;
// The filter every task passes: it keeps all members.
bool keepAllEntries(const std::filesystem::path& member);

// Whether a member name stays inside whatever folder it is unpacked into: not empty, no zero byte, not
// absolute ('/' or '\' first), no drive ("C:") first, no ".." element ('/' and '\' both separate).
bool isSafeEntryName(std::string_view name);

// destination/name for a member name that isSafeEntryName accepts and whose final target, with the
// symbolic links that exist on the way resolved, lies below `destination`; nothing (and one log line)
// otherwise. Every task that writes members to disk takes its targets from here.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& destination,
                                                   std::string_view name);

// Whether two member names name the same member: element by element, '/' and '\' alike, empty elements
// ignored, case-sensitive.
bool sameEntryName(std::string_view a, std::string_view b);

// A reader of one archive. The manifest's values (see AM_FileArchiveManifest.h) are its user data.
// Calling order: open once, then any reads and extractions, then close or destruction.
class Reader : public AM_UserDataMixIn {
public:
    using Loaded = std::optional<std::unique_ptr<AM_FileView::Buffer::Impl>>;

    ~Reader() override = default;

    // Lists the archive's members (those `filter` keeps), then reads its manifest. False only when a ZIP
    // archive cannot be opened; a missing or broken manifest only logs.
    virtual bool open(const std::filesystem::path& path, bool includeRoot, const EntryFilter& filter) = 0;
    virtual bool close() = 0;
    virtual std::filesystem::path getPath() const { return archivePath; }
    virtual const std::vector<Entry>* getEntries() const { return &entries; }
    // The first member listed under `name` (compared with sameEntryName), or null.
    virtual const Entry* findEntry(std::string_view name) const;
    // The member's bytes. Nothing when it cannot be read; a folder reader answers an engaged result
    // without a view for a file that is missing.
    virtual Loaded loadEntry(std::string_view name) = 0;
    // Writes the member to `target` as a new file. Refuses (false, the reason in getLastError) a target
    // that exists, even as a dangling link, and a target whose folder is missing: it never overwrites and
    // never creates folders. A member that cannot be read whole leaves no file behind.
    virtual bool extractEntry(std::string_view name, const std::filesystem::path& target);

    // Reads "config.json" into the user data; true when a manifest of a known type was read.
    bool readConfig();
    // The manifest's "title", or the archive's file name when it has none. Shown to the user as it is;
    // titleFileName makes a file name of it.
    std::string getTitle() const;
    // Why the last call failed; after a failed open, words that follow "it" ("is not a plain file ...").
    const std::string& getLastError() const { return lastError; }
    // "" or, for a folder listed with its own name, that name and '/'.
    const std::string& getRootPrefix() const { return rootPrefix; }
    // Members that open left out because their names would leave the archive's folder or their sizes
    // pass the limits above, each as a text naming the member and the reason; tasks count them as errors.
    int getRejectedEntryCount() const { return static_cast<int>(rejections.size()); }
    const std::vector<std::string>& getRejections() const { return rejections; }
    // Why the manifest was found but not read ("is larger than ... bytes", "is malformed - ...", "was
    // refused: ..." when open left it out), or empty when it was read or is missing: a task that needs a key
    // says the real cause, not the key's absence.
    const std::string& getManifestProblem() const { return manifestProblem; }

    // The member's first bytes, at most `maxBytes` of them, without reading (or decompressing) the rest;
    // nothing when it cannot be read. This one loads the member whole; readers that can stream override it.
    virtual std::optional<std::vector<std::uint8_t>> loadEntryStart(std::string_view name,
                                                                    std::size_t maxBytes);
    // The member's CRC-32: the stored one, or, from a reader that overrides this, one read from the member
    // when the listing has none (a folder lists names and sizes only, so that looking at a folder never
    // reads its files). Nothing when it cannot be told.
    virtual std::optional<std::uint32_t> entryCrc(const Entry& entry);

protected:
    // Writes the member's bytes to the open `file`; false, with lastError set, when it cannot be read.
    // This one loads the member whole; readers that can stream override it.
    virtual bool writeEntry(std::string_view name, std::FILE* file);

    std::filesystem::path archivePath;
    std::vector<Entry> entries;
    std::string lastError;
    std::vector<std::string> rejections;
    std::string manifestProblem;
    // What the names of the archive's root members start with: the folder's own name and '/' when a
    // folder reader lists the folder itself, so that the manifest is read from the folder, never from the
    // folder around it.
    std::string rootPrefix;

private:
    // Entry positions by their names' elements joined with '/', the first entry of a name winning; built
    // as entries are listed, so that loading every member of a large archive stays linear.
    mutable std::unordered_map<std::string, std::size_t> positions;
    mutable std::size_t indexedEntries = 0;
};

// A writer of one archive. Calling order: create, then additions (with flushes between them as wanted),
// then close or destruction.
class Writer : public AM_UserDataMixIn {
public:
    ~Writer() override = default;

    virtual bool create(const std::filesystem::path& path) = 0;
    virtual bool close() = 0;
    // Writes everything added so far and reopens the archive for more.
    virtual bool flush() = 0;
    // Adds the file at `source` as `member`.
    virtual bool addFile(std::string_view member, const std::filesystem::path& source, bool overwrite) = 0;
    // Adds the view's bytes; a null view adds an empty member. The writer keeps the view until the next
    // flush or close.
    virtual bool addView(std::string_view member, std::unique_ptr<AM_FileView::Buffer::Impl> view,
                         bool overwrite) = 0;
    // Adds the bytes, which the writer keeps until the next flush or close.
    virtual bool addBytes(std::string_view member, std::vector<std::uint8_t> bytes, bool overwrite) = 0;
    // Adds `size` bytes at `data` without copying them: they must stay valid and unchanged until the next
    // flush or close.
    virtual bool addData(std::string_view member, const std::uint8_t* data, std::uint64_t size,
                         bool overwrite) = 0;
    virtual bool addDirectory(std::string_view member) = 0;
    // The extension the writer was made for (".zip", ".ziv-soundset" or ".ziv-locale").
    virtual std::filesystem::path getExtension() const = 0;

protected:
    std::filesystem::path archivePath; // empty while nothing is open
};

} // namespace AM_FileArchive
