/*
 * Presents a folder on disk as an archive. Opening walks the folder once and turns what it finds
 * into a sorted list of entries, with names relative to `root`; loading, copying and checksums
 * later join a name to that same `root` and go back to the disk. Since the files can change
 * between listing and use, each of these accesses judges the name and opens the file anew instead
 * of relying on the list.
 */
#include "AM_Files/archive/AM_FileArchiveDirReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include <zlib.h>

#include "AM_Files/archive/AM_FileArchiveLog.h"
#include "AM_Files/fs/AM_PathUtils.h"
#include "platform/posix/FileAccess.h"

namespace AM_FileArchive::DIR {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunkBytes = 1 << 16;

struct FileCloser {
    // The result of fclose is dropped here, which loses nothing for a file that was only read;
    // copyToNewFile closes its output by hand for that reason.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The CRC-32 of a whole plain file, read in pieces (a file that changes meanwhile gives the CRC of what
// was read); nothing when it cannot be read.
std::optional<std::uint32_t> fileCrc(const fs::path& path) {
    // The start value of zlib's running checksum, which is 0 and so also the result for an empty
    // file.
    uLong crc = crc32(0, nullptr, 0);
    const File file(platform::openPlainFileForReading(path));
    if (!file) return std::nullopt;
    std::vector<Bytef> chunk(kChunkBytes);
    std::size_t count = 0;
    while ((count = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0)
        crc = crc32(crc, chunk.data(), static_cast<uInt>(count));
    // fread answers 0 both at the end and on an error; only this tells a whole file from a cut
    // one.
    if (std::ferror(file.get())) return std::nullopt;
    return static_cast<std::uint32_t>(crc);
}

// Copies `source` to `target`, which must not exist; the reason of a failure, or empty.
std::string copyToNewFile(const fs::path& source, const fs::path& target) {
    const File from(platform::openPlainFileForReading(source));
    // The source is opened first, so that a refused one leaves no empty target.
    if (!from) return platform::describeReadRefusal(errno);
    File to(AM_STD::openFileUtf8(target.c_str(), "wbx"));
    // Returns before the removal below: a target that could not be created here may be somebody
    // else's file.
    if (!to) return std::strerror(errno);
    std::string reason;
    std::vector<char> chunk(kChunkBytes);
    std::size_t count = 0;
    while (reason.empty() && (count = std::fread(chunk.data(), 1, chunk.size(), from.get())) > 0) {
        if (std::fwrite(chunk.data(), 1, count, to.get()) != count) reason = std::strerror(errno);
    }
    if (reason.empty() && std::ferror(from.get())) reason = "read error";
    // release hands the file over, so that FileCloser does not close it a second time. An earlier
    // reason is kept, as it is the cause.
    if (std::fclose(to.release()) != 0 && reason.empty()) reason = std::strerror(errno);
    std::error_code ignored;
    if (!reason.empty()) fs::remove(target, ignored); // our own half-written copy
    return reason;
}

} // namespace

bool Reader::open(const fs::path& path, bool includeRoot, const EntryFilter& filter) {
    archivePath = path;
    std::string text = path.string();
    // With a trailing separator filename() would be empty, and so would the root's name. A lone
    // "/" stays as it is.
    if (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    const fs::path folder(text);
    // For "/x/Set" the root is "/x" and a file is named "Set/a.wav"; without includeRoot the root
    // is "/x/Set" and the name "a.wav".
    root = includeRoot ? folder.parent_path() : folder;
    std::vector<Entry> listed;
    rootPrefix = includeRoot ? folder.filename().string() + "/" : "";
    if (includeRoot) listed.push_back({.name = folder.filename().string(), .isDirectory = true});

    std::error_code error;
    // An error ends the walk but not the opening: what was listed up to then is kept.
    for (fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error),
         end;
         !error && walk != end; walk.increment(error)) {
        const fs::directory_entry& item = *walk;
        if (filter && filter(item.path())) continue;
        std::error_code statusError;
        const fs::file_status status = item.symlink_status(statusError);
        const std::string name = item.path().lexically_relative(root).generic_string();
        if (fs::is_directory(status)) {
            listed.push_back({.name = name, .isDirectory = true});
        } else if (fs::is_regular_file(status)) {
            const std::uint64_t size = item.file_size(statusError);
            // crcValid stays false, since no file is read here; a file whose size cannot be told
            // is listed with 0 bytes.
            listed.push_back(
                {.name = name, .size = statusError ? 0 : size, .compressedSize = statusError ? 0 : size});
        }
    }
    if (error) logDebug("ERROR: Could not list the folder {} - {}", folder, error.message());
    // The walk's order depends on the file system; by name, a folder and its archive list alike.
    std::stable_sort(listed.begin() + (includeRoot ? 1 : 0), listed.end(),
                     [](const Entry& a, const Entry& b) { return a.name < b.name; });
    entries = std::move(listed);
    readConfig();
    return true;
}

Reader::Loaded Reader::loadEntry(std::string_view name) {
    if (!isSafeEntryName(name)) return std::unique_ptr<AM_FileView::Buffer::Impl>();
    const fs::path file = root / fs::path(std::string(name));
    std::error_code error;
    // A size that cannot be read comes back as the largest possible value and is refused by the
    // same comparison.
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > kMaxEntryBytes)
        return std::unique_ptr<AM_FileView::Buffer::Impl>();
    auto view = std::make_unique<AM_FileView::FileMap::Impl>();
    if (!view->load(file)) return std::unique_ptr<AM_FileView::Buffer::Impl>();
    return std::unique_ptr<AM_FileView::Buffer::Impl>(std::move(view));
}

std::optional<std::uint32_t> Reader::entryCrc(const Entry& entry) {
    if (entry.isDirectory || !isSafeEntryName(entry.name)) return std::nullopt;
    return fileCrc(root / fs::path(entry.name));
}

bool Reader::extractEntry(std::string_view name, const fs::path& target) {
    const fs::path source = root / fs::path(std::string(name));
    // The name is judged before `source` is opened; for a refused name that path only serves the
    // log line.
    std::string reason = isSafeEntryName(name) ? copyToNewFile(source, target) : "name outside the archive";
    if (reason.empty()) return true;
    logDebug("ERROR: Could not copy file {} to {} - {}", source, target, reason);
    lastError = std::move(reason);
    return false;
}

} // namespace AM_FileArchive::DIR
