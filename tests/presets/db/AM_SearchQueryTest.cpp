// The search query on a real database: what the user types, the SQL it becomes, its bounds against hostile
// text, and the rows it lists held against an outside oracle and the plain query. One file past the usual
// length because its cases share the generated library and those comparisons.
#include "presets/db/AM_SearchQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/ScanRows.h"
#include "presets/db/SearchFixture.h"
#include "support/SqliteShell.h"

using AM_Presets::SearchQuery;

namespace {

std::string run(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string output;
    char buffer[4096];
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    ::pclose(pipe);
    return output;
}

// "[[1, 2], [3]]" as lists of IDs.
std::vector<std::vector<std::int64_t>> parseLists(const std::string& json) {
    std::vector<std::vector<std::int64_t>> lists;
    std::vector<std::int64_t> current;
    std::string number;
    int depth = 0;
    for (const char c : json) {
        if (c >= '0' && c <= '9') {
            number += c;
            continue;
        }
        if (!number.empty()) current.push_back(std::stoll(number)), number.clear();
        if (c == '[' && ++depth == 2) current.clear();
        if (c == ']' && depth-- == 2) lists.push_back(current);
    }
    return lists;
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

struct OracleCase {
    const char* typed;
    const char* expect; // the oracle's expression
    const char* folder = nullptr;
};

// Typed searches and what they mean, written independently of the parser as a Python expression.
const OracleCase kOracleCases[] = {
    {"pad", "c('pad')"},
    {"pad bass", "c('pad') and c('bass')"},
    {"pad OR dub", "c('pad') or c('dub')"},
    {"pad NOT warm", "c('pad') and not c('warm')"},
    {"NOT pad", "not c('pad')"},
    {"(pad OR dub) AND tape", "(c('pad') or c('dub')) and c('tape')"},
    {"Pad (dub OR slap)", "c('pad') and (c('dub') or c('slap'))"},
    {"\"tape slap\"", "c('tape slap')"},
    {"\"dub wash\" OR \"ping pong\"", "c('dub wash') or c('ping pong')"},
    {"author:smith", "f('author', 'smith')"},
    {"author=smith", "m('author', 'smith')"},
    {"name=lead*", "m('name', 'lead*')"},
    {"name=?ead*", "m('name', '?ead*')"},
    {"name:lead*", "f('name', 'lead*')"},
    {"description:bright", "f('desc', 'bright')"},
    {"usage:vocals bank:artist", "f('use', 'vocals') and f('bank', 'artist')"},
    {"colour:red", "c('colour:red')"},
    {"name: pad", "c('pad')"},
    {"#Warm", "tag('Warm')"},
    {"#Tape Echo", "tag('Tape Echo')"},
    {"#Echo:any", "group('Echo')"},
    {"#Vocals #Guitar", "tag('Vocals') and tag('Guitar')"},
    {"#Warm #Echo:any", "tag('Warm') and group('Echo')"},
    {"dub author:smith #Tape Echo", "c('dub') and f('author', 'smith') and tag('Tape Echo')"},
    {"Cafe\xCC\x81", "c('caf\xC3\xA9')"},
    {"Caf\xC3\xA9", "c('caf\xC3\xA9')"},
    {"zo\xC3\xAB", "c('zo\xC3\xAB')"},
    {"50%_off", "c('50%_off')"},
    {"O'Neil", "c(\"O'Neil\")"},
    {"under_score", "c('under_score')"},
    {"", "True"},
    {"slap", "c('slap')", "User\\Bank B"},
    {"pad ) OR ( pad", "True", "User\\Bank A"},
    {"\"unclosed slap", "c('unclosed slap')"},
    {"", "True", "User\\Odd [x]*"},
    {"", "True", "User\\Bob's"},
    // Around the text index: words shorter than its trigrams, the shortest it reads, texts it folds
    // (non-ASCII case, which LIKE keeps), its own query syntax and LIKE's metacharacters as literals,
    // terms of one field, negation.
    {"ub", "c('ub')"},
    {"a", "c('a')"},
    {"Dub", "c('dub')"},
    {"CAF\xC3\x89", "c('CAF\xC3\x89')"},
    {"\"CAFE\xCC\x81 noir\"", "c('cafe\xCC\x81 noir')"},
    {"\"caf\xC3\xA9 w\"", "c('caf\xC3\xA9 w')"},
    {"lead*", "c('lead*')"},
    {"^lead", "c('^lead')"},
    {"O'N", "c(\"O'N\")"},
    {"\"50%_\"", "c('50%_')"},
    {"\"50 off\"", "c('50 off')"},
    {"author:SMI", "f('author', 'smi')"},
    {"desc:ta", "f('desc', 'ta')"},
    {"bank:tist OR use:mix", "f('bank', 'tist') or f('use', 'mix')"},
    {"NOT slap", "not c('slap')"},
    // A word with any tag of a group: the text index looks the word up first, unless it is too short.
    {"dub #Echo:any", "c('dub') and group('Echo')"},
    {"ub #Echo:any", "c('ub') and group('Echo')"},
    {"\"tape slap\" #Echo:any", "c('tape slap') and group('Echo')"},
    // Measured: a word rarer than its tag's presets, and one commoner.
    {"drift #Echo:any", "c('drift') and group('Echo')"},
    {"smith #Lo-Fi", "c('smith') and tag('Lo-Fi')"},
    // Measured, the rows of several words are looked up as a whole where they are few, and the terms
    // tested on those rows: words that meet in few presets, a choice of words, a negation, a word too short
    // for the index and a name pattern (left out of the look-up), an OR with a short word (no look-up),
    // fields, both normalisation forms, with tags and in a folder.
    {"dark wobble", "c('dark') and c('wobble')"},
    {"(wash OR keys) drift", "(c('wash') or c('keys')) and c('drift')"},
    {"dub NOT slap", "c('dub') and not c('slap')"},
    {"ub dark", "c('ub') and c('dark')"},
    {"name=Dub* wash", "m('name', 'Dub*') and c('wash')"},
    {"name=Dark* dark wobble", "m('name', 'Dark*') and c('dark') and c('wobble')"},
    {"pad OR ub", "c('pad') or c('ub')"},
    {"author:smith OR bank:artist", "f('author', 'smith') or f('bank', 'artist')"},
    {"Cafe\xCC\x81 OR lead", "c('caf\xC3\xA9') or c('lead')"},
    {"tape slap #Echo:any", "c('tape') and c('slap') and group('Echo')"},
    {"pad warm #Vocals", "c('pad') and c('warm') and tag('Vocals')"},
    {"dark wobble", "c('dark') and c('wobble')", "User\\Bank B"},
    // A name pattern that is one text between stars: a contains-term of the name, alone, with a word the
    // index counts, quoted, and with other wildcards (a pattern still).
    {"name=*lea*", "m('name', '*lea*')"},
    {"name=*lea* dub", "m('name', '*lea*') and c('dub')"},
    {"name=\"*Pad 2*\"", "m('name', '*Pad 2*')"},
    {"name=*le?d*", "m('name', '*le?d*')"},
    // Several tags every preset must hold, their lists intersected: alone and with a word.
    {"#Vocals #Guitar #Warm", "tag('Vocals') and tag('Guitar') and tag('Warm')"},
    {"dub #Vocals #Guitar #Warm", "c('dub') and tag('Vocals') and tag('Guitar') and tag('Warm')"},
    // Two letters by the trigrams that begin with them: at a text's end ("Factory", "Ada"), in one field,
    // with a quote, with words the index counts alone, in a choice; alike in both normalisation forms
    // only (otherwise LIKE).
    {"ry", "c('ry')"},
    {"author:da", "f('author', 'da')"},
    {"'N", "c(\"'N\")"},
    {"dub ub", "c('dub') and c('ub')"},
    {"ub OR ry", "c('ub') or c('ry')"},
    {"ry #Warm", "c('ry') and tag('Warm')"},
    {"o\xC3\xAB", "c('o\xC3\xAB')"},
};

// The cases up to here predate the text index.
constexpr std::size_t kPlainCases = 36;

} // namespace

// The SQL of each typed search, run by the sqlite3 tool, lists exactly the presets that plain string tests
// over the same rows select, in name order without case; the count statement counts them. The same holds
// with the text index and without it.
TEST(AM_SearchQuery, TypedSearchesListWhatThePythonOracleSelects) {
    SearchFixture fixture;
    const std::filesystem::path cases = fixture.rig.folder / "cases.json";
    {
        std::ofstream out(cases, std::ios::binary);
        out << "[";
        for (const OracleCase& row : kOracleCases) {
            out << (&row == kOracleCases ? "" : ",") << "{\"expect\":" << jsonText(row.expect);
            if (row.folder != nullptr) out << ",\"folder\":" << jsonText(row.folder);
            out << "}";
        }
        out << "]";
    }
    const std::string script =
        (std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / ".." / "presets" / "db" / "search_oracle.py")
            .string();
    const std::string answer =
        run("python3 " + shellQuoted(script) + " " + shellQuoted(fixture.rig.databaseFile) + " " +
            shellQuoted(fixture.rig.tagList.string() + "db") + " " + shellQuoted(cases.string()) + " 2>&1");
    const auto expected = parseLists(answer);
    ASSERT_EQ(expected.size(), std::size(kOracleCases)) << answer;

    ASSERT_TRUE(fixture.impl().hasTextIndex());
    // Each case without the text index, with it unmeasured, and with it as measure() chooses: its list and
    // its count, read back in one run of the sqlite3 tool.
    const char* const ways[] = {"", " (text index)", " (text index, measured)"};
    std::vector<std::string> statements;
    for (std::size_t i = 0; i < std::size(kOracleCases) * 3; ++i) {
        const OracleCase& row = kOracleCases[i / 3];
        SCOPED_TRACE(row.typed + std::string(ways[i % 3]));
        SearchQuery query;
        query.setUserInput(row.typed, {}, {}, fixture.catalogue());
        query.textIndex = i % 3 != 0;
        const auto folder = row.folder != nullptr ? std::optional<std::string>(row.folder) : std::nullopt;
        if (i % 3 == 2)
            query.measure(fixture.impl().writeConnection(), fixture.catalogue(), std::nullopt, folder);
        statements.push_back(query.buildListSql(fixture.catalogue(), std::nullopt, folder, false));
        ASSERT_TRUE(statements.back().ends_with(" ORDER BY p.name COLLATE NOCASE;")) << statements.back();
        statements.push_back(query.buildCountSql(fixture.catalogue(), std::nullopt, folder, false));
    }
    const std::vector<std::string> answers = sqliteDumpEach(fixture.rig.databaseFile, statements);
    for (std::size_t i = 0; i < std::size(kOracleCases) * 3; ++i) {
        SCOPED_TRACE(kOracleCases[i / 3].typed + std::string(ways[i % 3]));
        std::vector<std::int64_t> ids = SearchFixture::idsIn(answers[2 * i]);
        EXPECT_EQ(std::to_string(ids.size()) + "\n", answers[2 * i + 1]);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, expected[i / 3]) << statements[2 * i];
    }
    // The table is not one of trivial answers: only the literal "lead*", "colour:red" and the unclosed
    // quote find nothing.
    EXPECT_EQ(std::count_if(expected.begin(), expected.begin() + kPlainCases,
                            [](const auto& ids) { return ids.empty(); }),
              3);
    EXPECT_GT(expected[0].size(), 10u);
    EXPECT_LT(expected[0].size(), expected[30].size());
    EXPECT_EQ(expected[24], expected[25]);
    EXPECT_EQ(expected[24].size(), 2u);
    // The text index's cases: "ub" is found wherever "Dub" is; the upper-case accent (which the index folds
    // in both names) only in its NFD form, whose letters are ASCII, so only in the name stored in NFD; the
    // typed NFD phrase in the name stored in either form.
    const auto textCase = [&](std::size_t i) { return expected[kPlainCases + i]; };
    EXPECT_GT(textCase(2).size(), 10u);
    EXPECT_GE(textCase(0).size(), textCase(2).size());
    EXPECT_EQ(textCase(3).size(), 1u);
    EXPECT_EQ(textCase(4).size(), 1u);
    EXPECT_EQ(textCase(5).size(), 1u);
    EXPECT_EQ(textCase(9).size(), 1u);
    EXPECT_EQ(textCase(10).size(), 1u);
    // Two letters found only at the end of texts, and their SQL reads the index's trigrams.
    const std::size_t twoLetters = std::size(kOracleCases) - 7;
    EXPECT_GT(expected[twoLetters].size(), 10u);
    EXPECT_GT(expected[twoLetters + 1].size(), 10u);
    SearchQuery two;
    two.setUserInput("ry", {}, {}, fixture.catalogue());
    two.textIndex = true;
    EXPECT_NE(
        two.buildCountSql(fixture.catalogue(), std::nullopt, std::nullopt, false).find("presetText_terms"),
        std::string::npos);
    // A name pattern between stars reads the text index.
    SearchQuery pattern;
    pattern.setUserInput("name=*lea*", {}, {}, fixture.catalogue());
    pattern.textIndex = true;
    EXPECT_NE(
        pattern.buildCountSql(fixture.catalogue(), std::nullopt, std::nullopt, false).find("presetText"),
        std::string::npos);
}

