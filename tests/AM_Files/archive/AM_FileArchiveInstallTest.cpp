/*
 * Runs sound set installs end to end against a scratch data folder and checks what is left on the
 * disk, in the receipt, in the progress message and in the database call. A fixture builds one
 * small set, zips it and offers a single install call that runs the task on the test's thread,
 * while a second thread answers conflict questions. Many tests install once, then alter a file's
 * bytes, its write time or the receipt, and install again. Write times matter as much as bytes
 * there, because a time inside the receipt's window keeps the file from being read. Further tests
 * kill the install at a chosen step, feed it malformed archives, awkward member names and links,
 * or call single helpers without an install.
 */
#include "AM_Files/archive/AM_FileArchiveInstall.h"

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <fstream>
#include <optional>

#include "AM_Files/archive/AM_FileArchiveManifest.h"
#include "support/KilledAtStep.h"
#include "support/LogCapture.h"
#include "support/SoundSetFixture.h"

namespace {

namespace fs = std::filesystem;
using AM_FileArchive::ConflictDecision;

// The database as the install sees it: every call recorded.
class RecordingDatabase : public AM_FileArchive::PresetFileChanges {
public:
    // The two lists are overwritten by each call while the counter adds up, so after several
    // installs the lists describe the last call alone. A test that wants the count of one install
    // sets `calls` back to 0 before it.
    void applyFileChanges(const std::vector<std::string>& updatedFiles,
                          const std::vector<std::string>& addedFiles,
                          const std::function<void(int, int)>& progress) override {
        ++calls;
        updated = updatedFiles;
        added = addedFiles;
        // Progress takes the last index first and the current one second: one updated and two
        // added files give (2, 0), (2, 1), (2, 2). With no files `last` is -1 and the loop reports
        // nothing.
        const int last = static_cast<int>(updatedFiles.size() + addedFiles.size()) - 1;
        for (int index = 0; index <= last; ++index)
            progress(last, index);
    }

    int calls = 0;
    std::vector<std::string> updated;
    std::vector<std::string> added;
};

// What the archive holds for Pad.h2p. Tests recognise the installed preset by these exact bytes,
// so a user's edit in a test must differ from them.
constexpr char kPad[] = "#AM=Wendelgram\nPad preset\n";

// The names in `folder`, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order. Sorting lets callers compare with a literal list,
    // and it puts a name with a leading dot before the presets, which the killed-install test
    // relies on.
    std::sort(names.begin(), names.end());
    return names;
}

// The regular files below `folder` (none when it is missing) whose content is `bytes`.
int filesHolding(const fs::path& folder, const std::string& bytes) {
    int count = 0;
    // The overloads taking an error code do not throw: a missing folder gives an end iterator, and
    // so a count of 0. The step to the next entry uses the same code, so a failure halfway ends
    // the loop as well.
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
        if (entry->is_regular_file() && readFileBytes(entry->path()) == bytes) ++count;
    return count;
}

class SoundSetInstall : public ::testing::Test, protected SoundSetFixture {
protected:
    // Four members are meant to be installed: two presets, one module preset and one tuning. The
    // counts in the expected messages add up to these four. The dot file, Info.plist and the
    // __MACOSX entry are there to be ignored and must show up in no count.
    SoundSetInstall() {
        const fs::path set = work / "Dark Pads";
        writeFile(set, "config.json", manifest("Dark Pads"));
        writeFile(set, "Presets/Wendelgram/Bank/Pad.h2p", kPad);
        writeFile(set, "Presets/Wendelgram/Bank/Lead.h2p", "#AM=Wendelgram\nLead\n");
        writeFile(set, "Modules/Echo/Echo.txt", "module preset");
        writeFile(set, "Tunefiles/Just.tun", "tuning");
        writeFile(set, "Tunefiles/.hidden", "hidden");
        writeFile(set, "Tunefiles/Info.plist", "plist");
        writeFile(set, "__MACOSX/Presets/._Pad.h2p", "resource fork");
        archive = work / "Dark Pads.ziv-soundset";
        zipFolder(set, archive);
    }

    // Shares ownership of the context and the progress with the task, so a test can still read
    // both after the install has ended.
    struct Run {
        bool result = false;
        std::shared_ptr<AM_FileArchive::InstallThreadContext> context;
        std::shared_ptr<AM_FileArchive::SharedProgress> progress;
    };

