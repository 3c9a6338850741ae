/*
 * Unpacks sound-set archives, each into a folder named after it, on a worker thread.
 * startUnpackThread runs unpackToFolder, which turns the archive paths into jobs, and
 * unpackArchives works through them one after another. For each job an existing destination is
 * settled first, then the archive is opened and its entries are written, with the counts going
 * back to the loop. The decision in the context is shared by all jobs of the task, so an answer
 * given for one folder also holds for the later ones.
 */
#include "AM_Files/archive/AM_FileArchiveUnpack.h"

#include <algorithm>
#include <system_error>

#include "AM_Files/archive/AM_FileArchiveInstall.h"
#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "AM_Files/fs/AM_FilesystemSupport.h"

namespace AM_FileArchive {
namespace {

namespace fs = std::filesystem;

constexpr char kUnpackThreadName[] = "com.zivo.unpack-soundarchive";

std::string stemOf(const fs::path& path) {
    // Appending an empty element and taking the parent drops a trailing slash, if there is one, so
    // "/sets/Kit/" and "/sets/Kit" both give "Kit". Only the last extension goes: "Kit.v2.zip"
    // gives "Kit.v2".
    return (path / "").parent_path().stem().string();
}

// k / count x 100.
float entryPercent(std::size_t index, std::size_t count) {
    // The index counts the entries already handled: with 4 entries the loop reports 0, 25, 50 and
    // 75. The scale starts again at 0 for each archive.
    return count == 0 ? 100.0f : 100.0f * static_cast<float>(index) / static_cast<float>(count);
}

// Whether `destination` is the archive at `source` or a folder that holds it: replacing it would send the
// archive being read to the trash.
bool holdsArchive(const fs::path& destination, const fs::path& source) {
    // Both paths are resolved first, so a link or ".." cannot hide that they meet. A path that
    // cannot be resolved counts as holding the archive, which refuses the job rather than risk the
    // source.
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(destination, error);
    if (error) return true;
    const fs::path archive = fs::weakly_canonical(source, error);
    if (error) return true;
    // Compared element by element, not as text: "/sets/Kit" holds "/sets/Kit/a.zip" because its
    // elements run out first, but not "/sets/Kit.zip", where "Kit" and "Kit.zip" differ.
    const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), archive.begin(), archive.end());
    return end == folder.end();
}

// What unpacking one archive came to.
struct JobCounts {
    bool unpacked = false; // its folder was made and its members written (some may have been refused)
    bool stop = false;     // the task ends here
    int written = 0;       // members written (files and folders)
    int refused = 0;       // members refused at open or that could not be written
};

// Writes every member of the opened reader below `destination`, counting them.
void unpackEntries(Reader& reader, const fs::path& destination, bool quiet, Progress& progress,
                   JobCounts& counts) {
    // Entries the reader turned down at open are not in the list below, so they are added here to
    // keep the refused total complete.
    counts.refused += reader.getRejectedEntryCount();
    const std::vector<Entry> entries = *reader.getEntries();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Entry& entry = entries[k];
        progress.setProgress(entryPercent(k, entries.size()));
        // The entry name comes from the archive; without a target the entry is counted as refused
        // and the others are still unpacked.
        const auto target = resolveInside(destination, entry.name);
        if (!target) {
            ++counts.refused;
            continue;
        }
        std::error_code error;
        if (entry.isDirectory) {
            fs::create_directories(*target, error);
            // An existing folder is no error for create_directories, so an archive that lists a
            // folder after files inside it still counts that folder as written.
            if (error || !fs::is_directory(*target)) {
                logDebug("ERROR: could not create directory {}:{} - {}.", reader.getPath(), entry.name,
                         error.message());
                ++counts.refused;
            } else {
                ++counts.written;
            }
            continue;
        }
        // An archive made without folder entries ("zip -D") still unpacks into its folders.
        fs::create_directories(target->parent_path(), error);
        // Beside its name first: a kill in the middle leaves no cut file under a name the library lists.
        if (std::string reason;
            !extractEntryAtomically(reader, entry.name, *target, reason, Durability::processEnd)) {
            logDebug("ERROR: could not copy file {}:{} to {} - {}.", reader.getPath(), entry.name, *target,
                     reason);
            ++counts.refused;
            continue;
        }
        ++counts.written;
        if (!quiet) logDebug("unpack: copied archive file {} to {}.", entry.name, *target);
    }
}

