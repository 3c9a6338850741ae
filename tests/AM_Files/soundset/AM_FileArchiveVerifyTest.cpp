/*
 * Sound set folders and archives are written to disk, verified, and checked for the exact problems
 * they report. Most tests call the verify on the test thread: it fills the reports of a context,
 * and onFinished then writes them to a log inside the set and opens that log if there were
 * problems. A fake opener on PATH shows what would have been opened. The last tests cover the
 * recognition of preview archives and the rule that packing starts only after all folders have
 * passed.
 */
#include "AM_Files/soundset/AM_FileArchiveVerify.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "support/LogCapture.h"
#include "support/SoundSetFixture.h"

namespace {

namespace fs = std::filesystem;

// An empty author or bank leaves empty quotes in the header, which the rule tests use to provoke
// the matching problem.
std::string preset(const std::string& author, const std::string& bank) {
    return "/*@Meta\n\nAuthor:\n'" + author + "'\n\nBank:\n'" + bank + "'\n\n*/\n#AM=Wendelgram\n#cm=main\n";
}

// A desktop opener of our own on PATH, which notes what it was asked to open.
class FakeOpener {
public:
    // PATH is replaced as a whole, not extended, so a real xdg-open can't be found by name. The
    // script still works, as it names its shell by full path and echo is built in. With present
    // set to false the folder stays empty and the lookup fails. The parameter hides the member of
    // the same name, hence this->folder in the body.
    explicit FakeOpener(const fs::path& folder, bool present = true) : folder(folder / "bin") {
        fs::create_directories(this->folder);
        if (present) {
            SoundSetFixture::writeFile(this->folder, "xdg-open",
                                       "#!/bin/sh\necho \"$1\" >> '" + record().string() + "'\n");
            ::chmod((this->folder / "xdg-open").c_str(), 0755);
        }
        // The value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        const char* old = std::getenv("PATH");
        savedPath = old ? old : "";
        ::setenv("PATH", this->folder.c_str(), 1);
    }
    // PATH belongs to the whole process, so it must be put back before other tests run.
    ~FakeOpener() { ::setenv("PATH", savedPath.c_str(), 1); }

    fs::path record() const { return folder / "opened.txt"; }
    // What was opened, once the opener (which runs on its own) has written its whole line: the file exists
    // a moment before its line is in it.
    std::string opened() const {
        std::string text;
        // Waits at most 200 times 10 ms, about two seconds. After that it returns whatever is
        // there, and the comparison in the test fails instead of hanging.
        for (int i = 0; i < 200; ++i) {
            if (fs::exists(record())) text = readFileBytes(record());
            if (text.ends_with('\n')) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }

private:
    fs::path folder;
    std::string savedPath;
};

// Each test gets a fresh context and progress. The names can be set in the constructor body
// because the member initialisers, which create the context, have run by then.
class SoundSetVerify : public ::testing::Test, protected SoundSetFixture {
protected:
    SoundSetVerify() { context->names = {"zivo", "Wendelgram", "Wendelgram", 0}; }

    // Builds a set that passes: preset, NKS preset and preview share the folder and name Bank/A,
    // so each finds its counterpart. Tests add files to it to break one rule at a time.
    fs::path goodSet(const std::string& name = "Pads") {
        const fs::path set = work / name;
        // The extra fields start with a comma because they are joined to those the manifest
        // already has.
        writeFile(set, "config.json", manifest(name, R"(, "copyright": "c", "description": "d")"));
        writeFile(set, "Presets/Wendelgram/Bank/A.h2p", preset("Tester", "Bank"));
        writeFile(set, "NKS Presets/Wendelgram/Bank/A.nksfx", "#AM=Wendelgram\n");
        writeFile(set, "NKS Previews/Wendelgram/Bank/A.nksfx.ogg", "ogg");
        return set;
    }

    bool verify(const std::vector<fs::path>& paths) {
        return AM_FileArchive::verifyArchives(paths, true, progress, context);
    }

