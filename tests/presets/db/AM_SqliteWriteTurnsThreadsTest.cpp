#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "presets/db/AM_Sqlite.h"
#include "support/TempFolder.h"

namespace {

using namespace AM_Sqlite;

// Two connections of one file in the WAL journal: `writer`, a long writer, and `waiter`, whose busy waits
// go through `turns`.
struct TwoConnections {
    explicit TwoConnections(int waiterTimeoutMilliseconds) {
        execute(writer, "PRAGMA journal_mode=WAL; CREATE TABLE t(v TEXT);");
        setBusyTimeout(writer, 10000);
        turns.waitOnBusy(waiter, waiterTimeoutMilliseconds);
    }

    // Waits until the waiter waits for the lock; false after 20 s.
    bool waitUntilWaiting() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!turns.waiting()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    TempFolder folder{"writeturns"};
    WriteTurns turns; // before the connection whose handlers point to it
    Connection writer = openDatabase(folder / "t.db");
    Connection waiter = openDatabase(folder / "t.db");
};

// The waiter's write, begun while the writer holds the lock, lands between the writer's two transactions:
// the writer's second one sees it, and the waiter no longer counts as waiting.
TEST(AM_SqliteWriteTurnsThreads, AWaitingWriteLandsBetweenALongWritersTransactions) {
    TwoConnections db(10000);
    Transaction first(db.writer, Transaction::Kind::immediate);
    execute(db.writer, "INSERT INTO t VALUES('w1');");
    std::thread edit([&] { execute(db.waiter, "INSERT INTO t VALUES('g');"); });
    ASSERT_TRUE(db.waitUntilWaiting());
    first.commit();
    db.turns.letWaitersIn(std::chrono::seconds(20));

    Transaction second(db.writer, Transaction::Kind::immediate);
    EXPECT_EQ(queryInt64(db.writer, "SELECT count(*) FROM t WHERE v='g';"), 1);
    execute(db.writer, "INSERT INTO t VALUES('w2');");
    second.commit();
    edit.join();
    EXPECT_FALSE(db.turns.waiting());
    EXPECT_EQ(queryInt64(db.waiter, "SELECT count(*) FROM t;"), 3);
}

// A wait that outlasts the timeout fails with busy, as a busy timeout would, and ends the waiting; a writer
// that lets nobody in goes on at once.
TEST(AM_SqliteWriteTurnsThreads, AWaitPastItsTimeoutFailsBusyAndEndsTheWaiting) {
    TwoConnections db(50);
    Transaction held(db.writer, Transaction::Kind::immediate);
    EXPECT_THROW(execute(db.waiter, "INSERT INTO t VALUES('g');"), exceptions::busy);
    EXPECT_FALSE(db.turns.waiting());
    held.commit();
    db.turns.letWaitersIn(std::chrono::hours(1));
    execute(db.waiter, "INSERT INTO t VALUES('g');");
    EXPECT_EQ(queryInt64(db.writer, "SELECT count(*) FROM t;"), 1);
}

} // namespace
