#include "AM_Files/archive/AM_FileArchiveZip.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

#include "AM_Files/archive/AM_FileArchiveLog.h"
#include "AM_Files/archive/AM_FileArchiveManifest.h"
#include "AM_Files/archive/AM_FileArchiveZipDirectory.h"
#include "AM_Files/fs/AM_PathUtils.h"
#include "platform/posix/FileAccess.h"

namespace AM_FileArchive::ZIP {
namespace {

namespace fs = std::filesystem;

// The member name libzip stores: '/' between elements.
std::string memberName(std::string_view name) {
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool expandsTooFar(const Entry& entry) {
    return entry.size > kRatioFreeBytes && entry.compressedSize < entry.size / kMaxExpansionRatio;
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

} // namespace

zip_t* openArchive(const fs::path& path, int flags) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
    if (source == nullptr) {
        logDebug("ERROR: Could not open archive-file {} - {}", path, &error);
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, flags, &error);
    if (archive == nullptr) {
        logDebug("ERROR: Could not open archive {} - {}", path, &error);
        zip_source_free(source);
    }
    zip_error_fini(&error);
    return archive;
}

namespace {

// libzip on a second stream of the file that open checked (never the name again, which may name a FIFO by
// now); libzip owns and closes the stream.
zip_t* openOpenedArchive(std::FILE* checked, const fs::path& path) {
    std::FILE* own = platform::duplicateForReading(checked);
    if (own == nullptr) {
        logDebug("ERROR: Could not open archive {} - {}", path, std::strerror(errno));
        return nullptr;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_filep_create(own, 0, -1, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        logDebug("ERROR: Could not open archive {} - {}", path, &error);
        if (source != nullptr)
            zip_source_free(source);
        else
            std::fclose(own);
    }
    zip_error_fini(&error);
    return archive;
}

// Names libzip converts: without the UTF-8 flag a name that is not plain ASCII may be in the old DOS code
// page.
bool needsLibzipName(const DirectoryRecord& record) {
    constexpr std::uint16_t kUtf8Flag = 0x0800;
    return (record.flags & kUtf8Flag) == 0 &&
           std::any_of(record.name.begin(), record.name.end(), [](char c) { return (c & 0x80) != 0; });
}

} // namespace

Reader::~Reader() {
    if (archive != nullptr && zip_close(archive) != 0) zip_discard(archive);
    if (file != nullptr) std::fclose(file);
}

bool Reader::open(const fs::path& path, bool, const EntryFilter& filter) {
    if (!archivePath.empty()) return false;
    // Opened once, checked to be a plain file before a byte is read; every later read uses this file.
    file = platform::openPlainFileForReading(path);
    if (file == nullptr) {
        lastError = platform::describeReadRefusal(errno);
        logDebug("ERROR: Could not open archive {} - it {}.", path, lastError);
        return false;
    }
    auto records = readDirectory(file);
    if (!records) {
        lastError = "has no directory that can be read";
        logDebug("ERROR: Could not open archive {} - its directory cannot be read.", path);
        return refuse();
    }
    directory = std::move(*records);
    archivePath = path;
    std::uint64_t declared = 0;
    // The filter that keeps everything is not asked: it would cost a path per member.
    const auto* const plain = filter.target<bool (*)(const fs::path&)>();
    const bool asksFilter = filter && (plain == nullptr || *plain != &keepAllEntries);
    entries.reserve(directory.size());
    indices.reserve(directory.size());
    for (std::size_t index = 0; index < directory.size(); ++index) {
        const DirectoryRecord& record = directory[index];
        std::string raw = record.name;
        if (needsLibzipName(record)) {
            const char* converted = libzip() != nullptr ? zip_get_name(archive, index, 0) : nullptr;
            if (converted == nullptr) {
                lastError = formatMessage("holds member {} whose name cannot be read", index);
                return refuse();
            }
            raw = converted;
        }
        if (asksFilter && filter(fs::path(raw))) continue;
        Entry entry{.name = memberName(raw),
                    .size = record.size,
                    .compressedSize = record.compressedSize,
                    .crc32 = record.crc32,
                    .crcValid = true};
        if (entry.size == 0 && !entry.name.empty() && entry.name.back() == '/') {
            entry.name.pop_back();
            entry.isDirectory = true;
        }
        if (!isSafeEntryName(entry.name)) {
            logDebug("ERROR: refused member '{}' of archive {}: its name leaves the archive's folder.", raw,
                     path);
            rejections.push_back(
                formatMessage("archive '{}' holds a member outside its folder: '{}'", path, raw));
            continue;
        }
        if (expandsTooFar(entry)) {
            logDebug("ERROR: refused member '{}' of archive {}: {} bytes stored declare {}, more than {} "
                     "times as many.",
                     raw, path, entry.compressedSize, entry.size, kMaxExpansionRatio);
            const std::string ratio =
                formatMessage("whose {} stored bytes declare {}, more than {} times as many",
                              entry.compressedSize, entry.size, kMaxExpansionRatio);
            rejections.push_back(formatMessage("archive '{}' holds member '{}' {}", path, raw, ratio));
            // The manifest refused: a task that needs its keys says so, not that a key is missing.
            if (entry.name == kManifestName) manifestProblem = "was refused: it is the member " + ratio;
            continue;
        }
        // Two members of one name: which one a tool reads differs from tool to tool, so what was checked
        // need not be what is installed.
        if (findEntry(entry.name) != nullptr) {
            lastError = formatMessage("lists '{}' twice", entry.name);
            logDebug("ERROR: archive {} lists '{}' twice.", path, entry.name);
            return refuse();
        }
        declared = saturatingAdd(declared, entry.size);
        entries.push_back(std::move(entry));
        indices.push_back(index);
    }
    if (declared > kMaxArchiveBytes) {
        lastError = formatMessage("declares {} bytes in its members, more than the {} allowed", declared,
                                  kMaxArchiveBytes);
        logDebug("ERROR: archive {} declares {} bytes, more than the {} allowed.", path, declared,
                 kMaxArchiveBytes);
        return refuse();
    }
    // Members that share stored bytes can unpack a small file into any size, each within the limits.
    if (spansOverlap(directory)) {
        lastError = "holds members whose stored bytes overlap";
        logDebug("ERROR: archive {} holds members whose stored bytes overlap.", path);
        return refuse();
    }
    readConfig();
    return true;
}

zip_t* Reader::libzip() {
    if (archive != nullptr || archivePath.empty()) return archive;
    archive = openOpenedArchive(file, archivePath);
    // libzip's index is the directory's order; an archive it reads otherwise is not read through it.
    if (archive != nullptr && zip_get_num_entries(archive, 0) != static_cast<zip_int64_t>(directory.size())) {
        logTo(logFile, "ERROR: zip archive `{}' lists other members for libzip.", archivePath);
        zip_discard(archive);
        archive = nullptr;
    }
    return archive;
}

bool Reader::refuse() {
    if (archive != nullptr) zip_discard(archive);
    archive = nullptr;
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    archivePath.clear();
    entries.clear();
    indices.clear();
    directory.clear();
    rejections.clear();
    return false;
}

bool Reader::close() {
    if (archivePath.empty()) return false;
    if (archive != nullptr && zip_close(archive) != 0) {
        logTo(logFile, "ERROR: Can't close zip archive `{}'", archivePath);
        return false;
    }
    archive = nullptr;
    if (file != nullptr) std::fclose(file);
    file = nullptr;
    archivePath.clear();
    return true;
}

bool Reader::readMember(std::string_view name,
                        const std::function<bool(const std::uint8_t*, std::size_t)>& sink) {
    const Entry* entry = findEntry(name);
    if (entry == nullptr || archivePath.empty()) return false;
    if (entry->size > kMaxEntryBytes) {
        logTo(logFile, "ERROR: file {} in zip archive `{}' declares {} bytes, more than the {} allowed.",
              name, archivePath, entry->size, kMaxEntryBytes);
        return false;
    }
    const std::size_t index = indices[static_cast<std::size_t>(entry - entries.data())];
    if (!isDirectlyReadable(directory[index])) return readThroughLibzip(name, *entry, index, sink);
    std::string error;
    if (readStoredMember(file, directory[index], sink, error)) return true;
    if (!error.empty())
        logTo(logFile, "ERROR: while loading file {} in zip archive `{}' - {}.", name, archivePath, error);
    return false;
}

bool Reader::readThroughLibzip(std::string_view name, const Entry& entry, std::size_t index,
                               const std::function<bool(const std::uint8_t*, std::size_t)>& sink) {
    zip_file_t* member = libzip() != nullptr ? zip_fopen_index(archive, index, 0) : nullptr;
    if (member == nullptr) {
        logTo(logFile, "ERROR: Can't open file {} in zip archive `{}'", name, archivePath);
        return false;
    }
    std::vector<std::uint8_t> chunk(kExtractChunkBytes);
    std::uint64_t done = 0;
    std::string readError;
    bool taken = true;
    // One byte past the declared size is asked for, so that a member yielding more is caught.
    while (taken && done <= entry.size) {
        const auto want =
            static_cast<zip_uint64_t>(std::min<std::uint64_t>(chunk.size(), entry.size - done + 1));
        const zip_int64_t count = zip_fread(member, chunk.data(), want);
        if (count < 0) readError = zip_file_strerror(member);
        if (count <= 0) break;
        done += static_cast<std::uint64_t>(count);
        if (done <= entry.size) taken = sink(chunk.data(), static_cast<std::size_t>(count));
    }
    const int closed = zip_fclose(member);
    if (closed != 0)
        logTo(logFile, "ERROR: while closing file {} in zip archive `{}': {}.", name, archivePath,
              zipErrorText(closed));
    if (!readError.empty()) {
        logTo(logFile, "ERROR: while loading file {} in zip archive `{}' - {}.", name, archivePath,
              readError);
        return false;
    }
    if (taken && done != entry.size) {
        logTo(logFile,
              "ERROR: while loading file {} in zip archive `{}'. Decompressed lenght is {} but expected {}.",
              name, archivePath, done, entry.size);
        return false;
    }
    return taken;
}

Reader::Loaded Reader::loadEntry(std::string_view name) {
    std::vector<std::uint8_t> bytes;
    const bool read = readMember(name, [&bytes](const std::uint8_t* data, std::size_t size) {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    });
    if (!read) return std::nullopt;
    return std::make_unique<AM_FileView::Buffered::Impl>(std::move(bytes));
}

std::optional<std::vector<std::uint8_t>> Reader::loadEntryStart(std::string_view name, std::size_t maxBytes) {
    std::vector<std::uint8_t> bytes;
    bool full = maxBytes == 0;
    // The sink stops the read (and the inflation) once it holds enough.
    const bool read = full || readMember(name, [&](const std::uint8_t* data, std::size_t size) {
                          const std::size_t take = std::min(size, maxBytes - bytes.size());
                          bytes.insert(bytes.end(), data, data + take);
                          full = bytes.size() == maxBytes;
                          return !full;
                      });
    if (!read && !full) return std::nullopt;
    return bytes;
}

bool Reader::writeEntry(std::string_view name, std::FILE* file) {
    int writeError = 0;
    const bool read = readMember(name, [file, &writeError](const std::uint8_t* data, std::size_t size) {
        if (std::fwrite(data, 1, size, file) == size) return true;
        writeError = errno;
        return false;
    });
    if (read) return true;
    lastError =
        writeError != 0 ? std::strerror(writeError) : formatMessage(Message::kCouldNotReadEntry, name);
    return false;
}

Writer::~Writer() {
    if (archive != nullptr && !closeArchive()) zip_discard(archive);
}

bool Writer::create(const fs::path& path) {
    if (archive != nullptr) {
        logTo(logFile, "ERROR: Zip archive already open at {}.", archivePath);
        return false;
    }
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error))) {
        logTo(logFile, "ERROR: Archive {} already exists.", path);
        return false;
    }
    archive = openArchive(path, ZIP_CREATE | ZIP_EXCL);
    if (archive == nullptr) {
        logTo(logFile, "ERROR: Could not create archive at {}.", path);
        return false;
    }
    archivePath = path;
    return true;
}

