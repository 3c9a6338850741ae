/*
 * Runs an archive task on its own thread and lets it exchange questions and results with the GUI
 * thread. startTask launches the body; a question travels through guiFunction under the mutex, and
 * the state going from WaitingForGui to Answered lets the worker go on. Once the state is Ended,
 * finishIfEnded joins the thread and only then calls onFinished, so the plain result fields need
 * no lock there. For a verify context that last step turns the reports into log files.
 */
#include "AM_Files/archive/AM_FileArchiveThreadContext.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>

#include "AM_Files/fs/AM_PathUtils.h"
#include "platform/posix/FileAccess.h"
#include "platform/posix/ShellOpen.h"

namespace AM_FileArchive {
namespace {

namespace fs = std::filesystem;

constexpr char kVerifyLogName[] = ".ziv-soundset-log.txt";

// unique_ptr skips its deleter for a null pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string nameField(const char (&field)[ProcessDescription::kNameSize]) {
    // The length is bounded because a name that fills the whole field has no terminating zero.
    return std::string(field, strnlen(field, ProcessDescription::kNameSize));
}

} // namespace

ThreadContext::~ThreadContext() {
    if (!worker.joinable()) return;
    // Joining itself would throw, and destroying a std::thread that is still joinable ends the
    // program, so one of the two branches has to run.
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach();
    else
        worker.join();
}

void ThreadContext::askGui(std::function<void()> question) {
    std::unique_lock guard(mutex);
    // releaseGui sets this flag under the same mutex, so a question is either already open for it
    // to answer or sees the flag here. Both ways of running a question hold the mutex, so a
    // question must not call askGui itself.
    if (guiReleased) {
        question();
        return;
    }
    guiFunction = std::move(question);
    state.store(static_cast<int>(TaskState::WaitingForGui));
    // Waiting gives up the mutex, which lets answerPendingQuestion in; the state is tested again
    // after each wake-up because a wait can also end without a notification.
    answered.wait(guard, [this] { return getState() == TaskState::Answered; });
}

bool ThreadContext::answerPendingQuestion() {
    std::unique_lock guard(mutex);
    if (getState() != TaskState::WaitingForGui) return false;
    if (guiFunction) guiFunction();
    // A deferred question keeps guiFunction and the WaitingForGui state, so the next tick runs the
    // same question again.
    if (deferred) {
        deferred = false;
        return false;
    }
    guiFunction = nullptr;
    state.store(static_cast<int>(TaskState::Answered));
    guard.unlock();
    answered.notify_one();
    return true;
}

std::optional<std::string> ThreadContext::ask(const std::string& text, const std::string& secondText,
                                              const std::vector<std::string>& options) {
    if (!showDialog) return std::string();
    std::optional<std::string> answer = showDialog(text, secondText, options);
    deferred = !answer;
    return answer;
}

void ThreadContext::releaseGui() {
    {
        const std::lock_guard guard(mutex);
        guiReleased = true;
        showDialog = nullptr;
    }
    // Called after the block above has closed, since this call locks the same non-recursive mutex.
    answerPendingQuestion();
}

void ThreadContext::joinWorker() {
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
}

bool ThreadContext::finishIfEnded() {
    if (finished || getState() != TaskState::Ended) return false;
    // The state turns to Ended before the thread function has returned, so the join waits for the
    // remainder.
    if (worker.joinable()) worker.join();
    finished = true;
    onFinished();
    return true;
}

ProductNames productNamesOf(const ProcessDescription& description) {
    return {nameField(description.makerName), nameField(description.componentName),
            nameField(description.productName), description.isInstrument};
}

void InstallThreadContext::onFinished() {
    if (completion) completion();
}

fs::path verifyLogPath(const fs::path& archivePath) {
    std::string folder = archivePath.string();
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return fs::path(folder) / kVerifyLogName;
}

void VerifyThreadContext::onFinished() {
    for (const VerifyReport& report : reports) {
        const fs::path path = verifyLogPath(report.archivePath);
        // Never through a link or a second name planted in the checked folder: the log replaces only a
        // plain file of its own name.
        std::unique_ptr<std::FILE, FileCloser> file(platform::openOwnFileForWriting(path));
        if (!file) logDebug("could not write the verify log {} - {}", path, std::strerror(errno));
        writeVerifyLog(file ? file.get() : stderr, report);
        if (!file) continue;
        // Closed before the viewer starts, so that the buffered text is on file when it reads the
        // log.
        file.reset();
        if (report.problems.empty() && verifyOnly != 1) continue;
        // Shown in the desktop's viewer for text; without one the log stays where it is.
        if (const std::error_code error = platform::openWithDesktop(fs::absolute(path)))
            logDebug("could not open the verify log {} - {}", path, error.message());
    }
}

std::function<void()> makeTaskExitFunction(std::shared_ptr<Progress> progress,
                                           std::shared_ptr<ThreadContext> context) {
    return [progress = std::move(progress), context = std::move(context)] {
        // The progress comes first: whoever sees the state Ended also finds the progress finished.
        progress->setFinished();
        context->markEnded();
    };
}

bool startTask(const std::shared_ptr<ThreadContext>& context, const std::shared_ptr<Progress>& progress,
               const std::string& threadName, std::function<void()> body) {
    try {
        // Weak references leave ownership to the caller and the body, so this wrapper does not
        // keep the context alive after the body is dropped.
        const std::weak_ptr<ThreadContext> weakContext = context;
        const std::weak_ptr<Progress> weakProgress = progress;
        // The context must not hold an unjoined worker here: assigning over a joinable std::thread
        // ends the program.
        context->setWorker(
            std::thread([threadName, weakContext, weakProgress, body = std::move(body)]() mutable {
                AM_STD::setThreadName(threadName);
                try {
                    body();
                } catch (const std::exception& error) {
                    // A task body that throws past its own handling still ends, or no later task could start.
                    logDebug("ERROR: task {} failed - {}", threadName, error.what());
                    if (const auto progress = weakProgress.lock()) progress->setFinished();
                    if (const auto context = weakContext.lock()) context->markEnded();
                }
                body = nullptr; // the task's arguments go with its thread
            }));
        return true;
    } catch (const std::system_error& error) {
        logDebug("ERROR: Could not start the thread {} - {}", threadName, error.what());
        makeTaskExitFunction(progress, context)();
        return false;
    }
}

} // namespace AM_FileArchive
