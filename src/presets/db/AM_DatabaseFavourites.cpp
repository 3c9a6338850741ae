/*
 * Keeps the favourite marks of presets, which are rows of main.tagMap whose tag lies in the
 * catalogue's "Favourites" group. setMark replaces a preset's mark and raises the change counter;
 * copying a mark, the import of old mark lists and the reading of a favourites file go through it.
 * The marks can also be saved in the table favDump and put back from there, where presets are
 * found again by path, name and format because their IDs may have changed. Tag IDs serve as mark
 * numbers throughout, and markCount gives the bound for them.
 */
#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileAccess.h"
#include "presets/db/AM_DatabaseFavourites.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_DatabaseScan.h"
#include "presets/db/AM_OldMarkList.h"
#include "presets/db/AM_PresetDatabase.h"

namespace AM_Presets {
namespace {

// An old mark list is a few kilobytes; anything near this size is not one.
constexpr std::uint64_t kMaxOldMarkListBytes = 16u * 1024 * 1024;

// Both bounds are inclusive. markOf binds the preset, the group's low tag and its high tag in this
// order.
constexpr const char* kFavouriteMarkSql =
    "select tagID FROM main.tagMap WHERE presetID = ? AND tagID >= ? AND tagID <= ?;";

// Completes either "INSERT INTO main.favDump" or "CREATE TABLE main.favDump AS", so the table has
// the same four columns whichever way it was filled. The preset's ID is left out: restoreFromDump
// looks it up anew from path, name and format. The tag limit is wider than the group of marks, so
// the restore filters once more.
constexpr const char* kMarkedPresets =
    "SELECT p.path, p.name, p.format, m.tagID FROM main.presets p, main.tagMap m WHERE m.presetID = "
    "p.presetID AND m.tagID <= 9999 ORDER BY p.name COLLATE NOCASE;";

using Clock = std::chrono::steady_clock;

// The steady clock keeps the measured times right when the system time is changed meanwhile.
double elapsedSeconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// SQLite takes table names without regard to case, hence the NOCASE comparison.
bool favDumpExists(const AM_Sqlite::Connection& on) {
    AM_Sqlite::Statement query(
        on, "SELECT 1 FROM main.sqlite_master WHERE type='table' AND name='favDump' COLLATE NOCASE;");
    return query.step() == SQLITE_ROW;
}

// sqlite3_reset keeps the bound values, so they are cleared separately. The reset is needed before
// the next round of a loop: SQLite refuses to bind to a statement that stands at a row.
void rewind(AM_Sqlite::Statement& statement) {
    sqlite3_reset(statement.handle());
    sqlite3_clear_bindings(statement.handle());
}

} // namespace

DatabaseFavourites::DatabaseFavourites(const Collaborators& uses)
    : uses(uses), markSlot(uses.connection, kFavouriteMarkSql) {}

// A prepared statement belongs to one SQLite connection, so the slot is built anew for another
// one, before markOf is used with it. This exchanges the slot alone and does not touch
// uses.connection.
void DatabaseFavourites::useConnection(const AM_Sqlite::Connection& connection) {
    markSlot = AM_Sqlite::StatementSlot(connection, connection ? kFavouriteMarkSql : "");
}

// One past the highest mark, not the number of tags: a high tag of 5 gives 6, and marks 0 to 5 are
// in range. Without the group or its tags the answer is 0, so that no mark is in range.
std::int64_t DatabaseFavourites::markCount() const {
    const AM_Tags::TagGroup* group = uses.catalogue.findGroupByName("Favourites", AM_Tags::compareExactly);
    if (group == nullptr || group->tags.empty()) return 0;
    return group->highTagID + 1;
}

// Saves the present marks in favDump in place of those saved before. False when a scan is under
// way or SQLite reports an error.
bool DatabaseFavourites::dump(bool verbose) {
    // Tries the lock instead of waiting, so the caller is not held up for the length of a scan.
    // Once taken it is held until the return, which keeps a scan that needs the same mutex out.
    // The calling thread must not hold it already.
    std::unique_lock<std::mutex> scanGuard(uses.scanMutex, std::try_to_lock);
    if (!scanGuard.owns_lock() || uses.scanner.isRunning()) return false;
    const AM_Sqlite::Connection& connection = uses.connection;
    const auto start = Clock::now();
    try {
        const bool exists = favDumpExists(connection);
        if (exists) {
            // Without this the new rows would be added to those of the last dump, and a restore
            // would go through both.
            clearDump(connection, verbose);
            AM_Sqlite::execute(connection, std::string("INSERT INTO main.favDump ") + kMarkedPresets);
        } else {
            // Makes and fills the table in one statement. Its columns take the names of the
            // selected ones, by which restoreFromDump reads them.
            AM_Sqlite::execute(connection, std::string("CREATE TABLE main.favDump AS ") + kMarkedPresets);
        }
        if (verbose)
            AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", uses.clock.secondsSinceOrigin(),
                                exists ? "dump favourites" : "create & dump favourites",
                                elapsedSeconds(start));
        return true;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return false;
    }
}