bool Writer::closeArchive() {
    if (zip_close(archive) != 0) {
        logTo(logFile, "ERROR: Can't close zip archive `{}'", archivePath);
        return false;
    }
    archive = nullptr;
    pending.clear();
    return true;
}

bool Writer::close() {
    if (archive == nullptr || !closeArchive()) return false;
    archivePath.clear();
    return true;
}

bool Writer::flush() {
    if (archive == nullptr || !closeArchive()) return false;
    archive = openArchive(archivePath, ZIP_CREATE | ZIP_CHECKCONS);
    if (archive != nullptr) return true;
    logTo(logFile, "ERROR: Could not create archive at {}.", archivePath);
    return false;
}

bool Writer::addData(std::string_view member, const std::uint8_t* data, std::uint64_t size, bool overwrite) {
    if (archive == nullptr || !isSafeEntryName(member)) {
        logDebug("ERROR: Could not add file {} to archive, no archive is open or the name is not relative.",
                 member);
        return false;
    }
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    if (source == nullptr) {
        logDebug("ERROR: Could not add file {} to archive, zip_source_buffer failed. - {}.", member,
                 zip_get_error(archive));
        return false;
    }
    const zip_flags_t flags = ZIP_FL_ENC_UTF_8 | (overwrite ? ZIP_FL_OVERWRITE : 0);
    if (zip_file_add(archive, memberName(member).c_str(), source, flags) < 0) {
        logDebug("ERROR: Could not add file {} to archive, zip_file_add failed - {}.", member,
                 zip_get_error(archive));
        zip_source_free(source);
        return false;
    }
    return true;
}

