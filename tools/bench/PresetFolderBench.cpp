/*
 * Times three ways the preset list gets its folders and presets: from directories on disk, from
 * database rows and from a folder cache held in memory. Each benchmark builds its input before the
 * timed loop, so only the attaching, the listing or the rebuilding is measured, and reports a
 * count that gives away a run that worked on too little. Only the listing uses a database: it is
 * opened and scanned, then filled with rows directly, then attached to the list.
 */
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "presets/db/AM_FolderCacheNode.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "support/TempFolder.h"

// The preset list's folder tree at library sizes. Goals: attaching a file-system tree of 2,000
// directories under 250 ms; listing a database folder of 10,000 presets under 50 ms; a tree of 5,000
// folders built from the folder cache under 20 ms.
namespace {

const std::filesystem::path kProductData = std::filesystem::path(WENDELGRAM_DATA_DIR) / "Data";

void attachFileSystemTree(benchmark::State& state) {
    TempFolder folder("bench-fstree");
    // 20 banks of 10 sets of 9 sub-sets: 2,000 directories.
    for (int bank = 0; bank < 20; ++bank)
        for (int set = 0; set < 10; ++set)
            for (int sub = 0; sub < 9; ++sub)
                std::filesystem::create_directories(folder / ("Bank " + std::to_string(bank)) /
                                                    ("Set " + std::to_string(set)) /
                                                    ("Sub " + std::to_string(sub)));
    ModulePresetList list(nullptr, "Wendelgram", "Presets", "P", PresetListKind::plugin);
    for (auto _ : state) {
        // The root is made inside the loop, so its cost is part of the time and each pass attaches
        // "Local" to the root just returned.
        PresetRootFolder* root = list.createRootFolder();
        benchmark::DoNotOptimize(root->adoptChild(std::make_unique<PresetFSFolder>("Local", folder.path)));
    }
    // The loops above make 20 banks, 200 sets and 1,800 sub-sets, 2,020 directories below "Local".
    state.counters["folders"] = list.getRootFolder()->countVisibleDescendants(true);
}

BENCHMARK(attachFileSystemTree)->Unit(benchmark::kMillisecond);

// A library whose database folder \Local\Big holds 10,000 presets.
struct BigFolderLibrary {
    static constexpr int kPresets = 10000;

    BigFolderLibrary() : list(nullptr, "Wendelgram", "Presets", "P", PresetListKind::plugin) {
        std::filesystem::copy_file(kProductData / "Wendelgram_Presets.tags",
                                   folder / "Wendelgram_Presets.tags");
        std::filesystem::copy_file(kProductData / "Wendelgram.nksmap", folder / "Wendelgram.nksmap");
        // "Big" stays empty on disk: its presets exist only as rows, so no preset files have to be
        // written.
        std::filesystem::create_directories(folder / "presets" / "Big");
        database = AM_Presets::Database::create(folder / "Wendelgram_Presets.db");
        database->getImpl().addRootFolder("\\Local", folder / "presets");
        AM_Presets::DatabaseImpl& impl = database->getImpl();
        impl.open(folder / "Wendelgram_Presets.tags", folder / "Wendelgram.nksmap", {});
        // The rows are inserted only once the scan has ended and a tick has followed, so scan and
        // insert do not meet in the database.
        while (impl.isScanRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        impl.onTimer();
        insertPresets(impl.writeConnection());
        list.attachDatabase(database);
        list.createRootFolder();
        auto* local = static_cast<PresetDBFolder*>(
            list.getRootFolder()->adoptChild(std::make_unique<PresetDBFolder>("Local", folder / "presets")));
        local->rescanChildren();
        big = local->findFolderByName("Big", true);
    }

    static void insertPresets(const AM_Sqlite::Connection& connection) {
        // One transaction around all inserts; without it SQLite would commit each row on its own.
        AM_Sqlite::Transaction transaction(connection);
        AM_Sqlite::Statement preset(connection,
                                    "INSERT INTO main.presets(presetID, name, format, path, last, "
                                    "author, desc, use, bank) VALUES(?,?,1,?,0,'','','','');");
        std::uint32_t seed = 12345;
        for (int i = 0; i < kPresets; ++i) {
            // The fixed seed gives the same names on every run. Multiplier and increment are odd,
            // so the lowest bit flips at each step: from 12345 the first value is even ("tape echo
            // "), the second odd ("Tape Echo "), mixing upper and lower case evenly.
            seed = seed * 1664525u + 1013904223u;
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            sqlite3_reset(preset.handle());
            preset.bindInt64(1, i + 1);
            preset.bindText(2, (seed & 1 ? "Tape Echo " : "tape echo ") + std::to_string(seed >> 12));
            preset.bindText(3, "\\Local\\Big");
            preset.step();
        }
        transaction.end();
    }

    // Declared first and so destroyed last: the list and the database go before the directory that
    // holds their files.
    TempFolder folder{"bench-dbfolder"};
    std::shared_ptr<AM_Presets::Database> database;
    ModulePresetList list;
    PresetFolder* big = nullptr;
};

void listDatabaseFolder(benchmark::State& state) {
    BigFolderLibrary library;
    std::size_t listed = 0;
    for (auto _ : state)
        listed = library.big->getPresets().size();
    state.counters["presets"] = static_cast<double>(listed);
}

BENCHMARK(listDatabaseFolder)->Unit(benchmark::kMillisecond);

void buildTreeFromFolderCache(benchmark::State& state) {
    // The cache of a library of 50 banks of 100 sets: 5,050 folders below "Local".
    AM_Presets::FolderCacheNode local("/library/presets", "\\Local", {});
    for (int bank = 0; bank < 50; ++bank) {
        const std::string bankName = "Bank " + std::to_string(bank);
        // The reference is used only until the next bank is added, so growth of the bank list
        // cannot leave it dangling.
        auto& bankNode = local.children.emplace_back("/library/presets/" + bankName, "\\Local\\" + bankName,
                                                     std::filesystem::path());
        for (int set = 0; set < 100; ++set) {
            const std::string setName = "Set " + std::to_string(set);
            // Bank 3, set 7 becomes "/library/presets/Bank 3/Set 7" on disk and "\Local\Bank 3\Set
            // 7" in the database.
            bankNode.children.emplace_back(bankNode.fileSystemPath / setName,
                                           bankNode.databasePath + "\\" + setName, std::filesystem::path());
        }
    }
    ModulePresetList list(nullptr, "Wendelgram", "Presets", "P", PresetListKind::plugin);
    auto* folder = static_cast<PresetDBFolder*>(
        list.createRootFolder()->adoptChild(std::make_unique<PresetDBFolder>("Local", "/library/presets")));
    for (auto _ : state)
        folder->buildFromFolderCache(&local);
    // Counted after many rebuilds of the same folder: children added instead of replaced would
    // show as more than 5,050.
    state.counters["folders"] = folder->countVisibleDescendants(true);
}

BENCHMARK(buildTreeFromFolderCache)->Unit(benchmark::kMillisecond);

} // namespace
