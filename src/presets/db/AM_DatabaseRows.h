#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "presets/db/AM_DatabaseGlobals.h"
#include "presets/db/AM_DatabasePath.h"
#include "presets/db/AM_DatabaseServices.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetEntry.h"
#include "presets/db/AM_Sqlite.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/files/AM_PresetMeta.h"
#include "presets/files/AM_PresetTypes.h"

// The preset rows of the preset database: reading them, their tags and marks, the paths between the
// database's folders and the file system's, the single files indexed or deleted, and the renames, moves and
// field writes of presets and folders. Private to the preset database and the library: the database object
// holds one, the handle calls it, and the preset library reaches it through its DatabaseView.
//
// Threads: [GUI thread] unless said, on the owner's connection; errors are logged as stated per call.
namespace AM_Presets {

class SingleFileIndex;

class DatabaseRows {
public:
    // What the rows share with the database object that holds them.
    struct Collaborators {
        // The object's write connection (replaced in place when a damaged file is set aside).
        const AM_Sqlite::Connection& connection;
        const std::vector<RootFolder>& roots;  // the root folder pairs, between the two kinds of path
        const AM_Tags::Description& catalogue; // the tag groups a tag is checked against
        const std::atomic<bool>& lockHeld;     // a follower writes only while the holder is idle
        DatabaseGlobals& globals;              // "dbcc" raised after each change
        SingleFileIndex& singleFile;           // the single files indexed, one preset's rows on a connection
        const std::atomic<bool>& scanRunning;  // no file is added while a scan runs
        DatabaseConnections& connections;      // the read connection a follower's write looks at first
        DatabaseNotices& notices;              // told of files added
        DatabaseFolderTrees& folders;          // rebuilt or read again after folder moves
    };

    // Its statements are prepared on the connection at first use.
    explicit DatabaseRows(const Collaborators& uses);

    // Prepares the statements anew on the owner's connection, or drops them (a null connection) before the
    // file is set aside.
    void useConnection(const AM_Sqlite::Connection& on);

    // ---- Rows, tags and marks

    // Deletes the preset's rows (with its marks unless `keepMarks`) in a transaction; raises "dbcc".
    bool deletePreset(std::int64_t presetID, bool keepMarks);
    // Indexes one file under the root that holds it (under `presetID` when given) and tells the delegates
    // that presets and folders changed. {0, false} for a "._" file or a failure.
    std::pair<std::int64_t, bool> addPresetFile(const std::filesystem::path& file,
                                                std::optional<std::int64_t> presetID = std::nullopt);
    // Indexes the files under new IDs in one transaction (a file that cannot be read is left out alone),
    // telling no delegate; per file {id, true} when it was written, else {0, false}.
    // [GUI thread] While no scan runs.
    std::vector<std::pair<std::int64_t, bool>>
    addPresetFiles(const std::vector<std::filesystem::path>& files);
    // Indexes `file` anew under the preset's ID: its rows go, its marks stay. [GUI thread]
    std::pair<std::int64_t, bool> reloadPreset(std::int64_t presetID, const std::filesystem::path& file);
    // Indexes every regular file at or below `folder` as addPresetFile does. [GUI thread]
    void addPresetFolder(const std::filesystem::path& folder);
    // Deletes the rows of the presets (with their marks unless `keepMarks`) in one transaction; false, with
    // nothing deleted, when it failed.
    bool deletePresets(const std::vector<std::int64_t>& presetIDs, bool keepMarks);
    std::vector<std::int64_t> getPresetIDsByName(const std::string& name, const std::string& extension);
    // The name and folder are compared exactly, as the file system names them: "Pad" and "pad" are two
    // presets. [any thread]
    std::optional<std::int64_t> findPresetID(const std::string& name, PresetType format,
                                             const std::string& databaseFolder);
    std::optional<std::int64_t> getPresetID(const std::filesystem::path& file);
    bool hasTag(std::int64_t presetID, std::int64_t tagID);
    // Refuses -1 and an eleventh tag of the "Categories" sub-groups; true when the preset has the tag.
    bool addTag(std::int64_t presetID, std::int64_t tagID);
    bool removeTag(std::int64_t presetID, std::int64_t tagID);
    bool removeTagsInRange(std::int64_t presetID, std::int64_t lowest, std::int64_t highest);
    // The preset's catalogue tags (marks not counted).
    std::int64_t countTags(std::int64_t presetID);
    // The column of `field` of the preset; empty when there is none or the field names no column.
    std::string getBank(int field, std::int64_t presetID);
    // Renames an author (field 1) or bank (field 7) in every preset; other fields do nothing.
    void updateBankName(int field, const std::string& newValue, const std::string& oldValue);

