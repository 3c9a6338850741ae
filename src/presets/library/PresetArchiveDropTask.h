#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "presets/library/PresetFolderDragDrop.h"

namespace AM_FileArchive {
class SharedProgress;
}
class ArchiveDropContext;

// What the unpack of the ZIP archives of one drop did: the new top-level folders and files it wrote, every
// regular file at or below them (listed by the worker, so that the GUI thread never walks them), whether
// any archive was unpacked, and the boxes it asks for (title, text) in the order they came.
struct ArchiveDropOutcome {
    std::vector<std::filesystem::path> written;
    std::vector<std::filesystem::path> files;
    bool unpacked = false;
    std::vector<std::pair<std::string, std::string>> refusals;
};

// How the task unpacks one archive: as unpackArchiveInto does, told to stop by `stop`.
using ArchiveUnpacker = std::function<bool(
    std::vector<std::filesystem::path>& written, const std::filesystem::path& destination,
    const std::filesystem::path& archive, const DropRefusal& refuse, const std::atomic<bool>& stop)>;

// The check and unpack of the ZIP archives dropped on a folder, on a task thread of their own as the
// sound-set tasks run (a task context, a shared progress, a worker the GUI tick finishes): the drop starts
// it and returns at once, and the preset list's tick takes the outcome once the worker has ended, then
// indexes, tells and refreshes on the GUI thread. The worker touches nothing but the disk and the
// context, whose outcome the GUI reads after joining it. [GUI thread] for everything.
class ArchiveDropTask {
public:
    // Starts unpacking `archives` into `destination`, one after the other. A thread that cannot be started
    // leaves a task that has ended with nothing unpacked.
    ArchiveDropTask(std::filesystem::path destination, std::vector<std::filesystem::path> archives,
                    ArchiveUnpacker unpack);
    // Tells a running task to stop after the member it is writing and waits for it: a closing editor
    // never leaves it writing behind the list.
    ~ArchiveDropTask();
    ArchiveDropTask(const ArchiveDropTask&) = delete;
    ArchiveDropTask& operator=(const ArchiveDropTask&) = delete;

    // Once the worker has ended: joins it and answers what it did, once; nothing while it runs.
    std::optional<ArchiveDropOutcome> takeOutcome();

    // The unpacker of the list's product and module: unpackArchiveInto.
    static ArchiveUnpacker unpackerFor(const std::string& product, const std::string& module);

private:
    std::shared_ptr<ArchiveDropContext> context;
    std::shared_ptr<AM_FileArchive::SharedProgress> progress;
    bool taken = false;
};