// The junk mark, excluded tags and the marks column come out the same whether the list walks the names
// (nothing narrows it) or sorts the rows a tag leaves: every row and mark as plain SQL over the same rows
// gives them, in name order.
TEST(AM_SearchQuery, ListsKeepTheirRowsAndMarksWithExcludedTagsWhicheverWayTheyAreRead) {
    SearchFixture fixture;
    const auto tagID = [&](const char* path) {
        return fixture.catalogue().findTagsByPath(path, AM_Tags::compareIgnoringCase).front();
    };
    const std::int64_t dark = tagID("Dark");
    // Every row as text, read in this process: a sqlite3 tool per statement would cost most of the test.
    const auto connection = fixture.impl().readConnection();
    const auto rows = [&connection](const std::string& sql) {
        AM_Sqlite::Statement statement(connection, sql);
        std::string out;
        while (statement.step() == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement.handle()); ++column)
                out += (column == 0 ? "" : "|") + statement.columnText(column);
            out += '\n';
        }
        return out;
    };
    const std::string warmRows =
        " AND p.presetID IN (SELECT presetID FROM tagMap WHERE tagID=" + std::to_string(tagID("Warm")) + ")";
    const struct {
        const char* typed;
        std::string plain; // the condition of its rows beside the excluded tags
    } searches[] = {{"", ""}, {"name=Pad*", " AND p.name LIKE 'Pad%'"}, {"#Warm", warmRows}};
    const std::vector<std::int64_t> exclusions[] = {{}, {dark}, {1, dark}};
    for (const auto& search : searches)
        for (const auto& excluded : exclusions)
            for (const bool includeJunk : {false, true}) {
                SCOPED_TRACE(std::string(search.typed) + " excluding " + AM_Presets::joinIds(excluded, ",") +
                             (includeJunk ? " with junk" : ""));
                SearchQuery query;
                query.setUserInput(search.typed, {}, {}, fixture.catalogue());
                query.tagsExcluded = excluded;
                query.measure(fixture.impl().writeConnection(), fixture.catalogue(), std::nullopt,
                              std::nullopt);
                std::vector<std::int64_t> left = excluded;
                if (!includeJunk) left.push_back(0);
                const std::string plain =
                    "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM presets p LEFT JOIN tagMap m "
                    "ON m.presetID = p.presetID AND m.tagID < 10000 WHERE p.presetID NOT IN (SELECT presetID "
                    "FROM tagMap WHERE tagID IN (" +
                    AM_Presets::joinIds(left, ",") + "))" + search.plain +
                    " ORDER BY p.name COLLATE NOCASE, p.presetID, m.tagID;";
                const std::string list =
                    query.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, includeJunk);
                // Ties of one preset's marks in its own order: the list promises only the names' order.
                const std::string ordered = "SELECT * FROM (" + list.substr(0, list.size() - 1) +
                                            ") ORDER BY 2 COLLATE NOCASE, 1, 5;";
                const std::string expected = rows(plain);
                EXPECT_EQ(rows(ordered), expected) << list;
                EXPECT_GT(expected.size(), 0u);
                EXPECT_EQ(
                    rows(query.buildCountSql(fixture.catalogue(), std::nullopt, std::nullopt, includeJunk)),
                    rows("SELECT COUNT(DISTINCT presetID) FROM (" + plain.substr(0, plain.size() - 1) +
                         ");"));
            }
}

