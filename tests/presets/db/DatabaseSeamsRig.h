/*
 * Wires the parts of the preset database to one another around a single in-memory SQLite
 * connection, with the rig itself standing behind the interfaces they call back. A test constructs
 * the rig, may load the product's tags or write preset files, calls one part, and then reads the
 * counters, the recorded scans and trees, or the tables. The parts share the rig's flags, mutex
 * and globals, so setting such a member changes the conditions for the parts that were given it.
 * Declaration order matters, since members are constructed in that order and several are built
 * from earlier ones.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "presets/db/AM_DatabaseChanges.h"
#include "presets/db/AM_DatabaseFavourites.h"
#include "presets/db/AM_DatabaseFileEvents.h"
#include "presets/db/AM_DatabaseGlobals.h"
#include "presets/db/AM_DatabaseHeaderReader.h"
#include "presets/db/AM_DatabaseIncremental.h"
#include "presets/db/AM_DatabaseRecovery.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_DatabaseScan.h"
#include "presets/db/AM_DatabaseSchema.h"
#include "presets/db/AM_DatabaseServices.h"
#include "presets/db/AM_SingleFileIndex.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/db/AM_TagsDatabase.h"
#include "support/TempFolder.h"

// The parts of the preset database wired as the database object wires them, without it: one in-memory
// file with the preset tables, a "User" root over the folder "presets" of a temporary folder, an empty tag
// catalogue, and in place of the object a recorder of what the parts ask of it. A part is tested on its
// own this way, its siblings real.
struct DatabaseSeamsRig final : AM_Presets::DatabaseConnections,
                                AM_Presets::DatabaseNotices,
                                AM_Presets::DatabaseFolderTrees,
                                AM_Presets::DatabaseStatementSlots {
    // Runs once all members exist, so the connection is open and the parts are wired. The tables
    // come before the text index built over them, and the stored scan state says complete although
    // nothing has been scanned. An empty folder tree is saved last, so that a directory cache is
    // there to read.
    DatabaseSeamsRig() {
        std::filesystem::create_directories(presets);
        AM_Presets::createGlobals(connection, "seams", 0, AM_Presets::StoredScanState::complete);
        AM_Presets::createPresetTables(connection);
        AM_Presets::buildTextIndex(connection);
        AM_Presets::FolderCacheNode().saveDirectoryCache(connection, false);
    }

    // The product's tag list made into the tags database beside the file, attached and read into the
    // catalogue (whose "Favourites" group the marks are).
    void loadProductTags() {
        const auto data = std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / ".." / ".." / "data" /
                          "Wendelgram.data" / "Data";
        const auto tags = folder / "tags.db";
        AM_Tags::createTagsDatabase(tags, data / "Wendelgram_Presets.tags", data / "Wendelgram.nksmap");
        AM_Sqlite::execute(connection, "ATTACH DATABASE '" + tags.string() + "' AS tagsDB;");
        catalogue.load(connection);
    }

    // Writes a native preset with a meta header of `meta`.
    std::filesystem::path writePreset(const std::filesystem::path& relative, const std::string& meta) const {
        // The path must be relative, because joining an absolute one would replace the presets
        // folder and write outside it.
        const auto path = presets / relative;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path is returned. Binary mode keeps the line ends as plain LF on
        // every platform.
        std::ofstream(path, std::ios::binary) << "/*@Meta\n" << meta << "\n*/\n#AM=Wendelgram\n#cm=main\n";
        return path;
    }
    std::int64_t count(const std::string& sql) const { return AM_Sqlite::queryInt64(connection, sql); }

    // ---- What the parts ask of the object: recorded.
    AM_Sqlite::Connection openScanConnection() const override { return connection; }
    AM_Sqlite::Connection readConnection() override { return connection; }
    void notifyPresetsChanged(AM_Presets::DatabaseUpdatesDelegate*) override { ++presetsTold; }
    void notifyFoldersChanged(AM_Presets::DatabaseUpdatesDelegate*) override { ++foldersTold; }
    void tellFolderCacheChanged() override { ++folderCacheTold; }
    // Counts the request and reports success without building a tree, so a test of what follows
    // has to prepare the folder data itself.
    bool recreateFolderCache() override {
        ++treesRebuilt;
        return true;
    }
    bool reloadFolderCaches() override {
        ++treesReloaded;
        return true;
    }
    // Keeps the latest tree of each sort; an earlier one is released unless someone else still
    // holds it.
    void publish(std::shared_ptr<const AM_Presets::FolderCacheNode> tree, bool live) override {
        (live ? liveTree : publishedTree) = std::move(tree);
    }
    // Notes the wish and runs nothing. Set scanStarts to false to see how a part behaves when the
    // scan is refused; the request is recorded in that case too.
    bool startScan(const AM_Presets::ScanOptions& options) override {
        scansStarted.push_back(options.incremental ? "incremental" : "full");
        return scanStarts;
    }
    // Passed on rather than recorded: rows and favourites switch to the given connection, while
    // the rig's own connection member stays as it is.
    void useConnection(const AM_Sqlite::Connection& on) override {
        rows.useConnection(on);
        favourites.useConnection(on);
    }
    int presetsTold = 0;
    int foldersTold = 0;
    int folderCacheTold = 0;
    int treesRebuilt = 0;
    int treesReloaded = 0;
    std::vector<std::string> scansStarted;
    std::shared_ptr<const AM_Presets::FolderCacheNode> liveTree;
    std::shared_ptr<const AM_Presets::FolderCacheNode> publishedTree;
    bool scanStarts = true; // what startScan answers

    // Declared ahead of the paths and the connection, which makes it the last of them to be
    // destroyed.
    TempFolder folder{"seams"};
    std::filesystem::path databasePath = folder / "Wendelgram_Presets.db";
    std::filesystem::path presets = folder / "presets";
    // Reads presets, so it has to stay below it.
    std::vector<AM_Presets::RootFolder> roots{{"User", presets}};
    AM_Sqlite::WriteTurns writeTurns;
    AM_Sqlite::Connection connection = AM_Sqlite::openDatabase(":memory:");
    // Left unopened, as the rig reads through connection.
    AM_Sqlite::Connection readOnly;
    AM_Tags::Description catalogue;
    AM_Presets::DatabaseHeaderReader headerReader{catalogue};
    // The starting values describe a database that is ready for use: lock held, state ready, no
    // scan running and no ID removed yet.
    std::atomic<bool> lockHeld{true};
    std::atomic<AM_Presets::DatabaseState> state{AM_Presets::DatabaseState::ready};
    std::atomic<std::int64_t> highestRemovedID{0};
    // A std::mutex can be neither copied nor moved, and so neither can the rig. That is needed,
    // because the parts are given the rig itself and its members, and a moved rig would leave them
    // pointing at the old one.
    std::mutex scanMutex;
    std::atomic<bool> scanRunning{false};
    // The constructor writes globals into the file but does not read them back into this object.
    AM_Presets::DatabaseGlobals globals;
    AM_Presets::DatabaseClock clock;

    // Receives rows and singleFile, which are declared further down and not yet constructed.
    // Naming them is allowed, but a part's constructor must do no more than store them. Moving the
    // members cannot remove this, since some parts need each other. C++20 also wants the named
    // fields in the order in which the struct declares them.
    AM_Presets::DatabaseFileEvents fileEvents{{.databasePath = databasePath,
                                               .lockHeld = lockHeld,
                                               .state = state,
                                               .rows = rows,
                                               .singleFile = singleFile,
                                               .notices = *this,
                                               .folders = *this}};
    AM_Presets::DatabaseRows rows{{.connection = connection,
                                   .roots = roots,
                                   .catalogue = catalogue,
                                   .lockHeld = lockHeld,
                                   .globals = globals,
                                   .singleFile = singleFile,
                                   .scanRunning = scanRunning,
                                   .connections = *this,
                                   .notices = *this,
                                   .folders = *this}};
    // Needs scanner, and scanner needs favourites, so one of the two has to be handed over before
    // it is constructed.
    AM_Presets::DatabaseFavourites favourites{{.connection = connection,
                                               .catalogue = catalogue,
                                               .scanMutex = scanMutex,
                                               .scanner = scanner,
                                               .rows = rows,
                                               .globals = globals,
                                               .clock = clock}};
    AM_Presets::DatabaseRecovery recovery{{.connection = connection,
                                           .readOnly = readOnly,
                                           .writeTurns = writeTurns,
                                           .databasePath = databasePath,
                                           .statements = *this}};
    AM_Presets::DatabaseIncremental incremental{globals};
    // Shares scanMutex with scanner and favourites, writeTurns with recovery, and highestRemovedID
    // with singleFile.
    AM_Presets::DatabaseChanges changes{{.scanMutex = scanMutex,
                                         .connections = *this,
                                         .writeTurns = writeTurns,
                                         .globals = globals,
                                         .rows = rows,
                                         .singleFile = singleFile,
                                         .highestRemovedID = highestRemovedID}};
    AM_Presets::SingleFileIndex singleFile{{.connection = connection,
                                            .scanRunning = scanRunning,
                                            .lockHeld = lockHeld,
                                            .highestRemovedID = highestRemovedID,
                                            .globals = globals,
                                            .connections = *this,
                                            .headerReader = headerReader}};
    AM_Presets::DatabaseScan scanner{{.roots = roots,
                                      .scanMutex = scanMutex,
                                      .state = state,
                                      .running = scanRunning,
                                      .globals = globals,
                                      .connections = *this,
                                      .folders = *this,
                                      .headerReader = headerReader,
                                      .favourites = favourites,
                                      .incremental = incremental,
                                      .recovery = recovery,
                                      .clock = clock}};
};