// Empties the table but leaves it in place, so favDumpExists still finds it. An error is logged
// here and not passed on to the caller.
void DatabaseFavourites::clearDump(const AM_Sqlite::Connection& on, bool verbose) const {
    const auto start = Clock::now();
    try {
        AM_Sqlite::execute(on, "DELETE FROM main.favDump");
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return;
    }
    if (verbose)
        AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", uses.clock.secondsSinceOrigin(), "clean favourites",
                            elapsedSeconds(start));
}

// Puts the saved marks back onto the presets now in the index. False means that there is no dump
// table; after an SQLite error the answer is still true. Unlike setMark this adds a row without
// looking for a mark the preset already has, and it leaves the change counter alone.
bool DatabaseFavourites::restoreFromDump(const AM_Sqlite::Connection& on, bool verbose) const {
    const auto start = Clock::now();
    const std::int64_t marks = markCount();
    try {
        if (!favDumpExists(on)) return false;
        AM_Sqlite::Statement rows(on, "SELECT path, name, format, tagID FROM main.favDump;");
        AM_Sqlite::Statement find(on,
                                  "SELECT presetID FROM main.presets WHERE path=? AND name=? and format=?;");
        AM_Sqlite::Statement insert(on, "INSERT INTO main.tagMap(presetID, tagID) VALUES(?, ?);");
        while (rows.step() == SQLITE_ROW) {
            const std::int64_t mark = rows.columnInt64(3);
            // The dump may hold tags up to 9999 that are no marks. With a markCount of 6, 0 to 5
            // go on and 6 is passed over.
            if (mark < 0 || mark >= marks) continue;
            // The dump holds the rows' own paths; a "/" in them is a backslash inside a folder's name.
            find.bindTextAsIs(1, rows.columnText(0));
            find.bindTextAsIs(2, rows.columnText(1));
            find.bindInt64(3, rows.columnInt64(2));
            // A preset that is no longer in the index gives no row, and its saved mark is passed
            // over silently.
            if (find.step() == SQLITE_ROW) {
                insert.bindInt64(1, find.columnInt64(0));
                insert.bindInt64(2, mark);
                insert.step();
                rewind(insert);
            }
            rewind(find);
        }
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return true;
    }
    if (verbose)
        AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", uses.clock.secondsSinceOrigin(), "favourites restore",
                            elapsedSeconds(start));
    return true;
}

// Gives the preset the mark at position `index` of the group's tags, or takes its mark away when
// `index` is negative. copyMark and readFile pass tag IDs here, which fits as long as the group's
// tags lie in the order of their IDs from 0 on. False for a missing group, an index past the end
// or an SQLite error.
bool DatabaseFavourites::setMark(const AM_Sqlite::Connection& on, std::int64_t presetID, int index) const {
    const AM_Tags::TagGroup* group = uses.catalogue.findGroupByName("Favourites", AM_Tags::compareExactly);
    if (group == nullptr || group->tags.empty()) return false;
    // The size is cast so that the comparison is signed: against an unsigned size, -1 would turn
    // into a huge number and removing a mark would be refused.
    if (index >= static_cast<int>(group->tags.size())) return false;
    try {
        // The look and the change under one write lock: another process (or the merge of an older
        // database) marking the preset between the two would otherwise leave it two marks. A caller's
        // own transaction is that lock already.
        std::optional<AM_Sqlite::Transaction> own;
        // SQLite does not allow a BEGIN inside an open transaction. `own` then stays empty, and
        // the commit is left to the caller.
        if (!AM_Sqlite::inTransaction(on)) own.emplace(on, AM_Sqlite::Transaction::Kind::immediate);
        AM_Sqlite::Statement current(
            on, "SELECT 1 FROM main.tagMap WHERE presetID = ? AND tagID >= ? AND tagID <= ? LIMIT 1;");
        current.bindInt64(1, presetID);
        current.bindInt64(2, group->lowTagID);
        current.bindInt64(3, group->highTagID);
        const bool marked = current.step() == SQLITE_ROW;
        // Nothing to remove counts as success. It leaves without a commit and without raising the
        // counter, as nothing was written.
        if (!marked && index < 0) return true;
        // Every mark of the preset goes, so that one set twice by an earlier version's race is mended too.
        AM_Sqlite::Statement remove(
            on, "DELETE FROM main.tagMap WHERE presetID = ? AND tagID >= ? AND tagID <= ?;");
        remove.bindInt64(1, presetID);
        remove.bindInt64(2, group->lowTagID);
        remove.bindInt64(3, group->highTagID);
        remove.step();
        if (index >= 0) {
            AM_Sqlite::Statement insert(on, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);");
            insert.bindInt64(1, presetID);
            insert.bindInt64(2, group->tags[static_cast<std::size_t>(index)].tagID);
            insert.step();
        }
        // Raised in the same transaction as the mark, so that other connections see both or
        // neither.
        AM_Sqlite::execute(on, "UPDATE main.globals SET dbcc = dbcc + 1;");
        if (own) own->commit();
        // Comes after the own commit, when other connections can already read the new mark.
        uses.globals.announceChangeOf(on);
        return true;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return false;
    }
}

