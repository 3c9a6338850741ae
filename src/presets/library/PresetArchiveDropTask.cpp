/*
 * Runs an unpacker over the dropped archives on a worker thread and hands the collected result
 * back once. The constructor starts the worker, which fills the outcome inside the shared context;
 * takeOutcome polls from the GUI side and moves that outcome out once the context reports the end.
 */
#include "presets/library/PresetArchiveDropTask.h"

#include "AM_Files/archive/AM_FileArchiveProgress.h"
#include "AM_Files/archive/AM_FileArchiveThreadContext.h"

namespace fs = std::filesystem;

// The task's flag to stop and its outcome: the worker writes the outcome, the GUI reads it after the
// join.
class ArchiveDropContext final : public AM_FileArchive::ThreadContext {
public:
    std::atomic<bool> stop{false};
    ArchiveDropOutcome outcome;
};

ArchiveDropTask::ArchiveDropTask(fs::path destination, std::vector<fs::path> archives, ArchiveUnpacker unpack)
    : context(std::make_shared<ArchiveDropContext>()), progress(AM_FileArchive::makeSharedProgress()) {
    progress->setItemCount(static_cast<int>(archives.size()));
    // The worker uses a plain pointer, which stays valid because the destructor joins it before
    // `context` is released.
    ArchiveDropContext* task = context.get();
    const std::function<void()> exit = AM_FileArchive::makeTaskExitFunction(progress, context);
    AM_FileArchive::startTask(
        context, progress, "ArchiveDrop",
        [task, exit, progress = progress, destination = std::move(destination),
         archives = std::move(archives), unpack = std::move(unpack)] {
            ArchiveDropOutcome& outcome = task->outcome;
            const DropRefusal refuse = [&outcome](const std::string& title, const std::string& text) {
                outcome.refusals.emplace_back(title, text);
            };
            for (std::size_t index = 0; index < archives.size(); ++index) {
                // Ends the loop between archives; the same flag goes to the unpacker for a stop
                // within one.
                if (task->stop.load()) break;
                progress->setCurrentItem(static_cast<int>(index));
                // Keeps an earlier success: true followed by a refused archive's false stays true.
                outcome.unpacked |= unpack(outcome.written, destination, archives[index], refuse, task->stop);
            }
            if (outcome.unpacked) outcome.files = filesAtOrBelow(outcome.written);
            exit();
        });
}

ArchiveDropTask::~ArchiveDropTask() {
    // Set before the join, which would otherwise wait for the remaining archives.
    context->stop.store(true);
    context->releaseGui();
    context->joinWorker();
}

std::optional<ArchiveDropOutcome> ArchiveDropTask::takeOutcome() {
    // `taken` is tested first, so a moved-out outcome is never handed over again.
    if (taken || !context->finishIfEnded()) return std::nullopt;
    taken = true;
    return std::move(context->outcome);
}

ArchiveUnpacker ArchiveDropTask::unpackerFor(const std::string& product, const std::string& module) {
    // Captures copies of both strings, since the worker calls this after the caller has returned.
    return
        [product, module](std::vector<fs::path>& written, const fs::path& destination,
                          const fs::path& archive, const DropRefusal& refuse, const std::atomic<bool>& stop) {
            return unpackArchiveInto(written, destination, archive, product, module, refuse, &stop);
        };
}
