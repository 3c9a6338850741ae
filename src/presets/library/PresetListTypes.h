#pragma once

#include <cstdint>

class PresetFolder;

// Kinds of preset list: the plug-in's own presets, one module's presets, tuning files.
enum class PresetListKind : int32_t {
    plugin = 0,
    module = 2,
    tuning = 4,
};

// The flags the list's operations keep between calls, all false at construction.
struct PresetListFlags {
    // Set with the preset tagger's visibility: the save-name proposal does not number names, and "Always
    // Save Into User Folder" does not redirect a save.
    bool suppressGenerationalName = false;
    bool suppressUserFolderRedirect = false;
    // Re-entry guard of showing a folder.
    bool showingFolder = false;
    // While a queued preset change or a save is applied, the display folder stays.
    bool keepDisplayFolder = false;
    // File-system changes collected between the watcher's beginChanges and endChanges.
    bool foldersChangedOnDisk = false;
    bool presetsChangedOnDisk = false;
    bool rescanNeeded = false;
};

// One row of the folder view's menu of folders: a folder and its indentation level.
struct PresetFolderMenuEntry {
    int level = 0;
    PresetFolder* folder = nullptr;
};
