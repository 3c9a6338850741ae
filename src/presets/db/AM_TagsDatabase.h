#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "presets/db/AM_Sqlite.h"
#include "presets/files/AM_MetaParser.h"

// The tags database: an SQLite file beside the product's tag list (the tag list's path with "db"
// appended) that holds the tag groups and tags of the tag list and the NKS mapping text's rows. Tag group
// g holds the tag numbers from g x 10000; the "Favourites" group holds the marks 0 ("Junk") to at most 97.
// Built on the thread that opens the preset database, before anything else uses the file. [GUI thread]
namespace AM_Tags {

// What createTagsDatabase did.
enum class TagsDatabaseBuild { withoutTagList = 0, fromTagList = 1, unchanged = 2 };

// Rebuilds the tags database when it is missing or older than the tag list; leaves it alone (unchanged)
// otherwise, also when only the mapping text changed. The file is built under a temporary name and put in
// place when complete, so a failed build leaves the earlier file (or none). An error of the tag list (a
// repeated group, sub-group or tag) throws std::runtime_error with its text; without a tag list the file
// holds the tables and the "Favourites" group with two marks. The mapping text is optional.
TagsDatabaseBuild createTagsDatabase(const std::filesystem::path& tagsDatabasePath,
                                     const std::filesystem::path& tagListPath,
                                     const std::filesystem::path& nksMappingPath);

// The product text of a tag list: its file name without extension and without its last eight characters
// ("Wendelgram_Presets.tags" gives "Wendelgram"); the whole name when it is shorter.
std::string productTextOfTagList(const std::filesystem::path& tagListPath);

// Drops and creates every table and inserts the one globals row. A failure is printed to stderr and not
// passed on.
void createTagTables(const AM_Sqlite::Connection& connection, const std::string& product);

// The "Favourites" group (created with id 0 and mode 2 when missing) with the marks 0 to
// min(max(count, 2), 98) - 1 it does not hold yet.
void createFavouriteTags(const AM_Sqlite::Connection& connection, int count);

// A digest of what the tag numbers of the attached tags database ("tagsDB") mean: every tag's number, name
// and group, and every group's number, name, mode and parent. Two tags databases built from the same tag
// list give the same stamp whenever and wherever they were built (each plug-in format keeps its own, and an
// installation builds it anew), so that the preset rows' tag numbers are known to stay valid; a tag list
// that numbers its tags differently gives another. Throws the SQLite exception. [any thread] On the thread
// that owns `connection`.
std::int64_t catalogueStamp(const AM_Sqlite::Connection& connection);

void setNksKind(const AM_Sqlite::Connection& connection, int kind);
void setNksVersion(const AM_Sqlite::Connection& connection, int version);

// Reads the NKS mapping text into the NKS tables. Every bad line is logged with its number and skipped;
// the last line logged counts the errors.
void parseNksMapping(const std::filesystem::path& mappingPath, const AM_Sqlite::Connection& connection);

// The reader's delegate that turns a tag list into groups and tags.
class DatabaseCreationDelegate final : public AM_Parser::Delegate {
public:
    DatabaseCreationDelegate(AM_Sqlite::Connection connection, bool allowExisting)
        : connection(std::move(connection)), allowExisting(allowExisting) {}

    void onFavouritesCount(int count) override;
    void onCategory(std::string_view key) override;
    void onSubCategory(std::string_view key, std::string_view subKey,
                       std::optional<std::string_view> extra) override;
    void onValue(std::string_view key, std::string_view subKey, std::string_view value,
                 std::optional<std::string_view> extra, int headerVersion) override;
    bool onEnd() override { return true; }
    bool valuesAreSubCategories() override { return false; }
    bool requiresHeader() override { return false; }
    void setDisplaysGroups(bool displaysGroups) override;
    std::optional<int> getFavouritesCount() const override { return favouritesCount; }

private:
    std::int64_t newGroup(const std::string& name, int mode, std::optional<std::int64_t> parent,
                          const std::string& alt);
    void newTag(std::int64_t group, const std::string& name, const std::string& alt);

    AM_Sqlite::Connection connection;
    bool allowExisting;
    std::optional<int> favouritesCount;
    std::optional<std::int64_t> currentGroup;
    std::optional<std::int64_t> currentSubGroup;
    std::int64_t groupCounter = 0;
    std::int64_t nextTagID = 0;
    std::optional<bool> displaysGroups;
};

} // namespace AM_Tags