// A file written before the text index gets it at the next open, filled from its rows; so does a file whose
// rows a writer without the index's triggers changed. Afterwards the triggers keep it in step with every
// writer, and searches with the index list what searches without it list.
TEST(AM_SearchQuery, TheTextIndexIsBuiltForOlderFilesFromTheirRows) {
    SearchFixture fixture;
    const auto search = [&](const char* typed, bool textIndex) {
        SearchQuery query;
        query.setUserInput(typed, {}, {}, fixture.catalogue());
        query.textIndex = textIndex;
        return fixture.idsOf(query.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, false));
    };
    const auto reopen = [&] {
        fixture.database = fixture.rig.make();
        fixture.rig.open(*fixture.database, {.profile = false, .scanOnStartup = false, .slow = false});
    };
    const std::string dropTriggers = "DROP TRIGGER presetTextInsert; DROP TRIGGER presetTextDelete; "
                                     "DROP TRIGGER presetTextUpdate;";
    const auto dub = search("dub", true);
    ASSERT_GT(dub.size(), 2u);
    EXPECT_EQ(dub, search("dub", false));

    fixture.database.reset();
    fixture.rig.sqlite(dropTriggers + "DROP TABLE presetText;");
    reopen();
    EXPECT_TRUE(fixture.impl().hasTextIndex());
    EXPECT_EQ(search("dub", true), dub);

    // Rows changed while the triggers were missing: the stale index is built again.
    fixture.database.reset();
    fixture.rig.sqlite(dropTriggers + "DELETE FROM presets WHERE presetID=" + std::to_string(dub[0]) +
                       "; UPDATE presets SET name='Quixotic' WHERE presetID=" + std::to_string(dub[1]) + ";");
    reopen();
    EXPECT_TRUE(fixture.impl().hasTextIndex());
    EXPECT_EQ(search("quixotic", true), std::vector<std::int64_t>{dub[1]});
    const auto dubAfter = search("dub", true);
    EXPECT_EQ(dubAfter, search("dub", false));
    EXPECT_EQ(std::count(dubAfter.begin(), dubAfter.end(), dub[0]), 0);

    // Any writer's changes reach the index through the triggers.
    fixture.rig.sqlite("UPDATE presets SET author='Quixote' WHERE presetID=" + std::to_string(dub[2]) +
                       "; UPDATE presets SET name = 'Quixotic Two' WHERE presetID=" + std::to_string(dub[1]) +
                       ";");
    EXPECT_EQ(search("quixot", true).size(), 2u);
    EXPECT_EQ(search("quixot", true), search("quixot", false));

    // An index of an earlier form is built again at the open, with the rows as they are: one filled
    // without the end mark (two letters at a text's end are not found), and one that kept a copy of its
    // texts, both after a rename through their own triggers.
    const auto ry = search("ry", false);
    ASSERT_GT(ry.size(), 2u);
    SearchQuery two;
    two.setUserInput("ry", {}, {}, fixture.catalogue());
    two.textIndex = true;
    const std::string twoLetters = two.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, false);
    const auto textsBesideRows = [&] {
        return fixture.rig.sqlite(std::string(kTextIndexBesideRows) + "SELECT " + kTextIndexMismatches + ";");
    };
    const auto earlierForm = [&](const std::string& mark) {
        std::string texts;
        for (const char* column : {"name", "author", "desc", "use", "bank"})
            texts += std::string(texts.empty() ? "" : ", ") + "lower(new." + column + ")" + mark;
        const std::string write = "BEGIN DELETE FROM presetText WHERE rowid=new.presetID; INSERT INTO "
                                  "presetText(rowid, name, author, desc, use, bank) VALUES(new.presetID, " +
                                  texts + "); END;";
        return dropTriggers +
               "DROP TABLE presetText_terms; DROP TABLE presetText; CREATE "
               "VIRTUAL TABLE presetText USING fts5(name, author, desc, use, bank, tokenize='trigram "
               "case_sensitive 1', columnsize=0); INSERT INTO presetText(rowid, name, author, desc, use, "
               "bank) "
               "SELECT presetID, lower(name)" +
               mark + ", lower(author)" + mark + ", lower(desc)" + mark + ", lower(use)" + mark +
               ", lower(bank)" + mark +
               " FROM presets; CREATE VIRTUAL TABLE presetText_terms USING fts5vocab(presetText, 'row'); "
               "CREATE TRIGGER presetTextInsert AFTER INSERT ON presets " +
               write + " CREATE TRIGGER presetTextUpdate AFTER UPDATE ON presets " + write +
               " CREATE TRIGGER presetTextDelete AFTER DELETE ON presets BEGIN DELETE FROM presetText "
               "WHERE rowid=old.presetID; END; UPDATE presets SET name = 'Ferry ' || name WHERE presetID=" +
               std::to_string(dub[2]) + ";";
    };
    for (const std::string mark : {"", " || char(1)"}) {
        SCOPED_TRACE("earlier form, mark '" + mark + "'");
        fixture.database.reset();
        EXPECT_EQ(fixture.rig.sqlite(earlierForm(mark)), "");
        if (mark.empty()) {
            ASSERT_NE(fixture.idsOf(twoLetters), ry);
        }
        reopen();
        EXPECT_TRUE(fixture.impl().hasTextIndex());
        EXPECT_EQ(fixture.rig.sqlite("SELECT count(*) FROM sqlite_master WHERE name = 'presetText' AND sql "
                                     "LIKE '%content=''''%';"),
                  "1\n");
        EXPECT_EQ(textsBesideRows(), "0\n");
        EXPECT_EQ(search("ry", true), search("ry", false));
        EXPECT_EQ(search("ferry", true), std::vector<std::int64_t>{dub[2]});
    }

    // Every way a writer changes rows removes exactly the texts the index holds for them: an edit, a
    // rename, a folder renamed, one added with an ID of SQLite's choosing, one deleted.
    const std::string id = std::to_string(dub[2]);
    const std::string writes[] = {
        "UPDATE presets SET desc = 'Reel to reel', use = NULL WHERE presetID=" + id + ";",
        "UPDATE presets SET name = 'Spool' WHERE presetID=" + id + ";",
        "UPDATE presets SET path = 'User\\Renamed' || substr(path, length('User\\Bank A') + 1) WHERE path = "
        "'User\\Bank A' OR path LIKE 'User\\Bank A\\%';",
        "UPDATE presets SET name = 'Spool Two', bank = 'Reels' WHERE presetID=" + id + ";",
        "INSERT INTO presets(name, format, path, last, author) VALUES('Spool Three', 1, 'User', 0, 'Ann');",
        "DELETE FROM presets WHERE presetID=" + id + ";",
    };
    for (const std::string& write : writes) {
        EXPECT_EQ(fixture.rig.sqlite(write), "") << write;
        EXPECT_EQ(textsBesideRows(), "0\n") << write;
        EXPECT_EQ(search("spool", true), search("spool", false)) << write;
        EXPECT_EQ(search("reel", true), search("reel", false)) << write;
    }
    // The row added above without texts (NULL, as another writer may leave them) holds no word: a negated
    // word lists it, by the text index and by the plain conditions alike.
    const std::string spoolThree =
        fixture.rig.sqlite("SELECT presetID FROM presets WHERE name = 'Spool Three';");
    for (const bool textIndex : {false, true}) {
        const auto listed = search("NOT reel", textIndex);
        EXPECT_NE(std::find(listed.begin(), listed.end(), std::stoll(spoolThree)), listed.end()) << textIndex;
        EXPECT_EQ(search("NOT author:ann", textIndex), search("NOT author:ann", !textIndex));
    }
    // A plain insert under a taken ID is refused (the scan's writer leaves such a row out and goes on):
    // the texts of the row it would have replaced stay with it.
    EXPECT_NE(fixture.rig
                  .sqlite("INSERT INTO presets(presetID, name, format, path, last) VALUES(" +
                          std::to_string(dub[1]) + ", 'Spool Four', 1, 'User', 0);")
                  .find("UNIQUE"),
              std::string::npos);
    EXPECT_EQ(textsBesideRows(), "0\n");
    EXPECT_EQ(search("quixot", true), search("quixot", false));
    EXPECT_EQ(fixture.rig.sqlite("INSERT INTO presetText(presetText) VALUES('integrity-check');"), "");
}

