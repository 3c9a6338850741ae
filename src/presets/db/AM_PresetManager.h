#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "presets/db/AM_PresetDatabase.h"

// The files and folders of one preset library: its database, its tag vocabulary and the preset folders
// of the three domains, each optional.
struct AM_PresetLibraryFolders {
    std::filesystem::path databaseFile;
    std::filesystem::path tagList;
    std::filesystem::path nksMapping;
    std::optional<std::filesystem::path> local;
    std::optional<std::filesystem::path> user;
    std::optional<std::filesystem::path> factory;
};

// The process-wide preset manager: it owns one shared preset database per database file, so that every
// plug-in instance of the process that shows the same library shares one database object (one scan, one
// lock). [GUI thread] except getInstance.
class AM_PresetManager {
public:
    // Created on first use, destroyed at process exit. [any thread]
    static AM_PresetManager& getInstance();

    // The database of `databaseFile`: the one already open on that file, else a new one. When the file
    // cannot be opened, logs the failure, shows a message box and answers a private in-memory database,
    // so the library still works without persistence. Never null.
    std::shared_ptr<AM_Presets::Database> openDatabase(const std::filesystem::path& databaseFile);

    // Opens the library's database, adds the root folder pairs "Local", "User" and "Factory" of the folders
    // that are given, and opens its content (tags database, lock, scan). A database that was set up
    // before is answered as it stands.
    std::shared_ptr<AM_Presets::Database> setUpPresetLibrary(const AM_PresetLibraryFolders& folders,
                                                             const AM_Presets::OpenOptions& options);

    // Releases every database (aborting and joining their scans); the manager's end at process exit.
    void releaseDatabases() { databases.clear(); }

private:
    AM_PresetManager() = default;
    std::vector<std::shared_ptr<AM_Presets::Database>> databases;
};