    // Runs one install of `archive` to its end. `decision` is an int because the context stores it
    // that way, and `answer` is what the dialog returns should the install ask. Each call makes a
    // fresh context and progress, while the database and `questions` carry over from one call to
    // the next.
    Run install(int decision = static_cast<int>(ConflictDecision::Replace), const std::string& answer = "") {
        Run run{false, std::make_shared<AM_FileArchive::InstallThreadContext>(),
                AM_FileArchive::makeSharedProgress()};
        // The first two names are also the ones `receiptValue` looks the receipt up by; change
        // them in both places.
        run.context->names = {"zivo", "Wendelgram", "Wendelgram", 0};
        run.context->decision = decision;
        // Records the question's text before answering, so a test can tell both what was asked and
        // how often. The expected options pin their order too.
        run.context->showDialog = [answer, this](const std::string& text, const std::string&,
                                                 const std::vector<std::string>& options) {
            questions.push_back(text);
            EXPECT_EQ(options, (std::vector<std::string>{"Replace", "Skip", "Stop"}));
            return answer;
        };
        // The question runs where the GUI would run it; this test calls the task on its own thread.
        std::thread gui([&run] {
            // Polls until the task reports Ended, sleeping a millisecond whenever no question is
            // pending. An install that returned without reaching Ended would leave this loop
            // running and the join below waiting for ever, so each way out of the task has to set
            // that state.
            while (run.context->getState() != AM_FileArchive::TaskState::Ended)
                if (!run.context->answerPendingQuestion())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        run.result = AM_FileArchive::installArchives({archive}, false, run.progress, run.context,
                                                     AM_FileArchive::databaseUpdateFunction(database));
        // The thread holds a reference to the local `run`, so it must be finished before the
        // function returns. After the join the test can also read `questions` without a race.
        gui.join();
        return run;
    }

    // Sets the access and the modification time alike, in whole seconds. The assertion needs a
    // void function, and a failure leaves only this helper: the calling test carries on, marked as
    // failed.
    static void setWriteTime(const fs::path& path, std::int64_t seconds) {
        const struct utimbuf times { static_cast<time_t>(seconds), static_cast<time_t>(seconds) };
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }

    // Reads one date of the receipt for the title "Dark Pads". Without a receipt the result is -1,
    // which no real time equals, so a check for a value above 0 also proves that the receipt
    // exists.
    std::int64_t receiptValue(const char* key) const {
        const auto receipt = AM_FileArchive::readInstallReceipt("zivo", "Wendelgram", "Dark Pads");
        return receipt ? (*receipt)[key].get<std::int64_t>() : -1;
    }

    // The zip built by the constructor, until a test points it at another archive or at an
    // unpacked folder before calling `install`.
    fs::path archive;
    // One object for the whole test, passed to each install, so a second install adds to the same
    // call count.
    std::shared_ptr<RecordingDatabase> database = std::make_shared<RecordingDatabase>();
    // The questions asked so far, in order. Nothing but the test itself clears them between
    // installs.
    std::vector<std::string> questions;
};

TEST_F(SoundSetInstall, PutsEachMemberWhereTheFolderTableSaysWritesTheReceiptAndTellsTheDatabase) {
    const Run run = install();
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFileBytes(userPresets() / "Bank/Pad.h2p"), kPad);
    EXPECT_TRUE(fs::is_regular_file(userPresets() / "Bank/Lead.h2p"));
    // Module presets and tunings land below the data folder under the path they have in the
    // archive, while presets go to the user preset folder without the Presets/Wendelgram part.
    EXPECT_EQ(readFileBytes(data / "Modules/Echo/Echo.txt"), "module preset");
    EXPECT_TRUE(fs::is_regular_file(data / "Tunefiles/Just.tun"));
    EXPECT_FALSE(fs::exists(data / "Tunefiles/.hidden")) << "dot paths are never installed";
    EXPECT_FALSE(fs::exists(data / "Tunefiles/Info.plist"));
    EXPECT_FALSE(fs::exists(data / "__MACOSX"));
    // The module's name is the folder directly below Modules, taken from Modules/Echo/Echo.txt.
    EXPECT_EQ(run.context->changedModules, (std::set<std::string>{"Echo"}));
    EXPECT_EQ(run.context->titles, (std::vector<std::string>{"Dark Pads"}));
    EXPECT_EQ(run.context->errorCount, 0) << run.context->firstError;
    EXPECT_FALSE(run.context->hadConflicts);
    // Copied 4 stands for Pad, Lead, Echo and Just. The ignored members are counted neither as
    // kept nor as errors.
    EXPECT_EQ(run.progress->getMessage(), "soundsets installed (copied 4, unchanged 0, kept 0, errors 0)");
    EXPECT_TRUE(run.progress->isFinished());
    EXPECT_EQ(run.context->getState(), AM_FileArchive::TaskState::Ended);

    // Both dates may be equal when the install is quick, hence no strict comparison. The next
    // check rules out the -1 of a missing receipt, which would satisfy this one on both sides.
    EXPECT_LE(receiptValue("LastInstallDateStarted"), receiptValue("LastInstallDateFinished"));
    EXPECT_GT(receiptValue("LastInstallDateStarted"), 0);

    ASSERT_EQ(database->calls, 1);
    std::vector<std::string> added = database->added;
    // Sorted because the order in which the install reports files is not part of what is checked.
    // The module preset and the tuning are missing from the expected list on purpose: the database
    // hears of the presets alone.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::string>{(userPresets() / "Bank/Lead.h2p").string(),
                                               (userPresets() / "Bank/Pad.h2p").string()}));
    EXPECT_TRUE(database->updated.empty());
    for (const auto& entry : fs::recursive_directory_iterator(data))
        EXPECT_EQ(entry.path().filename().string().find(".wendelgram-"), std::string::npos)
            << "no temporary file is left: " << entry.path();
}

TEST_F(SoundSetInstall, ASecondInstallInsideTheReceiptsTimeWindowReadsNoFileAndIsAlreadyInstalled) {
    ASSERT_TRUE(install().result);
    // Changed bytes under a write time inside the window: only a install that reads the file would notice.
    const fs::path pad = userPresets() / "Bank/Pad.h2p";
    writeFile(pad.parent_path(), "Pad.h2p", "changed but dated inside the window");
    // Writing the file gave it the current time, which may lie past the window. The start date
    // itself is the window's lower edge and still counts as inside.
    setWriteTime(pad, receiptValue("LastInstallDateStarted"));
    database->calls = 0;

    const Run again = install();
    EXPECT_TRUE(again.result);
    // The altered file counts among the 4 unchanged ones, since its write time alone decided.
    EXPECT_EQ(again.progress->getMessage(),
              "soundset already installed (copied 0, unchanged 4, kept 0, errors 0)");
    EXPECT_FALSE(again.context->hadConflicts) << "the file was not read";
    EXPECT_EQ(readFileBytes(pad), "changed but dated inside the window");
    EXPECT_EQ(database->calls, 0) << "nothing new for the database";
}

