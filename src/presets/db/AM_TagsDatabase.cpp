/*
 * Builds the SQLite tags database from a tag list text and an NKS mapping text, and computes a
 * stamp of a finished one. createTagsDatabase() decides by file times whether to build, creates
 * the tables, and lets the parser drive DatabaseCreationDelegate, whose callbacks insert groups
 * and tags. The delegate carries the open group, the open sub-group and the next tag number from
 * one callback to the next, so their order matters. The mapping text follows line by line through
 * MappingReader into the NKS tables. It all shares one connection and one transaction on a
 * temporary file, which replaces the old database at the end.
 */
#include "presets/db/AM_TagsDatabase.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include <sqlite3.h>

#include "AM_Files/fs/AM_FileView.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_TextUtils.h"
#include "platform/posix/FileReplacement.h"
#include "presets/db/AM_SearchList.h"
#include "presets/files/AM_PresetTexts.h"
#include "presets/nks/NKS_Vocabulary.h"

namespace AM_Tags {

namespace {

// Ends inside an open VALUES list, which createTagTables() completes; it is not valid SQL by
// itself. The drops make it usable on a file that already has these tables. The table and column
// names must match the queries of Description::load() and loadMapping().
constexpr const char* kTablesBatch =
    "DROP TABLE IF EXISTS tagGlobals;DROP TABLE IF EXISTS tags;DROP TABLE IF EXISTS tagGroups;DROP TABLE IF "
    "EXISTS "
    "NKSTypes;DROP TABLE IF EXISTS NKSFeatureApplicationModes;DROP TABLE IF EXISTS NKSCharacterModes;DROP "
    "TABLE IF "
    "EXISTS NKSCategoryModes;DROP TABLE IF EXISTS NKSPreDefinedModes;DROP TABLE IF EXISTS "
    "NKSPreDefinedTypes;CREATE "
    "TABLE NKSPreDefinedModes(mode TEXT NOT NULL);CREATE TABLE NKSPreDefinedTypes(type TEXT NOT NULL,subtype "
    "TEXT "
    "NOT NULL);CREATE TABLE NKSFeatureApplicationModes(feature TEXT NOT NULL,mode TEXT NOT NULL);CREATE "
    "TABLE "
    "NKSCharacterModes(character TEXT NOT NULL,mode TEXT NOT NULL);CREATE TABLE NKSCategoryModes(category "
    "TEXT NOT "
    "NULL,subcategory TEXT NOT NULL,mode TEXT NOT NULL);CREATE TABLE NKSTypes(maptype INTEGER NOT "
    "NULL,category TEXT "
    "NOT NULL,subcategory TEXT NOT NULL,type TEXT NOT NULL,subtype TEXT NOT NULL);CREATE TABLE "
    "tagGroups(tagGroupID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,mode INTEGER NOT NULL,parentID "
    "INTEGER,alt TEXT);CREATE TABLE tags(tagID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,tagGroupID "
    "INTEGER "
    "NOT NULL,alt TEXT);CREATE TABLE tagGlobals(version INT NOT NULL,product TEXT NOT NULL,creation INT NOT "
    "NULL,displaysGroups INT NOT NULL,NKSKind INT NOT NULL,NKSVersion INT NOT NULL);INSERT INTO "
    "tagGlobals(version, "
    "product, creation, displaysGroups, NKSKind, NKSVersion) VALUES(";

// Distance between the first tag numbers of consecutive groups: group 3 starts at 30000 and group
// 4 at 40000. The ranges stay apart as long as no group takes more than 10000 numbers, which the
// lookups by range rely on.
constexpr std::int64_t kTagsPerGroup = 10000;
constexpr int kMaxFavouriteMarks = 98;
constexpr const char* kFavourites = "Favourites";
constexpr const char* kCharacter = "Character";

// Finds a group by name under the given parent, or among the top-level groups when there is none.
// An SQLite error is logged and looks like "not found" to the caller.
std::optional<std::int64_t> findGroup(const AM_Sqlite::Connection& connection, const std::string& name,
                                      std::optional<std::int64_t> parent) {
    try {
        AM_Sqlite::Statement query(connection,
                                   parent ? "SELECT tagGroupID FROM tagGroups WHERE name=? AND parentID=?;"
                                          : "SELECT tagGroupID FROM tagGroups WHERE name=? AND parentID "
                                            "IS NULL;");
        query.bindText(1, name);
        if (parent) query.bindInt64(2, *parent);
        if (query.step() == SQLITE_ROW) return query.columnInt64(0);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
    return std::nullopt;
}

// The same tag name may occur in several groups; it is looked for in this one alone. Unlike
// findGroup(), an SQLite error leaves as an exception.
bool groupHasTag(const AM_Sqlite::Connection& connection, std::int64_t group, const std::string& name) {
    AM_Sqlite::Statement query(connection, "SELECT tagID FROM tags WHERE name=? AND tagGroupID=?;");
    query.bindText(1, name);
    query.bindInt64(2, group);
    return query.step() == SQLITE_ROW;
}

// Inserts ignore SQLite's answer: a row that breaks a key is simply not written.
void insertGroup(const AM_Sqlite::Connection& connection, std::int64_t id, const std::string& name, int mode,
                 std::optional<std::int64_t> parent, const std::string& alt) {
    AM_Sqlite::Statement insert(
        connection, "INSERT INTO tagGroups(tagGroupID,name,mode,parentID,alt) VALUES(?,?,?,?,?);");
    insert.bindInt64(1, id);
    insert.bindText(2, name);
    insert.bindInt64(3, mode);
    insert.bindOptionalInt64(4, parent);
    // bindText stores an empty text as NULL, which the alt column allows. The name column does
    // not, so a group with an empty name is not written.
    insert.bindText(5, alt);
    sqlite3_step(insert.handle());
}

void insertTag(const AM_Sqlite::Connection& connection, std::int64_t id, const std::string& name,
               std::int64_t group, const std::string& alt) {
    AM_Sqlite::Statement insert(connection, "INSERT INTO tags(tagID,name,tagGroupID,alt) VALUES(?,?,?,?);");
    insert.bindInt64(1, id);
    insert.bindText(2, name);
    insert.bindInt64(3, group);
    insert.bindText(4, alt);
    sqlite3_step(insert.handle());
}

std::string textOf(std::optional<std::string_view> extra) {
    return extra ? std::string(*extra) : std::string();
}

} // namespace

// Drops the last 8 characters of the file name without extension: 12 characters leave the first 4,
// exactly 8 leave an empty text, and a shorter name is kept whole.
std::string productTextOfTagList(const std::filesystem::path& tagListPath) {
    const std::string name = tagListPath.stem().string();
    if (name.size() < 8) return name;
    return name.substr(0, name.size() - 8);
}

void createTagTables(const AM_Sqlite::Connection& connection, const std::string& product) {
    // The product text comes from a file name: its quotes are doubled so that "Bob's" stays one literal.
    std::string batch(kTablesBatch);
    // The values follow the column order at the end of the batch: version 1, product, creation
    // time in seconds, displaysGroups 1, NKSKind 1 (effect), NKSVersion 0 (1.0). The tag list and
    // the mapping text may change the last three later.
    batch.append("1, '").append(escapeSqlQuotes(product)).append("', ");
    batch.append(std::to_string(static_cast<long long>(std::time(nullptr)))).append(",1,1,0);");
    try {
        // An SQLite error is printed here and not passed on, so the caller does not learn of it.
        AM_Sqlite::execute(connection, batch);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        std::fprintf(stderr, "sqlite error createing tag database:%s\n", e.what());
    }
}

// Can be called again: an existing group is reused and marks already present are skipped, so only
// missing ones are added.
void createFavouriteTags(const AM_Sqlite::Connection& connection, int count) {
    auto group = findGroup(connection, kFavourites, std::nullopt);
    if (!group) {
        // Group number 0 is taken directly, without the delegate's counter.
        insertGroup(connection, 0, kFavourites, 2, std::nullopt, "");
        group = 0;
    }
    // At least 2 marks are made and at most 98: a count of 0 gives 2, 5 gives 5 and 200 gives 98.
    const int limit = count < 2 ? 2 : std::min(count, kMaxFavouriteMarks);
    for (int mark = 0; mark < limit; ++mark) {
        const std::string name = favouriteMarkName(mark);
        if (groupHasTag(connection, *group, name)) continue;
        // The mark number serves as the tag number, so mark 3 is tag 3 with the alternative name
        // "3". Mark 0 gets no alternative name.
        insertTag(connection, mark, name, *group, mark == 0 ? "" : std::to_string(mark));
    }
}

namespace {

// FNV-1a over the rows' columns, each column ended by a byte no text holds, so that ("ab", "c") and
// ("a", "bc") differ.
class StampDigest {
public:
    void add(std::string_view text) {
        for (const char c : text)
            addByte(static_cast<unsigned char>(c));
        addByte(0xff);
    }
    // Numbers are hashed as decimal text, so the result does not depend on the byte order of the
    // machine.
    void add(std::int64_t value) { add(std::to_string(value)); }
    // The same 64 bits read as a signed number, the form SQLite integers have; it may be negative.
    std::int64_t value() const { return static_cast<std::int64_t>(hash); }

private:
    void addByte(unsigned char byte) {
        // The xor comes before the multiplication, which is what makes this FNV-1a and not FNV-1.
        // The product wraps modulo 2^64, well defined for an unsigned type.
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    std::uint64_t hash = 14695981039346656037ull;
};

} // namespace

// Equal groups and tags give equal stamps, whichever file they come from. The alt columns are not
// hashed, so a change to alternative names alone keeps the stamp. Needs the database attached as
// "tagsDB", and SQLite errors leave as exceptions.
std::int64_t catalogueStamp(const AM_Sqlite::Connection& connection) {
    StampDigest digest;
    // The order by key makes the digest independent of the order in which SQLite would return the
    // rows. ifnull turns a missing parent into -1, which keeps it distinct from parent 0.
    AM_Sqlite::Statement groups(connection, "SELECT tagGroupID, name, mode, ifnull(parentID, -1) FROM "
                                            "tagsDB.tagGroups ORDER BY tagGroupID;");
    while (groups.step() == SQLITE_ROW) {
        digest.add(groups.columnInt64(0));
        digest.add(groups.columnText(1));
        digest.add(groups.columnInt64(2));
        digest.add(groups.columnInt64(3));
    }
    // Marks the end of the groups, so that a row cannot move from one list to the other unnoticed.
    digest.add("tags");
    AM_Sqlite::Statement tags(connection, "SELECT tagID, name, tagGroupID FROM tagsDB.tags ORDER BY tagID;");
    while (tags.step() == SQLITE_ROW) {
        digest.add(tags.columnInt64(0));
        digest.add(tags.columnText(1));
        digest.add(tags.columnInt64(2));
    }
    return digest.value();
}

// Updates without a WHERE clause, as tagGlobals holds the single row written by createTagTables().
// The unqualified table name means the connection must have the tags database itself open.
void setNksKind(const AM_Sqlite::Connection& connection, int kind) {
    AM_Sqlite::execute(connection, "UPDATE tagGlobals SET NKSKind=" + std::to_string(kind) + ";");
}

void setNksVersion(const AM_Sqlite::Connection& connection, int version) {
    AM_Sqlite::execute(connection, "UPDATE tagGlobals SET NKSVersion=" + std::to_string(version) + ";");
}

// Moves the tag counter to the start of the new group's range, so group 3 continues at tag 30000.
// Tags created afterwards are numbered in that range until the next group is made.
std::int64_t DatabaseCreationDelegate::newGroup(const std::string& name, int mode,
                                                std::optional<std::int64_t> parent, const std::string& alt) {
    const std::int64_t id = groupCounter++;
    insertGroup(connection, id, name, mode, parent, alt);
    nextTagID = id * kTagsPerGroup;
    return id;
}

// The number is used up even when SQLite refuses the row, so gaps are possible.
void DatabaseCreationDelegate::newTag(std::int64_t group, const std::string& name, const std::string& alt) {
    insertTag(connection, nextTagID++, name, group, alt);
}

void DatabaseCreationDelegate::onFavouritesCount(int count) {
    createFavouriteTags(connection, count);
    nextTagID += count;
    // Keeps the count as the tag list gave it, not the limited number of marks made by
    // createFavouriteTags().
    favouritesCount = count;
}

void DatabaseCreationDelegate::onCategory(std::string_view key) {
    const std::string name(key);
    // Closes the sub-group of the previous category; otherwise the values of this category would
    // land there.
    currentSubGroup.reset();
    if (const auto existing = findGroup(connection, name, std::nullopt)) {
        currentGroup = existing;
        // The exception leaves through the parser and ends the build before anything is committed.
        // With allowExisting the category is reopened and gets further entries.
        if (!allowExisting) throw std::runtime_error("tag list has tag-category with same name: " + name);
        return;
    }
    currentGroup = newGroup(name, name == kCharacter ? 1 : 0, std::nullopt, "");
}

// The sub-category must belong to the category opened last: an unknown category or a different one
// throws. The same sub-category name may appear under several categories, since the search is
// limited to the current one.
void DatabaseCreationDelegate::onSubCategory(std::string_view key, std::string_view subKey,
                                             std::optional<std::string_view> extra) {
    const std::string keyText(key), subKeyText(subKey);
    const auto group = findGroup(connection, keyText, std::nullopt);
    if (!group)
        throw std::runtime_error("tag list has not tag-category with name " + keyText + " requested by " +
                                 subKeyText);
    if (group != currentGroup) throw std::runtime_error("tag list category set to different category");
    if (const auto existing = findGroup(connection, subKeyText, currentGroup)) {
        currentSubGroup = existing;
        if (!allowExisting)
            throw std::runtime_error("tag list has sub-category with same name " + subKeyText +
                                     " of category" + keyText);
        return;
    }
    const std::string alt = textOf(extra);
    currentSubGroup = newGroup(subKeyText, 0, currentGroup, alt);
    // The sub-group gets a tag of its own name as its first one, so that a preset can be tagged
    // with the sub-group itself: sub-group 4 "Pad" starts with tag 40000 "Pad".
    // setDisplaysGroups(false) must arrive before the sub-category to prevent this.
    if (displaysGroups.value_or(true)) newTag(*currentSubGroup, subKeyText, alt);
}

void DatabaseCreationDelegate::onValue(std::string_view, std::string_view, std::string_view value,
                                       std::optional<std::string_view> extra, int) {
    // Values go to the open sub-group, else to the open category; a value before any category is
    // ignored.
    const auto target = currentSubGroup ? currentSubGroup : currentGroup;
    if (!target) return;
    const std::string name(value);
    if (!groupHasTag(connection, *target, name)) {
        newTag(*target, name, textOf(extra));
        return;
    }
    // This also applies to a value that repeats the sub-group's name when the sub-group already
    // has a tag of that name.
    if (!allowExisting) throw std::runtime_error("tag already registered: " + name);
}

// Written to the table for later readers and remembered here for the sub-categories still to come.
void DatabaseCreationDelegate::setDisplaysGroups(bool flag) {
    AM_Sqlite::execute(connection, flag ? "UPDATE tagGlobals SET displaysGroups=1;"
                                        : "UPDATE tagGlobals SET displaysGroups=0;");
    displaysGroups = flag;
}

namespace {

// The predefined searches file beside the mapping text ("<mapping stem>_PredefinedSearches.json"). A file
// that does not parse leaves the searches installed so far; the tag list itself is fine.
void createPredefinedSearchesBeside(const AM_Sqlite::Connection& connection,
                                    const std::filesystem::path& nksMappingPath) {
    const std::filesystem::path file =
        nksMappingPath.parent_path() / (nksMappingPath.stem().string() + "_PredefinedSearches.json");
    // A failure must not leave this function, or it would undo the tag list built in the same
    // transaction.
    try {
        AM_Presets::createPredefinedSearches(connection, file);
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("ERROR: predefined searches in '%s' not read: %s\n", file.string().c_str(),
                            e.what());
    }
}

} // namespace

// Returns unchanged when the existing database is kept, else tells whether a tag list was used.
// Parser and file errors leave as exceptions and keep the old database in place.
TagsDatabaseBuild createTagsDatabase(const std::filesystem::path& tagsDatabasePath,
                                     const std::filesystem::path& tagListPath,
                                     const std::filesystem::path& nksMappingPath) {
    std::error_code error;
    if (std::filesystem::exists(tagsDatabasePath, error)) {
        // Without a tag list there is nothing to rebuild from, so an existing database is kept
        // whatever its age.
        if (!std::filesystem::exists(tagListPath, error)) return TagsDatabaseBuild::unchanged;
        const auto built = std::filesystem::last_write_time(tagsDatabasePath, error);
        const auto edited = std::filesystem::last_write_time(tagListPath, error);
        // Rebuilds only when the database is strictly older than the tag list; equal times count
        // as up to date, and so does a time that cannot be read for the tag list.
        if (error || !(built < edited)) return TagsDatabaseBuild::unchanged;
    }

    // Built under a temporary name and renamed into place when complete: a build that fails leaves no
    // file that would look newer than the tag list.
    platform::FileReplacement replacement(tagsDatabasePath);
    TagsDatabaseBuild result = TagsDatabaseBuild::withoutTagList;
    {
        // Connection and transaction live in this block, so they are gone before the file is
        // renamed below.
        const auto connection = AM_Sqlite::openDatabase(replacement.temporaryPath());
        // One transaction, so the rows are not synced to disk one by one; the file is synced once when it
        // is put in place.
        AM_Sqlite::Transaction transaction(connection);
        // Comes first, because every later insert and update needs the tables and the one globals
        // row.
        createTagTables(connection, productTextOfTagList(tagListPath));
        if (!tagListPath.empty() && std::filesystem::is_regular_file(tagListPath, error)) {
            const AM_FileView::FileMap tagList(tagListPath);
            DatabaseCreationDelegate delegate(connection, false);
            AM_Parser::parseMetaData(reinterpret_cast<const char*>(tagList.data()),
                                     static_cast<std::size_t>(tagList.size()), delegate);
            // A missing mapping file leaves the NKS tables empty. The searches are tried all the
            // same, since they need just the folder and stem of that path.
            if (std::filesystem::exists(nksMappingPath, error)) parseNksMapping(nksMappingPath, connection);
            createPredefinedSearchesBeside(connection, nksMappingPath);
            result = TagsDatabaseBuild::fromTagList;
        } else {
            // Leaves a minimal database with the "Favourites" group and marks 0 and 1.
            createFavouriteTags(connection, 2);
        }
        transaction.commit();
    }
    // Puts the finished file in place. An exception further up skips this line, so the previous
    // database remains.
    replacement.commit();
    return result;
}

// ---- the NKS mapping text

namespace {

enum class Keyword {
    synth,
    fx,
    version10,
    version15,
    category,
    monoCategory,
    polyCategory,
    feature,
    application,
    character,
    categoryMode,
    type,
    mode
};

struct KeywordRow {
    const char* text;
    Keyword keyword;
    int minFields, maxFields; // the keyword included; 0 when the line takes any
    // Used in the error message alone. "Category" names 4 although its fourth argument, the
    // sub-type, may be left out.
    int expectedArguments;
};

// One row per keyword of the mapping text.
constexpr KeywordRow kKeywords[] = {
    {"Synth", Keyword::synth, 0, 0, 0},
    {"FX", Keyword::fx, 0, 0, 0},
    {"NKSVersion=1.0", Keyword::version10, 0, 0, 0},
    {"NKSVersion=1.5", Keyword::version15, 0, 0, 0},
    {"Category", Keyword::category, 4, 5, 4},
    {"MonoCategory", Keyword::monoCategory, 5, 5, 4},
    {"PolyCategory", Keyword::polyCategory, 5, 5, 4},
    {"Feature", Keyword::feature, 3, 3, 2},
    {"Application", Keyword::application, 3, 3, 2},
    {"Character", Keyword::character, 3, 3, 2},
    {"CategoryMode", Keyword::categoryMode, 4, 4, 3},
    {"Type", Keyword::type, 3, 3, 2},
    {"Mode", Keyword::mode, 2, 2, 1},
};

// Turns the lines of a mapping text into table rows. A bad line is logged and counted, and the
// next one is read as usual. The kind and version seen so far decide which types and modes are
// accepted, so the order of lines matters.
class MappingReader {
public:
    MappingReader(const AM_Sqlite::Connection& connection) : connection(connection) {}

