#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "presets/db/AM_PresetEntry.h"

// The SQL that counts and lists the presets of the library's folders: file-system folders, author and bank
// folders (an extra condition with a ? parameter), favourite and tag folders and the duplicate-names
// folder. Every listing yields presetID, name, path, format, tagID, joined with the preset's favourite
// mark (tagID below 10000) when it has one. Folder texts are written as escaped literals, never as
// patterns. [any thread] for every function here.
namespace AM_Presets {

// The folder and everything below it on `column`: "(column GLOB 'folder\*' OR column = 'folder')", or
// "column GLOB 'folder*'" for a folder that ends with a backslash (the root "\" takes every path). The GLOB
// literal brackets "*", "?", "[" and "]", both literals double single quotes.
std::string buildPathCondition(const std::string& folder, const std::string& column);

std::string buildTagFolderListSql(std::int64_t tagID, const std::optional<std::string>& folder,
                                  bool includeJunk, bool orderByName);
std::string buildTagFolderCountSql(std::int64_t tagID, const std::optional<std::string>& folder,
                                   bool includeJunk);
// `extraCondition` is an SQL condition of the caller (empty for none), for example "p.author = ?1".
std::string buildFolderListSql(bool includeJunk, const std::string& extraCondition,
                               const std::optional<std::string>& folder, bool orderByName);
std::string buildFolderCountSql(bool includeJunk, const std::string& extraCondition,
                                const std::optional<std::string>& folder);
// The IDs alone of the presets the same listing holds (with `extraCondition`, no folder), those above the
// ID bound to ?1, in ID order: a large folder read a part at a time.
std::string buildFolderIdsAfterSql(bool includeJunk, const std::string& extraCondition);
// Presets whose name (compared exactly) another preset of the whole database has too, in the folder
// given, sorted by name without regard to case.
std::string buildDuplicateNamesListSql(const std::optional<std::string>& folder);

// The rows of the listing `listSql` (one of those above, with or without its ORDER BY and ";") whose
// preset is one of `presetIDs`, in no particular order: SQLite pushes the ID condition into the listing,
// which then reads those rows alone instead of the whole folder.
std::string restrictToPresets(const std::string& listSql, const std::vector<std::int64_t>& presetIDs);
// The order of the listings sorted by name: "ORDER BY p.name COLLATE NOCASE", whose NOCASE folds ASCII
// letters only.
bool presetNameOrder(const PresetEntry& a, const PresetEntry& b);

// The order of a folder's presets: the natural order of their file paths, the order in which a listing of
// the folder on disk (AM_FilesystemSupport::listDirectory) shows the same files.
bool presetFileOrder(const PresetEntry& a, const PresetEntry& b);

} // namespace AM_Presets
