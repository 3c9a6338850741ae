/*
 * Keeps the marks of the tag group "Favourites" in main.tagMap and carries them over a rewrite of
 * the preset rows. Marked presets are copied to main.favDump by path, name and format; once a full
 * scan has written its rows, those three values find each preset again and its mark is inserted
 * under the ID it has now. Old mark lists come in another way: each entry is resolved to a preset
 * ID and passed to setFavouriteMark, which also moves the change counter.
 */
#include <algorithm>
#include <mutex>
#include <string_view>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileAccess.h"
#include "presets/db/AM_OldMarkList.h"
#include "presets/db/AM_PresetDatabase.h"

namespace AM_Presets {
namespace {

// An old mark list is a few kilobytes; anything near this size is not one.
constexpr std::uint64_t kMaxOldMarkListBytes = 16u * 1024 * 1024;

// INSERT INTO main.favDump names no columns, so this order must stay that of an existing dump
// table. Tag 0 is included, and a preset with two tags up to 9999 gives two rows.
constexpr const char* kMarkedPresets =
    "SELECT p.path, p.name, p.format, m.tagID FROM main.presets p, main.tagMap m WHERE m.presetID = "
    "p.presetID AND m.tagID <= 9999 ORDER BY p.name COLLATE NOCASE;";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool favDumpExists(const AM_Sqlite::Connection& on) {
    AM_Sqlite::Statement query(on, "SELECT 1 FROM main.sqlite_master WHERE type='table' AND name='favDump';");
    return query.step() == SQLITE_ROW;
}

// SQLite refuses new bindings on a stepped statement until it is reset, and a reset alone keeps
// the old values. Columns of the current row must be read before this call.
void rewind(AM_Sqlite::Statement& statement) {
    sqlite3_reset(statement.handle());
    sqlite3_clear_bindings(statement.handle());
}

} // namespace

// One past the highest tag ID, not the number of tags: a highTagID of 8 gives 9, so
// restoreFavouritesFromDump accepts marks 0 to 8. Without the group the 0 makes it skip every row.
std::int64_t DatabaseImpl::favouriteMarkCount() const {
    const AM_Tags::TagGroup* group = catalogue.findGroupByName("Favourites", AM_Tags::compareExactly);
    if (group == nullptr || group->tags.empty()) return 0;
    return group->highTagID + 1;
}

bool DatabaseImpl::dumpFavourites(bool verbose) {
    // scan() holds this mutex throughout, so the caller gets false at once instead of waiting for
    // a scan, and no scan can start in the middle of a dump.
    std::unique_lock<std::mutex> scanGuard(scanMutex, std::try_to_lock);
    if (!scanGuard.owns_lock() || scanRunning.load()) return false;
    const auto start = Clock::now();
    try {
        const bool exists = favDumpExists(connection);
        if (exists) {
            clearFavouritesDump(connection, verbose);
            AM_Sqlite::execute(connection, std::string("INSERT INTO main.favDump ") + kMarkedPresets);
        } else {
            AM_Sqlite::execute(connection, std::string("CREATE TABLE main.favDump AS ") + kMarkedPresets);
        }
        if (verbose)
            AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", secondsSinceOrigin(),
                                exists ? "dump favourites" : "create & dump favourites", secondsSince(start));
        return true;
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return false;
    }
}

// The table itself stays, so the next dump takes the INSERT branch. An SQLite error is only logged
// and does not make insertPresets roll back the scan's rows.
void DatabaseImpl::clearFavouritesDump(const AM_Sqlite::Connection& on, bool verbose) const {
    const auto start = Clock::now();
    try {
        AM_Sqlite::execute(on, "DELETE FROM main.favDump");
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
        return;
    }
    if (verbose)
        AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", secondsSinceOrigin(), "clean favourites",
                            secondsSince(start));
}

