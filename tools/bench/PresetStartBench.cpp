#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "GeneratedPresetLibrary.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"

// Named, so that this file's helpers meet none of the other benchmarks' in a unity build.
namespace start_bench {
namespace {

namespace fs = std::filesystem;

const fs::path kProductData = fs::path(WENDELGRAM_DATA_DIR) / "Data";

// Each kind of change a rescan is measured after: this many edits, additions and deletions.
constexpr int kChanges = 100;
constexpr int kPresetsPerFolder = 50;

const char* const kHeaders[] = {
    ("Author:\n'Ada Lovelace'\n\nBank:\n'Studio Echoes'\n\nDescription:\n'A short slap with a warm tape "
     "tone.'\n\nCategories:\n'Echo:Tape Echo, Echo:Slapback'\n\nFeatures:\n'Vocals, Drums'\n\nCharacter:\n"
     "'Warm, Subtle'\n"),
    ("Author:\n'Ben'\n\nBank:\n'Dub Sirens'\n\nCategories:\n'Echo:Dub Echo, Space:Ambient Wash'\n\n"
     "Features:\n'Synth'\n\nCharacter:\n'Dark, Saturated'\n"),
    ("Author:\n'Cleo'\n\nBank:\n'Rhythms'\n\nCategories:\n'Rhythm:Dotted Eighth, Echo:Ping-Pong'\n\n"
     "Features:\n'Guitar, Keys'\n\nCharacter:\n'Wide, Bright'\n"),
};

// The CPU seconds a start spent waiting for its scan, and the bytes its journal reached before the close.
struct Waited {
    double cpu = 0;
    double journalBytes = 0;
};

// CPU and wall seconds of one measured step.
struct Spent {
    double cpu = 0;
    double wall = 0;
};

// `step` answers the CPU seconds of its own that are no part of what is measured (its waiting).
template <typename Step> Spent measure(Step&& step) {
    const double cpuStart = generated_presets::processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    const double leftOut = step();
    return {generated_presets::processCpuSeconds() - cpuStart - leftOut,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count()};
}

// A library of presets of 2 to 8 KB, 50 to a folder three levels deep, generated once per run in the
// run's own folder (generating 200,000 presets and scanning them takes minutes).
struct CachedLibrary {
    explicit CachedLibrary(int presets)
        : presetCount(presets),
          root(generated_presets::benchRunFolder() / ("startbench-" + std::to_string(presets))) {
        fs::create_directories(presetsFolder());
        fs::copy_file(kProductData / "Wendelgram_Presets.tags", tagList());
        fs::copy_file(kProductData / "Wendelgram.nksmap", mapping());
        for (int i = 0; i < presets; ++i) {
            if (i % kPresetsPerFolder == 0) fs::create_directories(file(i).parent_path());
            write(file(i), i, 0);
        }
        startAndWait();
    }

    fs::path presetsFolder() const { return root / "presets"; }
    fs::path tagList() const { return root / "Wendelgram_Presets.tags"; }
    fs::path mapping() const { return root / "Wendelgram.nksmap"; }
    fs::path database() const { return root / "Wendelgram_Presets.db"; }

    fs::path folderOf(int i) const {
        const int leaf = i / kPresetsPerFolder;
        char name[96];
        std::snprintf(name, sizeof name, "Bank %d/Set %d/Group %d", leaf / 100, leaf / 10 % 10, leaf % 10);
        return presetsFolder() / name;
    }
    fs::path file(int i) const {
        char name[32];
        std::snprintf(name, sizeof name, "Preset %06d.h2p", i);
        return folderOf(i) / name;
    }
    fs::path addedFile(int i) const {
        char name[32];
        std::snprintf(name, sizeof name, "Added %06d.h2p", i);
        return folderOf(i) / name;
    }

    static void write(const fs::path& path, int i, int round) {
        std::string text = "/*@Meta\n";
        text += kHeaders[(i + round) % 3];
        text += "\n*/\n#AM=Wendelgram\n#cm=main\n";
        generated_presets::appendParameterLines(text, generated_presets::presetBytes(i), round);
        std::ofstream(path, std::ios::binary) << text;
    }

    // A plug-in start with "Scan On Startup", from the open to the end of its scan, and the close;
    // answers the CPU seconds the waiting for the scan cost, and the size the journal reached.
    Waited startAndWait() const {
        auto opened = AM_Presets::Database::create(database());
        opened->getImpl().addRootFolder("User", presetsFolder());
        opened->getImpl().open(tagList(), mapping(), {});
        const double waiting = generated_presets::waitForScanEnd(opened->getImpl());
        return {waiting, journalBytes()};
    }

    // The first scan, from an empty database.
    void scanFromEmpty() const {
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(database().string() + suffix);
        startAndWait();
    }

    double journalBytes() const {
        std::error_code error;
        const auto bytes = fs::file_size(database().string() + "-wal", error);
        return error ? 0.0 : static_cast<double>(bytes);
    }
    double databaseBytes() const { return static_cast<double>(fs::file_size(database())); }

