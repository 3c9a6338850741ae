#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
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

// A library of presets of 2 to 8 KB, 50 to a folder three levels deep, kept in the temporary folder
// between runs (generating 200,000 presets and scanning them takes minutes): a folder without its
// "complete" mark is generated again.
struct CachedLibrary {
    explicit CachedLibrary(int presets)
        : presetCount(presets),
          root(fs::temp_directory_path() / ("wendelgram-startbench-" + std::to_string(presets))) {
        if (fs::exists(root / "complete")) return;
        fs::remove_all(root);
        fs::create_directories(presetsFolder());
        fs::copy_file(kProductData / "Wendelgram_Presets.tags", tagList());
        fs::copy_file(kProductData / "Wendelgram.nksmap", mapping());
        for (int i = 0; i < presets; ++i) {
            if (i % kPresetsPerFolder == 0) fs::create_directories(file(i).parent_path());
            write(file(i), i, 0);
        }
        startAndWait();
        std::ofstream(root / "complete") << "generated\n";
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
    // answers the CPU seconds the waiting for the scan cost.
    double startAndWait() const {
        auto opened = AM_Presets::Database::create(database());
        opened->addRootFolder("User", presetsFolder());
        opened->getImpl().open(tagList(), mapping(), {});
        return generated_presets::waitForScanEnd(opened->getImpl());
    }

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

// The floor of a start: every entry of the tree listed and stat-ed, in C (opendir, readdir, fstatat).
std::size_t statWalk(int parent, const char* name) {
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    DIR* listing = fdopendir(folder);
    if (listing == nullptr) {
        close(folder);
        return 0;
    }
    std::size_t files = 0;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        struct stat status {};
        if (fstatat(folder, entry->d_name, &status, 0) != 0) continue;
        if (S_ISDIR(status.st_mode))
            files += statWalk(folder, entry->d_name);
        else
            ++files;
    }
    closedir(listing);
    return files;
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

std::int64_t countRows(const fs::path& database, const char* sql) {
    sqlite3* connection = nullptr;
    std::int64_t count = -1;
    if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return count;
}

// One run side by side, in CPU and wall seconds: (a) the C stat walk of the library's tree, (b) a start
// with "Scan On Startup" and nothing changed, (c) a start after 100 presets were edited (another header,
// a later modification time), 100 added and 100 deleted. The changes are undone after each round (and
// the library rescanned, not measured), so that the cached library stays as generated.
// `written` counts the starts with nothing changed that touched the database file or its journal;
// `missed` the rounds whose rows did not show every change.
void BM_StartBesideStatWalk(benchmark::State& state) {
    CachedLibrary& library = cachedLibrary(static_cast<int>(state.range(0)));
    library.startAndWait(); // a start after a run that stopped midway finds the library in order
    Spent walk, unchanged, changed;
    int written = 0;
    int missed = 0;
    int round = 0;
    std::size_t walkedFiles = 0;
    for (auto _ : state) {
        ++round;
        walk = measure([&] {
            walkedFiles = statWalk(AT_FDCWD, library.presetsFolder().c_str());
            return 0.0;
        });

        const fs::path journal = library.database().string() + "-wal";
        const FileStamp databaseBefore = stampOf(library.database());
        const FileStamp journalBefore = stampOf(journal);
        unchanged = measure([&] { return library.startAndWait(); });
        if (!(stampOf(library.database()) == databaseBefore) || !(stampOf(journal) == journalBefore))
            ++written;

        state.PauseTiming();
        const int stride = library.presetCount / kChanges;
        for (int change = 0; change < kChanges; ++change) {
            const int edited = change * stride + round % 7;
            CachedLibrary::write(library.file(edited), edited, round);
            const auto file = library.file(edited);
            fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(round));
            CachedLibrary::write(library.addedFile(change * stride + 11), change, round);
            fs::remove(library.file(change * stride + 23));
        }
        state.ResumeTiming();
        changed = measure([&] { return library.startAndWait(); });
        state.PauseTiming();
        const std::int64_t rows = countRows(library.database(), "SELECT count(*) FROM presets;");
        const std::int64_t added =
            countRows(library.database(), "SELECT count(*) FROM presets WHERE name GLOB 'Added *';");
        if (rows != library.presetCount || added != kChanges) ++missed;
        for (int change = 0; change < kChanges; ++change) {
            fs::remove(library.addedFile(change * stride + 11));
            CachedLibrary::write(library.file(change * stride + 23), change * stride + 23, 0);
        }
        library.startAndWait();
        state.ResumeTiming();
    }
    state.counters["files"] = static_cast<double>(walkedFiles);
    state.counters["walk_cpu_s"] = walk.cpu;
    state.counters["walk_wall_s"] = walk.wall;
    state.counters["start_cpu_s"] = unchanged.cpu;
    state.counters["start_wall_s"] = unchanged.wall;
    state.counters["start_per_walk"] = walk.cpu > 0 ? unchanged.cpu / walk.cpu : 0;
    state.counters["changed_cpu_s"] = changed.cpu;
    state.counters["changed_wall_s"] = changed.wall;
    state.counters["written"] = written;
    state.counters["missed"] = missed;
}
BENCHMARK(BM_StartBesideStatWalk)
    ->ArgName("presets")
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
} // namespace start_bench
