#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/ModulePresetList.h"

// `name` up to its first '/' (a module's presets may live in a sub-path of its name). [any thread]
std::string stripModuleSubPath(const char* name);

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

// The one process-wide object through which every editor obtains its preset lists, and which owns one
// shared preset database per database file, so that every plug-in instance of the process that shows the
// same library shares one database object (one scan, one lock). Lists made so far have no database.
class AM_PresetManager {
public:
    // The manager, created on first use. [any thread]
    static AM_PresetManager& getInstance();

    // A new list for the editor `owner`, named `name` (its short name `shortName`), of kind `kind`, whose
    // preset names are at most `maxNameLength` characters. [GUI thread]
    std::unique_ptr<ModulePresetList> createModulePresetList(AM_PresetListOwner* owner,
                                                             const char* productName, const char* name,
                                                             const char* shortName, PresetListKind kind,
                                                             int32_t maxNameLength);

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