    // ---- Row reading, paths and file operations

    // Column 0 of every row; what was read before an error.
    std::vector<std::string> queryStrings(const std::string& sql);
    // Column 0 of the first row; 0 without a row or for NULL. Throws the SQLite exception.
    std::int64_t queryInt64(const std::string& sql);
    // The same with the texts bound to ?1.. (an empty text as '', never NULL).
    std::int64_t queryInt64WithParams(const std::string& sql, const std::vector<std::string>& texts);
    // Presets of a listing statement (columns presetID, name, path, format, tagID), sorted by
    // `comparator` when given; the texts are bound to ?1.. in order. Throw the SQLite exception.
    std::vector<PresetEntry> queryPresets(const std::string& sql, const PresetComparator& comparator = {});
    std::vector<PresetEntry> queryPresetsWithParams(const std::string& sql,
                                                    const std::vector<std::string>& texts,
                                                    const PresetComparator& comparator = {});
    // [any thread] On the thread that owns the statement's connection.
    std::vector<PresetEntry> readPresetRows(AM_Sqlite::Statement& statement) const;
    // The preset's database folder; empty without a row.
    std::string getPresetPath(std::int64_t presetID);
    std::optional<PresetEntry> getPresetInfo(std::int64_t presetID);
    PresetMeta getPresetMeta(std::int64_t presetID);
    // Database path of a file-system path under the first root that holds it; empty when none does.
    // [any thread] While no root is added.
    std::string toDatabasePath(const std::filesystem::path& fileSystemPath) const;
    std::filesystem::path toFileSystemPath(const std::string& databasePath) const;
    // Indexes `folder`/`name``extension`; {false, 0} for a "._" file or a failure.
    std::pair<bool, std::int64_t> addPresetFileByName(const std::filesystem::path& folder,
                                                      const std::string& name, const std::string& extension);
    void renamePreset(std::int64_t presetID, const std::string& newName);
    void setPresetPath(std::int64_t presetID, const std::string& databaseFolder);
    std::vector<std::string> getPathsUnderFolder(const std::string& databaseFolder);
    // Moves every preset at or below `oldFolder` to the same place below `newFolder`; marks and tags stay.
    void renameFolder(const std::string& oldFolder, const std::string& newFolder, bool recreateCache);
    // Deletes every preset at or below the folder, its tags and marks, and its directory-cache rows.
    void removeFolder(const std::string& databaseFolder);
    void setPresetField(std::int64_t presetID, int field, const std::string& text);

    // ---- On a given connection (the worker's own, or the owner's). [any thread] On the thread that owns
    // `on`.

    std::optional<std::int64_t> getPresetID(const AM_Sqlite::Connection& on,
                                            const std::filesystem::path& file);
    // The root that holds `file` (the last matching pair wins), or empty roots.
    RootFolder rootOfFile(const std::filesystem::path& file) const;

private:
    Collaborators uses;
    // The owner's connection (replaced in place when a damaged file is set aside).
    const AM_Sqlite::Connection& connection;
    // Prepared once on first use, reset before each use.
    AM_Sqlite::StatementSlot presetInfoSlot;
    AM_Sqlite::StatementSlot presetMetaSlot;
    AM_Sqlite::StatementSlot presetTagsSlot;
};

} // namespace AM_Presets
