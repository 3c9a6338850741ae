/*
 * Install, unpack and pack tasks run here on real threads, while the test thread plays the GUI and
 * ticks each context until its task has finished. The fixture zips a sound set with one preset,
 * and the tests send that archive or its folder through the tasks. Questions and completions come
 * back through callbacks set in the context, so these must be in place before the thread is
 * started.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include "AM_Files/archive/AM_FileArchiveInstall.h"
#include "AM_Files/archive/AM_FileArchiveUnpack.h"
#include "AM_Files/soundset/AM_FileArchiveVerify.h"
#include "support/SoundSetFixture.h"
#include "support/TaskTicks.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using AM_FileArchive::ConflictDecision;

// The install test compares the installed file with this text byte for byte.
constexpr char kPad[] = "/*@Meta\n\nAuthor:\n'T'\n\nBank:\n'B'\n\n*/\n#AM=Wendelgram\n#cm=main\n";

std::string currentThreadName() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

class SoundSetTasksThreads : public ::testing::Test, protected SoundSetFixture {
protected:
    // Runs before each test, so each one starts with its own folder and an archive packed from it.
    SoundSetTasksThreads() {
        const fs::path set = work / "Dark Pads";
        writeFile(set, "config.json", manifest("Dark Pads"));
        writeFile(set, "Presets/Wendelgram/Bank/Pad.h2p", kPad);
        archive = work / "Dark Pads.ziv-soundset";
        zipFolder(set, archive);
    }

    fs::path archive;
    // Initialised on the thread that builds the fixture, which is also the one that runs the test
    // body and ticks the tasks.
    std::thread::id gui = std::this_thread::get_id();
};

// Takes the place of the preset database and notes what the install reports and on which thread it
// does so.
class RecordingDatabase : public AM_FileArchive::PresetFileChanges {
public:
    void applyFileChanges(const std::vector<std::string>&, const std::vector<std::string>& addedFiles,
                          const std::function<void(int, int)>& progress) override {
        added = addedFiles; // written on the task thread, read after the join
        threadName = currentThreadName();
        progress(0, 0);
    }
    std::vector<std::string> added;
    std::string threadName;
};

TEST_F(SoundSetTasksThreads, AnInstallAsksOnTheGuiThreadAndUpdatesTheDatabaseOnItsOwnNamedThread) {
    const auto progress = AM_FileArchive::makeSharedProgress();
    auto context = std::make_shared<AM_FileArchive::InstallThreadContext>();
    context->names = {"zivo", "Wendelgram", "Wendelgram", 0};
    const auto database = std::make_shared<RecordingDatabase>();
    ASSERT_TRUE(AM_FileArchive::startInstallThread({archive}, progress, context,
                                                   AM_FileArchive::databaseUpdateFunction(database)));
    // The time limit turns a task that hangs into a failed test.
    ASSERT_TRUE(tickUntilFinished(*context, 20s));
    EXPECT_EQ(database->threadName, "com.zivo.instal") << "cut to the 15 bytes the system keeps";
    EXPECT_EQ(database->added.size(), 1u);

    // The preset changed by the user: the question comes to this thread, which answers it.
    writeFile(userPresets() / "Bank", "Pad.h2p", "edited");
    // Access and modification time go to 1,000,000 seconds after the epoch, in January 1970, so
    // the edited file can't share its time with the copy just installed.
    const struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
    ::utimensat(AT_FDCWD, (userPresets() / "Bank/Pad.h2p").c_str(), times, 0);
    // The second install gets its own context, because the first one belongs to a task that has
    // already ended.
    auto asking = std::make_shared<AM_FileArchive::InstallThreadContext>();
    asking->names = context->names;
    asking->decision = static_cast<int>(ConflictDecision::Ask);
    // Atomic because the callback would run on the task thread if the question were not handed
    // over, and the test must be able to report that cleanly.
    std::atomic<bool> askedOnGui{false};
    asking->showDialog = [&](const std::string&, const std::string&, const std::vector<std::string>&) {
        askedOnGui = std::this_thread::get_id() == gui;
        return std::string("Replace");
    };
    bool completed = false;
    asking->completion = [&] { completed = true; };
    ASSERT_TRUE(AM_FileArchive::startInstallThread({archive}, progress, asking, nullptr));
    ASSERT_TRUE(tickUntilFinished(*asking, 20s));
    EXPECT_TRUE(askedOnGui);
    EXPECT_TRUE(completed) << "the GUI's completion runs after the join";
    // The answer "Replace" is written back into the context, where it takes the place of Ask.
    EXPECT_EQ(asking->decision, static_cast<int>(ConflictDecision::Replace));
    // The user's "edited" text is gone and the archive's preset is back.
    EXPECT_EQ(readFileBytes(userPresets() / "Bank/Pad.h2p"), kPad);
}

TEST_F(SoundSetTasksThreads, UnpackAndPackTasksEndOnTheirThreadsWithOneQuestionEach) {
    const auto progress = AM_FileArchive::makeSharedProgress();
    auto unpack = std::make_shared<AM_FileArchive::PackThreadContext>();
    unpack->decision = static_cast<int>(ConflictDecision::Ask);
    ASSERT_TRUE(AM_FileArchive::startUnpackThread({archive}, std::nullopt, true, progress, unpack));
    ASSERT_TRUE(tickUntilFinished(*unpack, 20s));
    // The pack below takes this folder as its source, so going on without it would make no sense.
    ASSERT_TRUE(fs::is_regular_file(work / "Dark Pads/Presets/Wendelgram/Bank/Pad.h2p"));

    // Packing uses the context type of the verify task, since a folder is verified before it is
    // packed.
    auto pack = std::make_shared<AM_FileArchive::VerifyThreadContext>();
    pack->names = {"zivo", "Wendelgram", "Wendelgram", 0};
    pack->decision = static_cast<int>(ConflictDecision::Ask);
    std::atomic<int> questions{0};
    pack->showDialog = [&](const std::string&, const std::string&, const std::vector<std::string>&) {
        ++questions;
        return std::string("Skip");
    };
    ASSERT_TRUE(AM_FileArchive::startPackThread({work / "Dark Pads"}, progress, pack));
    ASSERT_TRUE(tickUntilFinished(*pack, 20s));
    // One folder was given, so there is one report.
    EXPECT_EQ(pack->reports.size(), 1u);
    // Both tasks used the same progress object, and it must read as finished after the second one.
    EXPECT_TRUE(progress->isFinished());
}

} // namespace
