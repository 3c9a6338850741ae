/*
 * Keeps the objects that share one database file aware of each other's writes. A change raises
 * "dbcc" and logs the preset rows it touched in one savepoint, then bumps the shared generation,
 * so that others look, compare counters and ask loggedPresets which rows to read again. Where the
 * log cannot name the rows, the answer is empty and the follower must assume that any row changed.
 * The two atomics move by compare-exchange, so that a change made by another object in between is
 * not taken as followed.
 */
#include "presets/db/AM_DatabaseGlobals.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <sqlite3.h>

namespace AM_Presets {
namespace {

constexpr int kChangeCounterTries = 10;
constexpr auto kChangeCounterRetryDelay = std::chrono::milliseconds(10);

// Without a rowid: the log is read and pruned by its counter values, in the order it is kept in.
constexpr const char* kCreateChangeLog =
    "CREATE TABLE IF NOT EXISTS main.presetChanges(counter INTEGER NOT NULL, presetID INTEGER NOT NULL, "
    "PRIMARY KEY(counter, presetID)) WITHOUT ROWID;";

} // namespace

bool DatabaseGlobals::openGeneration(const std::filesystem::path& path) {
    if (!changes.open(path)) return false;
    // Changes made before this point count as seen, so rows read earlier than this could be stale
    // without notice.
    seen = changes.load();
    return true;
}

void DatabaseGlobals::createChangeLog(const AM_Sqlite::Connection& on) {
    AM_Sqlite::execute(on, kCreateChangeLog);
}

std::int64_t DatabaseGlobals::raiseCounter(const AM_Sqlite::Connection& on,
                                           std::span<const std::int64_t> presets) const {
    // The counter and its log entries together: a follower that reads the new value finds its rows.
    AM_Sqlite::Savepoint raise(on, "raiseCounter");
    // The update comes before the read: it takes SQLite's write lock, so no other connection can
    // raise the counter before the select, and `now` is the value made here.
    AM_Sqlite::execute(on, "UPDATE main.globals SET dbcc = dbcc + 1;");
    const std::int64_t now = AM_Sqlite::queryInt64(on, "SELECT dbcc FROM main.globals;");
    if (!presets.empty() && presets.size() <= kMostLoggedPresets) {
        try {
            AM_Sqlite::Statement log(
                on, "INSERT OR IGNORE INTO main.presetChanges(counter, presetID) VALUES(?,?);");
            for (const std::int64_t presetID : presets) {
                // SQLite refuses new bindings on a statement that has been stepped and not reset.
                // A preset listed twice is dropped by OR IGNORE against the primary key.
                sqlite3_reset(log.handle());
                log.bindInt64(1, now);
                log.bindInt64(2, presetID);
                log.step();
            }
            AM_Sqlite::Statement prune(on, "DELETE FROM main.presetChanges WHERE counter <= ?;");
            // At counter 100 this deletes entries up to 36 and keeps 37 to 100, 64 values.
            prune.bindInt64(1, now - kLoggedChanges);
            prune.step();
        } catch (const AM_Sqlite::sqlite_exception&) {
            // A file without the log (a holder of an earlier version made it): the change goes unnamed,
            // and the others follow it as one that may have touched any row.
            if (!AM_Sqlite::inTransaction(on)) throw;
        }
    }
    raise.release();
    return now;
}

void DatabaseGlobals::bumpChangeCounter(const AM_Sqlite::Connection& on,
                                        std::span<const std::int64_t> presets) {
    for (int attempt = 0; attempt < kChangeCounterTries; ++attempt) {
        try {
            const std::int64_t now = raiseCounter(on, presets);
            // With 7 cached and 8 raised, the cache moves to 8. If another object raised 8 first
            // and this one made 9, the cache stays at 7, and a later look covers both changes.
            std::int64_t before = now - 1;
            cached.compare_exchange_strong(before, now);
            announceChangeOf(on);
            return;
        } catch (const std::exception&) {
            // Blocks the calling thread, for about 100 ms in all when every try fails; the caller
            // is not told.
            std::this_thread::sleep_for(kChangeCounterRetryDelay);
        }
    }
}

std::optional<std::vector<std::int64_t>> DatabaseGlobals::loggedPresets(const AM_Sqlite::Connection& on,
                                                                        std::int64_t from, std::int64_t to) {
    // An unchanged or smaller counter gives nothing rather than an empty list, and the widest span
    // answered is 63 changes.
    if (to <= from || to - from >= kLoggedChanges) return std::nullopt;
    try {
        AM_Sqlite::Statement rows(on,
                                  "SELECT counter, presetID FROM main.presetChanges WHERE counter > ? AND "
                                  "counter <= ? ORDER BY counter;");
        rows.bindInt64(1, from);
        rows.bindInt64(2, to);
        std::vector<std::int64_t> presets;
        std::int64_t counters = 0;
        std::int64_t last = from;
        while (rows.step() == SQLITE_ROW) {
            const std::int64_t counter = rows.columnInt64(0);
            // Rows come ordered by counter, so each new value is counted once. From 10 to 13 with
            // entries for 11, 11 and 13, two values are found where three are needed, and the
            // answer is nothing.
            if (counter != last) ++counters;
            last = counter;
            presets.push_back(rows.columnInt64(1));
            // Counted before duplicates are removed, so one preset changed many times can also
            // reach the limit.
            if (presets.size() > kMostLoggedPresets) return std::nullopt;
        }
        // A change without entries named no rows: it may have touched any.
        if (counters != to - from) return std::nullopt;
        std::sort(presets.begin(), presets.end());
        presets.erase(std::unique(presets.begin(), presets.end()), presets.end());
        return presets;
    } catch (const AM_Sqlite::sqlite_exception&) {
        return std::nullopt;
    }
}

void DatabaseGlobals::announceChange() const {
    if (!changes.isOpen()) return;
    std::uint64_t before = changes.bump();
    // With 5 seen and a bump from 5 to 6, 6 becomes seen. If another object had already made it 6,
    // `before` is 6, the exchange fails, and the other's change is still followed.
    seen.compare_exchange_strong(before, before + 1);
}

void DatabaseGlobals::announceChangeOf(const AM_Sqlite::Connection& on) const {
    if (!AM_Sqlite::inTransaction(on)) announceChange();
}

StoredScanState DatabaseGlobals::readScanState(const AM_Sqlite::Connection& on) const {
    try {
        switch (AM_Sqlite::queryInt64(on, "SELECT scan FROM main.globals;")) {
        case 1:
            return StoredScanState::rebuild;
        case 2:
            return StoredScanState::rescan;
        case 3:
            return StoredScanState::aborted;
        default:
            return StoredScanState::complete;
        }
    } catch (const AM_Sqlite::sqlite_exception&) {
        return StoredScanState::rebuild;
    }
}

void DatabaseGlobals::writeScanState(const AM_Sqlite::Connection& on, StoredScanState value) const {
    // The enum's number is what the file stores, and readScanState matches 1, 2 and 3 literally,
    // so the two must change together.
    AM_Sqlite::execute(on, "UPDATE main.globals SET scan=" + std::to_string(static_cast<int>(value)) + ";");
    announceChange();
}

} // namespace AM_Presets