TEST_F(SoundSetInstall, WithoutAReceiptAnIdenticalFileIsRecognisedByItsCrc) {
    ASSERT_TRUE(install().result);
    // Without the receipt there is no time window, and the old write times set below give no hint
    // either. That leaves the content as the one thing that can prove the 4 files identical.
    fs::remove(data / "Receipts/Dark Pads.json");
    for (const auto& entry : fs::recursive_directory_iterator(data))
        if (entry.is_regular_file()) setWriteTime(entry.path(), 1000000);
    const Run again = install();
    EXPECT_EQ(again.progress->getMessage(),
              "soundset already installed (copied 0, unchanged 4, kept 0, errors 0)");
    EXPECT_FALSE(again.context->hadConflicts);
}

TEST_F(SoundSetInstall, AnEditedPresetMovesIntoTheDatedBackupFolderBeforeTheNewOneIsCopied) {
    ASSERT_TRUE(install().result);
    const fs::path pad = userPresets() / "Bank/Pad.h2p";
    writeFile(pad.parent_path(), "Pad.h2p", "my own edit");
    // A hundred seconds past the end of the install puts the file outside the window, so the
    // install has to read it and finds the edit.
    setWriteTime(pad, receiptValue("LastInstallDateFinished") + 100);

    const Run again = install();
    EXPECT_TRUE(again.result);
    EXPECT_TRUE(again.context->hadConflicts);
    EXPECT_EQ(again.progress->getMessage(), "soundsets installed (copied 1, unchanged 3, kept 0, errors 0)");
    EXPECT_EQ(readFileBytes(pad), kPad);
    EXPECT_EQ(again.context->replacedPresetFiles, (std::vector<std::string>{pad.string()}));
    // A replaced preset is reported as updated and not as added. The three unchanged files are not
    // reported again.
    EXPECT_EQ(database->updated, (std::vector<std::string>{pad.string()}));

    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(data / "Backups"))
        backups.push_back(entry.path());
    // The first install replaced nothing and so made no backup folder; this one must come from the
    // second install.
    ASSERT_EQ(backups.size(), 1u);
    // The parts of the date carry no leading zeros: March is M3, December M12, and five minutes
    // past is m5. The reason "install" and the set's title follow the date.
    EXPECT_TRUE(
        std::regex_match(backups[0].filename().string(),
                         std::regex("Y20[0-9]{2}M[1-9][0-2]?D[1-9][0-9]?h[0-9]{1,2}m[0-9]{1,2}s[0-9]{1,2}"
                                    "-install-Dark Pads")))
        << backups[0];
    EXPECT_EQ(readFileBytes(backups[0] / "Presets/Wendelgram/Bank/Pad.h2p"), "my own edit")
        << "the backup keeps the archive's layout";
}

// An install that replaces an edited preset, killed right after each step: the preset's name holds the
// user's file or the new one, each whole; the backup folder or the trash holds the user's file once it was
// kept; the next install removes the new file the killed one left beside the preset, and ends the job.
TEST_F(SoundSetInstall, AnInstallKilledWhileReplacingAPresetLeavesTheOldOrTheNewOneInItsPlace) {
    using platform::ReplacementStep;
    // What the disk must show after each step. After `backedUp` the user's file is found in both
    // places, under its own name and where it is kept, so there is no moment at which the preset's
    // name is empty.
    const struct {
        ReplacementStep step;
        bool newInPlace;
        bool kept;
    } steps[] = {
        {ReplacementStep::written, false, false},
        {ReplacementStep::backedUp, false, true},
        {ReplacementStep::published, true, true},
    };
    ASSERT_TRUE(install().result);
    const fs::path pad = userPresets() / "Bank/Pad.h2p";
    for (const int decision : {static_cast<int>(ConflictDecision::Replace),
                               static_cast<int>(ConflictDecision::ReplaceWithoutBackup)}) {
        // The decision chooses where the user's file is kept: Replace puts it into the Backups
        // folder, ReplaceWithoutBackup into the trash.
        const fs::path keptIn =
            decision == static_cast<int>(ConflictDecision::Replace) ? data / "Backups" : home.trash();
        for (const auto& at : steps) {
            SCOPED_TRACE("decision " + std::to_string(decision) + ", killed after step " +
                         std::to_string(static_cast<int>(at.step)));
            // Emptied in each round, otherwise copies of "my own edit" kept by earlier rounds
            // would add to the count checked below.
            fs::remove_all(keptIn);
            writeFile(pad.parent_path(), "Pad.h2p", "my own edit");
            // A time long before the receipt's start makes the install read the file and find the
            // conflict. With a time inside the window it would skip the preset and never reach the
            // step it is to be killed after.
            setWriteTime(pad, 1000000);
            // The killed install hands back no Run, so the checks that follow look at the disk
            // alone.
            ASSERT_TRUE(killedAfterStep(at.step, [&] { install(decision); }));

            EXPECT_EQ(readFileBytes(pad), at.newInPlace ? kPad : "my own edit");
            EXPECT_EQ(filesHolding(keptIn, "my own edit"), at.kept ? 1 : 0);
            const std::vector<std::string> names = namesIn(pad.parent_path());
            // The temporary starts with a dot and therefore sorts before "Lead.h2p" and "Pad.h2p"
            // as the first of three names. A folder without a leftover is accepted too.
            const bool leftBeside = names.size() == 3 && names[0].starts_with(".Pad.h2p.wendelgram-");
            EXPECT_TRUE(leftBeside || names == (std::vector<std::string>{"Lead.h2p", "Pad.h2p"}))
                << names.size() << " names";

            // Whatever state the kill left, one ordinary install must reach the same end: the new
            // preset in place and exactly two names in the folder.
            const Run next = install(decision);
            EXPECT_TRUE(next.result);
            EXPECT_EQ(readFileBytes(pad), kPad);
            EXPECT_EQ(namesIn(pad.parent_path()), (std::vector<std::string>{"Lead.h2p", "Pad.h2p"}))
                << "the next install removed what the killed one left";
        }
    }
}