    int presetCount;
    fs::path root;
};

CachedLibrary& cachedLibrary(int presets) {
    static std::vector<std::unique_ptr<CachedLibrary>> libraries;
    for (const auto& library : libraries)
        if (library->presetCount == presets) return *library;
    libraries.push_back(std::make_unique<CachedLibrary>(presets));
    return *libraries.back();
}

// The size and modification time of a file, or nothing when it is missing.
struct FileStamp {
    bool exists = false;
    std::uintmax_t size = 0;
    timespec modified{};
    bool operator==(const FileStamp& other) const {
        return exists == other.exists && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileStamp stampOf(const fs::path& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return {};
    return {true, static_cast<std::uintmax_t>(status.st_size), status.st_mtim};
}

// Read-only queries on the database file, apart from the library's own connections.
class RowReader {
public:
    explicit RowReader(const fs::path& database) {
        if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(connection);
            connection = nullptr;
        }
    }
    ~RowReader() { sqlite3_close(connection); }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    std::int64_t count(const char* sql) const {
        std::int64_t answer = -1;
        sqlite3_stmt* statement = nullptr;
        if (connection != nullptr &&
            sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return answer;
    }

    // The author of every row named `name` (names are unique in the generated library).
    std::vector<std::string> authorsOf(const std::string& name) const {
        std::vector<std::string> authors;
        sqlite3_stmt* statement = nullptr;
        if (connection == nullptr ||
            sqlite3_prepare_v2(connection, "SELECT coalesce(author, '') FROM presets WHERE name = ?;", -1,
                               &statement, nullptr) != SQLITE_OK)
            return {"?"};
        sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW)
            authors.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return authors;
    }

private:
    sqlite3* connection = nullptr;
};

// The author each of kHeaders names.
const char* const kAuthors[] = {"Ada Lovelace", "Ben", "Cleo"};

// One set of changes, each kind in files of its own spread over the library: `set` 0 and 1 touch
// different files. An edit writes another header (another author) and other parameters, a second later.
struct ChangeSet {
    ChangeSet(const CachedLibrary& library, int set) : library(library) {
        const int stride = library.presetCount / kChanges;
        for (int change = 0; change < kChanges; ++change) {
            edited.push_back(change * stride + 1 + 2 * set);
            added.push_back(change * stride + 11 + 2 * set);
            deleted.push_back(change * stride + 23 + 2 * set);
        }
    }

    void apply() const {
        for (const int i : edited) {
            const auto file = library.file(i);
            const auto modified = fs::last_write_time(file);
            CachedLibrary::write(file, i, 1);
            fs::last_write_time(file, modified + std::chrono::seconds(1));
        }
        for (const int i : added)
            CachedLibrary::write(library.addedFile(i), i, 0);
        for (const int i : deleted)
            fs::remove(library.file(i));
    }

    // The library as generated again (the database then needs a scan from empty).
    void undo() const {
        for (const int i : edited)
            CachedLibrary::write(library.file(i), i, 0);
        for (const int i : added)
            fs::remove(library.addedFile(i));
        for (const int i : deleted)
            CachedLibrary::write(library.file(i), i, 0);
    }

    // The changes the database's rows do not show, each counted apart.
    struct Missed {
        int edits = 0;
        int additions = 0;
        int deletions = 0;
        int rows = 0; // 1 when the count of rows is not the library's
    };
    Missed missedIn(const fs::path& database) const {
        const RowReader rows(database);
        Missed missed;
        const auto named = [](const char* prefix, int i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%06d", prefix, i);
            return std::string(name);
        };
        for (const int i : edited)
            missed.edits +=
                rows.authorsOf(named("Preset ", i)) != std::vector<std::string>{kAuthors[(i + 1) % 3]};
        for (const int i : added)
            missed.additions +=
                rows.authorsOf(named("Added ", i)) != std::vector<std::string>{kAuthors[i % 3]};
        for (const int i : deleted)
            missed.deletions += !rows.authorsOf(named("Preset ", i)).empty();
        missed.rows = rows.count("SELECT count(*) FROM presets;") != library.presetCount;
        return missed;
    }