// Text that tries to leave its literal or its parentheses never builds SQL that fails to prepare or step,
// and never lists presets outside the folder, marked junk or without the folder's tag; a search path takes
// the folders it names and no others.
TEST(AM_SearchQuery, HostileTextAndSearchPathsStayInsideTheirConditions) {
    SearchFixture fixture;
    const std::string folder = "User\\Bank A";
    const std::string total = fixture.rig.sqlite("SELECT COUNT(*) FROM presets;");
    const std::string inFolder = fixture.rig.sqlite(
        "SELECT COUNT(*) FROM presets p WHERE (p.path = 'User\\Bank A' OR p.path GLOB 'User\\Bank A\\*') AND "
        "p.presetID NOT IN (SELECT presetID FROM tagMap WHERE tagID=0);");
    const std::string hostile[] = {
        "'",
        "%",
        "_",
        ";",
        "--",
        "'; DROP TABLE presets; --",
        "\"",
        "\"'\"",
        "((pad",
        "pad))",
        ") OR (1=1",
        "pad ) OR ( pad",
        ") OR (",
        "AND",
        "OR pad",
        "pad OR",
        "NOT",
        "pad NOT",
        "()",
        "( )",
        "pad ()",
        "name:(x)",
        "author::x",
        "name=:",
        "=",
        ":",
        "\\",
        "\\'",
        "x' OR '1'='1",
        "[",
        "*",
        "?",
        "\xff\xfe",
        "\xc3",
        std::string("pa\0d", 4),
        "#'; DELETE FROM presets;",
        "name=%'",
        "author:\"' OR 1 --\"",
        std::string(5000, 'a'),
        std::string(200, '(') + "pad" + std::string(200, ')'),
        [] {
            std::string many;
            for (int i = 0; i < 500; ++i)
                many += "pad OR ";
            return many + "pad";
        }(),
        [] {
            std::string deep;
            for (int i = 0; i < 15; ++i)
                deep += "(pad OR ";
            return deep + "dub" + std::string(15, ')');
        }(),
    };
    const auto connection = fixture.impl().readConnection();
    // The lists in the folder, read back in one run of the sqlite3 tool.
    std::vector<std::string> lists;
    for (std::size_t i = 0; i < std::size(hostile) * 2; ++i) {
        const std::string& text = hostile[i / 2];
        SCOPED_TRACE(text + (i % 2 != 0 ? " (text index)" : ""));
        SearchQuery query;
        query.setUserInput(text, {}, {}, fixture.catalogue());
        query.textIndex = i % 2 != 0;
        query.searchPath = text;
        for (const std::string& sql : {query.buildListSql(fixture.catalogue(), 10005, folder, false),
                                       query.buildCountSql(fixture.catalogue(), 10005, folder, false)}) {
            AM_Sqlite::Statement statement(connection, sql);
            while (statement.step() == SQLITE_ROW) {
            }
        }
        query.searchPath.clear();
        lists.push_back(query.buildListSql(fixture.catalogue(), std::nullopt, folder, false));
    }
    const std::vector<std::string> answers = sqliteDumpEach(fixture.rig.databaseFile, lists);
    for (std::size_t i = 0; i < std::size(hostile) * 2; ++i) {
        SCOPED_TRACE(hostile[i / 2] + (i % 2 != 0 ? " (text index)" : ""));
        const auto ids = SearchFixture::idsIn(answers[i]);
        EXPECT_LE(std::to_string(ids.size()) + "\n", inFolder);
        for (const std::int64_t id : ids) {
            const std::string path = fixture.impl().presetRows().getPresetPath(id);
            EXPECT_TRUE(path == folder || path.starts_with(folder + "\\")) << path;
            EXPECT_NE(fixture.impl().favouriteMarks().markOf(id), std::optional<std::int64_t>(0));
        }
    }
    EXPECT_EQ(fixture.rig.sqlite("SELECT COUNT(*) FROM presets;"), total);
    // The folder itself with a quote and GLOB characters is a literal.
    SearchQuery everything;
    EXPECT_EQ(
        fixture.idsOf(everything.buildListSql(fixture.catalogue(), std::nullopt, "User\\Odd [x]?", false)),
        std::vector<std::int64_t>{});
    EXPECT_EQ(
        fixture.idsOf(everything.buildListSql(fixture.catalogue(), std::nullopt, "User\\Bank *", false)),
        std::vector<std::int64_t>{});

    // A search path ending in "*" (the browser's display folder) takes that folder and everything below it
    // by whole path components, its text a literal; a path without it keeps the containment stored searches
    // have.
    const struct {
        const char* path;
        const char* folders; // the folders whose presets it finds
    } cases[] = {
        {"User\\Bank B*", "'User\\Bank B', 'User\\Bank B\\Sub'"},
        {"User\\Bank*", ""},
        {"User\\Bank", "'User\\Bank A', 'User\\Bank B', 'User\\Bank B\\Sub'"},
        {"User\\Odd [x]**", "'User\\Odd [x]*'"},
        {"*", "SELECT path FROM presets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SearchQuery query;
        query.searchPath = c.path;
        const auto ids =
            fixture.idsOf(query.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, false));
        EXPECT_EQ(std::to_string(ids.size()) + "\n",
                  fixture.rig.sqlite(std::string("SELECT COUNT(*) FROM presets WHERE path IN (") + c.folders +
                                     ") AND presetID NOT IN (SELECT presetID FROM tagMap WHERE tagID = 0);"));
        EXPECT_EQ(ids.empty(), *c.folders == '\0');
    }
}

