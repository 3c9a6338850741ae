#include "AM_Files/archive/AM_FileArchiveUnpack.h"

#include <algorithm>
#include <system_error>

#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "AM_Files/fs/AM_FilesystemSupport.h"

namespace AM_FileArchive {
namespace {

namespace fs = std::filesystem;

constexpr char kThreadName[] = "com.zivo.unpack-soundarchive";

std::string stemOf(const fs::path& path) {
    return (path / "").parent_path().stem().string();
}

// k / count x 100.
float entryPercent(std::size_t index, std::size_t count) {
    return count == 0 ? 100.0f : 100.0f * static_cast<float>(index) / static_cast<float>(count);
}

// Whether `destination` is the archive at `source` or a folder that holds it: replacing it would send the
// archive being read to the trash.
bool holdsArchive(const fs::path& destination, const fs::path& source) {
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(destination, error);
    if (error) return true;
    const fs::path archive = fs::weakly_canonical(source, error);
    if (error) return true;
    const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), archive.begin(), archive.end());
    return end == folder.end();
}

// Writes every member of the opened reader below `destination`; false when any failed.
bool unpackEntries(Reader& reader, const fs::path& destination, bool quiet, Progress& progress) {
    bool result = reader.getRejectedEntryCount() == 0;
    const std::vector<Entry> entries = *reader.getEntries();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Entry& entry = entries[k];
        progress.setProgress(entryPercent(k, entries.size()));
        const auto target = resolveInside(destination, entry.name);
        if (!target) {
            result = false;
            continue;
        }
        std::error_code error;
        if (entry.isDirectory) {
            fs::create_directories(*target, error);
            if (error || !fs::is_directory(*target)) {
                logDebug("ERROR: could not create directory {}:{} - {}.", reader.getPath(), entry.name,
                         error.message());
                result = false;
            }
            continue;
        }
        // An archive made without folder entries ("zip -D") still unpacks into its folders.
        fs::create_directories(target->parent_path(), error);
        if (!reader.extractEntry(entry.name, *target)) {
            logDebug("ERROR: could not copy file {}:{} to {}.", reader.getPath(), entry.name, *target);
            result = false;
        } else if (!quiet) {
            logDebug("unpack: copied archive file {} to {}.", entry.name, *target);
        }
    }
    return result;
}

} // namespace

bool ensureDestinationFolder(const fs::path& folder) {
    std::error_code error;
    if (!fs::exists(folder, error)) fs::create_directories(folder, error);
    if (error) {
        logDebug("Error: exception for desintation dir {} - {}", folder, error.message());
        return false;
    }
    return fs::is_directory(folder, error);
}

void askAboutExisting(PackThreadContext& context, const fs::path& path) {
    if (context.decision != static_cast<int>(ConflictDecision::Ask)) return;
    context.askGui([&context, path] {
        const std::string answer = context.showDialog
                                       ? context.showDialog(formatMessage(Message::kAlreadyExists, path),
                                                            "What to do?", {"Replace", "Skip"})
                                       : std::string();
        context.decision =
            static_cast<int>(answer == "Replace" ? ConflictDecision::Replace : ConflictDecision::Skip);
    });
}

bool unpackToFolder(const std::vector<fs::path>& archives, const std::optional<fs::path>& destinationFolder,
                    bool quiet, const std::shared_ptr<Progress>& progress,
                    const std::shared_ptr<PackThreadContext>& context) {
    const TaskExitGuard exitGuard(progress, context);
    if (destinationFolder && !ensureDestinationFolder(*destinationFolder)) return false;
    std::vector<ArchiveJob> jobs;
    for (const fs::path& archive : archives) {
        const fs::path folder =
            destinationFolder ? *destinationFolder : (archive / "").parent_path().parent_path();
        jobs.push_back({archive, folder / stemOf(archive)});
    }
    return unpackArchives(quiet, jobs, progress, context);
}

bool unpackArchives(bool quiet, const std::vector<ArchiveJob>& jobs,
                    const std::shared_ptr<Progress>& progress,
                    const std::shared_ptr<PackThreadContext>& context) {
    const TaskExitGuard exitGuard(progress, context);
    progress->setItemCount(static_cast<int>(jobs.size()));
    bool result = true;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const ArchiveJob& job = jobs[i];
        progress->setCurrentItem(static_cast<int>(i + 1));
        progress->setMessage(formatMessage(Message::kPreparingUnpacking, stemOf(job.source)));
        std::error_code error;
        if (fs::exists(fs::symlink_status(job.destination, error))) {
            if (holdsArchive(job.destination, job.source)) {
                logDebug("ERROR: unpack refused, '{}' is or holds the archive '{}' itself.", job.destination,
                         job.source);
                progress->setMessage(formatMessage("unpacking '{}' aborted", stemOf(job.destination)));
                result = false;
                continue;
            }
            askAboutExisting(*context, job.destination);
            const auto decision = static_cast<ConflictDecision>(context->decision);
            if (decision == ConflictDecision::Stop) {
                progress->setMessage(formatMessage("unpacking '{}' aborted", stemOf(job.destination)));
                return false;
            }
            if (decision == ConflictDecision::Skip ||
                !AM_FilesystemSupport::moveToRecycleBin(job.destination)) {
                progress->setMessage(formatMessage("unpacking '{}' aborted", stemOf(job.destination)));
                result = false;
                continue;
            }
        }
        const std::unique_ptr<Reader> reader = createReader(job.source);
        if (!reader) {
            logDebug("ERROR: unpack failed, source path '{}' has no reader.", job.source);
            result = false;
            continue;
        }
        if (!reader->open(job.source, false, keepAllEntries)) {
            logDebug("ERROR: unpack failed, source path '{}' could not be loaded.", job.source);
            result = false;
            continue;
        }
        const bool created = fs::create_directories(job.destination, error);
        if (error || !fs::is_directory(job.destination)) {
            logDebug("ERROR: unpack failed, can't create destination directories for path {}.",
                     job.destination);
            result = false;
            continue;
        }
        if (created && !quiet) logDebug("unpack: created path '{}'.", job.destination);
        progress->setMessage(formatMessage(Message::kUnpacking, stemOf(job.source)));
        logDebug("unpacking '{}' into '{}'.", job.source, job.destination);
        if (!unpackEntries(*reader, job.destination, quiet, *progress)) result = false;
        progress->setMessage(formatMessage("soundset '{}' unpacked", stemOf(job.source)));
    }
    return result;
}

bool startUnpackThread(const std::vector<fs::path>& archives,
                       const std::optional<fs::path>& destinationFolder, bool quiet,
                       const std::shared_ptr<Progress>& progress,
                       const std::shared_ptr<PackThreadContext>& context) {
    return startTask(context, progress, kThreadName, [archives, destinationFolder, quiet, progress, context] {
        unpackToFolder(archives, destinationFolder, quiet, progress, context);
    });
}

} // namespace AM_FileArchive
