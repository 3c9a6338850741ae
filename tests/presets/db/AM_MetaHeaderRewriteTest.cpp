/*
 * Runs the meta header rewrite on real preset files in a temporary folder and compares the
 * resulting bytes. Each test makes its own Fixture, so neither folder nor tag catalogue is shared
 * between tests. A PresetMeta and the catalogue go into rewriteMetaHeader, and the file is then
 * read back raw, through bodyAfterMetaHeader or through the meta parser. Folder listings back this
 * up by showing files left behind or lost. The last tests cover failure: a write cut off by a size
 * limit, a missing file, and a process killed in mid-rewrite.
 */
#include "presets/db/AM_MetaHeaderRewrite.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/FileReplacement.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/db/AM_TagsDatabase.h"
#include "presets/files/AM_MetaParser.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// Holds the folder the presets are written to and a catalogue loaded from a small tags text, which
// is what turns the tag numbers of sampleMeta() into names.
struct Fixture {
    TempFolder folder{"rewrite"};
    AM_Tags::Description catalogue;

    Fixture() {
        const auto database = folder / "T_Presets.tagsdb";
        AM_Tags::createTagsDatabase(
            database,
            folder.write("T_Presets.tags",
                         "Favourites: 3\nCategories:\n'Echo:Tape, Slap'\nFeatures:\n'Wide'\n"),
            folder / "T.nksmap");
        // The catalogue is loaded through a connection whose main database is in memory; the tags
        // database is attached to it under the name tagsDB.
        auto connection = AM_Sqlite::openDatabase(":memory:");
        AM_Sqlite::execute(connection, "ATTACH DATABASE '" + database.string() + "' AS tagsDB;");
        catalogue.load(connection);
        // Both files go once the catalogue is loaded, because the tests compare the folder's whole
        // listing with just the presets they wrote.
        std::filesystem::remove(database);
        std::filesystem::remove(folder / "T_Presets.tags");
    }
};

AM_Presets::PresetMeta sampleMeta() {
    AM_Presets::PresetMeta meta;
    meta.bank = "Factory";
    meta.author = "Bob's";
    meta.usage = "Mod wheel:\tfeedback";
    // With the fixture's catalogue these come out as 'Echo:Tape, Echo:Slap' under Categories, and
    // the one in tags[3] as 'Wide' under Features.
    meta.tags[2] = {20001, 20002};
    meta.tags[3] = {30000};
    return meta;
}

// The exact bytes expected for sampleMeta(). The apostrophe and the tab are written as escapes,
// each category tag repeats its "Echo:" prefix, and the description, which sampleMeta() leaves
// unset, gets no section.
constexpr const char* kHeader =
    "/*@Meta\n\nBank:\n'Factory'\n\nAuthor:\n'Bob\\'s'\n\nUsage:\n'Mod wheel:\\tfeedback'\n\n"
    "Categories:\n'Echo:Tape, Echo:Slap'\n\nFeatures:\n'Wide'\n\n*/\n";