// A source without a mark leaves the target as it is; the target's own mark is not removed.
void DatabaseFavourites::copyMark(std::int64_t fromID, std::int64_t toID) {
    if (const auto mark = markOf(fromID)) setMark(uses.connection, toID, static_cast<int>(*mark));
}

// The preset's mark as a tag ID. No mark, no group and an SQLite error all give nullopt; the error
// is logged.
std::optional<std::int64_t> DatabaseFavourites::markOf(std::int64_t presetID) {
    const AM_Tags::TagGroup* group = uses.catalogue.findGroupByName("Favourites", AM_Tags::compareExactly);
    if (group == nullptr || group->tags.empty()) return std::nullopt;
    try {
        markSlot.reset().bindInt64(presetID).bindInt64(group->lowTagID).bindInt64(group->highTagID);
        std::optional<std::int64_t> mark;
        if (markSlot.step() == SQLITE_ROW) {
            markSlot.setIndex(0);
            mark = markSlot.readInt64();
        }
        // A SELECT left standing at a row keeps SQLite's read transaction open, so the slot is
        // finished as soon as the value is copied out.
        markSlot.finish();
        return mark;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return std::nullopt;
    }
}

// Gives `mark` to the presets that an old list names, as far as the index has them. A list that is
// not there is passed over quietly; failures to read it or to prepare and run the lookup are
// thrown to importOldMarkLists.
void DatabaseFavourites::restoreOldList(const AM_Sqlite::Connection& on,
                                        const std::filesystem::path& listFile, int mark, bool verbose) const {
    std::error_code error;
    // The overload with an error code answers false for a file that cannot be examined instead of
    // throwing.
    if (!std::filesystem::is_regular_file(listFile, error)) return;
    const auto start = Clock::now();
    const std::vector<std::uint8_t> bytes = platform::readWholeFile(listFile, kMaxOldMarkListBytes);
    const std::vector<OldMarkListEntry> entries =
        parseOldMarkList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    AM_Sqlite::Statement find(on, "SELECT presetID FROM main.presets WHERE path=? AND name=? AND format=?;");
    // Points into `entries`, which does not change during the loop. It lets the log name a folder
    // once for a run of entries that share it.
    const std::string* lastFolder = nullptr;
    for (const OldMarkListEntry& entry : entries) {
        if (verbose && (lastFolder == nullptr || *lastFolder != entry.folder))
            AM_STD::debugPrintf("old favourite path: '%s'\n", entry.folder.c_str());
        lastFolder = &entry.folder;
        const std::filesystem::path file(entry.fileName);
        std::optional<std::int64_t> found;
        // The old entry does not say which domain it belongs to, so "Local" is tried first and
        // "User" when that finds nothing.
        for (const char* domain : {"Local", "User"}) {
            find.bindTextAsIs(1, joinDatabasePath(domain, entry.folder));
            // The stem drops the last extension alone: "Warm.Pad.ext" is looked up as "Warm.Pad",
            // and the extension gives the format.
            find.bindTextAsIs(2, file.stem().string());
            find.bindInt64(3, presetTypeFromExtension(file));
            if (find.step() == SQLITE_ROW) found = find.columnInt64(0);
            rewind(find);
            if (found) break;
        }
        // Goes through setMark, so a mark the preset already has is replaced rather than joined by
        // a second one.
        if (found) setMark(on, *found, mark);
        if (verbose)
            AM_STD::debugPrintf("old favourite file: '%s' %s\n", entry.fileName.c_str(),
                                found ? "found" : "not found");
    }
    if (verbose)
        AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", uses.clock.secondsSinceOrigin(),
                            "restore old favourites", elapsedSeconds(start));
}

