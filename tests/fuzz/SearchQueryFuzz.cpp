/*
 * Splits an input into a byte of flags and a text, builds five search statements from them and
 * runs each against four fixed presets. It traps on an SQL error, a listed row outside the folder,
 * an unwanted junk row, or counts that differ with and without the text index. The database and
 * tag catalogue are made on the first call and shared by all later ones.
 */
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <sqlite3.h>
#include <unistd.h>

#include "presets/db/AM_FolderQueries.h"
#include "presets/db/AM_SearchQuery.h"
#include "presets/db/AM_TagsDatabase.h"

// The search language: typed text (also used as the search path and the folder) through the splitter, the
// tokenizer and the SQL builders, run on a small database in memory. Every statement built must prepare
// and run, and the list may hold only presets of the folder that are not marked junk; the text index gives
// the same count as the plain conditions.
namespace {

struct Setting {
    AM_Sqlite::Connection connection;
    AM_Tags::Description catalogue;
};

// The static's initializer runs once per process, and the object is never deleted, so the
// connection stays open until the process ends.
Setting& setting() {
    static Setting* made = [] {
        const std::filesystem::path data = std::filesystem::path(WENDELGRAM_DATA_DIR) / "Data";
        // The process id keeps fuzzers running side by side from writing the same file.
        const std::filesystem::path tagsDatabase =
            std::filesystem::temp_directory_path() /
            ("wendelgram-searchfuzz-" + std::to_string(::getpid()) + ".tagsdb");
        AM_Tags::createTagsDatabase(tagsDatabase, data / "Wendelgram_Presets.tags",
                                    data / "Wendelgram.nksmap");
        auto* setup = new Setting();
        setup->connection = AM_Sqlite::openDatabase(":memory:");
        AM_Sqlite::execute(setup->connection, "ATTACH DATABASE '" + tagsDatabase.string() + "' AS tagsDB;");
        setup->catalogue.load(setup->connection);
        // The name can go once the file is attached: on POSIX an open file stays readable after
        // its removal.
        std::filesystem::remove(tagsDatabase);
        // The rows hold quotes, LIKE and GLOB wildcards, non-ASCII bytes and NULLs, which the
        // builders must treat as plain data. Preset 4 carries tag 0 and is the junk one; only
        // preset 1 has tag 70000. The index is filled from presets, so those rows must come first.
        // Each indexed value is lowered and ended with char(1): 'Pad' gives the trigrams "pad" and
        // "ad" plus char(1), so the end of a field can be matched.
        AM_Sqlite::execute(
            setup->connection,
            "CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,format "
            "INT NOT NULL,path TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank "
            "TEXT);CREATE TABLE main.tagMap(presetID INTEGER NOT NULL,tagID INTEGER NOT NULL);"
            "INSERT INTO presets VALUES(1,'Pad',1,'User\\A',0,'smith','warm pad','vocals','Factory');"
            "INSERT INTO presets VALUES(2,'Lead''s 50%_',1,'User\\A\\B',0,'O''Neil',NULL,NULL,'x');"
            "INSERT INTO presets VALUES(3,'Caf\xC3\xA9',1,'User\\[C]*',0,NULL,'d',NULL,NULL);"
            "INSERT INTO presets VALUES(4,'Junk pad',1,'User\\A',0,'smith',NULL,NULL,NULL);"
            "INSERT INTO tagMap VALUES(4,0);INSERT INTO tagMap VALUES(1,1);"
            "INSERT INTO tagMap VALUES(1,70000);INSERT INTO tagMap VALUES(2,10000);"
            "CREATE VIRTUAL TABLE main.presetText USING fts5(name, author, desc, use, bank, "
            "tokenize='trigram case_sensitive 1');INSERT INTO presetText(rowid, name, author, desc, use, "
            "bank) SELECT presetID, lower(name) || char(1), lower(author) || char(1), lower(desc) || "
            "char(1), lower(use) || char(1), lower(bank) || char(1) FROM presets;"
            "CREATE VIRTUAL TABLE main.presetText_terms USING fts5vocab(presetText, 'row');");
        return setup;
    }();
    return *made;
}

// Literals drop NUL bytes, which no stored path holds.
bool inFolder(const std::string& path, std::string folder) {
    std::erase(folder, '\0');
    // Without a final backslash the folder matches itself and what lies below it: "User\A" takes
    // "User\A\B" but not "User\AB".
    if (!folder.empty() && folder.back() == '\\') return path.starts_with(folder);
    return path == folder || path.starts_with(folder + "\\");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Setting& on = setting();
    // Bits 0 and 1 pick the folder; bits 2 to 6 each switch one option below. For example, 0x2B
    // takes the text as folder, includes junk and uses the text index.
    const std::uint8_t flags = data[0];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string folders[] = {"User\\A", "\\", "User\\[C]*", text};
    const std::string& folder = folders[flags & 3];

    AM_Presets::SearchQuery query;
    query.setUserInput(text, {}, {}, on.catalogue);
    if ((flags & 4) != 0) query.searchPath = text;
    const bool includeJunk = (flags & 8) != 0;
    const auto extraTag = (flags & 16) != 0 ? std::optional<std::int64_t>(70000) : std::nullopt;
    query.textIndex = (flags & 32) != 0;
    // Measured, the SQL takes other ways to the same rows.
    if ((flags & 64) != 0) query.measure(on.connection, on.catalogue, extraTag, folder);
    const std::string statements[] = {
        query.buildListSql(on.catalogue, extraTag, folder, includeJunk),
        query.buildCountSql(on.catalogue, extraTag, folder, includeJunk),
        AM_Presets::buildFolderListSql(includeJunk, "", folder, true),
        AM_Presets::buildTagFolderCountSql(1, folder, includeJunk),
        AM_Presets::buildDuplicateNamesListSql(folder),
    };
    for (const std::string& sql : statements) {
        try {
            AM_Sqlite::Statement statement(on.connection, sql);
            while (statement.step() == SQLITE_ROW) {
                // Only the statements at index 0 and 2 list presets, with the id in column 0 and
                // the path in column 2, so reordering the array would misplace these checks. The
                // others are still stepped to their end so that errors while running show up.
                if (&sql != &statements[0] && &sql != &statements[2]) continue;
                const std::string path = statement.columnText(2);
                if (!inFolder(path, folder)) __builtin_trap();
                if (!includeJunk && statement.columnInt64(0) == 4) __builtin_trap();
            }
        } catch (const AM_Sqlite::sqlite_exception&) {
            __builtin_trap();
        }
    }
    // The text index changes how the rows are found, never which.
    const auto count = [&](bool textIndex) {
        // The mode is set before measuring, so that measure sees the one about to be counted.
        query.textIndex = textIndex;
        if ((flags & 64) != 0) query.measure(on.connection, on.catalogue, extraTag, folder);
        return AM_Sqlite::queryInt64(on.connection,
                                     query.buildCountSql(on.catalogue, extraTag, folder, includeJunk));
    };
    try {
        // Each call sets its own mode, so neither flag bit 5 nor the order in which the two
        // operands run decides what is compared.
        if (count(false) != count(true)) __builtin_trap();
    } catch (const AM_Sqlite::sqlite_exception&) {
        __builtin_trap();
    }
    return 0;
}