    const CachedLibrary& library;
    std::vector<int> edited, added, deleted;
};

// One run side by side, in CPU and wall seconds: (a) the C stat walk of the library's tree, (b) a start
// with "Scan On Startup" and nothing changed, (c) the first rescan after a first scan: a start after 100
// presets were edited (another header, a later modification time), 100 added and 100 deleted, (d) a later
// rescan: a start after another 100 + 100 + 100 changes. Each run begins with a first scan from an empty
// database (not measured), and ends with the library as generated again.
// `written`: 1 when the start with nothing changed touched the database file or its journal; the
// `missed_*` counters count the changes a rescan's rows do not show, one by one; `*_wal_MiB` is the size
// the journal reached in the rescan, `*_growth_MiB` how much the database file grew by it.
void BM_StartBesideStatWalk(benchmark::State& state) {
    CachedLibrary& library = cachedLibrary(static_cast<int>(state.range(0)));
    const ChangeSet first(library, 0);
    const ChangeSet later(library, 1);
    for (auto _ : state) {
        state.PauseTiming();
        library.scanFromEmpty();
        state.ResumeTiming();
        std::size_t walkedFiles = 0;
        const Spent walk = measure([&] {
            walkedFiles = generated_presets::walkTheFloor(library.presetsFolder(), false);
            return 0.0;
        });

        const fs::path journal = library.database().string() + "-wal";
        const FileStamp databaseBefore = stampOf(library.database());
        const FileStamp journalBefore = stampOf(journal);
        const Spent unchanged = measure([&] { return library.startAndWait().cpu; });
        const bool written =
            !(stampOf(library.database()) == databaseBefore) || !(stampOf(journal) == journalBefore);

        const auto rescan = [&](const ChangeSet& changes, const char* name) {
            state.PauseTiming();
            changes.apply();
            const double bytesBefore = library.databaseBytes();
            state.ResumeTiming();
            double journalBytes = 0;
            const Spent spent = measure([&] {
                const Waited waited = library.startAndWait();
                journalBytes = waited.journalBytes;
                return waited.cpu;
            });
            state.PauseTiming();
            const ChangeSet::Missed missed = changes.missedIn(library.database());
            const std::string prefix(name);
            state.counters[prefix + "_cpu_s"] = spent.cpu;
            state.counters[prefix + "_wall_s"] = spent.wall;
            state.counters[prefix + "_wal_MiB"] = journalBytes / (1024.0 * 1024.0);
            state.counters[prefix + "_growth_MiB"] =
                (library.databaseBytes() - bytesBefore) / (1024.0 * 1024.0);
            state.counters[prefix + "_missed_edits"] = missed.edits;
            state.counters[prefix + "_missed_additions"] = missed.additions;
            state.counters[prefix + "_missed_deletions"] = missed.deletions;
            state.counters[prefix + "_missed_rows"] = missed.rows;
            state.ResumeTiming();
        };
        rescan(first, "first");
        rescan(later, "later");
        state.PauseTiming();
        first.undo();
        later.undo();
        state.ResumeTiming();

        state.counters["files"] = static_cast<double>(walkedFiles);
        state.counters["walk_cpu_s"] = walk.cpu;
        state.counters["walk_wall_s"] = walk.wall;
        state.counters["start_cpu_s"] = unchanged.cpu;
        state.counters["start_wall_s"] = unchanged.wall;
        state.counters["start_per_walk"] = walk.cpu > 0 ? unchanged.cpu / walk.cpu : 0;
        state.counters["written"] = written;
    }
}
BENCHMARK(BM_StartBesideStatWalk)
    ->Apply(generated_presets::everyRunReported)
    ->ArgName("presets")
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A sound set's installation into the library right after its first scan (and the start after it), as an
// installer hands its files to the database (applyFileChanges on the installer's thread): `presets` new
// presets in a folder of their own. Counted as the rescans are: the CPU seconds, the size the journal
// reached, how much the database file grew, and `rows` the installed presets' rows (one each).
void BM_InstallIntoTheScannedLibrary(benchmark::State& state) {
    CachedLibrary& library = cachedLibrary(static_cast<int>(state.range(0)));
    const int installed = static_cast<int>(state.range(1));
    const fs::path set = library.presetsFolder() / "Installed Set";
    fs::remove_all(set);
    for (auto _ : state) {
        state.PauseTiming();
        library.scanFromEmpty();
        auto database = AM_Presets::Database::create(library.database());
        database->getImpl().addRootFolder("User", library.presetsFolder());
        database->getImpl().open(library.tagList(), library.mapping(), {});
        generated_presets::waitForScanEnd(database->getImpl());
        fs::create_directories(set);
        std::vector<fs::path> files;
        for (int i = 0; i < installed; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Installed %06d.h2p", i);
            files.push_back(set / name);
            CachedLibrary::write(files.back(), i, 0);
        }
        const double bytesBefore = library.databaseBytes();
        state.ResumeTiming();
        const Spent spent = measure([&] {
            database->getImpl().applyFileChanges({}, files, {});
            return 0.0;
        });
        state.PauseTiming();
        const double journalBytes = library.journalBytes();
        database.reset();
        const RowReader rows(library.database());
        state.counters["cpu_s"] = spent.cpu;
        state.counters["wall_s"] = spent.wall;
        state.counters["wal_MiB"] = journalBytes / (1024.0 * 1024.0);
        state.counters["growth_MiB"] = (library.databaseBytes() - bytesBefore) / (1024.0 * 1024.0);
        state.counters["rows"] =
            static_cast<double>(rows.count("SELECT count(*) FROM presets WHERE name GLOB 'Installed *';"));
        fs::remove_all(set);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InstallIntoTheScannedLibrary)
    ->Apply(generated_presets::everyRunReported)
    ->ArgNames({"presets", "installed"})
    ->Args({50000, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace start_bench
