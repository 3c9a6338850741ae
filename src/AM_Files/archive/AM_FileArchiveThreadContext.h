#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AM_Files/archive/AM_FileArchiveLog.h"
#include "AM_Files/archive/AM_FileArchiveProgress.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"

class AM_ViewMan;

// What connects an archive task's thread with the editor's GUI thread: the task's inputs and results, a
// question the task puts to the user and waits for, and the news that it has ended. The editor's receiver
// creates a context, starts the task with it and polls it on every GUI tick (answerPendingQuestion, then
// finishIfEnded); the task asks with askGui and ends with its exit function (makeTaskExitFunction).
namespace AM_FileArchive {

enum class TaskState : int {
    Working = 0,       // no question asked yet
    Answered = 1,      // working on after the GUI answered a question
    WaitingForGui = 2, // a question is open
    Ended = 3,         // the task has ended
};

// How a task treats files that exist at the destination; what each means is the task's.
enum class ConflictDecision : int {
    Stop = 0,
    Skip = 1,
    ReplaceWithoutBackup = 2,
    Replace = 3, // the install task backs the old files up first
    Ask = 4,     // ask the user at the first conflict
};

class ThreadContext {
public:
    ThreadContext() = default;
    // Joins the worker first when it still runs, unless the worker itself drops the last reference: a
    // thread never joins itself, so then the worker is let go.
    virtual ~ThreadContext();
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;

    // [GUI thread] Runs after the worker has been joined; the task's results are complete by then.
    virtual void onFinished() {}

    // [any thread]
    TaskState getState() const { return static_cast<TaskState>(state.load()); }

    // [worker thread] Hands `question` to the GUI thread and waits until it has run there; the question
    // stores its answer in the context (a decision field), which the task reads after this returns. Once
    // the GUI has let the task go (releaseGui), the question runs at once on the task's thread and gets the
    // answer of a closed dialog.
    void askGui(std::function<void()> question);

    // [GUI thread] Runs an open question (it may show a modal dialog) and wakes the task. True when one ran.
    // A question whose dialog answers on a later tick (see ask) stays open and the task waits on: false.
    bool answerPendingQuestion();

    // [not the audio thread] Only inside a question. The dialog's answer to the question: "" without a
    // dialog (a closed one), nothing when the dialog will answer on a later tick: the question then returns
    // without acting and is run again by a later answerPendingQuestion.
    std::optional<std::string> ask(const std::string& text, const std::string& secondText,
                                   const std::vector<std::string>& options);

    // [GUI thread] The GUI goes and will answer nothing more: an open question gets the answer of a
    // closed dialog now and every later one on the task's thread, so that the task runs on to its end
    // without the GUI and nothing on the GUI side waits for it.
    void releaseGui();

    // [worker thread] The task's last act on every way out (through its exit function).
    void markEnded() { state.store(static_cast<int>(TaskState::Ended)); }

    // [GUI thread] Once the task has ended: joins the worker and runs onFinished, once. True when that
    // happened in this call.
    bool finishIfEnded();

    // [GUI thread] Waits until the worker has returned; nothing without one, or on the worker itself. A
    // task told to stop by its own flag returns soon, and the context's results are complete afterwards.
    void joinWorker();

    // [GUI thread] The task's thread, kept to be joined.
    void setWorker(std::thread thread) { worker = std::move(thread); }

    // [GUI thread] Shows a modal option dialog (text, second text, option labels) and answers the label
    // chosen, "" when it was closed; a GUI whose dialogs answer on a later tick answers nothing until it
    // has the answer. Set by the starter before the task starts; a question without it takes the answer
    // "".
    using Dialog = std::function<std::optional<std::string>(
        const std::string& text, const std::string& secondText, const std::vector<std::string>& options)>;
    Dialog showDialog;

private:
    std::atomic<int> state{static_cast<int>(TaskState::Working)};
    std::mutex mutex;
    std::condition_variable answered;
    std::function<void()> guiFunction;
    std::thread worker;
    bool finished = false;    // onFinished has run; GUI thread only
    bool guiReleased = false; // under the mutex
    bool deferred = false;    // the question's dialog answers later; under the mutex
};

// The running product's names as the archive tasks check and install against them: maker, component
// name (the product) and product name (the sub-product) of its description, and its instrument flag.
struct ProductNames {
    std::string maker;
    std::string product;
    std::string subProduct;
    std::uint8_t productFlag = 0;
};
ProductNames productNamesOf(const ProcessDescription& description);

// The install task's context. The task writes the results; the GUI reads them in onFinished, after the
// worker has been joined.
class InstallThreadContext : public ThreadContext {
public:
    // Runs `completion` (set by the receiver before the task starts).
    void onFinished() override;

    int decision = static_cast<int>(ConflictDecision::Replace);
    std::vector<std::string> replacedPresetFiles; // preset files the install overwrote
    std::vector<std::string> newPresetFiles;      // preset files the install added
    std::set<std::string> changedModules;         // modules whose content changed
    std::vector<std::string> titles;              // titles of the installed sets, in install order
    std::function<void()> completion;
    ProductNames names;
    int errorCount = 0;
    std::string firstError;
    int copiedFiles = 0;       // files written
    int unchangedFiles = 0;    // files that held the member's content already
    int keptFiles = 0;         // existing files (or folders) left in place by Skip or as another kind
    bool hadConflicts = false; // files that existed differed (the completion reports the backup)
};

// The unpack task's context.
class PackThreadContext : public ThreadContext {
public:
    int decision = static_cast<int>(ConflictDecision::Stop);
};

// The pack and verify tasks' context.
class VerifyThreadContext : public PackThreadContext {
public:
    // Writes each report into ".ziv-soundset-log.txt" inside its verified folder (replacing an older
    // log, a plain file of that one name), or to the standard error stream when that file cannot be
    // written or the name is taken by anything else (a link, a second name of another file, a FIFO),
    // which stays untouched. A written log with
    // problems (any log when verifyOnly is 1) is opened with the desktop's opener, where there is one.
    void onFinished() override;

    ProductNames names;
    std::vector<VerifyReport> reports;
    int verifyOnly = 0; // 1 for a verify run, 0 for a pack run
    AM_ViewMan* viewManager = nullptr;
};

// The path of a report's verify log.
std::filesystem::path verifyLogPath(const std::filesystem::path& archivePath);

// The function a task runs last on every way out: the progress is finished, then the context ended.
std::function<void()> makeTaskExitFunction(std::shared_ptr<Progress> progress,
                                           std::shared_ptr<ThreadContext> context);

// [GUI thread] Starts `body` on a thread named `threadName` and stores the thread as the context's
// worker. The body must end by running its exit function; one that throws instead is ended here (with a
// log line). When no thread can be started, the task is ended at once (progress finished, context ended,
// a log line) so that the receiver is not left waiting, and the answer is false.
bool startTask(const std::shared_ptr<ThreadContext>& context, const std::shared_ptr<Progress>& progress,
               const std::string& threadName, std::function<void()> body);

} // namespace AM_FileArchive