TEST(AM_SearchQuery, TokensAndTermsFollowTheLanguage) {
    using AM_Presets::buildTermsCondition;
    using AM_Presets::tokenizeSearch;
    const std::string pad =
        "(name LIKE '%pad%' ESCAPE '\\' OR desc LIKE '%pad%' ESCAPE '\\' OR use LIKE "
        "'%pad%' ESCAPE '\\' OR bank LIKE '%pad%' ESCAPE '\\' OR author LIKE '%pad%' ESCAPE '\\')";
    // Each condition of a text that may be NULL is true or false, never NULL (a NULL text under NOT); the
    // name's stays bare.
    const auto known = [](const std::string& condition) { return "((" + condition + ") IS TRUE)"; };
    EXPECT_EQ(buildTermsCondition(tokenizeSearch("pad")), "(" + known(pad) + ")");
    EXPECT_EQ(tokenizeSearch("author:\"a b\" x"), (std::vector<std::string>{"author:", "\"a b\"", "x"}));
    EXPECT_EQ(tokenizeSearch("name: pad"), (std::vector<std::string>{"pad"}));
    EXPECT_EQ(tokenizeSearch("a:b:c"), (std::vector<std::string>{"a:", "b:c"}));
    EXPECT_EQ(tokenizeSearch("name=lead*"), (std::vector<std::string>{"name=", "lead*"}));
    for (const char* refused : {"(pad", "pad)", ") pad (", "name:(pad)", "name::x", "name=:x"})
        EXPECT_TRUE(tokenizeSearch(refused).empty()) << refused;
    for (const char* refused : {"AND pad", "pad OR", "pad NOT", "( )", "pad AND OR dub"})
        EXPECT_EQ(buildTermsCondition(tokenizeSearch(refused)), "") << refused;
    EXPECT_EQ(buildTermsCondition(tokenizeSearch("name=lead*")), "(name LIKE 'lead%' ESCAPE '\\')");
    EXPECT_EQ(buildTermsCondition(tokenizeSearch("name:lead*")), "(name LIKE '%lead*%' ESCAPE '\\')");
    EXPECT_EQ(buildTermsCondition(tokenizeSearch("name=50%_?")), "(name LIKE '50\\%\\__' ESCAPE '\\')");
    EXPECT_EQ(buildTermsCondition(tokenizeSearch("author=lead*")),
              "(" + known("author LIKE 'lead%' ESCAPE '\\'") + ")");
    EXPECT_EQ(AM_Presets::escapeLikeText("O'Neil 50%_\\"), "O\\''Neil 50\\%\\_\\\\");
    EXPECT_EQ(buildTermsCondition(tokenizeSearch("NOT name:a")), "( NOT name LIKE '%a%' ESCAPE '\\')");
    EXPECT_EQ(AM_Presets::buildFieldCondition(2, "%e\xCC\x81%"),
              "(name LIKE '%\xC3\xA9%' ESCAPE '\\' OR name LIKE '%e\xCC\x81%' ESCAPE '\\')");
    EXPECT_EQ(AM_Presets::buildFieldCondition(7, "x"), "");
}

