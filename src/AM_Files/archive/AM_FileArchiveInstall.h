#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AM_Files/archive/AM_FileArchive.h"
#include "AM_Files/archive/AM_FileArchiveThreadContext.h"
#include "AM_Files/archive/AM_FolderMap.h"

// Installing sound sets into the product's content folders. Per archive a plan says which member goes
// where and whether an existing file there already holds the member's content; conflicts are settled by
// the context's decision (or by asking the user). Every file is written under a hidden temporary name
// beside its target first; a file it replaces then gets a second name in a dated backup folder (or,
// without a backup, in the desktop's trash) and the new one is renamed over it, so that a full disk or a
// killed process leaves each target as the old file or the new one, never missing or half-written. After the
// copy a receipt records when the set was installed, so that a later install of the same set need not read
// the files it wrote and nobody touched since.
namespace AM_FileArchive {

// One step of a plan; the destination is destinationFolder / relativePath.
struct InstallItem {
    std::string entryPath;
    std::filesystem::path destinationFolder;
    std::filesystem::path relativePath;
    bool isFolder = false;
    bool exists = false;    // the destination existed when planned
    bool identical = false; // the existing file has the member's content
    // A folder (or anything but a plain file) stands where the file goes or on its way, or a file where
    // the folder goes: a conflict that is never replaced.
    bool otherKind = false;
    // The folder the destination must stay below, links on the way resolved: the data folder that holds
    // the content folder, or the content folder itself.
    std::filesystem::path enclosingFolder;

    std::filesystem::path destination() const { return destinationFolder / relativePath; }
};

struct InstallPlan {
    int conflicts = 0; // existing files whose content differs
    int toCopy = 0;    // files that are new or changed
    int refused = 0;   // members whose target, links on the way resolved, lies outside its content folder
    std::vector<InstallItem> items;
};

// The preset database's batch update after an install: `updatedFiles` were replaced, `addedFiles` are
// new. `progress` (lastIndex, index) is called after each file. [worker thread]
class PresetFileChanges {
public:
    virtual ~PresetFileChanges() = default;
    virtual void applyFileChanges(const std::vector<std::string>& updatedFiles,
                                  const std::vector<std::string>& addedFiles,
                                  const std::function<void(int lastIndex, int index)>& progress) = 0;
};

// What the install task runs after the last archive, on its own thread.
using InstallCompletion = std::function<void(InstallThreadContext&, Progress&)>;

// The completion that brings the preset database up to date with the installed preset files; does nothing
// without a database or without replaced or new preset files. [any thread]
InstallCompletion databaseUpdateFunction(std::shared_ptr<PresetFileChanges> database);

// Whether an archive member is never installed: a ".json" file, a path with an element starting with '.',
// or anything below "__MACOSX". [any thread]
bool isIgnoredEntry(std::string_view entryPath);

// [worker thread] The plan for one archive. A member's target must lie below the data folder that holds its
// content folder (or below that content folder, where no data folder holds it) with the links on the way
// resolved; one that leads out is refused and counted, never planned. Existing files whose last-write time
// (seconds since 1970) lies within [rangeStart, rangeEnd] count as identical without being read; the others
// are compared by CRC-32. Module folders that receive content are added to `changedModules`.
InstallPlan buildInstallPlan(Reader& reader, bool quiet, const FolderMap& map,
                             std::set<std::string>& changedModules, bool installNks, std::int64_t rangeStart,
                             std::int64_t rangeEnd);

// [any thread] base/"Y…M…D…h…m…s…-tag-title" (local time, no leading zeros), or that name with " 2",
// " 3" … when it exists; created with its parents. Nothing when it cannot be created.
std::optional<std::filesystem::path> makeBackupFolder(const std::filesystem::path& base,
                                                      const std::string& tag, const std::string& title);

struct InstallOptions {
    std::optional<std::filesystem::path> backupFolder;
    int overwriteMode = static_cast<int>(ConflictDecision::Replace); // Skip, ReplaceWithoutBackup or Replace
    bool quiet = true;
    InstallThreadContext* context = nullptr;
    Progress* progress = nullptr;
};

// [worker thread] Carries out a plan. Each target is resolved inside its enclosing folder again before it
// is touched, so that a link made since the plan cannot lead a write out of it. Folder and copy errors, and
// such targets, are counted in the context and do not stop it, nor does a file that Replace cannot replace
// for want of a backup folder (it stays); an old file that cannot be kept in the backup folder or the
// trash throws std::runtime_error and stays in place.
void executeInstallPlan(const InstallPlan& plan, Reader& reader, const InstallOptions& options);

// [worker thread] The task proper over opened readers: plans, settles conflicts, backs up, copies, writes
// receipts, runs `completion`, sets the final message. Ends the task (progress finished, context ended)
// on every way out. True when it ran to its end.
bool installSoundsets(bool quiet, std::vector<std::unique_ptr<Reader>>& readers,
                      const std::shared_ptr<Progress>& progress,
                      const std::shared_ptr<InstallThreadContext>& context,
                      const InstallCompletion& completion);

// [worker thread] Opens every archive, then installs them all; an archive that cannot be opened installs
// nothing at all. Ends the task on every way out.
bool installArchives(const std::vector<std::filesystem::path>& paths, bool quiet,
                     const std::shared_ptr<Progress>& progress,
                     const std::shared_ptr<InstallThreadContext>& context,
                     const InstallCompletion& completion);

// [GUI thread] Starts installArchives (quiet) on a thread of its own, kept in the context as its worker.
// False when no thread could be started (the task is then ended already).
bool startInstallThread(const std::vector<std::filesystem::path>& paths,
                        const std::shared_ptr<Progress>& progress,
                        const std::shared_ptr<InstallThreadContext>& context, InstallCompletion completion);

// What a member written into place survives whole: the end of the process at any moment (it takes its name
// only once complete), or a power loss as well (flushed to the disk before the rename and its folder after
// it, a few milliseconds per file, which an unpack of 100,000 presets cannot afford).
enum class Durability { processEnd, powerLoss };

// [worker thread] Writes the member to `target` under a hidden temporary name beside it
// (platform::temporaryPathFor), then puts it in place, flushed as `durability` says: without `keepOld` only
// where nothing has the name, so that `target` either appears complete or not at all; with `keepOld`, which
// runs once the member is complete beside the old file and keeps that one (a second name of it elsewhere),
// renamed over the old file in one step. False, with the reason in `error`, when the member cannot be
// written or, without `keepOld`, `target` exists; what `keepOld` throws comes out. No temporary file stays
// either way.
bool extractEntryAtomically(Reader& reader, std::string_view entryPath, const std::filesystem::path& target,
                            std::string& error, Durability durability,
                            const std::function<void()>& keepOld = {});

} // namespace AM_FileArchive