bool Writer::addView(std::string_view member, std::unique_ptr<AM_FileView::Buffer::Impl> view,
                     bool overwrite) {
    const std::uint8_t* data = view ? view->data() : nullptr;
    const std::uint64_t size = view ? view->size() : 0;
    if (!addData(member, data, size, overwrite)) return false;
    if (view) pending.push_back(std::move(view));
    return true;
}

bool Writer::addBytes(std::string_view member, std::vector<std::uint8_t> bytes, bool overwrite) {
    return addView(member, std::make_unique<AM_FileView::Buffered::Impl>(std::move(bytes)), overwrite);
}

bool Writer::addFile(std::string_view member, const fs::path& source, bool overwrite) {
    std::error_code error;
    if (!fs::is_regular_file(source, error)) {
        logDebug("ERROR: Could not add file {} to archive, no reader for source file {}.", member, source);
        return false;
    }
    try {
        return addBytes(member, platform::readWholeFile(source, kMaxEntryBytes), overwrite);
    } catch (const std::exception&) {
        logDebug("ERROR: Could not add file {} to archive, could not load file {}.", member, source);
        return false;
    }
}

bool Writer::addDirectory(std::string_view member) {
    if (archive == nullptr || !isSafeEntryName(member)) {
        logDebug(
            "ERROR: Could not add directory {} to archive, no archive is open or the name is not relative.",
            member);
        return false;
    }
    if (zip_dir_add(archive, memberName(member).c_str(), ZIP_FL_ENC_UTF_8) < 0) {
        logDebug("ERROR: Could not add directory {} to archive, zip_dir_add failed - {}.", member,
                 zip_get_error(archive));
        return false;
    }
    return true;
}

} // namespace AM_FileArchive::ZIP