// The look-up of a whole text part finds every row the text part finds: it leaves out only what an AND
// can do without, and gives up on what it cannot bound.
TEST(AM_SearchQuery, TheTextPartsLookUpBoundsEveryRowItFinds) {
    const struct {
        const char* typed;
        const char* query;
    } cases[] = {
        {"pad", "\"pad\""},
        {"pad dub", "(\"pad\") AND (\"dub\")"},
        {"(pad OR dub) AND tape", "((\"pad\") OR (\"dub\")) AND (\"tape\")"},
        {"pad NOT warm", "\"pad\""},
        {"NOT pad dub", "\"dub\""},
        {"ub pad name=x* dub", "(\"pad\") AND (\"dub\")"},
        {"author:smi bank:art", "({author} : (\"smi\")) AND ({bank} : (\"art\"))"},
        {"colour:red", "\"colour:red\""},
        {"pad OR ub", ""},
        {"pad OR NOT dub", ""},
        {"NOT pad", ""},
        {"(pad OR name=x*) dub", "\"dub\""},
        {"ub", ""},
        {"pad OR", ""},
    };
    for (const auto& row : cases)
        EXPECT_EQ(AM_Presets::textPartIndexQuery(AM_Presets::tokenizeSearch(row.typed)), row.query)
            << row.typed;
}

TEST(AM_SearchQuery, TheTypedTextSplitsIntoTextAndTagTerms) {
    SearchFixture fixture;
    const auto& catalogue = fixture.catalogue();
    const auto tagID = [&](const char* path) {
        return catalogue.findTagsByPath(path, AM_Tags::compareIgnoringCase).front();
    };
    const AM_Tags::TagGroup* echo = catalogue.findGroupByName("Echo", AM_Tags::compareExactly);
    ASSERT_NE(echo, nullptr);

    SearchQuery query;
    query.setUserInput("G#m pad #Tape Echo #warm", {}, {}, catalogue);
    EXPECT_EQ(query.searchString, "G#m pad");
    EXPECT_EQ(query.tagsIncluded, (std::vector<std::int64_t>{tagID("Tape Echo"), tagID("Warm")}));
    // A tag of the group and then the whole group: the group replaces the tag.
    query.setUserInput("#Tape Echo #Echo:any", {}, {}, catalogue);
    EXPECT_TRUE(query.tagsIncluded.empty());
    EXPECT_EQ(query.allInGroup, (std::vector<std::int64_t>{echo->tagGroupID}));
    // The pairs of "Character" exclude each other: the later one stays.
    query.setUserInput("#Warm #Dark", {}, {}, catalogue);
    const auto warm = tagID("Warm");
    const auto dark = tagID("Dark");
    ASSERT_EQ(warm ^ dark, 1);
    EXPECT_EQ(query.tagsIncluded, (std::vector<std::int64_t>{dark}));
    query.setUserInput("name=lead* \"a*b\" pad* #Warm #Echo:any", {}, {}, catalogue);
    EXPECT_EQ(query.toDisplayString(catalogue, true), "name=lead* \"a*b\" pad #Echo:* #Warm");
    EXPECT_EQ(query.toDisplayString(catalogue, false), "name=lead* \"a*b\" pad");
    query.setUserInput("#Nonsense #Tag=Warm=x", {}, {}, catalogue);
    EXPECT_TRUE(query.tagsIncluded.empty());
}

