/*
 * Runs archive tasks on real threads and checks how they work with the GUI side, which the test's
 * own thread plays. A task is started with a shared context and progress, may hand questions to
 * the GUI thread, and normally calls the exit function last. The GUI side must keep ticking or
 * polling finishIfEnded, since questions are answered and onFinished runs from there. Further
 * tests cover concurrent progress reads, a task that outlives the GUI's reference and a task that
 * throws.
 */
#include "AM_Files/archive/AM_FileArchiveThreadContext.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TaskTicks.h"

namespace {

using namespace std::chrono_literals;
using AM_FileArchive::ConflictDecision;
using AM_FileArchive::TaskState;

// Counts the runs of onFinished and remembers the thread, so the tests can prove that it ran once
// and on the GUI thread.
class RecordingContext : public AM_FileArchive::PackThreadContext {
public:
    void onFinished() override {
        ++finishedRuns;
        finishedOn = std::this_thread::get_id();
    }

    int finishedRuns = 0;
    std::thread::id finishedOn;
    std::vector<int> answersSeen; // written by the task, read after the join
};

} // namespace

TEST(ArchiveTaskContextThreads, TwoQuestionsInARowAreEachAnsweredOnTheGuiThreadBeforeTheTaskGoesOn) {
    const auto context = std::make_shared<RecordingContext>();
    const auto progress = AM_FileArchive::makeSharedProgress();
    const std::thread::id gui = std::this_thread::get_id();
    // The questions and the checks may touch these from different threads, hence the atomics.
    std::atomic<int> questionsRun{0};
    std::atomic<bool> questionsOnGui{true};
    const auto exit = AM_FileArchive::makeTaskExitFunction(progress, context);
    // Locals are captured by reference, so the test has to see the task finish before it returns.
    // The exit function is captured by value.
    ASSERT_TRUE(AM_FileArchive::startTask(context, progress, "com.zivo.unpack-soundarchive", [&, exit] {
        for (const ConflictDecision answer : {ConflictDecision::Skip, ConflictDecision::Replace}) {
            // The call returns after the question has run on the GUI thread, so the decision read
            // below is the answer to this question and not the previous one.
            context->askGui([&, answer] {
                questionsOnGui = questionsOnGui && std::this_thread::get_id() == gui;
                ++questionsRun;
                context->decision = static_cast<int>(answer);
            });
            context->answersSeen.push_back(context->decision);
        }
        exit();
    }));
    ASSERT_TRUE(tickUntilFinished(*context, 5s));
    EXPECT_EQ(questionsRun, 2);
    EXPECT_TRUE(questionsOnGui);
    // Skip has the value 1 and Replace 3, in the order asked.
    EXPECT_EQ(context->answersSeen, (std::vector<int>{1, 3}));
    EXPECT_EQ(context->finishedRuns, 1);
    EXPECT_EQ(context->finishedOn, gui);
    EXPECT_TRUE(progress->isFinished());
    EXPECT_FALSE(context->finishIfEnded()) << "onFinished runs once";
    EXPECT_EQ(context->finishedRuns, 1);
}

// The writer changes message, item and percentage 2000 times while this thread reads them. A torn
// message would lose its prefix or closing quote, and an item number must not go backwards.
TEST(ArchiveTaskContextThreads, ProgressIsReadWholeWhileTheTaskWritesIt) {
    const auto context = std::make_shared<RecordingContext>();
    const auto progress = AM_FileArchive::makeSharedProgress();
    constexpr int kSteps = 2000;
    const auto exit = AM_FileArchive::makeTaskExitFunction(progress, context);
    ASSERT_TRUE(AM_FileArchive::startTask(context, progress, "com.zivo.pack-archive", [progress, exit] {
        progress->setItemCount(kSteps);
        for (int step = 1; step <= kSteps; ++step) {
            progress->setMessage("packing '" + std::to_string(step) + "'");
            progress->setCurrentItem(step);
            progress->setProgress(100.0f * static_cast<float>(step) / kSteps);
        }
        exit();
    }));
    int lastItem = 0;
    bool wellFormed = true;
    // Polling finishIfEnded doubles as the loop's end condition, so the final values are checked
    // after the task has ended.
    while (!context->finishIfEnded()) {
        const std::string message = progress->getMessage();
        // An empty message is allowed because the first read can come before the task has set one.
        wellFormed =
            wellFormed && (message.empty() || (message.starts_with("packing '") && message.ends_with("'")));
        const int item = progress->getCurrentItem();
        EXPECT_GE(item, lastItem);
        lastItem = item;
    }
    EXPECT_TRUE(wellFormed);
    EXPECT_EQ(progress->getMessage(), "packing '2000'");
    // The message list is kept in full and holds one entry more than the 2000 set by the loop.
    EXPECT_EQ(progress->getMessages().size(), static_cast<std::size_t>(kSteps + 1));
    EXPECT_FLOAT_EQ(progress->getProgress(), 100.0f);
}

TEST(ArchiveTaskContextThreads, ATaskHoldingTheLastReferenceLetsItsOwnThreadGoInsteadOfJoiningIt) {
    std::atomic<bool> destroyed{false};
    // The destructor sets the flag, which makes the context's end visible after the test has given
    // up its pointer. The flag must outlive the context.
    struct Watched : AM_FileArchive::InstallThreadContext {
        explicit Watched(std::atomic<bool>& flag) : flag(flag) {}
        ~Watched() override { flag = true; }
        std::atomic<bool>& flag;
    };
    auto context = std::make_shared<Watched>(destroyed);
    const auto progress = AM_FileArchive::makeSharedProgress();
    std::atomic<bool> release{false};
    ASSERT_TRUE(
        AM_FileArchive::startTask(context, progress, "com.zivo.install-soundarchive",
                                  [held = std::shared_ptr<AM_FileArchive::ThreadContext>(context), &release,
                                   exit = AM_FileArchive::makeTaskExitFunction(progress, context)] {
                                      while (!release)
                                          std::this_thread::sleep_for(1ms);
                                      exit();
                                  }));
    context.reset(); // the GUI side lets go first
    // Set after the reset; the other way round, the task could finish first and leave this thread
    // with the last reference.
    release = true;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // With the context pointer gone there is nothing to tick or join, so the flag is polled, with
    // a deadline that turns a hang into a failed check.
    while (!destroyed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(destroyed) << "the context went with the task's thread, which did not wait for itself";
    EXPECT_TRUE(progress->isFinished());
}

TEST(ArchiveTaskContextThreads, ATaskThatThrowsStillEnds) {
    const auto context = std::make_shared<AM_FileArchive::InstallThreadContext>();
    const auto progress = AM_FileArchive::makeSharedProgress();
    bool completed = false;
    // Set before the start so that even a task that ends at once finds it.
    context->completion = [&completed] { completed = true; };
    // The task never calls an exit function; the exception alone must lead to the ended state and
    // still run the completion.
    ASSERT_TRUE(AM_FileArchive::startTask(context, progress, "com.zivo.install-soundarchive",
                                          [] { throw std::runtime_error("disk gone"); }));
    ASSERT_TRUE(tickUntilFinished(*context, 5s));
    EXPECT_TRUE(completed);
    EXPECT_EQ(context->getState(), TaskState::Ended);
}