TEST(AM_MetaHeaderRewrite, TheNewHeaderIsWrittenAndTheBodyKeptByteForByte) {
    Fixture f;
    const std::string body = "#cm=main\n#AM=Wendelgram\r\nbinary \x01\x02 and a */ inside\n";
    struct Case {
        const char* name;
        std::string old;
        std::string kept;
    };
    const Case cases[] = {
        {"v3", "/*@Meta\n\nBank:\n'Old'\n\n*/\n" + body, body},
        {"v2", "/*@meta\nAuthor:\n'x'\n*/\r\n" + body, body},
        // The plug-in's own writer puts a line break before the header: the scan reads that header, so
        // that one is replaced, not kept under the new one.
        {"after the writer's line break", "\n/*@Meta\n\nBank:\n'Old'\n\n*/\n\n" + body, "\n" + body},
        {"after blank space", "\r\n \t/*@meta\nAuthor:\n'x'\n*/\n" + body, body},
        {"blank space before no header", "\n\n" + body, "\n\n" + body},
        {"no header", body, body},
        {"comment that is no header", "/* notes */\n" + body, "/* notes */\n" + body},
        {"closed at the end", "/*@Meta\nBank:\n'x'\n*/", ""},
        {"never closed", "/*@Meta\nBank:\n'x'\n", "/*@Meta\nBank:\n'x'\n"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        const auto path = f.folder.write("p.h2p", c.old);
        ASSERT_TRUE(AM_Presets::rewriteMetaHeader(path, sampleMeta(), f.catalogue)) << c.name;
        EXPECT_EQ(readFileBytes(path), kHeader + c.kept) << c.name;
        EXPECT_EQ(f.folder.listing(), std::vector<std::string>{"p.h2p"}) << c.name;
    }
}

TEST(AM_MetaHeaderRewrite, TheWrittenTextsReadBackAsTheyWere) {
    Fixture f;
    const char* texts[] = {"O'Brien",       "C:\\Presets\\", "say \"hi\"", "tab\there",
                           "it's 'quoted'", "\\'",           "a */ b",     "**/ and /*"};
    for (const char* text : texts) {
        AM_Presets::PresetMeta meta = sampleMeta();
        meta.author = meta.description = meta.usage = meta.bank = text;
        const auto path = f.folder.write("p.h2p", "#cm=main\n");
        ASSERT_TRUE(AM_Presets::rewriteMetaHeader(path, meta, f.catalogue));
        const std::string written = readFileBytes(path);
        AM_Presets::PresetMeta back;
        AM_Parser::MetaDelegate delegate(back);
        ASSERT_TRUE(AM_Parser::parseMetaData(written.data(), written.size(), delegate));
        for (const std::string* field : {&back.author, &back.description, &back.usage, &back.bank})
            EXPECT_EQ(*field, text) << written;
    }
}

// Older writers left "*/" inside an author's text as it stood; a rewrite that ended the old header there
// kept the rest of it in front of the preset text.
TEST(AM_MetaHeaderRewrite, AnAuthorHoldingTheCommentEndSurvivesTwoRewritesWithItsBodyWhole) {
    Fixture f;
    const std::string body = "#cm=main\nCcOp=100.00\n";
    const std::string old = "/*@Meta\n\nAuthor:\n'tape */ head'\n\nBank:\n'Old'\n\n*/\n" + body;
    EXPECT_EQ(AM_Presets::bodyAfterMetaHeader(old), body);
    AM_Presets::PresetMeta meta = sampleMeta();
    meta.author = "tape */ head";
    const auto path = f.folder.write("p.h2p", old);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(AM_Presets::rewriteMetaHeader(path, meta, f.catalogue));
        const std::string written = readFileBytes(path);
        EXPECT_EQ(AM_Presets::bodyAfterMetaHeader(written), body) << written;
        AM_Presets::PresetMeta back;
        AM_Parser::MetaDelegate delegate(back);
        ASSERT_TRUE(AM_Parser::parseMetaData(written.data(), written.size(), delegate));
        EXPECT_EQ(back.author, "tape */ head") << written;
        EXPECT_EQ(back.bank, "Factory") << written;
    }
    // Quotes that do not pair up: the header ends at its first "*/", as before.
    const std::string unpaired = "/*@Meta\nAuthor:\n'x\n*/\n" + body + "'\n*/\n";
    EXPECT_EQ(AM_Presets::bodyAfterMetaHeader(unpaired), body + "'\n*/\n");
}

TEST(AM_MetaHeaderRewrite, TheRewriteLeavesNoFileBesideThePresetAndKeepsOthersAlone) {
    Fixture f;
    // A backup an earlier version of the rewrite left is the user's now: it stays as it is.
    f.folder.write("p.h2p.bkp", "stale");
    const auto path = f.folder.write("p.h2p", "#cm=main\n");
    ASSERT_TRUE(AM_Presets::rewriteMetaHeader(path, sampleMeta(), f.catalogue));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(f.folder.listing(), (std::vector<std::string>{"p.h2p", "p.h2p.bkp"}));
    EXPECT_EQ(readFileBytes(f.folder / "p.h2p.bkp"), "stale");
}