void DatabaseFavourites::importOldMarkLists(const AM_Sqlite::Connection& on, bool verbose) const {
    const std::vector<RootFolder>& roots = uses.scanner.roots();
    // front() below needs at least one root; the lists are looked for in the first root's folder.
    if (roots.empty()) return;
    const std::filesystem::path& folder = roots.front().fileSystemRoot;
    // The order matters for a preset named in both lists: it gets mark 0 first, which setMark then
    // replaces by 1.
    const std::pair<const char*, int> lists[] = {{"Junk.db.txt", 0}, {"Favourites.db.txt", 1}};
    for (const auto& [name, mark] : lists) {
        try {
            restoreOldList(on, folder / name, mark, verbose);
        } catch (const std::exception& e) {
            // The index is complete without these marks; one broken list must not keep the other out or
            // the scan from finishing.
            AM_STD::debugPrintf("ERROR: old mark list %s not taken over - %s\n", name, e.what());
        }
    }
}

// Takes any tag ID, not just marks. The join leaves out tag rows whose preset is gone. The query
// sets no order, so callers must not count on one.
std::vector<PresetEntry> DatabaseFavourites::presetsWithTag(std::int64_t tagID) {
    AM_Sqlite::Statement query(uses.connection,
                               "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM "
                               "main.presets p JOIN main.tagMap m ON m.presetID = p.presetID WHERE "
                               "m.tagID = ?;");
    query.bindInt64(1, tagID);
    return uses.rows.readPresetRows(query);
}

// The preset an entry of a favourites file stands for. An exact match of name, format and folder
// comes first, so two presets that differ in case alone are still told apart when the file spells
// the name exactly.
std::optional<std::int64_t> DatabaseFavourites::findMarkedPreset(const FavouritesFileEntry& entry) {
    const PresetType format = presetTypeFromExtension(entry.extension);
    if (const auto exact = uses.rows.findPresetID(entry.name, format, entry.databaseFolder)) return exact;
    // A file written where names ignore case may spell a name otherwise: it names the one preset whose
    // name differs only in case, and none when several do.
    AM_Sqlite::Statement query(
        uses.connection,
        "SELECT presetID FROM main.presets WHERE name=? COLLATE NOCASE AND format=? AND path=? "
        "LIMIT 2;");
    // The folder must match exactly. SQLite's NOCASE folds ASCII letters alone, so names that
    // differ in the case of an umlaut stay different.
    query.bindTextAsIs(1, entry.name);
    query.bindInt64(2, format);
    query.bindTextAsIs(3, entry.databaseFolder);
    if (query.step() != SQLITE_ROW) return std::nullopt;
    // Read before the second step, which moves the statement off this row. Two rows are enough to
    // tell a single match from several, hence the LIMIT of 2.
    const std::int64_t id = query.columnInt64(0);
    return query.step() == SQLITE_ROW ? std::nullopt : std::optional<std::int64_t>(id);
}

// Writes the presets of one mark, or of the marks from 1 on when none is given, as JSON. The three
// names go into the head of the file, where readFile compares them with those it expects.
bool DatabaseFavourites::writeFile(const std::filesystem::path& file, const std::string& manufacturer,
                                   const std::string& mainProduct, const std::string& subProduct,
                                   std::optional<int> mark) {
    try {
        nlohmann::json root = {{"file_type", "favourites"},
                               {"manufacturer", manufacturer},
                               {"main_product", mainProduct},
                               {"sub_product", subProduct}};
        std::vector<int> marks;
        // Mark 0 is written just when asked for: with a markCount of 6 and no `mark`, the file
        // gets 1 to 5.
        if (mark)
            marks.push_back(*mark);
        else
            for (int m = 1; m < markCount(); ++m)
                marks.push_back(m);
        // Set to an empty object first, so the key is in the file even when there are no marks to
        // write. A mark without presets likewise gets an empty array.
        nlohmann::json& byMark = root["tag-category-fav"] = nlohmann::json::object();
        for (const int m : marks) {
            nlohmann::json& list = byMark[favouriteMarkName(m)] = nlohmann::json::array();
            for (const PresetEntry& entry : presetsWithTag(m))
                list.push_back({{"db_path", swapPathSeparators(entry.dbFolder)},
                                {"name", entry.name},
                                {"extension", entry.extension}});
        }
        // Opening empties an existing file, so it comes after the queries: if one of them fails,
        // the old file is still whole.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out) {
            AM_STD::debugPrint(
                fmt::format("ERROR: Could not open/create file at '{}'\n", file.string()).c_str());
            return false;
        }
        out << root.dump(4) << '\n';
        out.close();
        // Buffered text may reach the disk as late as in close(), so a full disk can show up
        // there. The throw leads to the log line and the false below.
        if (!out) throw std::runtime_error("the file could not be written");
        return true;
    } catch (const std::exception& e) {
        AM_STD::debugPrint(
            fmt::format("Error writing favourties file to {} - {}\n", file.string(), e.what()).c_str());
        return false;
    }
}