// Whether the bytes of `file` still wait in memory for a place on the disk (delayed allocation), which a
// power loss now would lose; nothing where the file system does not tell (FIEMAP, without flushing).
std::optional<bool> waitsForTheDisk(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The answer's header and room for one extent after it.
    alignas(fiemap) unsigned char buffer[sizeof(fiemap) + sizeof(fiemap_extent)] = {};
    // The zeroed buffer leaves the request's flags at 0. Asking for a sync here would make the
    // kernel flush the file first, and the answer would then be "on the disk" for every file.
    auto* map = reinterpret_cast<fiemap*>(buffer);
    // Asks about the whole file but leaves room for a single extent, so the verdict rests on the
    // first extent. That suits the small files these tests write.
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_extent_count = 1;
    const int answered = ::ioctl(fd, FS_IOC_FIEMAP, map);
    ::close(fd);
    // No extent means there is nothing to judge, which is reported as "cannot tell" and not as "on
    // the disk".
    if (answered != 0 || map->fm_mapped_extents == 0) return std::nullopt;
    return (map->fm_extents[0].fe_flags & FIEMAP_EXTENT_DELALLOC) != 0;
}

// A member complete beside its target, the moment before its rename, is on the disk already: a power loss
// after the rename cannot leave an empty file under the name. Told by the file system's delayed allocation
// (ext4), where a file written a moment ago waits in memory unless it was flushed.
TEST_F(SoundSetInstall, EachMemberIsOnTheDiskBeforeItTakesItsName) {
    const fs::path probe = work / "probe";
    std::ofstream(probe, std::ios::binary) << "unflushed";
    // Compared with `true`, both `false` and an empty optional lead to the skip. The test goes on
    // only where an unflushed file is really seen waiting, since elsewhere the check below would
    // prove nothing.
    if (waitsForTheDisk(probe) != true) GTEST_SKIP() << "this file system writes at once or does not tell";
    ASSERT_TRUE(killedAfterStep(platform::ReplacementStep::written, [&] { install(); }));
    int members = 0;
    for (const fs::path& root : {data, userPresets()}) {
        // The install is killed early, so a root may not exist yet, and iterating a missing folder
        // would throw.
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.path().filename().string().find(".wendelgram-") == std::string::npos) continue;
            ++members;
            // An empty optional is not equal to `false`, so a file the system cannot tell about
            // fails here instead of passing unnoticed.
            EXPECT_EQ(waitsForTheDisk(entry.path()), false) << entry.path() << " waits in memory";
        }
    }
    // Guards against a search that finds no temporary at all, in which case the loop would have
    // checked nothing.
    EXPECT_EQ(members, 1) << "the member the install was killed after";
}

TEST_F(SoundSetInstall, TheConflictQuestionDecidesBetweenReplaceSkipAndStop) {
    struct Case {
        const char* answer;
        const char* presetAfter;
        const char* message;
        bool result;
    } cases[] = {
        {"Skip", "my own edit", "soundset already installed (copied 0, unchanged 3, kept 1, errors 0)", true},
        {"", "my own edit", "soundset installation aborted (1 of ", false},
        {"Replace", kPad, "soundsets installed (copied 1, unchanged 3, kept 0, errors 0)", true},
    };
    ASSERT_TRUE(install().result);
    const fs::path pad = userPresets() / "Bank/Pad.h2p";
    // Each round puts the edit back with an old write time, so the preset conflicts again whatever
    // the round before left. With Skip, Pad is the 1 kept file and Lead, Echo and Just are the 3
    // unchanged ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        writeFile(pad.parent_path(), "Pad.h2p", "my own edit");
        setWriteTime(pad, 1000000);
        questions.clear();
        database->calls = 0;
        const Run run = install(static_cast<int>(ConflictDecision::Ask), c.answer);
        EXPECT_EQ(run.result, c.result);
        // The whole list is compared, so the question must be asked exactly once per install.
        EXPECT_EQ(questions, (std::vector<std::string>{
                                 "Items already exist in the location. Do you want to replace them?"}));
        EXPECT_EQ(readFileBytes(pad), c.presetAfter);
        // Compared as a beginning only, because the message of an aborted install goes on after
        // "(1 of ".
        EXPECT_TRUE(run.progress->getMessage().starts_with(c.message)) << run.progress->getMessage();
        EXPECT_EQ(run.context->getState(), AM_FileArchive::TaskState::Ended);
        EXPECT_TRUE(run.progress->isFinished());
        // Skip leaves nothing new to report and a stopped install reports nothing, so Replace is
        // the one answer that leads to a database call.
        EXPECT_EQ(database->calls, c.result && std::string(c.answer) == "Replace" ? 1 : 0)
            << "a stopped install runs no completion";
    }
}

