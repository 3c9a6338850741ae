// The merge of older preset databases that the carry-over set aside beside the library's ("<name> (2).db"):
// marks and tags by preset, the database changed last winning where both mark a preset, once, whatever
// stops it, and an older file that is no database of ours set aside unread.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "support/LogCapture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMergeOlderTables =
    "CREATE TABLE presets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,format INT NOT NULL,path "
    "TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank TEXT);"
    "CREATE TABLE tagMap(presetID INTEGER NOT NULL,tagID INTEGER NOT NULL);";

std::string bytesOfMergeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A library of presets A to D in "Pads" whose database marks and tags them as `sql` says, last changed
// `age` ago, and older databases beside it.
struct MergeRig : PresetDatabaseRig {
    MergeRig() {
        for (const char* name : {"A", "B", "C", "D"})
            writePreset(fs::path("Pads") / (std::string(name) + ".h2p"), "Bank:\n'B'\n");
    }

    void makeLibrary(const std::string& sql, std::chrono::hours age) {
        {
            auto database = make();
            ASSERT_TRUE(open(*database));
            ASSERT_TRUE(waitForScan(*database));
        }
        if (!sql.empty()) {
            ASSERT_EQ(sqlite(sql), "");
        }
        fs::last_write_time(databaseFile, base - age);
    }

    // The tag number of `name` in the product's catalogue.
    std::string tag(const std::string& name) const {
        std::string id =
            sqliteDump(tagList.string() + "db", "SELECT tagID FROM tags WHERE name='" + name + "';");
        return id.substr(0, id.find('\n'));
    }

    fs::path older(int n = 2) const { return folder / ("Wendelgram_Presets (" + std::to_string(n) + ").db"); }

    // An older database as another install's writer left it: presets of `presets` ("name" in "User\Pads")
    // with the marks and tags of `tags` ("name|tagID" each), last changed `age` ago.
    void writeOlder(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& tags,
                    std::chrono::hours age) const {
        std::string sql = kMergeOlderTables;
        int id = 0;
        for (const auto& [name, tagID] : tags) {
            ++id;
            sql += "INSERT INTO presets(presetID, name, format, path, last) VALUES(" + std::to_string(id) +
                   ", '" + name + "', " + std::to_string(AM_Presets::presetTypeFromExtension(".h2p")) +
                   ", 'User\\Pads', 0);";
            sql += "INSERT INTO tagMap VALUES(" + std::to_string(id) + ", " + tagID + ");";
        }
        ASSERT_EQ(sqliteDump(file, sql), "");
        fs::last_write_time(file, base - age);
    }

    // Opens the library, ticks until its scan is done and the merges with it, and answers what the merge
    // has to tell. `longestTick`, when given, gets the longest of the ticks.
    std::string openAndMerge(std::chrono::steady_clock::duration* longestTick = nullptr) {
        auto database = make();
        EXPECT_TRUE(open(*database));
        return merge(database->getImpl(), longestTick);
    }

    // Ticks the opened library `impl` as openAndMerge does.
    static std::string merge(AM_Presets::DatabaseImpl& impl,
                             std::chrono::steady_clock::duration* longestTick) {
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        int ticksReady = 0;
        while ((ticksReady < 3 || impl.isMergingCarried()) && std::chrono::steady_clock::now() < until) {
            const auto start = std::chrono::steady_clock::now();
            impl.onTimer();
            // The ticks of the merge, once the scan (which has ticks of its own) is done.
            if (longestTick != nullptr && ticksReady > 0)
                *longestTick = std::max(*longestTick, std::chrono::steady_clock::now() - start);
            const bool ready = impl.getState() == AM_Presets::DatabaseState::ready && !impl.isScanRunning();
            ticksReady = ready ? ticksReady + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(impl.isMergingCarried());
        return impl.takeCarriedNotice();
    }

    // The moment the ages count back from, one for every file, so that equal ages are equal times.
    const fs::file_time_type base = fs::file_time_type::clock::now();

    std::string marksAndTags() const {
        return sqlite("SELECT p.name, m.tagID FROM presets p JOIN tagMap m USING (presetID) ORDER BY p.name, "
                      "m.tagID;");
    }
};

std::string markSql(const std::string& preset, const std::string& tag) {
    return "INSERT INTO tagMap SELECT presetID, " + tag + " FROM presets WHERE name='" + preset + "';";
}

} // namespace

