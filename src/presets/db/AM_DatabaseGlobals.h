#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/posix/SharedCounter.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_Sqlite.h"

// The row of main.globals that every object of the preset database's file follows: the change counter
// ("dbcc") with this object's copy of it, and the stored scan state; and the change generation that every
// object of the file shares across processes ("<database>.changes"), bumped after each change so that the
// others know to look. The database object holds one and hands it to the parts that write rows.
//
// Threads: as said per call. The cached counter and the generation seen are atomics.
namespace AM_Presets {

class DatabaseGlobals {
public:
    // Opens the shared generation at `path` and takes its value as seen; false, leaving it closed, when
    // the path names no usable file. [GUI thread] Before the scan starts.
    bool openGeneration(const std::filesystem::path& path);

    // Raises "dbcc" on `on` (up to 10 tries, 10 ms apart) and the cached counter with it, and announces the
    // change (announceChangeOf); a counter that could not be raised is left. `presets` names the preset
    // rows the change wrote or removed, kept beside the new counter value in the change log
    // (main.presetChanges) so that the other objects of the file follow those rows alone; empty (or more
    // than kMostLoggedPresets) when the change may have touched any row. The cached counter follows only
    // when no other object's change came in between, which a later tick then follows. [any thread] On the
    // thread that owns `on`.
    void bumpChangeCounter(const AM_Sqlite::Connection& on, std::span<const std::int64_t> presets = {});
    // The preset rows the changes after counter value `from` up to `to` wrote or removed, from the change
    // log; nothing when any of those changes did not name its rows, when the log no longer holds them or
    // has no table, or when there are too many to be worth following one by one. [any thread] On the
    // thread that owns `on`.
    static std::optional<std::vector<std::int64_t>> loggedPresets(const AM_Sqlite::Connection& on,
                                                                  std::int64_t from, std::int64_t to);
    // Creates the change log when missing. Throws the SQLite exception. [GUI thread] The lock holder's open.
    static void createChangeLog(const AM_Sqlite::Connection& on);

    // How many counter values the change log keeps: a follower further behind reads everything again.
    static constexpr std::int64_t kLoggedChanges = 64;
    // The most rows one change names in the log; a larger change (a folder copied in) counts as one that
    // may have touched any row.
    static constexpr std::size_t kMostLoggedPresets = 256;
    // Bumps the shared generation after a change of the rows, "dbcc" or the stored scan state; seen by this
    // object unless another object's change is still to be followed. Nothing without the counter file.
    // [any thread]
    void announceChange() const;
    // Announces a change written on `on`, unless `on` is inside a transaction: another object that looked
    // before the commit would read the old rows and take the change as seen, so the caller announces
    // (bumpChangeCounter) after its commit. [any thread] On the thread that owns `on`.
    void announceChangeOf(const AM_Sqlite::Connection& on) const;

    // "dbcc" as this object last read or wrote it. [any thread]
    std::int64_t cachedChangeCounter() const { return cached.load(); }
    // Takes `value` as the counter read; answers the one cached before. [any thread]
    std::int64_t noteChangeCounter(std::int64_t value) { return cached.exchange(value); }

    // The stored scan state: 1 rebuild, 2 rescan, 3 aborted, any other value complete; a failing read
    // gives rebuild. [any thread] On the thread that owns `on`.
    StoredScanState readScanState(const AM_Sqlite::Connection& on) const;
    // Writes the stored scan state and announces it. Throws the SQLite exception. [any thread] On the
    // thread that owns `on`.
    void writeScanState(const AM_Sqlite::Connection& on, StoredScanState value) const;
    // A follower's single-file write waits for no holder's scan: it writes while the stored scan state is
    // complete, read inside its write transaction, since a scan's rows replace what it did not walk. The
    // holder (`holdsLock`) always may. [any thread] On the thread that owns `on`.
    bool holderIdle(bool holdsLock, const AM_Sqlite::Connection& on) const {
        return holdsLock || readScanState(on) == StoredScanState::complete;
    }

    // ---- The shared generation, as the tick follows it. [GUI thread]

    // Whether the counter file is open: without it nothing says when another process wrote.
    bool sharesGeneration() const { return changes.isOpen(); }
    std::uint64_t generation() const { return changes.load(); }
    std::uint64_t generationSeen() const { return seen.load(); }
    // Takes `now` as seen, unless this object's own change moved it on from `before` meanwhile.
    void markGenerationSeen(std::uint64_t before, std::uint64_t now) {
        seen.compare_exchange_strong(before, now);
    }
    // The next look follows the others once, whatever the generation says (one behind never matches).
    void followOnceMore() { seen = changes.load() - 1; }

private:
    // One try of the raise; answers the new counter value. Throws the SQLite exception.
    std::int64_t raiseCounter(const AM_Sqlite::Connection& on, std::span<const std::int64_t> presets) const;

    std::atomic<std::int64_t> cached{0};
    // Closed in memory or while the path names no usable file.
    platform::SharedCounter changes;
    // What this object made or followed of the shared generation.
    mutable std::atomic<std::uint64_t> seen{0};
};

} // namespace AM_Presets
