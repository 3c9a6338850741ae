/*
 * Packs folders or existing archives into new ZIP-based archives, one job at a time. packFolders
 * turns a list of folders into jobs and passes them to packArchives, which picks a writer and a
 * reader for each job, settles a clash with an existing target, and lets packJob do the copying
 * through addEntries. A failed job makes the overall result false, but the loop goes on with the
 * next one. Inside a job, failures travel as exceptions up to packJob, which removes the
 * unfinished archive.
 */
#include "AM_Files/archive/AM_FileArchivePack.h"

#include <stdexcept>
#include <system_error>

#include "AM_Files/fs/AM_FilesystemSupport.h"

namespace AM_FileArchive {
namespace {

namespace fs = std::filesystem;

// The path without one trailing separator.
fs::path withoutTrailingSeparator(const fs::path& path) {
    // "/" alone is kept, since removing it would leave an empty path. Only one separator is
    // removed, so "a//" becomes "a/".
    std::string text = path.string();
    if (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return fs::path(text);
}

// True when any element of the path starts with a dot, whichever slash separates them: "a/.git/x"
// is true, "a/b.txt" is false. Since addEntries skips such members, hidden files and everything
// below hidden folders stay out of the archive.
bool hasDotElement(std::string_view name) {
    std::size_t start = 0;
    while (start < name.size()) {
        if (name[start] == '.') return true;
        const std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

// Adds every member of the opened reader to the created writer; the number added. Throws the failure's
// text.
int addEntries(Reader& reader, Writer& writer, const fs::path& archive, bool quiet, Progress& progress) {
    // The reader must have been opened successfully, because its entry list is used without a null
    // test.
    const std::vector<Entry>& entries = *reader.getEntries();
    int pending = 0;
    int added = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Entry& entry = entries[k];
        if (hasDotElement(entry.name)) continue;
        if (entry.isDirectory) {
            if (!writer.addDirectory(entry.name)) {
                logDebug("Error: could not add dir '{}' to archive '{}'.", entry.name, archive);
                throw std::runtime_error(formatMessage(Message::kCouldNotAddDir, entry.name, archive));
            }
            if (!quiet) logDebug("pack: adding dir '{}' to archive.", entry.name);
            ++added;
        } else {
            Reader::Loaded loaded = reader.loadEntry(entry.name);
            if (!loaded || !*loaded) {
                logDebug("Error: could not get file '{}' in archive '{}'.", entry.name, archive);
                throw std::runtime_error(formatMessage(Message::kCouldNotGetFile, entry.name, archive));
            }
            // The view is moved into the writer, so `loaded` must not be used after this call.
            if (!writer.addView(entry.name, std::move(*loaded), false)) {
                logDebug("Error: could not write file '{}' to archive '{}'.", entry.name, archive);
                throw std::runtime_error(formatMessage(Message::kCouldNotWriteFile, entry.name, archive));
            }
            if (!quiet) logDebug("pack: adding file '{}' to archive.", entry.name);
            ++added;
            // Counts files only; directories carry no content and do not bring the next flush
            // closer.
            if (++pending >= kPackFlushCount) {
                if (!writer.flush())
                    throw std::runtime_error(formatMessage("could not write archive '{}'", archive));
                pending = 0;
            }
        }
        // Uses the zero-based index of the entry just handled, so four entries report 0, 25, 50
        // and 75. Skipped entries report nothing.
        progress.setProgress(100.0f * static_cast<float>(k) / static_cast<float>(entries.size()));
    }
    return added;
}

// Packs one job whose reader is open; false (and the partial archive removed) on failure.
bool packJob(Reader& reader, Writer& writer, const fs::path& archive, bool quiet, Progress& progress) {
    const std::string name = archive.stem().string();
    if (!writer.create(archive)) {
        logDebug("ERROR: pack failed, writer could not create archive at '{}'.", archive);
        progress.setMessage(formatMessage("packing '{}' failed: the archive could not be created", name));
        return false;
    }
    progress.setMessage(formatMessage(Message::kPacking, name));
    int added = 0;
    try {
        added = addEntries(reader, writer, archive, quiet, progress);
        // The archive is complete only once the writer has closed it (a full disk shows here).
        if (!writer.close()) throw std::runtime_error(formatMessage("could not write archive '{}'", archive));
    } catch (const std::exception& failure) {
        logDebug("ERROR: pack failed, {}.", failure.what());
        progress.setMessage(formatMessage("packing '{}' failed: {}", name, failure.what()));
        // Also runs when close itself was the step that failed. It comes before the removal, so
        // that a close which still writes cannot bring the file back afterwards.
        writer.close();
        std::error_code error;
        // Our own partial archive, never anything of the user's: an older archive went to the trash.
        fs::remove(archive, error);
        if (error) logDebug("ERROR: could not remove the partial archive {} - {}", archive, error.message());
        return false;
    }
    if (!quiet) logDebug("soundset '{}' packed.", archive);
    progress.setMessage(formatMessage("soundset '{}' packed ({} members)", name, added));
    return true;
}

} // namespace

// A folder keeps its full name, so "Set 1.2" gives "Set 1.2.zip"; replacing the extension instead
// would lose ".2". A source that is a file loses its own extension: "Set.zip" packed as a sound
// set becomes "Set.ziv-soundset". The source must not end in a separator, because filename() would
// then be empty.
fs::path packedArchivePath(const ArchiveJob& job, const fs::path& extension) {
    std::error_code error;
    const std::string name =
        fs::is_directory(job.source, error) ? job.source.filename().string() : job.source.stem().string();
    return job.destination / (name + extension.string());
}

bool packFolders(ArchiveType kind, const std::vector<fs::path>& folders,
                 const std::optional<fs::path>& destinationFolder, bool quiet,
                 const std::shared_ptr<Progress>& progress,
                 const std::shared_ptr<PackThreadContext>& context) {
    // packArchives has a guard of its own, but this function can return before reaching it, so it
    // needs one too.
    const TaskExitGuard exitGuard(progress, context);
    if (destinationFolder && !ensureDestinationFolder(*destinationFolder)) return false;
    std::vector<ArchiveJob> jobs;
    for (const fs::path& folder : folders) {
        // With the separator left on, parent_path() of "/a/b/" would be "/a/b", and the archive
        // would land inside the folder being packed.
        const fs::path source = withoutTrailingSeparator(folder);
        jobs.push_back({source, withoutTrailingSeparator(destinationFolder ? *destinationFolder
                                                                           : source.parent_path())});
    }
    return packArchives(kind, jobs, quiet, progress, context);
}

bool packArchives(ArchiveType kind, const std::vector<ArchiveJob>& jobs, bool quiet,
                  const std::shared_ptr<Progress>& progress,
                  const std::shared_ptr<PackThreadContext>& context) {
    const TaskExitGuard exitGuard(progress, context);
    progress->setItemCount(static_cast<int>(jobs.size()));
    bool result = true;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const ArchiveJob& job = jobs[i];
        progress->setCurrentItem(static_cast<int>(i + 1));
        // A kind without a writer, None or Folder, fails each job here before any file is touched.
        const std::unique_ptr<Writer> writer = createWriter(kind);
        if (!writer) {
            result = false;
            continue;
        }
        const fs::path archive = packedArchivePath(job, writer->getExtension());
        progress->setMessage(formatMessage("preparing packing '{}'", archive.stem().string()));
        // Chosen by what the source is, so an existing ZIP archive can be repacked into another
        // kind just as a folder can be packed.
        const std::unique_ptr<Reader> reader = createReader(job.source);
        std::error_code error;
        if (!reader) {
            logDebug("ERROR: pack failed, source dir '{}' has not archive format or doesn't exists.",
                     job.source);
            progress->setMessage(formatMessage("packing '{}' failed: '{}' is no folder to pack",
                                               archive.stem().string(), job.source));
            result = false;
            continue;
        }
        if (!fs::is_directory(job.destination, error)) {
            logDebug("ERROR: pack failed, destination dir '{}' doesn't exists.", job.destination);
            progress->setMessage(formatMessage("packing '{}' failed: the folder '{}' does not exist",
                                               archive.stem().string(), job.destination));
            result = false;
            continue;
        }
        logDebug("packing '{}' into '{}'", job.source, archive);
        // Opened before the question about an existing target, so an unreadable source never costs
        // the user the older archive.
        if (!reader->open(job.source, false, keepAllEntries)) {
            logDebug("ERROR: pack failed, could not load source file list for '{}'.", job.source);
            result = false;
            continue;
        }
        // symlink_status does not follow links, so a link whose target is gone also counts as
        // existing.
        if (fs::exists(fs::symlink_status(archive, error))) {
            askAboutExisting(*context, archive);
            const int decision = context->decision;
            if (decision == static_cast<int>(ConflictDecision::Stop) ||
                decision == static_cast<int>(ConflictDecision::Skip)) {
                logDebug("ERROR: pack failed, destination archive '{}' already exists.", archive);
                progress->setMessage(formatMessage("packing '{}' aborted", archive.stem().string()));
                result = false;
                continue;
            }
            if (!quiet) logDebug("pack: '{}' already exists, will remove.", archive);
            // The old archive has to be out of the way before the writer creates the new one. If
            // packing then fails, it is not put back but remains in the trash.
            if (!AM_FilesystemSupport::moveToRecycleBin(archive)) {
                logDebug("ERROR: pack failed, destination archive '{}' already exists.", archive);
                progress->setMessage(
                    formatMessage("packing '{}' aborted: '{}' could not be moved to the trash",
                                  archive.stem().string(), archive));
                result = false;
                continue;
            }
        }
        if (!packJob(*reader, *writer, archive, quiet, *progress)) result = false;
    }
    return result;
}

} // namespace AM_FileArchive