// Applies the marks of a favourites file. `mark` limits it to the entries under that mark, and
// `targetMark` gives them another: with 2 and 3, the entries under 2 get mark 3. `targetMark`
// alone brings the entries of all marks in the file under one. On a failed check `error` is set
// and no mark has changed.
FavouritesReadResult DatabaseFavourites::readFile(const std::filesystem::path& file,
                                                  const std::string& manufacturer,
                                                  const std::string& mainProduct,
                                                  const std::string& subProduct, std::optional<int> mark,
                                                  std::optional<int> targetMark) {
    FavouritesReadResult result;
    const auto marks = static_cast<std::int32_t>(markCount());
    FavouritesFileContent content;
    // The whole file is read and checked before any mark changes: a malformed file changes nothing.
    try {
        const std::vector<std::uint8_t> bytes = platform::readWholeFile(file, kMaxFavouritesFileBytes);
        content = parseFavouritesText(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), marks);
    } catch (const std::exception& e) {
        result.error = fmt::format("Error reading favourites file {} - {}", file.string(), e.what());
        return result;
    }
    // Pairs the file's value with the expected one; `labels` must keep the same order, as both are
    // read with one index.
    const std::pair<const std::string*, const std::string*> checks[] = {
        {&content.manufacturer, &manufacturer},
        {&content.mainProduct, &mainProduct},
        {&content.subProduct, &subProduct}};
    const char* labels[] = {"manufacturer", "main product", "sub product"};
    for (std::size_t i = 0; i < std::size(checks); ++i) {
        if (*checks[i].first == *checks[i].second) continue;
        result.error =
            fmt::format("{} is {}, but expected {}.", labels[i], *checks[i].first, *checks[i].second);
        return result;
    }
    // Checked before the loop, so a bad target is refused as a whole and not once per preset.
    if (targetMark && (*targetMark < 0 || *targetMark >= marks)) {
        result.error = fmt::format("mark {} does not exist.", *targetMark);
        return result;
    }
    for (const auto& [fileMark, entries] : content.marks) {
        // A `mark` that the file does not contain is no error: marksFound just stays empty.
        if (mark && *mark != fileMark) continue;
        const int applied = targetMark.value_or(fileMark);
        // Records the mark as the file has it, even when another one is applied.
        result.marksFound.push_back(fileMark);
        for (const FavouritesFileEntry& entry : entries) {
            const auto id = findMarkedPreset(entry);
            if (!id) {
                AM_STD::debugPrint(fmt::format("Error: file '{}/{}{}' not found. Can not apply {}.\n",
                                               swapPathSeparators(entry.databaseFolder), entry.name,
                                               entry.extension, favouriteMarkName(applied))
                                       .c_str());
                ++result.notFound;
                continue;
            }
            // Read before the change, since it decides between added, changed and unchanged. A
            // preset listed twice under one mark is unchanged the second time.
            const auto current = markOf(*id);
            if (current && *current == applied) {
                ++result.unchanged;
                continue;
            }
            // Unless the connection is already in a transaction, each call commits by itself, so
            // marks set before a later failure stay.
            setMark(uses.connection, *id, applied);
            ++(current ? result.changed : result.added);
        }
    }
    return result;
}

// Removes the given marks from the presets that have them. Without a list, marks 1 to markCount()
// - 1 go and mark 0 stays; an empty list removes nothing.
void DatabaseFavourites::removeMarks(const std::optional<std::vector<int>>& marks) {
    std::vector<int> removed;
    if (marks)
        removed = *marks;
    else
        for (int m = 1; m < markCount(); ++m)
            removed.push_back(m);
    for (const int m : removed) {
        // Caught per mark, so that a failure with one does not keep the others from being removed.
        try {
            AM_Sqlite::Statement remove(uses.connection, "DELETE FROM main.tagMap WHERE tagID=?;");
            // The number is used as a tag ID without a look at the group, so callers must pass
            // marks and not other tags' IDs.
            remove.bindInt64(1, m);
            remove.step();
        } catch (const AM_Sqlite::sqlite_exception& e) {
            AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        }
    }
    // Raised once for the whole call, after the last removal, and also when no row was deleted.
    uses.globals.bumpChangeCounter(uses.connection);
}

} // namespace AM_Presets
