/*
 * Builds the SQL texts that list, count and step through presets by folder, tag or duplicate name,
 * and gives two orders for sorting entries in memory. Nothing is run here: the caller prepares the
 * texts and binds what they leave open. The builders share condition fragments and the aliases p
 * and m. restrictToPresets finds the same fragments in a finished list text and swaps them, so the
 * wording of both sides must change together.
 */
#include "presets/db/AM_FolderQueries.h"

#include <algorithm>
#include <string_view>

#include "AM_Files/fs/AM_NaturalOrder.h"
#include "presets/db/AM_Sqlite.h"

namespace AM_Presets {
namespace {

constexpr const char* kSelectRows =
    "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p ";
constexpr const char* kNotJunk = "p.presetID NOT IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=0)";
// The start of a tag folder's condition, the tag's ID and ")" after it.
constexpr const char* kHoldsTag = "p.presetID IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=";
// The same conditions as look-ups of each row's own tag rows (restrictToPresets).
constexpr const char* kNotJunkOfRow =
    "NOT EXISTS (SELECT 1 FROM main.tagMap m WHERE m.presetID = p.presetID AND m.tagID=0)";
// Leaves its bracket open as kHoldsTag does, so that after the swap the ID and ")" already in the
// text still close it.
constexpr const char* kRowHoldsTag =
    "EXISTS (SELECT 1 FROM main.tagMap m WHERE m.presetID = p.presetID AND m.tagID=";

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The tag condition is present in every case, so the result can follow WHERE directly. With tagID
// 0 junk has to be included, or the two conditions exclude each other and no row matches.
std::string tagFolderConditions(std::int64_t tagID, const std::optional<std::string>& folder,
                                bool includeJunk) {
    std::string sql;
    if (folder) sql += buildPathCondition(*folder, "p.path") + " AND ";
    sql += kHoldsTag;
    sql += std::to_string(tagID);
    sql += ")";
    if (!includeJunk) {
        sql += " AND ";
        sql += kNotJunk;
    }
    return sql;
}

std::string folderWhere(bool includeJunk, const std::string& extraCondition,
                        const std::optional<std::string>& folder) {
    if (includeJunk && extraCondition.empty() && !folder) return {};
    std::string sql = " WHERE ";
    bool written = false;
    const auto add = [&](const std::string& condition) {
        if (written) sql += " AND ";
        sql += condition;
        written = true;
    };
    // Bracketed because AND binds tighter than an OR the condition may contain.
    if (!extraCondition.empty()) add("(" + extraCondition + ")");
    if (folder) add(buildPathCondition(*folder, "p.path"));
    if (!includeJunk) add(kNotJunk);
    return sql;
}

} // namespace

// The wildcard stands only behind a separator: "\Bass" matches "\Bass" and "\Bass\Deep" but not
// "\Bassline". With the separator given, "\Bass\" matches "\Bass\Deep" but not "\Bass". The form
// with OR is bracketed because callers add further conditions with AND.
std::string buildPathCondition(const std::string& folder, const std::string& column) {
    if (!folder.empty() && folder.back() == '\\')
        return column + " GLOB '" + AM_Sqlite::escapeGlobLiteral(folder) + "*'";
    return "(" + column + " GLOB '" + AM_Sqlite::escapeGlobLiteral(folder) + "\\*' OR " + column + " = '" +
           AM_Sqlite::quoteLiteral(folder) + "')";
}

std::string buildTagFolderListSql(std::int64_t tagID, const std::optional<std::string>& folder,
                                  bool includeJunk, bool orderByName) {
    // Appended piece by piece: GCC 12 warns falsely (array-bounds) about long chains of string additions.
    std::string sql = kSelectRows;
    sql += "LEFT JOIN main.tagMap m ON m.presetID = p.presetID AND m.tagID < 10000 WHERE ";
    sql += tagFolderConditions(tagID, folder, includeJunk);
    sql += orderByName ? " ORDER BY p.name COLLATE NOCASE;" : ";";
    return sql;
}

std::string buildTagFolderCountSql(std::int64_t tagID, const std::optional<std::string>& folder,
                                   bool includeJunk) {
    return "SELECT COUNT(p.presetID) FROM main.presets p WHERE " +
           tagFolderConditions(tagID, folder, includeJunk) + ";";
}

std::string buildFolderListSql(bool includeJunk, const std::string& extraCondition,
                               const std::optional<std::string>& folder, bool orderByName) {
    std::string sql = kSelectRows;
    // The tag limit belongs to the join: in WHERE it would drop presets without such a tag, which
    // now come out with a null tagID.
    sql += "LEFT JOIN main.tagMap m ON m.presetID = p.presetID  AND m.tagID < 10000";
    sql += folderWhere(includeJunk, extraCondition, folder);
    sql += orderByName ? " ORDER BY p.name COLLATE NOCASE;" : ";";
    return sql;
}

std::string buildFolderCountSql(bool includeJunk, const std::string& extraCondition,
                                const std::optional<std::string>& folder) {
    // The join is kept so that the count equals the list's rows: a preset with two tags under the
    // limit counts twice in both.
    return "SELECT COUNT(*) FROM main.presets p LEFT JOIN main.tagMap m ON m.presetID = p.presetID " +
           std::string(" AND m.tagID < ") + std::to_string(10000) +
           folderWhere(includeJunk, extraCondition, folder) + ";";
}

// Without a join, extraCondition can name columns of p but not of m, except in subqueries of its
// own. The caller binds ?1 to the last ID it has seen: with 40, the rows start at the next
// existing ID above 40.
std::string buildFolderIdsAfterSql(bool includeJunk, const std::string& extraCondition) {
    const std::string after = "p.presetID > ?1";
    std::string sql = "SELECT p.presetID FROM main.presets p";
    sql += folderWhere(includeJunk, extraCondition.empty() ? after : "(" + extraCondition + ") AND " + after,
                       std::nullopt);
    sql += " ORDER BY p.presetID;";
    return sql;
}

std::string buildDuplicateNamesListSql(const std::optional<std::string>& folder) {
    std::string sql =
        "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM presets p LEFT JOIN tagMap m ON "
        "m.presetID = p.presetID AND m.tagID < " +
        std::to_string(10000) + " WHERE ";
    if (folder) sql += buildPathCondition(*folder, "p.path") + " AND ";
    // Names are counted over the whole table, not the folder, so a preset whose namesake lies
    // elsewhere is listed too.
    return sql + "p.name IN (SELECT name FROM presets GROUP BY name HAVING COUNT(name) > 1) ORDER BY p.name "
                 "COLLATE NOCASE";
}

std::string restrictToPresets(const std::string& listSql, const std::vector<std::int64_t>& presetIDs) {
    std::string listing = listSql;
    // A semicolon cannot stand inside the brackets of a subquery, and it must go before the order
    // is looked for at the end.
    while (!listing.empty() && (listing.back() == ';' || listing.back() == ' '))
        listing.pop_back();
    // Its order goes with it: a subquery sorted as well as restricted would read the whole folder to sort.
    constexpr std::string_view kByName = " ORDER BY p.name COLLATE NOCASE";
    if (listing.ends_with(kByName)) listing.resize(listing.size() - kByName.size());
    // The tag and junk conditions as look-ups of the few rows' own tags: as lists of the presets they hold,
    // each would first gather every preset of its tag.
    replaceAll(listing, kHoldsTag, kRowHoldsTag);
    replaceAll(listing, kNotJunk, kNotJunkOfRow);
    std::string ids;
    for (const std::int64_t id : presetIDs) {
        if (!ids.empty()) ids += ',';
        ids += std::to_string(id);
    }
    // The IDs 3 and 7 give "IN (3,7)"; no IDs give "IN ()", which SQLite accepts and which matches
    // nothing.
    return "SELECT * FROM (" + listing + ") WHERE presetID IN (" + ids + ");";
}

// Sorts as COLLATE NOCASE does in the list queries: only A to Z are folded, and bytes compare
// unsigned, so UTF-8 bytes from 128 up come after ASCII.
bool presetNameOrder(const PresetEntry& a, const PresetEntry& b) {
    const auto folded = [](char c) {
        return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    };
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [&](char x, char y) { return folded(x) < folded(y); });
}

// Compares whole paths, folder included, and builds both anew at each comparison.
bool presetFileOrder(const PresetEntry& a, const PresetEntry& b) {
    return naturalLess((a.fsFolder / (a.name + a.extension)).native(),
                       (b.fsFolder / (b.name + b.extension)).native());
}

} // namespace AM_Presets
