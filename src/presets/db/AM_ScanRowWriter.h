#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_Sqlite.h"

namespace AM_Presets {

// Where a writer's inserts go: the library's own tables, or the full scan's staging tables in the
// connection's temporary schema (ScanStaging), which take every row before the one transaction that
// replaces the library's.
enum class ScanRowTables { library, staging };

// The statements that insert the rows of scanned files: the preset row, its catalogue tags and its file
// status (main.presetFiles), prepared once per scan (changes to existing rows go through ScanChangeSet).
// Every call runs inside the caller's transaction and throws the SQLite exception of a failure; a row a
// constraint refuses is left out.
// [one thread] The one that writes on `on`.
// The catalogue tags a file's header gave, as its file status keeps them ("10001,20003"; "" for none), so
// that a later read of the file can tell the tags its header gained or dropped from those the library alone
// holds; and back, skipping what is no number (the text is read from the file). [any thread]
std::string headerTagsText(const std::vector<std::int64_t>& tags);
std::vector<std::int64_t> tagsOfText(std::string_view text);

class ScanRowWriter {
public:
    explicit ScanRowWriter(const AM_Sqlite::Connection& on, ScanRowTables tables = ScanRowTables::library);

    // Inserts the file's rows under `id` (into `tables`); false when the preset row was refused.
    bool insert(std::int64_t id, const ScanRecord& record);
    // Inserts the rows of `records` under the IDs from `firstID` on, in their order, and leaves them as
    // insert() of each in turn would: several files a statement, a group a constraint refuses file by file.
    void insertAll(std::int64_t firstID, std::span<const ScanRecord* const> records);

private:
    void insertTags(std::int64_t id, const ScanRecord& record);
    void insertFileStatus(std::int64_t id, const ScanRecord& record);
    bool insertPresetGroup(std::int64_t firstID, std::span<const ScanRecord* const> group);
    void insertTagGroup(std::int64_t firstID, std::span<const ScanRecord* const> group);
    void insertStatusGroup(std::int64_t firstID, std::span<const ScanRecord* const> group);

    // The most tags one insert writes: a preset with more takes several.
    static constexpr std::size_t kTagsPerInsert = 16;
    // The most files (and tag rows) one insert of a group writes: a step and a reset a row cost as much
    // as the row itself, several hundred thousand of them in a large library's scan.
    static constexpr std::size_t kFilesPerInsert = 32;
    static constexpr std::size_t kTagRowsPerInsert = 64;

    AM_Sqlite::Connection on;
    ScanRowTables tables;
    AM_Sqlite::Statement presetInsert;
    // By the number of rows less one, each prepared when first needed.
    std::array<AM_Sqlite::Statement, kTagsPerInsert> tagInserts;
    AM_Sqlite::Statement statusInsert;
    // By the number of rows less one, each prepared when first needed.
    std::array<AM_Sqlite::Statement, kFilesPerInsert> presetGroupInserts;
    std::array<AM_Sqlite::Statement, kTagRowsPerInsert> tagGroupInserts;
    std::array<AM_Sqlite::Statement, kFilesPerInsert> statusGroupInserts;
    std::vector<std::int64_t> groupTags; // the (preset, tag) pairs of a group, reused
};

} // namespace AM_Presets