TEST(AM_SearchQuery, IdListsAndTableLookups) {
    EXPECT_EQ(AM_Presets::joinIds({1, 20, -3}, ","), "1,20,-3");
    EXPECT_EQ(AM_Presets::parseIdList("1,20,-3", "[,]"), (std::vector<std::int64_t>{1, 20, -3}));
    EXPECT_TRUE(AM_Presets::parseIdList("", "[,]").empty());
    EXPECT_THROW(AM_Presets::parseIdList("1,x", "[,]"), std::invalid_argument);
    EXPECT_THROW(AM_Presets::parseIdList("99999999999999999999", "[,]"), std::out_of_range);

    const auto connection = AM_Sqlite::openDatabase(":memory:");
    AM_Sqlite::execute(connection, "CREATE TABLE t(x); CREATE INDEX ix ON t(x);");
    EXPECT_TRUE(AM_Presets::tableExists(connection, "t", "table"));
    EXPECT_TRUE(AM_Presets::tableExists(connection, "main.t", "table"));
    EXPECT_TRUE(AM_Presets::tableExists(connection, "ix", "index"));
    EXPECT_FALSE(AM_Presets::tableExists(connection, "ix", "table"));
    EXPECT_FALSE(AM_Presets::tableExists(connection, "nowhere.t", "table"));
    EXPECT_FALSE(AM_Presets::tableExists(connection, "t' OR '1'='1", "table"));
}

namespace {

// The header writer escapes quotes and backslashes; the rows hold the texts as a preset shows them, so a
// search typed as the text reads finds them, with the text index and without.
TEST(AM_SearchQuery, EscapedHeaderTextIsFoundAsItReads) {
    PresetDatabaseRig rig;
    rig.writePreset(
        "a.h2p", "Author:\n'O\\'Brien'\n\nBank:\n'C:\\\\Banks\\\\Tape'\n\nDescription:\n'say \\\"hi\\\"'\n");
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(rig.sqlite("SELECT author, bank, desc FROM presets;"), "O'Brien|C:\\Banks\\Tape|say \"hi\"\n");
    const AM_Tags::Description& catalogue = database->getImpl().tagCatalogue();
    for (const bool textIndex : {false, true}) {
        for (const char* typed : {"O'Brien", "author:O'Brien", "Banks\\Tape"}) {
            SCOPED_TRACE(std::string(typed) + (textIndex ? " (text index)" : ""));
            SearchQuery query;
            query.setUserInput(typed, {}, {}, catalogue);
            query.textIndex = textIndex;
            EXPECT_EQ(rig.sqlite(query.buildCountSql(catalogue, std::nullopt, std::nullopt, false)), "1\n");
        }
    }
}

} // namespace

namespace {

// One preset with a 4 MiB description among ordinary ones: its row keeps a bounded beginning, and a long
// typed term looks up the text index by a few trigrams of its beginning only and tests the whole term on
// those rows.
TEST(AM_SearchQuery, AHugeDescriptionAndALongTermStayBounded) {
    PresetDatabaseRig rig;
    rig.writePreset("huge.h2p", "Description:\n'" + std::string(4 * 1024 * 1024, 'a') + " needle'\n");
    rig.writePreset("plain.h2p", "Description:\n'" + std::string(100, 'a') + " needle'\n");
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    EXPECT_EQ(rig.sqlite("SELECT name, length(desc) FROM presets ORDER BY name;"),
              "huge|" + std::to_string(AM_Presets::kMaxHeaderTextBytes) + "\nplain|107\n");
    ASSERT_TRUE(database->getImpl().hasTextIndex());
    const AM_Tags::Description& catalogue = database->getImpl().tagCatalogue();
    struct Case {
        std::string typed;
        const char* count;
    };
    const Case cases[] = {{std::string(400, 'a'), "1\n"},
                          {std::string(100, 'a'), "2\n"},
                          {std::string(99, 'a') + "b", "0\n"},
                          {"needle", "1\n"},
                          {std::string(2000, 'a'), "1\n"}};
    for (const bool textIndex : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.typed.size()) + (textIndex ? " (text index)" : ""));
            SearchQuery query;
            query.setUserInput(c.typed, {}, {}, catalogue);
            query.textIndex = textIndex;
            EXPECT_EQ(rig.sqlite(query.buildCountSql(catalogue, std::nullopt, std::nullopt, false)), c.count);
        }
    }
    const std::string condition =
        AM_Presets::buildTermsCondition({std::string(40, 'q')}, AM_Presets::TextIndexUse::lookup);
    // A run of one letter is one trigram, wanted once: no positions of the run are read.
    EXPECT_NE(condition.find("MATCH '(\"qqq\")'"), std::string::npos) << condition;
    EXPECT_NE(condition.find("LIKE '%" + std::string(40, 'q') + "%'"), std::string::npos) << condition;
}

} // namespace