// Settles an existing destination by the context's decision; false, with the message set, when the job
// is not to be unpacked.
bool clearDestination(const ArchiveJob& job, PackThreadContext& context, Progress& progress,
                      JobCounts& counts) {
    const std::string name = stemOf(job.destination);
    // Tested before the user is asked, as no answer could make this replacement possible.
    if (holdsArchive(job.destination, job.source)) {
        logDebug("ERROR: unpack refused, '{}' is or holds the archive '{}' itself.", job.destination,
                 job.source);
        progress.setMessage(
            formatMessage("unpacking '{}' aborted: the archive itself lies at '{}'", name, job.destination));
        return false;
    }
    askAboutExisting(context, job.destination);
    // Read only after askAboutExisting, which may have changed the decision from Ask to Replace or
    // Skip.
    const auto decision = static_cast<ConflictDecision>(context.decision);
    if (decision == ConflictDecision::Stop || decision == ConflictDecision::Skip) {
        // Stop ends the whole task, while Skip passes over this archive only.
        counts.stop = decision == ConflictDecision::Stop;
        progress.setMessage(formatMessage("unpacking '{}' {}: '{}' exists and stays", name,
                                          counts.stop ? "aborted" : "skipped", job.destination));
        return false;
    }
    // Replace and ReplaceWithoutBackup both come here, so the old folder goes to the trash in
    // either case. If that fails, the job is given up and nothing is unpacked over the old
    // content.
    if (AM_FilesystemSupport::moveToRecycleBin(job.destination)) return true;
    progress.setMessage(
        formatMessage("unpacking '{}' aborted: '{}' could not be moved to the trash", name, job.destination));
    return false;
}

JobCounts unpackJob(const ArchiveJob& job, bool quiet, Progress& progress, PackThreadContext& context) {
    // The early returns below hand back unpacked as false. Unless clearDestination has set stop,
    // the caller then goes on with the next archive.
    JobCounts counts;
    const std::string name = stemOf(job.source);
    progress.setMessage(formatMessage(Message::kPreparingUnpacking, name));
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // something in the way.
    if (fs::exists(fs::symlink_status(job.destination, error)) &&
        !clearDestination(job, context, progress, counts))
        return counts;
    const std::unique_ptr<Reader> reader = createReader(job.source);
    if (!reader) {
        logDebug("ERROR: unpack failed, source path '{}' has no reader.", job.source);
        progress.setMessage(formatMessage("unpacking '{}' failed: it is no archive", name));
        return counts;
    }
    if (!reader->open(job.source, false, keepAllEntries)) {
        logDebug("ERROR: unpack failed, source path '{}' could not be loaded.", job.source);
        progress.setMessage(formatMessage("unpacking '{}' failed: the archive could not be read", name));
        return counts;
    }
    // The result is false without an error when the folder is already there, so it only decides
    // about the log line; failure is judged by the error and the folder check.
    const bool created = fs::create_directories(job.destination, error);
    if (error || !fs::is_directory(job.destination)) {
        logDebug("ERROR: unpack failed, can't create destination directories for path {}.", job.destination);
        progress.setMessage(
            formatMessage("unpacking '{}' failed: the folder '{}' could not be made", name, job.destination));
        return counts;
    }
    if (created && !quiet) logDebug("unpack: created path '{}'.", job.destination);
    progress.setMessage(formatMessage(Message::kUnpacking, name));
    logDebug("unpacking '{}' into '{}'.", job.source, job.destination);
    unpackEntries(*reader, job.destination, quiet, progress, counts);
    // Set even when entries were refused; the refused count is what then makes the task's result
    // false.
    counts.unpacked = true;
    progress.setMessage(formatMessage("soundset '{}' unpacked{} (written {}, refused {})", name,
                                      counts.refused == 0 ? "" : " in part", counts.written, counts.refused));
    return counts;
}

} // namespace

