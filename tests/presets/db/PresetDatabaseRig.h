#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "support/ScanPatience.h"
#include "support/SqliteShell.h"
#include "support/TempFolder.h"

// A preset database in a temporary folder: the product's tag list copied beside it, a "User" root folder
// pair over the folder "presets", and helpers that write presets and ask the sqlite3 tool about the file.
struct PresetDatabaseRig {
    static std::filesystem::path productData() {
        return std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / ".." / ".." / "data" / "Wendelgram.data" /
               "Data";
    }

    PresetDatabaseRig() {
        std::filesystem::copy_file(productData() / "Wendelgram_Presets.tags", tagList);
        std::filesystem::copy_file(productData() / "Wendelgram.nksmap", mapping);
        std::filesystem::create_directories(presets);
    }

    std::shared_ptr<AM_Presets::Database> make() const {
        auto database = AM_Presets::Database::create(databaseFile);
        database->getImpl().addRootFolder("User", presets);
        return database;
    }

    bool open(AM_Presets::Database& database, AM_Presets::OpenOptions options = {}) const {
        return database.getImpl().open(tagList, mapping, options);
    }

    // Waits until no scan runs (at most kScanPatience), then joins the scan's thread: it no longer counts
    // as running while its last statements (the journal's copy) still hold the scan's lock, which a call
    // right after the wait (a dump of the marks, a rebuild of the folder tree) only tries to take. False on
    // time-out.
    static bool waitForScan(AM_Presets::Database& database) {
        AM_Presets::DatabaseImpl& impl = database.getImpl();
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        while (impl.isScanRunning()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        impl.abortScan(); // with no scan running it only joins the ended thread
        return true;
    }

    // Writes a native preset with a meta header of `meta` (the lines between "/*@Meta" and "*/").
    std::filesystem::path writePreset(const std::filesystem::path& relative, const std::string& meta) const {
        const auto path = presets / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << "/*@Meta\n" << meta << "\n*/\n#AM=Wendelgram\n#cm=main\n";
        return path;
    }

    // What the sqlite3 tool prints for `sql` on the database file: rows on lines, columns by "|".
    std::string sqlite(const std::string& sql) const { return sqliteDump(databaseFile, sql); }

    TempFolder folder{"presetdb"};
    std::filesystem::path databaseFile = folder / "Wendelgram_Presets.db";
    std::filesystem::path tagList = folder / "Wendelgram_Presets.tags";
    std::filesystem::path mapping = folder / "Wendelgram.nksmap";
    std::filesystem::path presets = folder / "presets";
};