// False means that there is no dump table, and writeAllRows then skips the clearing. The preset
// rows must be in place before the call: a dumped preset that is not found gets no mark.
bool DatabaseImpl::restoreFavouritesFromDump(const AM_Sqlite::Connection& on, bool verbose) const {
    const auto start = Clock::now();
    const std::int64_t marks = favouriteMarkCount();
    try {
        if (!favDumpExists(on)) return false;
        AM_Sqlite::Statement rows(on, "SELECT path, name, format, tagID FROM main.favDump;");
        AM_Sqlite::Statement find(on,
                                  "SELECT presetID FROM main.presets WHERE path=? AND name=? and format=?;");
        AM_Sqlite::Statement insert(on, "INSERT INTO main.tagMap(presetID, tagID) VALUES(?, ?);");
        while (rows.step() == SQLITE_ROW) {
            const std::int64_t mark = rows.columnInt64(3);
            if (mark < 0 || mark >= marks) continue;
            std::string path = rows.columnText(0);
            // The lookup compares the whole path text, so Local/Bass is searched as Local\Bass.
            std::replace(path.begin(), path.end(), '/', '\\');
            find.bindTextAsIs(1, path);
            find.bindTextAsIs(2, rows.columnText(1));
            find.bindInt64(3, rows.columnInt64(2));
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
        AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", secondsSinceOrigin(), "favourites restore",
                            secondsSince(start));
    return true;
}

// A negative index removes the mark; any other is a position in the group's tags, not a tag ID,
// and one past the end is ignored. A tag the preset already has between lowTagID and highTagID is
// replaced, not joined by a second.
void DatabaseImpl::setFavouriteMark(const AM_Sqlite::Connection& on, std::int64_t presetID, int index) const {
    const AM_Tags::TagGroup* group = catalogue.findGroupByName("Favourites", AM_Tags::compareExactly);
    if (group == nullptr || group->tags.empty()) return;
    if (index >= static_cast<int>(group->tags.size())) return;
    try {
        AM_Sqlite::Statement current(
            on, "select tagID FROM main.tagMap WHERE presetID = ? AND tagID >= ? AND tagID <= ?;");
        current.bindInt64(1, presetID);
        current.bindInt64(2, group->lowTagID);
        current.bindInt64(3, group->highTagID);
        const bool marked = current.step() == SQLITE_ROW;
        const std::int64_t currentMark = marked ? current.columnInt64(0) : 0;
        // Nothing to remove: the change counter stays as it is, so other objects see no change.
        if (!marked && index < 0) return;
        if (!marked) {
            AM_Sqlite::Statement insert(on, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);");
            insert.bindInt64(1, presetID);
            insert.bindInt64(2, group->tags[static_cast<std::size_t>(index)].tagID);
            insert.step();
        } else if (index < 0) {
            AM_Sqlite::Statement remove(on, "DELETE FROM main.tagMap WHERE presetID=? AND tagID=?;");
            remove.bindInt64(1, presetID);
            remove.bindInt64(2, currentMark);
            remove.step();
        } else {
            // The old tag is part of the condition, so the preset's tags outside the group stay
            // untouched.
            AM_Sqlite::Statement update(on, "UPDATE main.tagMap SET tagID=? WHERE presetID=? AND tagID=?;");
            update.bindInt64(1, group->tags[static_cast<std::size_t>(index)].tagID);
            update.bindInt64(2, presetID);
            update.bindInt64(3, currentMark);
            update.step();
        }
        AM_Sqlite::execute(on, "UPDATE main.globals SET dbcc = dbcc + 1;");
    } catch (const AM_Sqlite::sqlite_exception& e) {
        AM_STD::debugPrintf("sqlite error:%s\n", e.what());
    }
}

// Exceptions from the lookup statement leave this method for importOldMarkLists to catch, which
// ends the import; SQLite errors while a mark is set are logged in setFavouriteMark and the loop
// goes on.
void DatabaseImpl::restoreOldFavourites(const AM_Sqlite::Connection& on,
                                        const std::filesystem::path& listFile, int mark, bool verbose) const {
    std::error_code error;
    if (!std::filesystem::is_regular_file(listFile, error)) return;
    const auto start = Clock::now();
    const std::vector<std::uint8_t> bytes = platform::readWholeFile(listFile, kMaxOldMarkListBytes);
    const std::vector<OldMarkListEntry> entries =
        parseOldMarkList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    AM_Sqlite::Statement find(on, "SELECT presetID FROM main.presets WHERE path=? AND name=? AND format=?;");
    // Points into entries, which must not change during the loop. Folders A, A, B, A are logged as
    // three lines.
    const std::string* lastFolder = nullptr;
    for (const OldMarkListEntry& entry : entries) {
        if (verbose && (lastFolder == nullptr || *lastFolder != entry.folder))
            AM_STD::debugPrintf("old favourite path: '%s'\n", entry.folder.c_str());
        lastFolder = &entry.folder;
        const std::filesystem::path file(entry.fileName);
        std::optional<std::int64_t> found;
        // User is tried only when Local has no such preset, so Local wins if both do.
        for (const char* domain : {"Local", "User"}) {
            find.bindTextAsIs(1, joinDatabasePath(domain, entry.folder));
            find.bindTextAsIs(2, file.stem().string());
            find.bindInt64(3, presetTypeFromExtension(file));
            if (find.step() == SQLITE_ROW) found = find.columnInt64(0);
            rewind(find);
            if (found) break;
        }
        if (found) setFavouriteMark(on, *found, mark);
        if (verbose)
            AM_STD::debugPrintf("old favourite file: '%s' %s\n", entry.fileName.c_str(),
                                found ? "found" : "not found");
    }
    if (verbose)
        AM_STD::debugPrintf("%.2f:%s in %.4f sec.\n", secondsSinceOrigin(), "restore old favourites",
                            secondsSince(start));
}

void DatabaseImpl::importOldMarkLists(const AM_Sqlite::Connection& on, bool verbose) const {
    if (scanRoots.empty()) return;
    const std::filesystem::path& folder = scanRoots.front().fileSystemRoot;
    try {
        // The order matters for a preset in both lists: the second call replaces the tag at index
        // 0 with the one at index 1.
        restoreOldFavourites(on, folder / "Junk.db.txt", 0, verbose);
        restoreOldFavourites(on, folder / "Favourites.db.txt", 1, verbose);
    } catch (const std::exception& e) {
        // The index is complete without the old marks; a broken list must not keep the scan from finishing.
        AM_STD::debugPrintf("ERROR: old mark lists not taken over - %s\n", e.what());
    }
}

} // namespace AM_Presets
