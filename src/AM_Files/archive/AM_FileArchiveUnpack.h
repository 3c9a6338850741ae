#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "AM_Files/archive/AM_FileArchiveThreadContext.h"

// Unpacking archives into plain folders and packing folders into archives, each on a task thread of its
// own. An existing destination is asked about once per task (the answer serves every later job) and,
// when the answer is to replace it, goes to the desktop's trash first; nothing is ever deleted outright, and
// nothing is written outside the destination.
namespace AM_FileArchive {

// One archive (or folder) and the folder it is unpacked or packed into.
struct ArchiveJob {
    std::filesystem::path source;
    std::filesystem::path destination;
};

// [any thread] Creates the folder with its parents when missing; whether it is a folder then.
bool ensureDestinationFolder(const std::filesystem::path& folder);

// [worker thread] Unpacks each archive into a folder named after it (without its extension): beside the
// archive, or inside `destinationFolder` when one is given. Ends the task on every way out; true when
// every job and member succeeded.
bool unpackToFolder(const std::vector<std::filesystem::path>& archives,
                    const std::optional<std::filesystem::path>& destinationFolder, bool quiet,
                    const std::shared_ptr<Progress>& progress,
                    const std::shared_ptr<PackThreadContext>& context);

// [worker thread] The unpack task over its jobs. Folders a member needs are created even where the archive
// lists no folder entry for them. An existing destination is settled by the context's decision: Ask asks
// (askAboutExisting), Skip leaves it and skips the job, Stop leaves it and ends the task there, Replace
// (with or without backup) sends it to the trash first; a destination that is or holds the archive being
// read is never replaced.
bool unpackArchives(bool quiet, const std::vector<ArchiveJob>& jobs,
                    const std::shared_ptr<Progress>& progress,
                    const std::shared_ptr<PackThreadContext>& context);

// [GUI thread] Starts unpackToFolder on a thread of its own, kept in the context as its worker. False
// when no thread could be started (the task is then ended already).
bool startUnpackThread(const std::vector<std::filesystem::path>& archives,
                       const std::optional<std::filesystem::path>& destinationFolder, bool quiet,
                       const std::shared_ptr<Progress>& progress,
                       const std::shared_ptr<PackThreadContext>& context);

// [worker thread] Asks once (through the context's dialog) what to do with `path`, which exists, unless the
// context's decision is settled already: afterwards it is Skip or Replace.
void askAboutExisting(PackThreadContext& context, const std::filesystem::path& path);

// [worker thread] Runs the task's exit function when the scope is left, whichever way.
class TaskExitGuard {
public:
    TaskExitGuard(const std::shared_ptr<Progress>& progress, const std::shared_ptr<ThreadContext>& context)
        : exit(makeTaskExitFunction(progress, context)) {}
    ~TaskExitGuard() { exit(); }
    TaskExitGuard(const TaskExitGuard&) = delete;
    TaskExitGuard& operator=(const TaskExitGuard&) = delete;

private:
    std::function<void()> exit;
};

} // namespace AM_FileArchive