TEST(AM_MetaHeaderRewrite, AFileThatCantBeWrittenKeepsItsEarlierContentAndLeavesNoBackup) {
    Fixture f;
    const std::string old = "/*@Meta\nBank:\n'Old'\n*/\n#cm=main\n";
    const auto path = f.folder.write("p.h2p", old);
    // Writes past 16 bytes fail (EFBIG) instead of raising SIGXFSZ; the rename to the backup writes nothing.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit is lowered; the hard one stays, so the earlier value can be set again
    // without privileges.
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    LogCapture log;
    // The result is kept and checked later, since the limit holds for the whole process, including
    // anything the test framework writes to a file.
    const bool rewritten = AM_Presets::rewriteMetaHeader(path, sampleMeta(), f.catalogue);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Restored after the limit, so that no write can meet the small limit while the signal's
    // earlier handling is back.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(rewritten);
    EXPECT_TRUE(log.contains("Error: failed to rewrite preset data: "));
    // The old content is 32 bytes, twice the limit, so a file truncated and written in place could
    // not pass.
    EXPECT_EQ(readFileBytes(path), old);
    EXPECT_EQ(f.folder.listing(), std::vector<std::string>{"p.h2p"});
}

TEST(AM_MetaHeaderRewrite, AMissingFileIsReportedAndNothingIsCreated) {
    Fixture f;
    LogCapture log;
    EXPECT_FALSE(AM_Presets::rewriteMetaHeader(f.folder / "missing.h2p", sampleMeta(), f.catalogue));
    EXPECT_TRUE(log.contains("Error: failed to rewrite preset data: "));
    EXPECT_EQ(f.folder.listing(), std::vector<std::string>{});
}

// A consolidation rewrites thousands of headers in a row; a process killed at any moment of it must leave
// each preset as it was or as it was to become, and nothing that looks like a preset beside it.
TEST(AM_MetaHeaderRewrite, AProcessKilledWhileRewritingLeavesEveryPresetWhole) {
    Fixture f;
    constexpr int kPresets = 40;
    constexpr int kTrials = 20;
    // The 64 KiB of filling make each rewrite longer, so that a kill has more chance to land
    // inside one, and a file cut short matches none of the allowed contents.
    const std::string original = "/*@Meta\nBank:\n'Old'\n*/\n#cm=main\n" + std::string(64 * 1024, 'x') + "\n";
    AM_Presets::PresetMeta first = sampleMeta();
    AM_Presets::PresetMeta second = sampleMeta();
    second.bank = "Second";
    const std::string body(AM_Presets::bodyAfterMetaHeader(original));
    // The only three contents a preset may have after a kill: untouched, or complete with either
    // of the two headers.
    const std::vector<std::string> whole{original, AM_Presets::buildMetaHeader(first, f.catalogue) + body,
                                         AM_Presets::buildMetaHeader(second, f.catalogue) + body};
    std::mt19937 random(71);
    std::uniform_int_distribution<int> delayMicroseconds(500, 20000);
    std::vector<std::filesystem::path> presets;
    std::vector<std::string> names;
    for (int i = 0; i < kPresets; ++i) {
        // Built piece by piece: GCC 12 warns falsely (stringop-overflow) about a literal added to a number.
        std::string name(1, 'p');
        name += std::to_string(i);
        name += ".h2p";
        names.push_back(name);
        presets.push_back(f.folder / names.back());
    }
    // The listing is compared in text order, where p10.h2p comes before p2.h2p; presets keeps the
    // order of the numbers.
    std::sort(names.begin(), names.end());
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(trial);
        for (const auto& preset : presets)
            f.folder.write(preset.filename().string(), original);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child loops until it is killed and so never reaches the parent's checks or
        // destructors. Alternating the two metas makes every round change the files again.
        if (child == 0) {
            for (int round = 0;; ++round)
                for (const auto& preset : presets)
                    AM_Presets::rewriteMetaHeader(preset, round % 2 == 0 ? first : second, f.catalogue);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        // Waiting for the child's end, not just sending the signal, makes sure that nothing writes
        // to the presets while they are read.
        int status = 0;
        ::waitpid(child, &status, 0);
        // Fails if the child had exited by itself, as the trial would then have interrupted
        // nothing.
        ASSERT_TRUE(WIFSIGNALED(status));
        for (const auto& preset : presets) {
            const std::string bytes = readFileBytes(preset);
            EXPECT_NE(std::find(whole.begin(), whole.end(), bytes), whole.end())
                << preset.filename() << " holds " << bytes.size() << " bytes that no version has";
        }
        // What the killed writer left are its hidden temporary files, which the next writer clears away.
        for (const auto& preset : presets)
            platform::removeStaleTemporaries(preset);
        // Comparing with the full list of names catches a preset that vanished as well as a file
        // left over.
        EXPECT_EQ(f.folder.listing(), names);
    }
}

} // namespace
