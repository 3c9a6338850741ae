#include "presets/db/AM_MetaHeaderRewrite.h"

#include <csignal>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "presets/db/AM_TagCatalogue.h"
#include "presets/db/AM_TagsDatabase.h"
#include "presets/files/AM_MetaParser.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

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
        auto connection = AM_Sqlite::openDatabase(":memory:");
        AM_Sqlite::execute(connection, "ATTACH DATABASE '" + database.string() + "' AS tagsDB;");
        catalogue.load(connection);
        std::filesystem::remove(database);
        std::filesystem::remove(folder / "T_Presets.tags");
    }
};

AM_Presets::PresetMeta sampleMeta() {
    AM_Presets::PresetMeta meta;
    meta.bank = "Factory";
    meta.author = "Bob's";
    meta.usage = "Mod wheel:\tfeedback";
    meta.tags[2] = {20001, 20002};
    meta.tags[3] = {30000};
    return meta;
}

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
    const char* texts[] = {"O'Brien", "C:\\Presets\\", "say \"hi\"", "tab\there", "it's 'quoted'", "\\'"};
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

TEST(AM_MetaHeaderRewrite, AnOldBackupIsReplaced) {
    Fixture f;
    f.folder.write("p.h2p.bkp", "stale");
    const auto path = f.folder.write("p.h2p", "#cm=main\n");
    ASSERT_TRUE(AM_Presets::rewriteMetaHeader(path, sampleMeta(), f.catalogue));
    EXPECT_EQ(f.folder.listing(), std::vector<std::string>{"p.h2p"});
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
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    LogCapture log;
    const bool rewritten = AM_Presets::rewriteMetaHeader(path, sampleMeta(), f.catalogue);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(rewritten);
    EXPECT_TRUE(log.contains("Error: failed to rewrite preset data: "));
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

} // namespace