namespace {

// Another writer may leave a tag's row twice for a preset: the tag is held once all the same, so a search
// for several tags finds the presets holding each of them, neither more nor fewer.
TEST(AM_SearchQuery, APresetHoldingATagRowTwiceIsFoundByTheTagsItHolds) {
    SearchFixture fixture;
    for (const char* typed : {"#Warm #Vocals", "#Warm", "#Vocals #Guitar"}) {
        SCOPED_TRACE(typed);
        SearchQuery query;
        query.setUserInput(typed, {}, {}, fixture.catalogue());
        ASSERT_FALSE(query.tagsIncluded.empty());
        const std::string list = query.buildListSql(fixture.catalogue(), std::nullopt, std::nullopt, false);
        const std::vector<std::int64_t> before = fixture.idsOf(list);
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(
            fixture.rig.sqlite("INSERT INTO tagMap SELECT presetID, tagID FROM tagMap WHERE tagID IN (" +
                               AM_Presets::joinIds(query.tagsIncluded, ",") + ");"),
            "");
        EXPECT_EQ(fixture.idsOf(list), before);
        EXPECT_EQ(
            fixture.rig.sqlite(query.buildCountSql(fixture.catalogue(), std::nullopt, std::nullopt, false)),
            std::to_string(before.size()) + "\n");
    }
}

} // namespace

namespace {

// A search past the limits of the language (words, bytes, depth of parentheses) finds nothing: its text is
// never dropped, which would list the whole library. Text that does not form an expression is unchanged.
TEST(AM_SearchQuery, ASearchPastTheLimitsFindsNothingNeverEverything) {
    PresetDatabaseRig rig;
    rig.writePreset("zzqx.h2p", "Description:\n'zzqx'\n");
    rig.writePreset("other.h2p", "Description:\n'plain'\n");
    auto database = rig.make();
    ASSERT_TRUE(rig.open(*database));
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    const AM_Tags::Description& catalogue = database->getImpl().tagCatalogue();
    const auto words = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += (text.empty() ? "" : " ") + std::string("zzqx");
        return text;
    };
    const std::string deep = std::string(AM_Presets::kMaxSearchDepth + 1, '(') + "zzqx" +
                             std::string(AM_Presets::kMaxSearchDepth + 1, ')');
    const struct {
        std::string typed;
        const char* found;
    } cases[] = {
        {words(static_cast<int>(AM_Presets::kMaxSearchTokens)), "zzqx\n"},
        {words(static_cast<int>(AM_Presets::kMaxSearchTokens) + 1), ""},
        {"zzqx" + std::string(AM_Presets::kMaxSearchTextBytes - 8, ' ') + "zzqx", "zzqx\n"},
        {"zzqx" + std::string(AM_Presets::kMaxSearchTextBytes - 7, ' ') + "zzqx", ""},
        {deep, ""},
        {"zzqx )", "other\nzzqx\n"},
    };
    for (const bool textIndex : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed.substr(0, 40) + "... " + std::to_string(c.typed.size()) +
                         (textIndex ? " (text index)" : ""));
            SearchQuery query;
            query.setUserInput(c.typed, {}, {}, catalogue);
            query.textIndex = textIndex;
            const std::string list = query.buildListSql(catalogue, std::nullopt, std::nullopt, false);
            EXPECT_EQ(rig.sqlite("SELECT name FROM (" + list.substr(0, list.size() - 1) + ");"), c.found);
            const std::string count =
                rig.sqlite(query.buildCountSql(catalogue, std::nullopt, std::nullopt, false));
            EXPECT_EQ(std::stoi(count), std::count(c.found, c.found + std::strlen(c.found), '\n'));
        }
    }
}

} // namespace

namespace {

// A tag row may outlive its preset: a preset removed with its marks kept holds its favourite mark's row
// for a later return, and a tag given by ID to a preset a scan has just removed is written all the same.
// A search by tags alone counts and lists the presets that exist, never the tag rows.
TEST(AM_SearchQuery, TagRowsWithoutTheirPresetAreNeitherCountedNorListed) {
    SearchFixture fixture;
    const AM_Tags::Description& catalogue = fixture.catalogue();
    const auto tagID = [&catalogue](const char* path) {
        const std::vector<std::int64_t> found = catalogue.findTagsByPath(path, AM_Tags::compareExactly);
        return found.empty() ? std::int64_t{-1} : found.back();
    };
    const struct {
        const char* typed;
        std::vector<std::int64_t> included;
    } cases[] = {
        {"#Warm", {}}, {"#Warm #Vocals", {}}, {"#Echo:any", {}}, {"", {1}}, {"#Warm", {1}},
    };
    const auto search = [&](const auto& c, bool textIndex) {
        SearchQuery query;
        query.setUserInput(c.typed, c.included, {}, catalogue);
        query.textIndex = textIndex;
        query.measure(fixture.impl().writeConnection(), catalogue, std::nullopt, std::nullopt);
        return std::make_pair(query.buildCountSql(catalogue, std::nullopt, std::nullopt, false),
                              query.buildListSql(catalogue, std::nullopt, std::nullopt, false));
    };
    std::vector<std::vector<std::int64_t>> before;
    for (const auto& c : cases)
        before.push_back(fixture.idsOf(search(c, true).second));
    // A preset found by every case, removed with its marks kept, then given its tags again by ID.
    const auto foundByAll = std::find_if(before[4].begin(), before[4].end(), [&before](std::int64_t id) {
        return std::all_of(before.begin(), before.end(), [id](const auto& ids) {
            return std::find(ids.begin(), ids.end(), id) != ids.end();
        });
    });
    ASSERT_NE(foundByAll, before[4].end());
    const std::int64_t gone = *foundByAll;
    ASSERT_TRUE(fixture.impl().presetRows().deletePreset(gone, true));
    for (const char* tag : {"Warm", "Vocals", "Echo"})
        ASSERT_TRUE(fixture.impl().presetRows().addTag(gone, tagID(tag))) << tag;
    ASSERT_EQ(fixture.rig.sqlite("SELECT count(*) FROM tagMap WHERE presetID=" + std::to_string(gone) + ";"),
              "4\n");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::vector<std::int64_t> expected = before[i];
        std::erase(expected, gone);
        ASSERT_LT(expected.size(), before[i].size()) << cases[i].typed;
        for (const bool textIndex : {false, true}) {
            SCOPED_TRACE(cases[i].typed + std::string(textIndex ? " (text index)" : ""));
            const auto [count, list] = search(cases[i], textIndex);
            EXPECT_EQ(fixture.idsOf(list), expected);
            EXPECT_EQ(fixture.rig.sqlite(count), std::to_string(expected.size()) + "\n");
        }
    }
}

} // namespace
