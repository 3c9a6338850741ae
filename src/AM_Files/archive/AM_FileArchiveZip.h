#pragma once

#include <cstdio>
#include <functional>
#include <memory>

#include <zip.h>

#include "AM_Files/archive/AM_FileArchive.h"
#include "AM_Files/archive/AM_FileArchiveZipDirectory.h"

// ZIP archives: read from their central directory and, for stored and deflated members, straight from
// the file; other members and all writing through libzip.
namespace AM_FileArchive::ZIP {

// Opens the archive at `path` with libzip's open flags (0: read an existing one; ZIP_CREATE | ZIP_EXCL:
// a new one; ZIP_CREATE | ZIP_CHECKCONS: reopen after a flush). Null, and a debug-log line, on failure.
zip_t* openArchive(const std::filesystem::path& path, int flags);

class Reader final : public AM_FileArchive::Reader {
public:
    ~Reader() override;

    // Lists every member that `filter` keeps, '\' in names read as '/', a folder member without its
    // trailing separator. Members whose names would leave the archive's folder, and members that expand
    // past kMaxExpansionRatio, are left out with their reasons (getRejections). False, with the reason in
    // getLastError, when the path names no plain file (a FIFO is refused before anything is read), or no
    // ZIP archive whose central directory can be read whole, lists two members of one name (compared as
    // sameEntryName does, so "a/b", "a\b" and the folder "a/b/" are one name), has members whose stored
    // bytes overlap, or its members declare more than kMaxArchiveBytes in total. Reads the directory and
    // the manifest only: member data is read when asked for. `includeRoot` has no effect.
    bool open(const std::filesystem::path& path, bool includeRoot, const EntryFilter& filter) override;
    // False (handle kept, so a later close may try again) when libzip fails, and when nothing is open.
    bool close() override;
    // Decompresses the member into memory. Nothing for a name the archive does not list (no message), a
    // member over kMaxEntryBytes, and a member whose content does not match its declared size or CRC.
    Loaded loadEntry(std::string_view name) override;
    // Decompresses no more of the member than `maxBytes`; its CRC is checked only when that is all of it.
    std::optional<std::vector<std::uint8_t>> loadEntryStart(std::string_view name,
                                                            std::size_t maxBytes) override;

    // Where close and loadEntry write their messages instead of the debug log; null for the debug log.
    void setLogFile(std::FILE* file) { logFile = file; }

protected:
    // Streams the member to the file in pieces of kExtractChunkBytes; fails as loadEntry does.
    bool writeEntry(std::string_view name, std::FILE* file) override;

private:
    // Discards the half-opened archive and everything listed; false, for open to answer.
    bool refuse();
    // The archive opened by libzip on first need (a member it alone can read, a name in the old DOS code
    // page); null when libzip cannot open it or lists other members than the directory read.
    zip_t* libzip();
    // Hands the member's bytes to `sink` piece by piece, at most the declared size, and checks that it
    // holds exactly that many and their CRC. False when reading fails, the size or CRC is wrong or the
    // sink answers false.
    bool readMember(std::string_view name, const std::function<bool(const std::uint8_t*, std::size_t)>& sink);
    // readMember for the members of other methods: libzip decompresses and checks the CRC.
    bool readThroughLibzip(std::string_view name, const Entry& entry, std::size_t index,
                           const std::function<bool(const std::uint8_t*, std::size_t)>& sink);

    zip_t* archive = nullptr;
    std::FILE* file = nullptr; // the archive as open checked it; every read of it goes through here
    std::FILE* logFile = nullptr;
    std::vector<DirectoryRecord> directory;
    std::vector<std::size_t> indices; // each entry's record in the directory (libzip's index)
};

class Writer final : public AM_FileArchive::Writer {
public:
    // A writer of archives with `extension` (".zip", ".ziv-soundset" or ".ziv-locale").
    explicit Writer(std::filesystem::path extension) : extension(std::move(extension)) {}
    ~Writer() override;

    // Starts a new archive at `path`; false when one is open already or anything exists at `path`.
    bool create(const std::filesystem::path& path) override;
    // Writes the archive. libzip writes no file for an archive without members.
    bool close() override;
    bool flush() override;
    bool addFile(std::string_view member, const std::filesystem::path& source, bool overwrite) override;
    bool addView(std::string_view member, std::unique_ptr<AM_FileView::Buffer::Impl> view,
                 bool overwrite) override;
    bool addBytes(std::string_view member, std::vector<std::uint8_t> bytes, bool overwrite) override;
    bool addData(std::string_view member, const std::uint8_t* data, std::uint64_t size,
                 bool overwrite) override;
    bool addDirectory(std::string_view member) override;
    std::filesystem::path getExtension() const override { return extension; }

    // Where close, flush and create write their messages instead of the debug log; null for the debug log.
    void setLogFile(std::FILE* file) { logFile = file; }

private:
    // Closes the archive; on success the added bytes the writer keeps are released.
    bool closeArchive();

    zip_t* archive = nullptr;
    std::FILE* logFile = nullptr;
    std::filesystem::path extension;
    // Bytes handed to the writer, kept until libzip has written them.
    std::vector<std::unique_ptr<AM_FileView::Buffer::Impl>> pending;
};

} // namespace AM_FileArchive::ZIP
