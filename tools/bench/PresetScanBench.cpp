#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "GeneratedPresetLibrary.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/library/AM_PresetFileOperations.h"
#include "presets/library/PresetDatabaseView.h"
#include "support/TempFolder.h"

namespace {

const std::filesystem::path kProductData = std::filesystem::path(WENDELGRAM_DATA_DIR) / "Data";

// The library of the start benchmarks; the full scan runs over a smaller one as well, so that its memory
// can be seen not to grow with the library.
constexpr int kPresets = 50000;
constexpr int kSmallLibraryPresets = 10000;

// Each header in parentheses: one element of several literals on purpose, not a missing comma (clang warns).
const char* const kHeaders[] = {
    ("Author:\n'Ada Lovelace'\n\nBank:\n'Studio Echoes'\n\nDescription:\n'A short slap with a warm tape "
     "tone, good on vocals and snare.'\n\nUsage:\n'Mod wheel opens the feedback.'\n\nCategories:\n'Echo:Tape "
     "Echo, Echo:Slapback, Rhythm:Quarter Note'\n\nFeatures:\n'Vocals, Drums'\n\nCharacter:\n'Warm, "
     "Subtle'\n"),
    ("Author:\n'Ben'\n\nBank:\n'Dub Sirens'\n\nDescription:\n'Runaway feedback through a dark filter.'\n\n"
     "Categories:\n'Echo:Dub Echo, Space:Ambient Wash, Modulation:Wow & Flutter'\n\nFeatures:\n'Synth, Sound "
     "Design'\n\nCharacter:\n'Dark, Saturated, Extreme'\n"),
    ("Author:\n'Cleo'\n\nBank:\n'Rhythms'\n\nCategories:\n'Rhythm:Dotted Eighth, Echo:Ping-Pong'\n\n"
     "Features:\n'Guitar, Keys'\n\nCharacter:\n'Wide, Bright, Clean'\n"),
};

// The body of a preset after its header: parameter lines up to `bytes` in all, as a saved preset has.
std::string scanPresetBody(std::size_t bytes) {
    std::string body = "#AM=Wendelgram\n#cm=main\n";
    generated_presets::appendParameterLines(body, bytes);
    return body;
}

// SQLite's own cost of what a first scan writes, the baseline of the scan's SQL: the sqlite3 shell, a
// process of its own, builds a library from a finished one by set statements in one transaction, in the
// order the scan writes (the tables, their rows, the indexes by sorting, the text index filled from the rows,
// the statistics), commits, copies the journal into the file and closes, as the scan's connection does.
// The schema is the finished library's own, so that the two stay the same as the schema changes. Without
// the journal the shell writes a new file as a first scan built beside the library and renamed into place
// would (no journal, one sync at the commit, then the WAL journal mode): what that form could save at most.
constexpr const char* kShell = "/usr/bin/sqlite3";

enum class ShellJournal { wal, none };

std::string shellScript(const std::filesystem::path& finished, ShellJournal journal) {
    const AM_Sqlite::Connection from = AM_Sqlite::openDatabaseReadOnly(finished);
    const auto each = [&](const char* sql, const std::function<void(const std::string&)>& use) {
        AM_Sqlite::Statement statement(from, sql);
        while (statement.step() == SQLITE_ROW)
            use(statement.columnText(0));
    };
    std::string script =
        journal == ShellJournal::wal
            ? "PRAGMA journal_mode=WAL;PRAGMA synchronous=NORMAL;PRAGMA wal_autocheckpoint=0;\n"
            : "PRAGMA journal_mode=OFF;PRAGMA synchronous=FULL;\n";
    script += "ATTACH '" + finished.string() + "' AS finished;\nBEGIN;\n";
    std::vector<std::string> tables;
    each("SELECT name FROM sqlite_master WHERE type='table' AND sql NOT LIKE 'CREATE VIRTUAL%' AND name NOT "
         "LIKE 'sqlite%' AND name NOT LIKE 'presetText%' ORDER BY rowid;",
         [&](const std::string& name) { tables.push_back(name); });
    for (const std::string& table : tables) {
        each(("SELECT sql FROM sqlite_master WHERE name='" + table + "';").c_str(),
             [&](const std::string& sql) { script += sql + ";\n"; });
        script += "INSERT INTO main.\"" + table + "\" SELECT * FROM finished.\"" + table + "\";\n";
    }
    each("SELECT sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY rowid;",
         [&](const std::string& sql) { script += sql + ";\n"; });
    each("SELECT sql FROM sqlite_master WHERE name='presetText';",
         [&](const std::string& sql) { script += sql + ";\n"; });
    // The texts the text index holds, as its triggers give them (each lower-cased and ended by char(1)).
    script += "INSERT INTO presetText(presetText, rank) VALUES('hashsize', 8388608);\n"
              "INSERT INTO presetText(rowid, name, author, desc, use, bank) SELECT presetID, lower(name) || "
              "char(1), lower(author) || char(1), lower(desc) || char(1), lower(use) || char(1), lower(bank) "
              "|| char(1) FROM main.presets;\n";
    each("SELECT sql FROM sqlite_master WHERE name='presetText_terms' OR type='trigger' ORDER BY rowid;",
         [&](const std::string& sql) { script += sql + ";\n"; });
    script += "ANALYZE itp;PRAGMA analysis_limit=400;ANALYZE presets;PRAGMA analysis_limit=0;\nCOMMIT;\n";
    script +=
        journal == ShellJournal::wal ? "PRAGMA wal_checkpoint(PASSIVE);\n" : "PRAGMA journal_mode=WAL;\n";
    return script;
}

// Runs the shell on `script` into a new library `target`; answers the child's CPU seconds, or a negative
// value when it failed.
double shellCpuSeconds(const std::filesystem::path& script, const std::filesystem::path& target) {
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(target.string() + suffix);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, script.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = kShell;
    std::string bail = "-bail";
    std::string file = target.string();
    char* arguments[] = {program.data(), bail.data(), file.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, kShell, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Presets of 2 to 8 KB, 100 to a folder three levels deep (at 50,000: 500 folders, 10 x 10 x 5), each with
// a realistic header and tags.
struct ScanLibrary {
    explicit ScanLibrary(int presets) : presetCount(presets) {
        std::filesystem::copy_file(kProductData / "Wendelgram_Presets.tags", tagList);
        std::filesystem::copy_file(kProductData / "Wendelgram.nksmap", mapping);
        for (int i = 0; i < presets; ++i) {
            if (i % 100 == 0) std::filesystem::create_directories(file(i).parent_path());
            write(i, kHeaders[i % 3]);
        }
    }

    std::filesystem::path file(int i) const {
        const int leaf = i / 100;
        char name[128];
        std::snprintf(name, sizeof name, "Bank %d/Set %d/Group %d/Preset %05d.h2p", leaf / 50, leaf / 5 % 10,
                      leaf % 5, i);
        return presets / name;
    }

    void write(int i, const std::string& header) const {
        const std::size_t bytes = generated_presets::presetBytes(i);
        std::ofstream(file(i), std::ios::binary) << "/*@Meta\n"
                                                 << header << "\n*/\n"
                                                 << scanPresetBody(bytes);
    }

    // A database that holds the whole library, scanned once.
    void scanOnce() {
        if (scanned) return;
        scanned = true;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(database.string() + suffix);
        auto first = AM_Presets::Database::create(database);
        first->getImpl().addRootFolder("User", presets);
        first->getImpl().open(tagList, mapping, {});
        while (first->getImpl().isScanRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // The CPU seconds of the sqlite3 shell building a library from a copy of the scanned one (see
    // shellScript), or a negative value when it failed.
    double shellCost(ShellJournal journal) const {
        std::filesystem::copy_file(database, finished, std::filesystem::copy_options::overwrite_existing);
        std::ofstream(script, std::ios::binary) << shellScript(finished, journal);
        const double seconds = shellCpuSeconds(script, shellLibrary);
        if (seconds < 0) return seconds;
        const AM_Sqlite::Connection built = AM_Sqlite::openDatabaseReadOnly(shellLibrary);
        if (AM_Sqlite::queryInt64(built, "SELECT count(*) FROM presets;") != presetCount) return -1;
        return seconds;
    }

    int presetCount;
    TempFolder folder{"scanbench"};
    std::filesystem::path tagList = folder / "Wendelgram_Presets.tags";
    std::filesystem::path mapping = folder / "Wendelgram.nksmap";
    std::filesystem::path presets = folder / "presets";
    std::filesystem::path database = folder / "Wendelgram_Presets.db";
    std::filesystem::path finished = folder / "finished.db";
    std::filesystem::path script = folder / "shell.sql";
    std::filesystem::path shellLibrary = folder / "shell.db";
    bool scanned = false;
};

ScanLibrary& scanLibrary(int presets = kPresets) {
    if (presets == kSmallLibraryPresets) {
        static ScanLibrary small(kSmallLibraryPresets);
        return small;
    }
    static ScanLibrary instance(kPresets);
    return instance;
}

// The process's resident memory (VmRSS) and its peak since the last reset (VmHWM), in KiB.
struct ResidentMemory {
    double now = 0;
    double peak = 0;
};

ResidentMemory residentMemory() {
    ResidentMemory memory;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) memory.now = std::stod(line.substr(6));
        if (line.starts_with("VmHWM:")) memory.peak = std::stod(line.substr(6));
    }
    return memory;
}

// Lets the peak start again from the memory resident now (Linux 4.0 and later).
void resetPeakResidentMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The floors of a scan: every preset file of the library stat-ed and its first 4 KiB read (as the walk
// finds them), and only stat-ed. The page cache is warm, as it is for the scans.
void BM_ReadFloorOfTheLibrary(benchmark::State& state) {
    ScanLibrary& presets = scanLibrary(static_cast<int>(state.range(1)));
    const bool read = state.range(0) != 0;
    std::size_t files = 0;
    const double cpuStart = generated_presets::processCpuSeconds();
    for (auto _ : state)
        files = generated_presets::walkTheFloor(presets.presets, read);
    state.counters["files"] = static_cast<double>(files);
    // Beside the scan's cpu_s: on a loaded machine the ratio of the two CPU times says more than the walls.
    state.counters["cpu_s"] = (generated_presets::processCpuSeconds() - cpuStart) /
                              static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_ReadFloorOfTheLibrary)
    ->ArgNames({"read", "presets"})
    ->Args({0, kPresets})
    ->Args({1, kSmallLibraryPresets})
    ->Args({1, kPresets})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A full scan of the library from an empty database, on the scan thread; the counters split the time
// into the walk (file system), reading and parsing the headers, and the SQL. peak_MiB is how far the
// process's resident memory rose above where it stood before the scan: the same at both sizes when the
// scan's memory does not grow with the library. Before each scan, outside its time, the read floor walks
// the same files: x_floor is the scans' CPU time over the floor's, each pair taken moments apart, which a
// load that comes and goes on a shared machine moves far less than the two benchmarks run one after the
// other. After each scan, outside its time, the sqlite3 shell writes the same rows (shellScript) with the
// journal and without: x_shell_floor is the whole scan's CPU time over the shell's plus the floor's.
void BM_FullScanFromAnEmptyDatabase(benchmark::State& state) {
    ScanLibrary& presets = scanLibrary(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const double floorStart = generated_presets::processCpuSeconds();
        generated_presets::walkTheFloor(presets.presets, true);
        const double floorCpuSeconds = generated_presets::processCpuSeconds() - floorStart;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(presets.database.string() + suffix);
        resetPeakResidentMemory();
        const double residentBefore = residentMemory().now;
        state.ResumeTiming();
        const double cpuStart = generated_presets::processCpuSeconds();
        auto database = AM_Presets::Database::create(presets.database);
        database->getImpl().addRootFolder("User", presets.presets);
        database->getImpl().open(presets.tagList, presets.mapping, {});
        const double waiting = generated_presets::waitForScanEnd(database->getImpl());
        const double cpuSeconds = generated_presets::processCpuSeconds() - cpuStart - waiting;
        const double peakMiB = (residentMemory().peak - residentBefore) / 1024.0;
        const AM_Presets::ScanTimings timings = database->getImpl().lastScanTimings();
        if (timings.files != static_cast<std::size_t>(presets.presetCount))
            state.SkipWithError("not every preset was indexed");
        // The close (a checkpoint of what the journal still holds) is timed apart; its CPU time is the
        // scan's, as the journal copy the scan thread runs after the library is ready is.
        state.PauseTiming();
        const auto closing = std::chrono::steady_clock::now();
        const double closeCpuStart = generated_presets::processCpuSeconds();
        database.reset();
        const double closeCpuSeconds = generated_presets::processCpuSeconds() - closeCpuStart;
        const double closeSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count();
        const double shellSeconds = presets.shellCost(ShellJournal::wal);
        const double newFileSeconds = presets.shellCost(ShellJournal::none);
        if (shellSeconds < 0 || newFileSeconds < 0)
            state.SkipWithError("the sqlite3 shell failed on the scan's statements");
        state.ResumeTiming();
        const double wholeCpuSeconds = cpuSeconds + closeCpuSeconds;
        state.counters["files"] = static_cast<double>(timings.files);
        state.counters["walk_s"] = timings.walk;
        state.counters["read_s"] = timings.read;
        state.counters["sql_s"] = timings.sql;
        state.counters["close_s"] = closeSeconds;
        state.counters["cpu_s"] = cpuSeconds;
        state.counters["floor_cpu_s"] = floorCpuSeconds;
        state.counters["x_floor"] = floorCpuSeconds > 0 ? cpuSeconds / floorCpuSeconds : 0;
        state.counters["close_cpu_s"] = closeCpuSeconds;
        state.counters["shell_cpu_s"] = shellSeconds;
        state.counters["shell_nojournal_cpu_s"] = newFileSeconds;
        // The goal's measure: the whole scan's CPU time, the close included, over SQLite's own for the same
        // rows plus the read floor, all three of this run.
        state.counters["x_shell_floor"] =
            shellSeconds + floorCpuSeconds > 0 ? wholeCpuSeconds / (shellSeconds + floorCpuSeconds) : 0;
        state.counters["peak_MiB"] = peakMiB;
    }
    presets.scanned = true;
}
BENCHMARK(BM_FullScanFromAnEmptyDatabase)
    ->Apply(generated_presets::everyRunReported)
    ->ArgName("presets")
    ->Arg(kSmallLibraryPresets)
    ->Arg(kPresets)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A plug-in start with "Scan On Startup" over the scanned library, after `edits` presets were edited
// (each rewritten with another header and a later modification time): from the open to the end of its
// scan. wal_KiB is what the start wrote through the journal. Each run is one start, reported on its own.
void BM_StartWithScanOnStartup(benchmark::State& state) {
    ScanLibrary& presets = scanLibrary();
    presets.scanOnce();
    const int edits = static_cast<int>(state.range(0));
    double walKiB = 0;
    double openSeconds = 0;
    double cpuSeconds = 0;
    AM_Presets::ScanTimings timings;
    // Across the runs: each run's edits write other headers than the run before.
    static int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (int i = 0; i < edits; ++i) {
            const int preset = (i * 499 + round * 7) % kPresets;
            presets.write(preset, kHeaders[(preset + round) % 3]);
            const auto file = presets.file(preset);
            std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) +
                                                       std::chrono::seconds(round));
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = generated_presets::processCpuSeconds();
        auto database = AM_Presets::Database::create(presets.database);
        database->getImpl().addRootFolder("User", presets.presets);
        database->getImpl().open(presets.tagList, presets.mapping, {});
        openSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double waiting = generated_presets::waitForScanEnd(database->getImpl());
        cpuSeconds = generated_presets::processCpuSeconds() - cpuStart - waiting;
        state.PauseTiming();
        timings = database->getImpl().lastScanTimings();
        std::error_code error;
        walKiB = static_cast<double>(std::filesystem::file_size(presets.database.string() + "-wal", error)) /
                 1024.0;
        database.reset();
        state.ResumeTiming();
    }
    state.counters["wal_KiB"] = walKiB;
    state.counters["open_s"] = openSeconds;
    state.counters["cpu_s"] = cpuSeconds;
    state.counters["files"] = static_cast<double>(timings.files);
    state.counters["walk_s"] = timings.walk;
    state.counters["read_s"] = timings.read;
    state.counters["sql_s"] = timings.sql;
}
BENCHMARK(BM_StartWithScanOnStartup)
    ->Apply(generated_presets::everyRunReported)
    ->ArgName("edits")
    ->Arg(0)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The bytes the process has handed to write calls so far (its own and its threads'), from /proc/self/io.
double bytesWrittenByTheProcess() {
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.starts_with("wchar:")) return std::stod(line.substr(6));
    return 0;
}

double fileBytes(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<double>(size);
}

// A rescan the user asks for over the scanned library with nothing changed, on the holder that keeps the
// file open: its CPU time, and what it wrote: written_B the bytes the process handed to write calls
// meanwhile (the journal's frames, the change file), wal_B how far the journal grew, file_B how far the
// file's size moved. Every run is reported.
void BM_RescanWithNothingChanged(benchmark::State& state) {
    ScanLibrary& presets = scanLibrary();
    presets.scanOnce();
    // Opened (its start scan ended) before the timed loop, and closed after it.
    auto database = AM_Presets::Database::create(presets.database);
    database->getImpl().addRootFolder("User", presets.presets);
    database->getImpl().open(presets.tagList, presets.mapping, {});
    generated_presets::waitForScanEnd(database->getImpl());
    const std::filesystem::path wal = presets.database.string() + "-wal";
    for (auto _ : state) {
        const double walBefore = fileBytes(wal);
        const double fileBefore = fileBytes(presets.database);
        const double writtenBefore = bytesWrittenByTheProcess();
        const double cpuStart = generated_presets::processCpuSeconds();
        if (!database->getImpl().startRescan(true)) state.SkipWithError("the rescan did not start");
        const double waiting = generated_presets::waitForScanEnd(database->getImpl());
        state.counters["cpu_s"] = generated_presets::processCpuSeconds() - cpuStart - waiting;
        state.counters["written_B"] = bytesWrittenByTheProcess() - writtenBefore;
        state.counters["wal_B"] = fileBytes(wal) - walBefore;
        state.counters["file_B"] = fileBytes(presets.database) - fileBefore;
        if (database->getImpl().lastScanTimings().files != 0)
            state.SkipWithError("the rescan found a change");
    }
}
BENCHMARK(BM_RescanWithNothingChanged)
    ->Apply(generated_presets::everyRunReported)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The browser's Refresh over the scanned library with nothing changed, on the holder that keeps the file
// open, beside (Arg 0) the full rescan that read and wrote every row, as Refresh did before it compared
// each file with its row: cpu_s, written_B, wal_B and file_B as above, and wal_left_B what the journal
// holds on the disk once the scan has ended (the library still open). Every run is reported.
void BM_RefreshWithNothingChanged(benchmark::State& state) {
    const bool fullRescan = state.range(0) == 0;
    ScanLibrary& presets = scanLibrary();
    presets.scanOnce();
    auto database = AM_Presets::Database::create(presets.database);
    database->getImpl().addRootFolder("User", presets.presets);
    database->getImpl().open(presets.tagList, presets.mapping, {});
    generated_presets::waitForScanEnd(database->getImpl());
    const std::filesystem::path wal = presets.database.string() + "-wal";
    const AM_Presets::ScanOptions refresh =
        fullRescan ? AM_Presets::ScanOptions{}
                   : AM_Presets::ScanOptions{.incremental = true, .everyFile = true};
    for (auto _ : state) {
        const double walBefore = fileBytes(wal);
        const double fileBefore = fileBytes(presets.database);
        const double writtenBefore = bytesWrittenByTheProcess();
        const double cpuStart = generated_presets::processCpuSeconds();
        if (!database->getImpl().startScan(refresh)) state.SkipWithError("the Refresh did not start");
        const double waiting = generated_presets::waitForScanEnd(database->getImpl());
        // Joins the ended scan, whose last statements copy the journal and cut it.
        database->getImpl().abortScan();
        state.counters["cpu_s"] = generated_presets::processCpuSeconds() - cpuStart - waiting;
        state.counters["written_B"] = bytesWrittenByTheProcess() - writtenBefore;
        state.counters["wal_B"] = std::max(fileBytes(wal) - walBefore, 0.0);
        state.counters["file_B"] = fileBytes(presets.database) - fileBefore;
        state.counters["wal_left_B"] = fileBytes(wal);
    }
}
BENCHMARK(BM_RefreshWithNothingChanged)
    ->Arg(0)
    ->Arg(1)
    ->Apply(generated_presets::everyRunReported)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A folder of 1,000 presets (in 10 sub-folders) moved to another folder and back, on disk and in the
// database: one iteration is two moves.
void BM_MoveAFolderOfAThousandPresets(benchmark::State& state) {
    TempFolder folder{"movebench"};
    const auto presets = folder / "presets";
    for (int i = 0; i < 1000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Set/Part %d", i / 100);
        std::filesystem::create_directories(presets / name);
        std::snprintf(name, sizeof name, "Set/Part %d/Preset %04d.h2p", i / 100, i);
        std::ofstream(presets / name, std::ios::binary) << "/*@Meta\n"
                                                        << kHeaders[i % 3] << "\n*/\n#AM=Wendelgram\n";
    }
    std::filesystem::create_directories(presets / "Other");
    std::filesystem::copy_file(kProductData / "Wendelgram_Presets.tags", folder / "Wendelgram_Presets.tags");
    std::filesystem::copy_file(kProductData / "Wendelgram.nksmap", folder / "Wendelgram.nksmap");
    auto database = AM_Presets::Database::create(folder / "Wendelgram_Presets.db");
    database->getImpl().addRootFolder("User", presets);
    database->getImpl().open(folder / "Wendelgram_Presets.tags", folder / "Wendelgram.nksmap", {});
    while (database->getImpl().isScanRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto _ : state) {
        const auto there = AM_PresetFileOperations::moveFolder(AM_Presets::DatabaseView(*database),
                                                               presets / "Set", presets / "Other" / "Set");
        const auto back = AM_PresetFileOperations::moveFolder(AM_Presets::DatabaseView(*database),
                                                              presets / "Other" / "Set", presets / "Set");
        if (there != AM_PresetFileOperations::Result::done || back != AM_PresetFileOperations::Result::done)
            state.SkipWithError("a move failed");
    }
}
BENCHMARK(BM_MoveAFolderOfAThousandPresets)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