// Marks and tags of the older database go to the presets of the same folder, name and type; tags add up;
// where both mark a preset, the database changed last keeps its mark (a tie keeps the library's), and the
// notice says which, once; what names no preset of the library or no tag of its catalogue is left out and
// counted, and the older file stays, renamed, never deleted.
TEST(AM_DatabaseMerge, MarksAndTagsGoByPresetAndTheDatabaseChangedLastWins) {
    const struct Case {
        const char* name;
        int libraryAge;
        int olderAge;
        const char* markOfA;
    } cases[] = {
        {"the older changed last", 5, 1, "3"},
        {"the library changed last", 1, 5, "1"},
        {"both at once", 3, 3, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeRig rig;
        rig.makeLibrary("", std::chrono::hours(c.libraryAge));
        const std::string warm = rig.tag("Warm");
        const std::string dark = rig.tag("Dark");
        ASSERT_NE(warm, "");
        rig.makeLibrary(markSql("A", "1") + markSql("B", "2") + markSql("A", dark),
                        std::chrono::hours(c.libraryAge));
        rig.writeOlder(rig.older(),
                       {{"A", "3"}, {"C", "4"}, {"A", warm}, {"D", warm}, {"E", "1"}, {"B", "99999"}},
                       std::chrono::hours(c.olderAge));
        LogCapture log;

        const std::string notice = rig.openAndMerge();
        ASSERT_LT(std::stoll(warm), std::stoll(dark)) << "rows are listed by tag number";
        const std::string expected =
            std::string("A|") + c.markOfA + "\nA|" + warm + "\nA|" + dark + "\nB|2\nC|4\nD|" + warm + "\n";
        EXPECT_EQ(rig.marksAndTags(), expected);
        EXPECT_NE(notice.find("1 marks and 2 tags added"), std::string::npos) << notice;
        const std::string winner = std::string(c.markOfA) == "3" ? "the older install's" : "yours";
        EXPECT_NE(
            notice.find("1 presets were marked otherwise in each; the marks of the database changed last, " +
                        winner),
            std::string::npos)
            << notice;
        EXPECT_EQ(notice.find(rig.older().filename().string()), std::string::npos)
            << "the name the carry-over gave the older file is ours, not the user's: " << notice;
        EXPECT_NE(notice.find("2 marks and tags were not taken over"), std::string::npos) << notice;
        EXPECT_TRUE(log.contains(notice));
        EXPECT_FALSE(fs::exists(rig.older()));
        EXPECT_TRUE(fs::exists(rig.older().string() + ".merged"));

        EXPECT_EQ(rig.openAndMerge(), "") << "merged once";
        EXPECT_EQ(rig.marksAndTags(), expected);
    }
}

// Every older database beside the library is merged, each on its own, and each told.
TEST(AM_DatabaseMerge, EveryOlderDatabaseIsMerged) {
    MergeRig rig;
    rig.makeLibrary(markSql("A", "1"), std::chrono::hours(1));
    rig.writeOlder(rig.older(2), {{"B", "2"}}, std::chrono::hours(2));
    rig.writeOlder(rig.older(3), {{"C", "3"}, {"A", "4"}}, std::chrono::hours(3));
    const std::string notice = rig.openAndMerge();
    EXPECT_EQ(rig.marksAndTags(), "A|1\nB|2\nC|3\n");
    const auto told = [&notice](const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = notice.find(text); at != std::string::npos; at = notice.find(text, at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(told("were merged into your preset database"), 2u) << notice;
    EXPECT_EQ(told("the marks of the database changed last, yours, were kept"), 1u) << notice;
}

// An older file that is no database of ours (any bytes, another program's tables, views in place of the
// tables, damaged pages) is set aside with its bytes as they were and a notice; nothing of it is merged, the
// library's own marks stay, and the library goes on.
TEST(AM_DatabaseMerge, AnOlderFileThatIsNoDatabaseOfOursIsSetAsideUnread) {
    const auto damaged = [](const fs::path& file) {
        sqliteDump(file,
                   std::string(kMergeOlderTables) +
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "INSERT INTO presets SELECT i, 'Preset ' || i, 1, 'User\\Pads', 0, 'someone', "
                       "'a long description of it', '', '' FROM n; INSERT INTO tagMap SELECT presetID, 1 "
                       "FROM presets;");
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(8192);
        bytes << std::string(40000, '\x5a');
    };
    const struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"any bytes",
         [](const fs::path& file) { std::ofstream(file, std::ios::binary) << "not a database at all"; }},
        {"an empty file", [](const fs::path& file) { std::ofstream(file, std::ios::binary).flush(); }},
        {"another program's tables",
         [](const fs::path& file) {
             sqliteDump(file, "CREATE TABLE notes(text); INSERT INTO notes VALUES('x');");
         }},
        {"views in place of the tables",
         [](const fs::path& file) {
             sqliteDump(file, "CREATE TABLE t(presetID, name, format, path, tagID);"
                              "CREATE VIEW presets AS SELECT presetID, name, format, path FROM t;"
                              "CREATE VIEW tagMap AS SELECT presetID, tagID FROM t;");
         }},
        {"a tag map without its tag column",
         [](const fs::path& file) {
             sqliteDump(file,
                        "CREATE TABLE presets(presetID, name, format, path); CREATE TABLE tagMap(presetID);");
         }},
        {"damaged pages", damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeRig rig;
        rig.makeLibrary(markSql("A", "1"), std::chrono::hours(1));
        c.make(rig.older());
        const std::string bytes = bytesOfMergeFile(rig.older());

        const std::string notice = rig.openAndMerge();
        EXPECT_NE(notice.find("could not be read"), std::string::npos) << notice;
        EXPECT_NE(notice.find(rig.older().string()), std::string::npos) << notice;
        EXPECT_EQ(rig.marksAndTags(), "A|1\n");
        EXPECT_FALSE(fs::exists(rig.older()));
        EXPECT_EQ(bytesOfMergeFile(rig.older().string() + ".unreadable"), bytes);
        EXPECT_EQ(rig.openAndMerge(), "") << "told once";
    }
}

// A merge stopped after its commit, before the older file was renamed, is done again at the next open: the
// same marks and tags come of it.
TEST(AM_DatabaseMerge, AMergeDoneAgainGivesTheSameMarks) {
    for (const int olderAge : {1, 5}) {
        SCOPED_TRACE(olderAge);
        MergeRig rig;
        rig.makeLibrary(markSql("A", "1") + markSql("B", "2"), std::chrono::hours(3));
        rig.writeOlder(rig.older(), {{"A", "3"}, {"C", "4"}}, std::chrono::hours(olderAge));
        const fs::path copy = rig.folder / "copy";
        fs::copy_file(rig.older(), copy);
        const auto olderTime = fs::last_write_time(rig.older());
        EXPECT_NE(rig.openAndMerge(), "");
        const std::string once = rig.marksAndTags();

        fs::rename(copy, rig.older());
        fs::last_write_time(rig.older(), olderTime);
        EXPECT_NE(rig.openAndMerge(), "");
        EXPECT_EQ(rig.marksAndTags(), once);
        EXPECT_TRUE(fs::exists(rig.older().string() + ".merged-2"));
    }
}

// Merges killed (SIGKILL, a real child process) at spread moments, each next one going on with what the
// last left: the older file is never gone before its marks are in the library, and once a merge ends, all
// of them are, once.
TEST(AM_DatabaseMerge, KilledMergesLoseNothing) {
    MergeRig rig;
    rig.makeLibrary(markSql("A", "1"), std::chrono::hours(3));
    rig.writeOlder(rig.older(), {{"B", "2"}, {"C", "3"}, {"D", "4"}}, std::chrono::hours(1));
    const std::string merged = "A|1\nB|2\nC|3\nD|4\n";
    for (int delay = 0; delay < 30; ++delay) {
        const pid_t child = ::fork();
        if (child == 0) {
            rig.openAndMerge();
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(delay * 4000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const bool pending = fs::exists(rig.older());
        ASSERT_NE(pending, fs::exists(rig.older().string() + ".merged"))
            << "after a kill at " << delay * 4 << " ms";
        if (!pending) {
            ASSERT_EQ(rig.marksAndTags(), merged) << "after a kill at " << delay * 4 << " ms";
        }
    }
    rig.openAndMerge();
    EXPECT_EQ(rig.marksAndTags(), merged);
    EXPECT_FALSE(fs::exists(rig.older()));
}

namespace {

// Lets go a reader that waits in its open of the FIFO `fifo` for a writer, so that a failure ends the test
// instead of hanging it.
void releaseFifoReaders(const fs::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

} // namespace

// An older database with a FIFO, a link or a folder under one of its journal names, or that is a link or a
// FIFO itself, is never opened (a FIFO held the thread that opened the file for good): it is set aside
// with a word to the user, once, nothing of it is merged, and what a link leads to is left as it was.
TEST(AM_DatabaseMerge, AnOlderFileWithAPipeOrALinkAmongItsNamesIsRefusedUnopened) {
    const struct Case {
        const char* name;
        const char* suffix; // the planted name: the older file's own with this after it
        bool fifo;          // else a link to another database
    } cases[] = {
        {"a FIFO as its journal", "-journal", true},
        {"a FIFO as its log", "-wal", true},
        {"a FIFO as its shared memory", "-shm", true},
        {"a link as its journal", "-journal", false},
        {"a link as the file", "", false},
        {"a FIFO as the file", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeRig rig;
        rig.makeLibrary(markSql("A", "1"), std::chrono::hours(3));
        rig.writeOlder(rig.older(), {{"B", "2"}}, std::chrono::hours(1));
        const fs::path elsewhere = rig.folder / "elsewhere.db";
        rig.writeOlder(elsewhere, {{"C", "3"}}, std::chrono::hours(1));
        const std::string elsewhereBytes = bytesOfMergeFile(elsewhere);
        const fs::path planted = rig.older().string() + c.suffix;
        if (std::string(c.suffix).empty()) fs::remove(planted);
        if (c.fifo)
            ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
        else
            fs::create_symlink(elsewhere, planted);

        auto merge = std::async(std::launch::async, [&] { return rig.openAndMerge(); });
        if (merge.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the merge waits on " << planted;
            releaseFifoReaders(planted);
        }
        const std::string notice = merge.get();
        EXPECT_NE(notice.find("could not be read"), std::string::npos) << notice;
        EXPECT_NE(notice.find(rig.older().string()), std::string::npos) << notice;
        EXPECT_EQ(rig.marksAndTags(), "A|1\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(rig.older())));
        EXPECT_TRUE(fs::exists(fs::symlink_status(rig.older().string() + ".unreadable")));
        EXPECT_EQ(bytesOfMergeFile(elsewhere), elsewhereBytes);
        EXPECT_EQ(rig.openAndMerge(), "") << "told once";
    }
}

// The older file is read off the GUI thread and written in slices: whatever it holds, no tick of the merge
// holds the GUI thread for long. A library of 100,000 tagged presets took one tick of a second and more;
// presets that all share one number as their key made a join of millions of rows, sorted whole in one tick
// (seconds, growing with the square of the rows); a file without the keys of ours is refused after a
// bounded read instead of a look-up that scans every preset for each tag.
TEST(AM_DatabaseMerge, NoTickOfTheMergeHoldsTheGuiThreadForLong) {
    const std::string type = std::to_string(AM_Presets::presetTypeFromExtension(".h2p"));
    const std::string numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ";
    const struct Case {
        const char* name;
        std::string sql;
        const char* marks;  // the library's marks and tags afterwards
        const char* notice; // a part of what the user is told
    } cases[] = {
        {"100,000 tagged presets",
         kMergeOlderTables + numbers +
             "100000) INSERT INTO presets SELECT i, CASE i WHEN 1 THEN 'B' ELSE 'P' || i END, " + type +
             ", 'User\\Pads', 0, '', '', '', '' FROM n; INSERT INTO tagMap SELECT presetID, 2 FROM presets;",
         "A|1\nB|2\n", "1 marks and 0 tags added"},
        {"presets that share one key",
         "CREATE TABLE presets(presetID, name, format, path); CREATE TABLE tagMap(presetID, tagID);" +
             numbers + "2000) INSERT INTO presets SELECT 1, 'B', " + type + ", 'User\\Pads' FROM n; " +
             numbers + "2000) INSERT INTO tagMap SELECT 1, 2 FROM n;",
         "A|1\nB|2\n", "1 marks and 0 tags added"},
        {"presets without a key",
         "CREATE TABLE presets(presetID, name, format, path); CREATE TABLE tagMap(presetID, tagID);" +
             numbers + "40000) INSERT INTO presets SELECT i, 'P' || i, " + type +
             ", 'User\\Pads' FROM n; INSERT INTO tagMap SELECT presetID, 2 FROM presets;",
         "A|1\n", "could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeRig rig;
        rig.makeLibrary(markSql("A", "1"), std::chrono::hours(3));
        ASSERT_EQ(sqliteDump(rig.older(), c.sql), "");
        std::chrono::steady_clock::duration longest{};

        const std::string notice = rig.openAndMerge(&longest);
        EXPECT_LT(longest, std::chrono::milliseconds(250));
        EXPECT_EQ(rig.marksAndTags(), c.marks);
        EXPECT_NE(notice.find(c.notice), std::string::npos) << notice;
    }
}

// The older file is read as it lies: neither it nor its log is written, replayed or folded, whatever the
// log holds (a log of a gigabyte was folded into it on the GUI thread).
TEST(AM_DatabaseMerge, TheOlderFileAndItsLogAreLeftAsTheyWere) {
    MergeRig rig;
    rig.makeLibrary(markSql("A", "1"), std::chrono::hours(3));
    rig.writeOlder(rig.older(), {{"B", "2"}}, std::chrono::hours(1));
    // A log that holds a change the file's writer never folded in: a copy taken while it was open.
    const fs::path live = rig.folder / "live.db";
    fs::copy_file(rig.older(), live);
    {
        const AM_Sqlite::Connection writer = AM_Sqlite::openDatabase(live);
        AM_Sqlite::execute(writer, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                   "INSERT INTO tagMap VALUES(1, 9999);");
        fs::remove(rig.older());
        fs::copy_file(live, rig.older());
        fs::copy_file(live.string() + "-wal", rig.older().string() + "-wal");
    }
    ASSERT_GT(fs::file_size(rig.older().string() + "-wal"), 0u);
    const std::string fileBytes = bytesOfMergeFile(rig.older());
    const std::string logBytes = bytesOfMergeFile(rig.older().string() + "-wal");

    EXPECT_NE(rig.openAndMerge(), "");
    EXPECT_EQ(rig.marksAndTags(), "A|1\nB|2\n");
    EXPECT_EQ(bytesOfMergeFile(rig.older().string() + ".merged"), fileBytes);
    EXPECT_EQ(bytesOfMergeFile(rig.older().string() + ".merged-wal"), logBytes);
    EXPECT_FALSE(fs::exists(rig.older().string() + ".merged-shm"));
}

namespace {

// Marks each of presets A to D `mark`, then none, in turns, `rounds` times, and leaves them marked.
void markInTurns(AM_Presets::Database& database, int mark, int rounds) {
    for (int round = 0; round <= rounds; ++round)
        for (const char* name : {"A", "B", "C", "D"}) {
            const std::int64_t id =
                AM_Sqlite::queryInt64(database.getImpl().writeConnection(),
                                      std::string("SELECT presetID FROM presets WHERE name='") + name + "';");
            if (round < rounds)
                database.getImpl().favouriteMarks().setMark(database.getImpl().writeConnection(), id, -1);
            database.getImpl().favouriteMarks().setMark(database.getImpl().writeConnection(), id, mark);
        }
}

} // namespace

// Another process marks and unmarks the presets while the merge gives them the older file's marks and this
// process marks them too: each look at a preset's mark and its change are one, so every preset ends with one
// mark (a look and an insert apart left two, and an unmark then took only one of them away).
TEST(AM_DatabaseMerge, MarksSetByAnotherProcessDuringAMergeLeaveOneMarkAPreset) {
    MergeRig rig;
    rig.makeLibrary("", std::chrono::hours(3));
    rig.writeOlder(rig.older(), {{"A", "3"}, {"B", "3"}, {"C", "3"}, {"D", "3"}}, std::chrono::hours(1));
    auto holder = rig.make();
    ASSERT_TRUE(rig.open(*holder));
    const pid_t child = ::fork();
    if (child == 0) {
        auto other = rig.make();
        rig.open(*other);
        markInTurns(*other, 2, 150);
        ::_exit(0);
    }
    EXPECT_NE(MergeRig::merge(holder->getImpl(), nullptr), "");
    markInTurns(*holder, 1, 150);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(rig.sqlite("SELECT p.name, count(*) FROM presets p JOIN tagMap m USING (presetID) WHERE "
                         "m.tagID < 10000 GROUP BY p.name ORDER BY p.name;"),
              "A|1\nB|1\nC|1\nD|1\n");
}

// The older file's saved searches and search history join the library's: a search the library holds
// already (the same name and typed text) is not added twice, the history keeps its newest ten, and the
// notice counts what was kept.
TEST(AM_DatabaseMerge, SavedSearchesAndTheHistoryAreMergedToo) {
    MergeRig rig;
    rig.makeLibrary(
        "DELETE FROM searchHistory; INSERT INTO savedSearches(ID, created, name, searchString, "
        "userInput) VALUES(50, 100, 'Mine', 'dark', 'dark'); INSERT INTO searchHistory(ID, created, "
        "searchString, userInput) VALUES(0, 100, 'warm', 'warm');",
        std::chrono::hours(3));
    const std::string columns =
        "(ID INTEGER PRIMARY KEY NOT NULL,created INT NOT NULL,name TEXT,searchString "
        "TEXT,searchPath TEXT,tagsIncluded TEXT,tagsExcluded TEXT,allInGroup TEXT,"
        "userInput TEXT);";
    std::string sql =
        std::string(kMergeOlderTables) + "CREATE TABLE searchHistory" + columns +
        "CREATE TABLE savedSearches" + columns +
        "INSERT INTO savedSearches(ID, created, name, searchString, userInput) VALUES(0, 50, "
        "'Mine', 'dark', 'dark'), (1, 60, 'Theirs', 'bright', 'bright');"
        "INSERT INTO searchHistory(ID, created, searchString, userInput) VALUES(20, 99, 'warm', "
        "'warm');";
    for (int n = 1; n <= 12; ++n)
        sql += "INSERT INTO searchHistory(ID, created, searchString, userInput) VALUES(" + std::to_string(n) +
               ", " + std::to_string(n) + ", 'h" + std::to_string(n) + "', 'h" + std::to_string(n) + "');";
    ASSERT_EQ(sqliteDump(rig.older(), sql), "");

    const std::string notice = rig.openAndMerge();
    EXPECT_NE(notice.find("10 saved searches and searches of the history were added"), std::string::npos)
        << notice;
    EXPECT_EQ(
        rig.sqlite("SELECT name, created, userInput FROM savedSearches WHERE name IN ('Mine', 'Theirs') "
                   "ORDER BY name;"),
        "Mine|100|dark\nTheirs|60|bright\n");
    EXPECT_EQ(
        rig.sqlite("SELECT group_concat(userInput, ' ') FROM (SELECT userInput FROM searchHistory ORDER "
                   "BY created DESC);"),
        "warm h12 h11 h10 h9 h8 h7 h6 h5 h4\n");
    EXPECT_EQ(rig.openAndMerge(), "") << "merged once";
}