TEST_F(SoundSetInstall, AnArchiveOfIgnoredMembersOnlyCouldNotBeInstalled) {
    const fs::path set = work / "Empty";
    writeFile(set, "config.json", manifest("Empty"));
    writeFile(set, "__MACOSX/a.txt", "x");
    writeFile(set, ".hidden/b.txt", "x");
    archive = work / "Empty.ziv-soundset";
    zipFolder(set, archive);
    const Run run = install();
    // The task itself ran through, so the result is true; that nothing was installed shows in the
    // message and in the missing receipt.
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.progress->getMessage(),
              "could not install soundset (copied 0, unchanged 0, kept 0, errors 0)");
    EXPECT_FALSE(AM_FileArchive::readInstallReceipt("zivo", "Wendelgram", "Empty"))
        << "no receipt for an install of which nothing is in place";
}

// A manifest that is found but not read, and members refused as the archive opens, are reported by their
// real cause.
TEST_F(SoundSetInstall, RefusalsNameTheirRealCause) {
    // The padding is 2 << 20 = 2097152 bytes, twice the 1048576 the message names as the limit.
    // The expected text stops after "2097" because the remaining digits depend on the length of
    // the rest of the manifest.
    const std::string padded = manifest("Large", ", \"padding\": \"" + std::string(2 << 20, 'p') + "\"");
    // The same padded manifest appears stored and deflated, since the two are refused with
    // different messages. In the Bomb row the manifest is fine and the second member is 8 << 20 =
    // 8388608 zero bytes, which deflate to very little; it alone is refused, and Good.tun is still
    // the 1 copied file.
    const struct {
        const char* name;
        std::string manifest;
        const char* manifestMethod; // how the manifest is stored
        const char* member;         // a Python expression of the second member's bytes, deflated
        const char* message;
        const char* firstError;
    } cases[] = {
        {"Large", padded, "ZIP_STORED", "b'x'", "is larger than 1048576 bytes (2097", ""},
        {"Packed", padded, "ZIP_DEFLATED", "b'x'", "was refused: it is the member whose ", ""},
        {"Malformed", "{\"type\": \"ziv-soundset\", ", "ZIP_DEFLATED", "b'x'", "is malformed - ", ""},
        {"Bomb", manifest("Bomb"), "ZIP_DEFLATED", "bytes(8 << 20)", "(copied 1,",
         "holds member 'Presets/Wendelgram/Bomb/Bomb.h2p' whose "},
    };
    for (const auto& c : cases) {
        archive = work / (std::string(c.name) + ".ziv-soundset");
        const fs::path config = writeFile(work.path / c.name, "config.json", c.manifest);
        int status = -1;
        // Python's zipfile lets each member choose its own compression, which zipping a folder
        // with the fixture's helper does not offer.
        run("python3 -c \"import zipfile; z = zipfile.ZipFile('" + archive.string() +
                "', 'w', zipfile.ZIP_DEFLATED); z.write('" + config.string() + "', 'config.json', zipfile." +
                c.manifestMethod +
                "); z.writestr('Tunefiles/Good.tun', 'good'); "
                "z.writestr('Presets/Wendelgram/Bomb/Bomb.h2p', " +
                c.member + "); z.close()\"",
            &status);
        ASSERT_EQ(status, 0) << c.name;
        // From here on `run` names the result and hides the helper that runs shell commands, so
        // the archive has to be built before this line.
        const Run run = install();
        EXPECT_NE(run.progress->getMessage().find(c.message), std::string::npos)
            << c.name << ": " << run.progress->getMessage();
        // The manifest in each row has its own problem or none; blaming a missing sub_product
        // would name the wrong cause.
        EXPECT_EQ(run.progress->getMessage().find("names no sub_product"), std::string::npos) << c.name;
        EXPECT_NE(run.context->firstError.find(c.firstError), std::string::npos)
            << c.name << ": " << run.context->firstError;
        EXPECT_EQ(run.context->firstError.find("outside its folder"), std::string::npos) << c.name;
    }
}

// An unpacked set lists names and sizes only; an install still tells an identical file by its content.
TEST_F(SoundSetInstall, AnUnpackedSetIsComparedByContentOnlyWhereAFileExists) {
    // Points at the folder the constructor zipped, so the same members are installed from an
    // unpacked set.
    archive = work / "Dark Pads";
    ASSERT_TRUE(install().result);
    // With the receipt gone the write times cannot settle anything and each existing file has to
    // be compared. The edited Lead.h2p is then the 1 kept file, the other three are recognised as
    // unchanged.
    fs::remove(data / "Receipts/Dark Pads.json");
    writeFile(userPresets() / "Bank", "Lead.h2p", "edited");
    const Run again = install(static_cast<int>(ConflictDecision::Skip));
    EXPECT_EQ(again.progress->getMessage(),
              "soundset already installed (copied 0, unchanged 3, kept 1, errors 0)");
}