// True only when a folder is there in the end. An existing file of that name passes the first
// check without an error and fails the last one.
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
    // Any other decision stands as it is. The answer overwrites Ask, so the user is asked at most
    // once for a whole list of archives.
    if (context.decision != static_cast<int>(ConflictDecision::Ask)) return;
    // The context can be captured by reference because the worker stays inside askGui until the
    // question has been settled.
    context.askGui([&context, path] {
        const std::optional<std::string> answer =
            context.ask(formatMessage(Message::kAlreadyExists, path), "What to do?", {"Replace", "Skip"});
        // No answer yet: the decision stays Ask and the question is run again on a later tick.
        if (!answer) return;
        // Only "Replace" replaces. A closed dialog, or one that is not there, answers "" and so
        // means Skip, which leaves the existing folder alone.
        context.decision =
            static_cast<int>(*answer == "Replace" ? ConflictDecision::Replace : ConflictDecision::Skip);
    });
}

bool unpackToFolder(const std::vector<fs::path>& archives, const std::optional<fs::path>& destinationFolder,
                    bool quiet, const std::shared_ptr<Progress>& progress,
                    const std::shared_ptr<PackThreadContext>& context) {
    const TaskExitGuard exitGuard(progress, context);
    // The guard is already in place, so this early return also passes through it.
    if (destinationFolder && !ensureDestinationFolder(*destinationFolder)) return false;
    std::vector<ArchiveJob> jobs;
    for (const fs::path& archive : archives) {
        // Without a given folder the set lands beside its archive: "/sets/Kit.zip" gives the
        // folder "/sets" and the destination "/sets/Kit". With a given folder, "a/Kit.zip" and
        // "b/Kit.zip" share one destination, and the second finds the first one's folder in its
        // way.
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
    JobCounts total;
    int unpacked = 0;
    std::size_t done = 0;
    while (done < jobs.size() && !total.stop) {
        // Items are shown counting from 1, so the first of 3 archives is item 1.
        progress->setCurrentItem(static_cast<int>(done + 1));
        const JobCounts counts = unpackJob(jobs[done++], quiet, *progress, *context);
        unpacked += counts.unpacked ? 1 : 0;
        total.written += counts.written;
        total.refused += counts.refused;
        // Plain assignment is enough, since the loop ends at the first job that sets it.
        total.stop = counts.stop;
    }
    // One job's own message says it all; several get the sum.
    if (jobs.size() > 1)
        progress->setMessage(formatMessage("{} of {} soundsets unpacked (written {}, refused {}){}", unpacked,
                                           jobs.size(), total.written, total.refused,
                                           total.stop ? ", stopped at an existing folder" : ""));
    // Jobs that were skipped, failed or never reached all count against the result: with 3 jobs
    // and a stop at the second, unpacked is 1 and the answer false. An empty list gives true.
    return unpacked == static_cast<int>(jobs.size()) && total.refused == 0;
}

bool startUnpackThread(const std::vector<fs::path>& archives,
                       const std::optional<fs::path>& destinationFolder, bool quiet,
                       const std::shared_ptr<Progress>& progress,
                       const std::shared_ptr<PackThreadContext>& context) {
    // Everything is captured by value because the body outlives this call. The returned bool only
    // tells whether the thread started; how the unpacking went shows in the progress messages.
    return startTask(context, progress, kUnpackThreadName,
                     [archives, destinationFolder, quiet, progress, context] {
                         unpackToFolder(archives, destinationFolder, quiet, progress, context);
                     });
}

} // namespace AM_FileArchive