    bool hasProblem(const std::string& text) const {
        // Takes the last report, so a test that verifies several sets in turn looks at the newest
        // one. There must have been a verify before, as back() needs a report. The whole text has
        // to match, not a part of it.
        const auto& problems = context->reports.back().problems;
        return std::find(problems.begin(), problems.end(), text) != problems.end();
    }

    std::shared_ptr<AM_FileArchive::SharedProgress> progress = AM_FileArchive::makeSharedProgress();
    std::shared_ptr<AM_FileArchive::VerifyThreadContext> context =
        std::make_shared<AM_FileArchive::VerifyThreadContext>();
};

TEST_F(SoundSetVerify, AFolderWithPairedPresetsPassesAndItsLogHasCrlfLineEnds) {
    const fs::path set = goodSet();
    // Finder's own file must be passed over, neither reported as unknown nor keeping the set from
    // passing.
    writeFile(set, "Presets/Wendelgram/Bank/.DS_Store", "finder");
    ASSERT_TRUE(verify({set})) << AM_FileArchive::joinStrings(context->reports.back().problems);
    const auto& information = context->reports.back().information;
    for (const std::string line : {"preset 'Presets/Wendelgram/Bank/A.h2p' (verified)",
                                   "nks preset 'NKS Presets/Wendelgram/Bank/A.nksfx' (verified)",
                                   "nks preview 'NKS Previews/Wendelgram/Bank/A.nksfx.ogg' found"})
        EXPECT_NE(std::find(information.begin(), information.end(), line), information.end()) << line;

    // The opener must be in place before onFinished, which is the step that writes the log and may
    // open it.
    const FakeOpener opener(work.path);
    context->onFinished();
    const fs::path log = set / ".ziv-soundset-log.txt";
    const std::string text = readFileBytes(log);
    EXPECT_TRUE(text.starts_with("verify for path " + set.string() + " passed.\r\n")) << text;
    // The tool is called by its full path because PATH now leads only to the fake opener's folder.
    const std::string kind = run("/usr/bin/file " + quoted(log));
    EXPECT_NE(kind.find("CRLF"), std::string::npos) << kind;
    // The opener would run as a process of its own, so a wrong call needs a moment to leave its
    // record. Checked at once, the missing file would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(opener.record())) << "a passed pack log is only written";
}

TEST_F(SoundSetVerify, EachTopFolderRuleReportsItsProblem) {
    // Each case adds one offending entry to a set that otherwise holds only its manifest. The test
    // looks for the expected problem among those reported and allows others beside it.
    struct Case {
        const char* entry;
        std::string content;
        std::string problem;
    } cases[] = {
        {"Presets/Wendelgram/A.h2p", preset("Tester", "Bank"),
         "'Presets/Wendelgram/A.h2p' requires a subfolder."},
        {"Presets/Other/Bank/A.h2p", preset("Tester", "Bank"),
         "in path 'Presets/Other/Bank/A.h2p' product 'Other' not supported."},
        {"Presets/Wendelgram/Bank/NoAuthor.h2p", preset("", "Bank"),
         "preset 'Presets/Wendelgram/Bank/NoAuthor.h2p' requires Author name."},
        {"Presets/Wendelgram/Bank/NoBank.h2p", preset("Tester", ""),
         "preset 'Presets/Wendelgram/Bank/NoBank.h2p' requires Bank name."},
        {"Wavetables/X.wav", "w", "'Wavetables/X.wav' requires a subfolder."},
        {"Wavetables/Other/X.wav", "w",
         "'Wavetables/Other/X.wav' requires subfolder of same name as soundset: 'Set'."},
        {"Wavetables/Set/X.txt", "w", "'Wavetables/Set/X.txt' unknown or misplaced file"},
        {"NKS Previews/Wendelgram/Bank/A.ogg", "o",
         "'NKS Previews/Wendelgram/Bank/A.ogg' ogg file requires extension '.nksf.ogg' or '.nksfx.ogg'"},
        {"NKS Presets/Wendelgram/Bank/A.nksf", "#AM=Wendelgram\n",
         "'NKS Presets/Wendelgram/Bank/A.nksf' extension should be '.nksfx' but is '.nksf'"},
        {"readme.txt", "r", "'readme.txt' file not recognized"},
        {"Tunefiles/a.scl", "s", "'Tunefiles/a.scl' unknown file in directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // A new folder for each case keeps the offending entry of one from showing up in the next.
        // The set folder is called "Set" because the wavetable rule compares the subfolder with
        // the sound set's name.
        TempFolder folder("verify");
        const fs::path set = folder / "Set";
        writeFile(set, "config.json", manifest("Set"));
        writeFile(set, c.entry, c.content);
        EXPECT_FALSE(verify({set}));
        EXPECT_TRUE(hasProblem(c.problem)) << AM_FileArchive::joinStrings(context->reports.back().problems);
    }
}

TEST_F(SoundSetVerify, PresetsNksPresetsAndPreviewsPairUpByNameAndKey) {
    const fs::path set = goodSet("Set");
    // This second A breaks two rules. Names must be unique across banks, so 'A' is counted twice,
    // while pairing goes by bank and name, so "Bank2/A" finds no partner in "Bank/A". The lonely
    // NKS preset below lacks both a preset and a preview.
    writeFile(set, "Presets/Wendelgram/Bank2/A.h2p", preset("Tester", "Bank"));
    writeFile(set, "NKS Presets/Wendelgram/Bank/Lonely.nksfx", "#AM=Wendelgram\n");
    EXPECT_FALSE(verify({set}));
    EXPECT_TRUE(hasProblem("preset name 'A' is not unique, appears 2 times."));
    EXPECT_TRUE(hasProblem("NKS preset 'Bank/Lonely' has no preset counterpart"));
    EXPECT_TRUE(hasProblem("preset 'Bank2/A' has no NKS preset counterpart"));
    EXPECT_TRUE(hasProblem("NKS preset 'Bank/Lonely' has no NKS preview"));

    // The key drops the top folder, the product and the extension, with ".nksf.ogg" removed as
    // one. That is how a preview and its preset arrive at the same "Bank/Pad".
    EXPECT_EQ(AM_FileArchive::contentKey("NKS Previews/P/Bank/Pad.nksf.ogg"), "Bank/Pad");
    EXPECT_EQ(AM_FileArchive::contentKey("Presets/P/Bank/Pad.h2p"), "Bank/Pad");
    // Names that occur once are left out of the result, so b and c don't appear.
    EXPECT_EQ(AM_FileArchive::countDuplicateNames({"a", "b", "a", "c", "a"}),
              (std::map<std::string, int>{{"a", 3}}));
}

TEST_F(SoundSetVerify, FactoryContentNeedsNoSubfolderAndUnreadableArchivesReportOneProblem) {
    const fs::path set = work / "Factory";
    // The same preset path without a subfolder is a problem in the table of rules above, and this
    // entry in the manifest lifts that rule.
    writeFile(set, "config.json", manifest("Factory", R"(, "factory_content": "yes")"));
    writeFile(set, "Presets/Wendelgram/A.h2p", preset("Tester", "Bank"));
    const fs::path garbage = writeFile(work.path, "Broken.ziv-soundset", "no zip");
    // A path that can't be read doesn't stop the run: each of the three gets its report, in the
    // order given.
    EXPECT_FALSE(verify({set, garbage, work / "missing.txt"}));
    ASSERT_EQ(context->reports.size(), 3u);
    // hasProblem would look at the last report, but this question is about the first.
    EXPECT_EQ(std::count(context->reports[0].problems.begin(), context->reports[0].problems.end(),
                         "'Presets/Wendelgram/A.h2p' requires a subfolder."),
              0);
    EXPECT_EQ(context->reports[1].problems,
              (std::vector<std::string>{"'" + garbage.string() + "' failed to load."}));
    EXPECT_EQ(context->reports[2].problems,
              (std::vector<std::string>{"'" + (work / "missing.txt").string() +
                                        "' has not archive format or doesn't exists."}));
    // The two unreadable paths add one problem each. The expected message is worked out from the
    // first report, so if that one is empty, it reads "1 of 3 soundsets verified without problems
    // (2 problems)".
    const std::size_t problems = context->reports[0].problems.size() + 2;
    const int passed = context->reports[0].problems.empty() ? 1 : 0;
    EXPECT_EQ(progress->getMessage(), std::to_string(passed) + " of 3 soundsets verified without problems (" +
                                          std::to_string(problems) + " problems)")
        << "the task ends with its counts, not with the last path it looked at";
}

TEST_F(SoundSetVerify, ALogWithProblemsIsOpenedAndAMissingOpenerIsOnlyLogged) {
    const fs::path set = work / "Bad";
    writeFile(set, "config.json", manifest("Bad"));
    writeFile(set, "readme.txt", "r");
    EXPECT_FALSE(verify({set}));
    {
        // The block ends this opener, and so restores PATH, before the next one is built and saves
        // PATH in its turn.
        const FakeOpener opener(work.path);
        context->onFinished();
        EXPECT_EQ(opener.opened(), (set / ".ziv-soundset-log.txt").string() + "\n");
    }
    const std::string text = readFileBytes(set / ".ziv-soundset-log.txt");
    EXPECT_TRUE(text.starts_with("verify for path " + set.string() + " reported 1 problem(s):\r\n")) << text;

    TempFolder empty("no-opener");
    const FakeOpener missing(empty.path, false);
    LogCapture log;
    // The reports are copied into a new context, so onFinished can run a second time without
    // another verify.
    auto again = std::make_shared<AM_FileArchive::VerifyThreadContext>();
    again->reports = context->reports;
    again->onFinished();
    EXPECT_TRUE(log.contains("could not open the verify log")) << log.text();
}

// Each case puts something else under the log's name before the log is written. Only an older
// regular log may be overwritten; in the other cases the write must fail with a logged message and
// leave everything as it was.
TEST_F(SoundSetVerify, TheLogNeverWritesThroughALinkASecondNameOrAFifoPlantedUnderItsName) {
    // Both the symbolic and the hard link lead to this file, so its content shows whether anything
    // was written through them.
    const fs::path victim = writeFile(work.path, "victim.txt", "the user's own file");
    struct Case {
        const char* name;
        // The callbacks return nothing, which the ASSERT in the fifo case needs; a failure there
        // leaves only the callback, not the test.
        std::function<void(const fs::path& log)> plant;
        bool logWritten;
    } cases[] = {
        {"link to a file", [&](const fs::path& log) { fs::create_symlink(victim, log); }, false},
        {"dangling link",
         [&](const fs::path& log) { fs::create_symlink(work / "created-through-link.txt", log); }, false},
        {"second name of a file", [&](const fs::path& log) { fs::create_hard_link(victim, log); }, false},
        {"fifo", [&](const fs::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }, false},
        {"folder", [&](const fs::path& log) { fs::create_directory(log); }, false},
        {"older log", [&](const fs::path& log) { writeFile(log.parent_path(), log.filename(), "old log"); },
         true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The running index gives each case its own set, from "Set0" to "Set5", so nothing planted
        // earlier is in the way.
        const fs::path set = goodSet("Set" + std::to_string(index++));
        const fs::path log = set / ".ziv-soundset-log.txt";
        c.plant(log);
        // symlink_status looks at the link itself, so a link replaced by a regular file would be
        // noticed. For the hard link the type is the same either way, and there the victim's
        // content decides.
        const auto before = fs::symlink_status(log).type();
        auto one = std::make_shared<AM_FileArchive::VerifyThreadContext>();
        one->names = context->names;
        // The result is not checked, since the log is due whether the set passes or not, and its
        // text starts the same way in both cases.
        AM_FileArchive::verifyArchives({set}, true, progress, one);
        // If a planted entry leads to problems, the log would be opened, and this keeps that away
        // from the real desktop.
        const FakeOpener opener(work.path);
        // Created anew for each case, so that a message from an earlier one can't satisfy the
        // check.
        LogCapture capture;
        one->onFinished();
        EXPECT_EQ(readFileBytes(victim), "the user's own file");
        EXPECT_FALSE(fs::exists(work / "created-through-link.txt"));
        EXPECT_EQ(fs::symlink_status(log).type(), before) << "what was planted stays as it was";
        if (c.logWritten)
            EXPECT_TRUE(readFileBytes(log).starts_with("verify for path ")) << readFileBytes(log);
        else
            EXPECT_TRUE(capture.contains("could not write the verify log")) << capture.text();
    }
}

TEST_F(SoundSetVerify, AnNksPreviewsArchiveIsNamedAfterTheSubProductAndHoldsOnlyPreviews) {
    // File name and content both have to fit: the second case fails by its product name, the third
    // by a member that is no preview.
    struct Case {
        const char* name;
        const char* member;
        bool expected;
    } cases[] = {
        {"Wendelgram_NKS_Previews.zip", ".previews/A.nksfx.ogg", true},
        {"Other_NKS_Previews.zip", ".previews/A.nksfx.ogg", false},
        {"Wendelgram_NKS_Previews.zip", "Presets/A.h2p", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.member);
        TempFolder folder("previews");
        // The files go into a subfolder so that the archive, written beside it, isn't packed into
        // itself.
        writeFile(folder / "src", c.member, "x");
        const fs::path archive = folder / c.name;
        zipFolder(folder / "src", archive);
        const auto reader = AM_FileArchive::createReader(archive);
        // All entries are kept, so the reader also holds the preset that must rule out the third
        // case.
        ASSERT_TRUE(reader && reader->open(archive, false, AM_FileArchive::keepAllEntries));
        EXPECT_EQ(AM_FileArchive::isNksPreviewsArchive(*reader, "Wendelgram"), c.expected);
    }
}

TEST_F(SoundSetVerify, APackOfAFolderWithProblemsStopsBeforeAnythingIsPacked) {
    const fs::path good = goodSet("Good");
    const fs::path bad = work / "Bad";
    writeFile(bad, "config.json", manifest("Bad"));
    writeFile(bad, "readme.txt", "r");
    // The good folder comes first on purpose: if each folder were packed right after its own
    // check, its archive would exist by the time the bad one fails.
    AM_FileArchive::verifyThenPack(AM_FileArchive::ArchiveType::SoundSet, {good, bad}, true, progress,
                                   context);
    // The task must also reach its end when it stops early, or whoever waits for it would wait on.
    EXPECT_EQ(context->getState(), AM_FileArchive::TaskState::Ended);
    EXPECT_TRUE(progress->isFinished());
    EXPECT_FALSE(fs::exists(work / "Good.ziv-soundset"));

    // A new context, because the first has ended and holds the reports of the failed run.
    auto packing = std::make_shared<AM_FileArchive::VerifyThreadContext>();
    packing->names = context->names;
    AM_FileArchive::verifyThenPack(AM_FileArchive::ArchiveType::SoundSet, {good}, true, progress, packing);
    // Starts at -1 so that a status never filled in can't pass for success. unzip -t reads the
    // whole archive and checks its checksums, and 0 means it found no error.
    int status = -1;
    run("unzip -tq " + quoted(work / "Good.ziv-soundset"), &status);
    EXPECT_EQ(status, 0);
}

} // namespace