    void readLine(int line, const std::string& text);
    int errorCount() const { return errors; }

private:
    // Runs an insert of one row: 0 when written, else logs and returns 1.
    int insertRow(int line, const char* writer, const char* sqliteWriter, const std::string& sql,
                  const std::vector<std::string>& values, std::optional<std::int64_t> mapType = std::nullopt);
    int createTypeMap(int line, int mapType, const std::vector<std::string>& a);
    int createFeatureOrApplicationMap(int line, int keywordKind, const std::vector<std::string>& a);
    int createCharacterMap(int line, const std::vector<std::string>& a);
    int createCategoryModeMap(int line, const std::vector<std::string>& a);
    int addPreDefinedType(int line, const std::vector<std::string>& a);
    int addPreDefinedMode(int line, const std::vector<std::string>& a);

    // Fallbacks for a text that names no kind or version: effect and 1.0, the same values
    // createTagTables() writes.
    int kindForChecks() const { return kind.value_or(1); }
    int versionForChecks() const { return version.value_or(0); }

    // A reference, so the connection must outlive the reader.
    const AM_Sqlite::Connection& connection;
    // kind is 0 for a synth and 1 for an effect; version is 0 for 1.0 and 1 for 1.5. Both stay
    // empty until their line is read, which the prelude check needs to tell "not given" from 0.
    std::optional<int> kind, version;
    bool checkedPrelude = false;
    int errors = 0;
};

// The values are bound in order to the question marks of the statement. The two writer names serve
// the two log messages: one for an unexpected result, the other for an exception.
int MappingReader::insertRow(int line, const char* writer, const char* sqliteWriter, const std::string& sql,
                             const std::vector<std::string>& values, std::optional<std::int64_t> mapType) {
    try {
        AM_Sqlite::Statement insert(connection, sql);
        int index = 1;
        // The map type takes the first place and shifts the texts by one: a type map binds it as 1
        // and its four texts as 2 to 5.
        if (mapType) insert.bindInt64(index++, *mapType);
        // Columns are NOT NULL: an empty sub-type is stored as '', which bindText would make NULL.
        for (const auto& value : values)
            if (sqlite3_bind_text(insert.handle(), index++, value.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
                AM_Sqlite::throwForResultCode(sqlite3_errcode(connection.get()));
        const int result = sqlite3_step(insert.handle());
        if (result == SQLITE_DONE) return 0;
        AM_STD::debugPrintf("ERROR(line %d): %s - query returned %d", line, writer, result);
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("ERROR(line %d): %s - sqlite error:%s\n", line, sqliteWriter, e.what());
    }
    return 1;
}

// The arguments are category, sub-category, type and an optional sub-type. mapType is 0 for
// "Category", 1 for "MonoCategory" and 2 for "PolyCategory". A type unknown for the current kind
// and version is refused before anything is written.
int MappingReader::createTypeMap(int line, int mapType, const std::vector<std::string>& a) {
    const std::string subType = a.size() > 3 ? a[3] : std::string();
    if (!isKnownNKSType(a[2], subType, kindForChecks(), versionForChecks())) {
        AM_STD::debugPrintf("ERROR(%d): '%s':'%s' is not a correct NKS type! (mapped from '%s':'%s')", line,
                            a[2].c_str(), subType.c_str(), a[0].c_str(), a[1].c_str());
        return 1;
    }
    return insertRow(line, "createTypeMap", "createTypeMap",
                     "INSERT INTO NKSTypes(maptype,category,subcategory,type,subtype) VALUES(?,?,?,?,?);",
                     {a[0], a[1], a[2], subType}, mapType);
}

// Both keywords fill the same table. The mode is checked against the kind that belongs to the
// keyword, not against kindForChecks().
int MappingReader::createFeatureOrApplicationMap(int line, int keywordKind,
                                                 const std::vector<std::string>& a) {
    if (!isKnownNKSMode(a[1], keywordKind, versionForChecks())) {
        AM_STD::debugPrintf("ERROR(line %d): '%s' is not a correct NKS mode! (mapped from feature:'%s')",
                            line, a[1].c_str(), a[0].c_str());
        return 1;
    }
    return insertRow(line, "createFeatureOrApplicationMap", "createFeatureApplicationMap",
                     "INSERT INTO NKSFeatureApplicationModes(feature,mode) VALUES(?,?);", a);
}

int MappingReader::createCharacterMap(int line, const std::vector<std::string>& a) {
    if (!isKnownNKSMode(a[1], kindForChecks(), versionForChecks())) {
        AM_STD::debugPrintf("ERROR(line %d): '%s' is not a correct NKS mode! (mapped from character:'%s')",
                            line, a[1].c_str(), a[0].c_str());
        return 1;
    }
    return insertRow(line, "createCharacterMap", "createCharacterMap",
                     "INSERT INTO NKSCharacterModes(character,mode) VALUES(?,?);", a);
}

// The mode is the third argument here, after category and sub-category.
int MappingReader::createCategoryModeMap(int line, const std::vector<std::string>& a) {
    if (!isKnownNKSMode(a[2], kindForChecks(), versionForChecks())) {
        AM_STD::debugPrintf("ERROR(line %d): '%s' is not a correct NKS mode! (mapped from '%s':'%s')", line,
                            a[2].c_str(), a[0].c_str(), a[1].c_str());
        return 1;
    }
    return insertRow(line, "createCategoryModeMap", "createCategoryModeMap",
                     "INSERT INTO NKSCategoryModes(category,subcategory,mode) VALUES(?,?,?);", a);
}

// Takes type and sub-type, both required; an empty sub-type is written as "".
int MappingReader::addPreDefinedType(int line, const std::vector<std::string>& a) {
    if (!isKnownNKSType(a[0], a[1], kindForChecks(), versionForChecks())) {
        AM_STD::debugPrintf("ERROR(line %d):  '%s':'%s' is not a correct predefined NKS type!", line,
                            a[0].c_str(), a[1].c_str());
        return 1;
    }
    return insertRow(line, "addPreDefinedType", "addPreDefinedType",
                     "INSERT INTO NKSPreDefinedTypes(type,subtype) VALUES(?,?);", a);
}

int MappingReader::addPreDefinedMode(int line, const std::vector<std::string>& a) {
    if (!isKnownNKSMode(a[0], kindForChecks(), versionForChecks())) {
        AM_STD::debugPrintf("ERROR(line %d): '%s' is not a correct predefinded NKS mode!", line,
                            a[0].c_str());
        return 1;
    }
    return insertRow(line, "addPreDefinedMode", "Tags::addPreDefinedMode",
                     "INSERT INTO NKSPreDefinedModes(mode) VALUES(?);", a);
}

// Expects a trimmed line that is not empty, as front() needs a first field. Kind and version lines
// are handled at once; the others pass the prelude, count and quote checks before they reach a
// writer.
void MappingReader::readLine(int line, const std::string& text) {
    const auto fields = AM_STD::trimAll(AM_STD::split(text, ',', '\0', false), false, true);
    const std::string& word = fields.front();
    const KeywordRow* row = nullptr;
    for (const auto& candidate : kKeywords)
        if (word == candidate.text) row = &candidate;
    if (row == nullptr) {
        AM_STD::debugPrintf("ERROR(line %d): keyword %s not recognized.", line, word.c_str());
        ++errors;
        return;
    }
    // These four lines are handled before the prelude check, so they may come in either order.
    // They take effect at once, both for the checks of the lines that follow and in tagGlobals.
    // Further fields on them are ignored.
    switch (row->keyword) {
    case Keyword::synth:
        kind = 0;
        setNksKind(connection, 0);
        AM_STD::debugPrint("NKSMapping: Synth");
        return;
    case Keyword::fx:
        kind = 1;
        setNksKind(connection, 1);
        AM_STD::debugPrint("NKSMapping: FX");
        return;
    case Keyword::version10:
        version = 0;
        setNksVersion(connection, 0);
        AM_STD::debugPrint("NKSMapping: NKS Version 1.0");
        return;
    case Keyword::version15:
        version = 1;
        setNksVersion(connection, 1);
        AM_STD::debugPrint("NKSMapping: NKS Version 1.5");
        return;
    default:
        break;
    }
    // Checked at the first mapping line alone, so a missing prelude adds at most 2 errors instead
    // of some for every line. The line itself is still processed.
    if (!checkedPrelude) {
        checkedPrelude = true;
        if (!kind) {
            AM_STD::debugPrint("ERROR: NKSMap needs 'Synth' or 'FX' before map keywords.");
            ++errors;
        }
        if (!version) {
            AM_STD::debugPrint(
                "ERROR: NKSMap needs 'NKSVersion=1.0' or 'NKSVersion=1.5' before map keywords.");
            ++errors;
        }
    }
    // The keyword counts as a field: a "Category" line with category, sub-category and type has 4
    // fields, and one with a sub-type has 5.
    const int count = static_cast<int>(fields.size());
    if (count < row->minFields || count > row->maxFields) {
        AM_STD::debugPrintf("ERROR(line %d): keyword %s expects %d arguments.", line, row->text,
                            row->expectedArguments);
        ++errors;
        return;
    }
    // The arguments stand in quotes: each loses its first and last character.
    std::vector<std::string> a;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        // Shorter fields would make size() - 2 wrap around. A field of just two quotes passes and
        // gives an empty text.
        if (fields[i].size() < 2) {
            AM_STD::debugPrintf("ERROR(line %d): keyword %s has an argument without quotes.", line,
                                row->text);
            ++errors;
            return;
        }
        // A quoted "Bass" has 6 characters, of which the middle 4 are kept. The two outer
        // characters are removed without a look at what they are.
        a.push_back(fields[i].substr(1, fields[i].size() - 2));
    }
    switch (row->keyword) {
    case Keyword::category:
        errors += createTypeMap(line, 0, a);
        return;
    case Keyword::monoCategory:
        errors += createTypeMap(line, 1, a);
        return;
    case Keyword::polyCategory:
        errors += createTypeMap(line, 2, a);
        return;
    case Keyword::application:
        if (kind != 1) {
            AM_STD::debugPrintf("ERROR(line %d): used keyword %s in an effect! use 'Feature' instead.", line,
                                row->text);
            ++errors;
            return;
        }
        errors += createFeatureOrApplicationMap(line, 1, a);
        return;
    case Keyword::feature:
        if (kind == 1) {
            AM_STD::debugPrintf("ERROR(line %d): used keyword %s in an effect! use 'Application' instead.",
                                line, row->text);
            ++errors;
            return;
        }
        errors += createFeatureOrApplicationMap(line, 0, a);
        return;
    case Keyword::character:
        errors += createCharacterMap(line, a);
        return;
    case Keyword::categoryMode:
        errors += createCategoryModeMap(line, a);
        return;
    case Keyword::type:
        errors += addPreDefinedType(line, a);
        return;
    case Keyword::mode:
        errors += addPreDefinedMode(line, a);
        return;
    // Not reached: the kind and version keywords have returned from the first switch.
    default:
        return;
    }
}

} // namespace

// Reads the mapping text into the NKS tables of a database whose tables exist. Faulty lines do not
// stop it and are not reported to the caller; their number is only logged.
void parseNksMapping(const std::filesystem::path& mappingPath, const AM_Sqlite::Connection& connection) {
    const AM_FileView::FileMap file(mappingPath);
    const std::string_view text(reinterpret_cast<const char*>(file.data()),
                                static_cast<std::size_t>(file.size()));
    // The version falls back to 1.0 for a text without a version line; such a line overrides this
    // when it is reached.
    setNksVersion(connection, 0);
    MappingReader reader(connection);
    int line = 0;
    std::size_t start = 0;
    // The bound is inclusive, so a text ending in a line break yields one last empty piece, which
    // is skipped. For "A\nB" the pieces start at 0 and 2; the next start, 4, lies past the size of
    // 3 and ends the loop.
    while (start <= text.size()) {
        // Every CR and every LF ends a line, so CR LF counts as two.
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        ++line;
        const std::string piece = AM_STD::trimWhitespace(std::string(text.substr(start, end - start)), true);
        // Blank lines and lines beginning with "/" are comments or spacing. The test for empty
        // also gives readLine() the non-empty text it needs.
        if (!piece.empty() && piece.front() != '/') reader.readLine(line, piece);
        start = end + 1;
    }
    AM_STD::debugPrintf("nksmap file '%s' parsed with %d errors.", mappingPath.c_str(), reader.errorCount());
}

} // namespace AM_Tags