TEST_F(SoundSetInstall, EveryWayOutEndsTheTaskAndLeavesUserFilesWholeOrInTheBackup) {
    ASSERT_TRUE(install().result);
    const fs::path pad = userPresets() / "Bank/Pad.h2p";
    // `prepare` sets up the failure just before the install and `undo` takes back what would
    // outlast it. The rows run in order on the same `archive` path and the same installed preset.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> undo;
    } cases[] = {
        {"unreadable archive", [&] { std::ofstream(archive, std::ios::binary) << "no zip at all"; }, [] {}},
        {"no sub_product list",
         [&] {
             const fs::path set = work / "NoList";
             writeFile(set, "config.json", R"({"type": "ziv-soundset", "title": "Dark Pads"})");
             writeFile(set, "Presets/Wendelgram/Bank/Pad.h2p", "x");
             // The row before left a file at this path that is no zip, so it is removed before a
             // new archive is made there.
             fs::remove(archive);
             zipFolder(set, archive);
         },
         [] {}},
        // A file-size limit makes every write past it fail as a full disk does.
        {"disk full",
         [&] {
             writeFile(pad.parent_path(), "Pad.h2p", "my own edit");
             setWriteTime(pad, 1000000);
             const fs::path set = work / "Big";
             writeFile(set, "config.json", manifest("Dark Pads"));
             // One mebibyte of a single letter packs into a small archive but unpacks far beyond
             // the limit of 64 * 1024 = 65536 bytes. The failure therefore hits the write of the
             // preset and not the reading of the archive.
             writeFile(set, "Presets/Wendelgram/Bank/Pad.h2p", std::string(1 << 20, 'x'));
             fs::remove(archive);
             zipFolder(set, archive);
             // Set after the archive is built, so that zipping is not limited. Only the soft limit
             // is lowered: the hard one stays unlimited, which allows `undo` to raise it again
             // without privileges. Ignoring SIGXFSZ makes a write past the limit return an error,
             // where the signal's default action would end the test process.
             const struct rlimit limit { 64 * 1024, RLIM_INFINITY };
             ::signal(SIGXFSZ, SIG_IGN);
             ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
         },
         [] {
             const struct rlimit unlimited { RLIM_INFINITY, RLIM_INFINITY };
             ::setrlimit(RLIMIT_FSIZE, &unlimited);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        database->calls = 0;
        const Run run = install();
        // Lifts the limit for the whole process before any check runs, so it cannot disturb later
        // writes or the next test.
        c.undo();
        EXPECT_EQ(run.context->getState(), AM_FileArchive::TaskState::Ended);
        EXPECT_TRUE(run.progress->isFinished());
        const std::string pad_now = readFileBytes(pad);
        // Holds for all rows: the preset is the installed one, the user's edit or absent, but
        // never a part of either. The branch for the full disk narrows this down to the user's
        // edit.
        EXPECT_TRUE(pad_now == kPad || pad_now == "my own edit" || !fs::exists(pad)) << pad_now.size();
        if (std::string(c.name) == "disk full") {
            EXPECT_GT(run.context->errorCount, 0);
            EXPECT_FALSE(run.context->firstError.empty());
            EXPECT_EQ(pad_now, "my own edit")
                << "the new file never got complete: the old one stays in place";
            EXPECT_EQ(namesIn(pad.parent_path()), (std::vector<std::string>{"Lead.h2p", "Pad.h2p"}))
                << "nothing half-written beside it";
            // The message and the context must agree on the number of errors, whatever that number
            // is.
            EXPECT_TRUE(run.progress->getMessage().ends_with("errors " +
                                                             std::to_string(run.context->errorCount) + ")"))
                << run.progress->getMessage();
        } else {
            EXPECT_FALSE(run.result);
            EXPECT_EQ(database->calls, 0);
            EXPECT_TRUE(run.progress->getMessage().starts_with("could not install soundset: "))
                << "the task says why it ended: " << run.progress->getMessage();
        }
    }
}

TEST(SoundSetInstallItems, IgnoredEntriesAndBackupFolderNames) {
    // A name is judged by its last extension, so a.json is ignored and a.json.h2p is not. A
    // component with a leading dot is ignored below another folder as well, whereas __MACOSX
    // counts only at the top of the archive.
    EXPECT_TRUE(AM_FileArchive::isIgnoredEntry("Presets/P/a.json"));
    EXPECT_TRUE(AM_FileArchive::isIgnoredEntry("Presets/.git/a.h2p"));
    EXPECT_TRUE(AM_FileArchive::isIgnoredEntry("__MACOSX/a.h2p"));
    EXPECT_FALSE(AM_FileArchive::isIgnoredEntry("Presets/P/a.json.h2p"));
    EXPECT_FALSE(AM_FileArchive::isIgnoredEntry("Presets/__MACOSX/a.h2p"));

    TempFolder base("backups");
    fs::path backups;
    std::optional<fs::path> first;
    std::optional<fs::path> second;
    // Two installs in one second. Should the clock's second turn in between, try again in an empty
    // folder: the folders left by the try before would push the numbering on.
    for (int attempt = 0; attempt < 5; ++attempt) {
        backups = base.path / std::to_string(attempt);
        fs::create_directory(backups);
        first = AM_FileArchive::makeBackupFolder(backups, "install", "../Set");
        second = AM_FileArchive::makeBackupFolder(backups, "install", "../Set");
        // Stops the test before either optional is dereferenced below.
        ASSERT_TRUE(first && second);
        // Within one second the second name is the first one with " 2" added, so it begins with
        // the first. If the clock moved on, the dated parts differ, this fails and the next
        // attempt starts in a fresh folder.
        if (second->filename().string().starts_with(first->filename().string())) break;
    }
    EXPECT_NE(*first, *second) << "two installs in one second get two folders";
    EXPECT_EQ(second->filename().string(), first->filename().string() + " 2")
        << "the second keeps the dated title and gets a number";
    // The parent is compared and not just the name: had the "../" in the title been used as a
    // path, the folder would have appeared beside `backups`.
    EXPECT_EQ(first->parent_path(), backups) << "a hostile title stays inside the Backups folder";
    EXPECT_EQ(second->parent_path(), backups);
    EXPECT_TRUE(fs::is_directory(*second));
}

TEST_F(SoundSetInstall, HostileMemberNamesInstallNothingOutsideTheContentFolders) {
    archive = work / "Hostile.ziv-soundset";
    const fs::path config = writeFile(work.path, "config.json", manifest("Hostile"));
    int status = -1;
    // `writestr` keeps names as they are given, including ".." and a leading slash, which cannot
    // come out of zipping a real folder.
    run("python3 -c \"import zipfile; z = zipfile.ZipFile('" + archive.string() + "', 'w'); z.write('" +
            config.string() +
            "', 'config.json'); z.writestr('Presets/Wendelgram/../../../../escape.h2p', 'x'); "
            "z.writestr('Tunefiles/../../escape.tun', 'x'); z.writestr('/abs.tun', 'x'); "
            "z.writestr('Tunefiles/Good.tun', 'good'); z.close()\"",
        &status);
    ASSERT_EQ(status, 0);
    const Run run = install();
    EXPECT_TRUE(run.result);
    EXPECT_EQ(readFileBytes(data / "Tunefiles/Good.tun"), "good");
    // Searches the whole home folder and not just the data folder, because the names climb several
    // levels up.
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        EXPECT_EQ(entry.path().filename().string().find("escape"), std::string::npos) << entry.path();
    EXPECT_FALSE(fs::exists("/abs.tun"));
    EXPECT_GT(run.context->errorCount, 0) << "refused members are reported";
    // Good.tun is the plan's single item, so the progress has to end at 100 with one of one done.
    EXPECT_FLOAT_EQ(run.progress->getProgress(), 100.0f) << "a plan of one item is complete, not 0/0";
}

TEST_F(SoundSetInstall, LinksBelowAContentFolderLeadNoWriteOutOfItAndLinksThatStayInsideAreFollowed) {
    TempFolder outside("outside");
    const fs::path victim = writeFile(outside.path, "Just.tun", "the user's own file");
    struct Case {
        const char* name;
        fs::path link;   // made below the data folder before the install
        fs::path target; // where it points
        bool installed;  // the member lands inside through the link
    } cases[] = {
        {"a folder on the way leads out", data / "Tunefiles", outside.path, false},
        {"the preset bank leads out", userPresets() / "Bank", outside.path, false},
        {"the file itself leads out", data / "Tunefiles/Just.tun", victim, false},
        {"a folder that stays inside", data / "Tunefiles", data / "Modules", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // `remove_all` deletes a link itself and does not follow it, so clearing the links of the
        // round before leaves the outside folder untouched.
        fs::remove_all(data / "Tunefiles");
        fs::remove_all(userPresets());
        fs::remove_all(data / "Modules");
        // A receipt from an earlier round could let files pass as unchanged by their write time,
        // and the links would not be put to the test.
        fs::remove_all(data / "Receipts");
        fs::create_directories(c.link.parent_path());
        // The inside target was just removed with Modules and has to exist again for the link to
        // lead to a folder. The outside targets exist already.
        if (c.installed) fs::create_directories(c.target);
        fs::create_symlink(c.target, c.link);
        const Run run = install();
        EXPECT_EQ(readFileBytes(victim), "the user's own file");
        std::vector<fs::path> outsideFiles;
        for (const auto& entry : fs::recursive_directory_iterator(outside.path))
            outsideFiles.push_back(entry.path());
        // Comparing the full listing catches a new file or folder outside, not merely a change to
        // the victim.
        EXPECT_EQ(outsideFiles, (std::vector<fs::path>{victim})) << "nothing written outside";
        EXPECT_TRUE(fs::is_symlink(c.link)) << "the link stays";
        if (c.installed) {
            // Tunefiles points at Modules here, so the member Tunefiles/Just.tun turns up as
            // Modules/Just.tun.
            EXPECT_EQ(readFileBytes(data / "Modules/Just.tun"), "tuning");
            EXPECT_EQ(run.context->errorCount, 0) << run.context->firstError;
        } else {
            // No exact number, as it depends on the link: the Bank link stands in the way of both
            // Pad and Lead, the link at Just.tun of one member.
            EXPECT_GT(run.context->errorCount, 0) << "the refused member is reported";
            EXPECT_NE(run.context->firstError.find("link"), std::string::npos) << run.context->firstError;
        }
    }
}

TEST_F(SoundSetInstall, AMemberThatMeetsAFolderOfTheUserOrAFolderThatMeetsAFileReplacesNothing) {
    archive = work / "Kinds.ziv-soundset";
    const fs::path config = writeFile(work.path, "config.json", manifest("Kinds"));
    int status = -1;
    // Five members clash with what the user has: three files named like the product folder, the
    // bank and Tunefiles, the folder Mine.tun/ where the user has a file, and Inner.tun inside it.
    // These are the 5 errors expected when the answer is to replace. New.tun clashes with nothing
    // and shows whether the install went on.
    run("python3 -c \"import zipfile; z = zipfile.ZipFile('" + archive.string() + "', 'w'); z.write('" +
            config.string() +
            "', 'config.json'); z.writestr('Presets/Wendelgram', 'a file named like the product folder'); "
            "z.writestr('Presets/Wendelgram/Bank', 'a file named like a bank'); "
            "z.writestr('Tunefiles', 'a file named like a top folder'); "
            "z.writestr('Tunefiles/Mine.tun/', ''); z.writestr('Tunefiles/Mine.tun/Inner.tun', 'x'); "
            "z.writestr('Tunefiles/New.tun', 'new'); z.close()\"",
        &status);
    ASSERT_EQ(status, 0);
    struct Case {
        const char* name;
        int decision;
        const char* answer;
        bool result;
        bool newInstalled;
        int errors;
    } cases[] = {
        {"stop", static_cast<int>(ConflictDecision::Ask), "Stop", false, false, 0},
        {"closed question", static_cast<int>(ConflictDecision::Ask), "", false, false, 0},
        {"skip", static_cast<int>(ConflictDecision::Ask), "Skip", true, true, 0},
        {"replace", static_cast<int>(ConflictDecision::Ask), "Replace", true, true, 5},
        {"replace without backup", static_cast<int>(ConflictDecision::ReplaceWithoutBackup), "", true, true,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from the user's two files alone, without receipts or backups of the
        // round before. The trash is not emptied, so the check at the end covers all rounds so
        // far.
        for (const char* folder : {"UserPresets", "Tunefiles", "Backups", "Receipts"})
            fs::remove_all(data / folder);
        writeFile(userPresets() / "Bank", "Mine.h2p", "the user's preset");
        writeFile(data / "Tunefiles", "Mine.tun", "the user's tuning");
        questions.clear();
        const Run run = install(c.decision, c.answer);
        EXPECT_EQ(run.result, c.result);
        // One question covers all clashing members of an install; a decision made beforehand asks
        // none.
        EXPECT_EQ(questions.size(), c.decision == static_cast<int>(ConflictDecision::Ask) ? 1u : 0u);
        EXPECT_EQ(readFileBytes(userPresets() / "Bank/Mine.h2p"), "the user's preset");
        EXPECT_EQ(readFileBytes(data / "Tunefiles/Mine.tun"), "the user's tuning");
        EXPECT_EQ(fs::exists(data / "Tunefiles/New.tun"), c.newInstalled);
        EXPECT_EQ(run.context->errorCount, c.errors) << run.context->firstError;
        // A dated backup folder may have been made before the replacement was refused, so
        // directories are allowed here and files are not.
        if (fs::exists(data / "Backups")) {
            for (const auto& entry : fs::recursive_directory_iterator(data / "Backups"))
                EXPECT_TRUE(entry.is_directory())
                    << "nothing of the user's went into a backup: " << entry.path();
        }
        EXPECT_FALSE(fs::exists(home.trash() / "files") && !fs::is_empty(home.trash() / "files"))
            << "nothing of the user's went into the trash";
    }
}

// A reader that only notes where it is asked to extract to, writing a small file there.
class NotingReader : public AM_FileArchive::Reader {
public:
    bool open(const fs::path&, bool, const AM_FileArchive::EntryFilter&) override { return true; }
    bool close() override { return true; }
    Loaded loadEntry(std::string_view) override { return std::nullopt; }
    // Really creates the file, because the caller goes on to move it to its final name and the
    // test reads it there.
    bool extractEntry(std::string_view, const fs::path& target) override {
        targets.push_back(target);
        std::ofstream(target) << "member";
        return true;
    }
    // The paths in the order they were asked for; they are the only way to learn the temporary's
    // name, which is gone once the call returns.
    std::vector<fs::path> targets;
};

TEST(SoundSetInstallItems, TemporariesAreHiddenNamesBesideTheirTargetThatKeepTheTargetsName) {
    TempFolder folder("temporaries");
    // 240 letters and ".h2p" make 244 characters. The leading dot, ".wendelgram-", the dash, six
    // letters and ".tmp" add 24 more even before the process id, which passes 255, so the name
    // must be cut.
    const std::string longName = std::string(240, 'x') + ".h2p";
    // Hidden, the target's name (cut short where it is long), the writer's process id, six letters.
    const std::string processId = std::to_string(::getpid());
    struct Case {
        std::string name;
        std::string expected; // the temporary's name, as a pattern
    } cases[] = {
        {"Pad.h2p", "\\.Pad\\.h2p\\.wendelgram-" + processId + "-[a-z0-9]{6}\\.tmp"},
        {longName, "\\.x{200,240}[.h2p]{0,4}\\.wendelgram-" + processId + "-[a-z0-9]{6}\\.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        NotingReader reader;
        std::string error;
        // The final argument asks for the durability that is to outlast a power loss; the test
        // looks at names and content alone.
        ASSERT_TRUE(AM_FileArchive::extractEntryAtomically(reader, "member", folder / c.name, error,
                                                           AM_FileArchive::Durability::powerLoss))
            << error;
        ASSERT_EQ(reader.targets.size(), 1u);
        // Beside the target means on the same file system in the same folder, where a rename can
        // put the finished file in place in one step.
        EXPECT_EQ(reader.targets[0].parent_path(), folder.path);
        EXPECT_TRUE(std::regex_match(reader.targets[0].filename().string(), std::regex(c.expected)))
            << reader.targets[0].filename();
        // 255 bytes is the longest single name Linux file systems commonly accept; a longer one
        // would make creating the temporary fail.
        EXPECT_LE(reader.targets[0].filename().string().size(), 255u);
        EXPECT_EQ(readFileBytes(folder / c.name), "member");
        EXPECT_FALSE(fs::exists(reader.targets[0])) << "the temporary is gone once the file is in place";
    }
}

} // namespace
