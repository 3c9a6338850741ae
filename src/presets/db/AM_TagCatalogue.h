#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presets/files/AM_PresetMeta.h"

class NKS_DefaultMapping;
struct sqlite3;

// The connection's type, as AM_Sqlite.h declares it: the catalogue and the searches built on it take one,
// and their headers are reached from the editor, which AM_Sqlite.h is not.
namespace AM_Sqlite {
using Connection = std::shared_ptr<sqlite3>;
}

// The tag catalogue: the tag groups and tags of the attached tags database (schema "tagsDB") in memory,
// and the NKS mapping built from its NKS tables. Loaded once by the preset database; read-only afterwards,
// so readers on any thread take no lock. Lookups never fail: they give none, an empty text or an empty
// list. [any thread] after loading.
namespace AM_Tags {

// Text comparison of the lookups: 0 when the two texts count as equal.
using Compare = int (*)(const std::string&, const std::string&);
int compareExactly(const std::string& a, const std::string& b);
int compareIgnoringCase(const std::string& a, const std::string& b); // ASCII letters only

struct Tag {
    std::int64_t tagID = 0;
    std::string name;
    std::vector<std::string> altNames;
};

struct TagGroup {
    std::int64_t tagGroupID = 0;
    std::string name;
    std::string displayName; // "Features" shows as "Application" in an effect's catalogue
    int mode = 0;            // 1 the "Character" group, 2 a favourites group made without tag list
    std::optional<std::int64_t> parentID;
    std::int64_t lowTagID = std::numeric_limits<std::int64_t>::max();
    std::int64_t highTagID = std::numeric_limits<std::int64_t>::min();
    std::vector<std::string> altNames;
    std::vector<Tag> tags;

    bool rangeHolds(std::int64_t tagID) const { return tagID >= lowTagID && tagID <= highTagID; }
    const Tag* findTag(std::int64_t tagID) const;
    const Tag* findTagByPrimaryName(const std::string& name, Compare compare) const;
    const Tag* findTagByAltName(const std::string& name, Compare compare) const;
    // By name first, then by alternative name.
    const Tag* findTagByName(const std::string& name, Compare compare) const;
};

class Description {
public:
    Description();
    virtual ~Description();
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;

    // Fills the catalogue from the tags database attached as "tagsDB". Missing globals columns are logged
    // and replaced; other SQLite failures of the groups and tags throw. With at least two groups the NKS
    // mapping is built from the NKS tables; its failures are logged. [worker thread]
    void load(const AM_Sqlite::Connection& connection);

    const TagGroup* findTopGroupForTag(std::int64_t tagID) const;
    const TagGroup* findSubGroupForTag(std::int64_t tagID) const;
    // The sub-group first, else the top-level group.
    const TagGroup* findGroupForTag(std::int64_t tagID) const;
    const TagGroup* findGroupByName(const std::string& name, Compare compare) const;
    const TagGroup* findGroupByAltName(const std::string& name) const; // exact
    std::vector<const TagGroup*> getSubGroups(const TagGroup& group) const;
    // The group's tags, or when it has none, its sub-groups.
    std::size_t countChildren(const TagGroup& group) const;

    // Mode 1: "Sub:Tag" for a tag of a sub-group named otherwise; mode 2: the first alternative name when
    // there is one; any other mode: the name. Empty for a number no group holds.
    std::string getTagName(std::int64_t tagID, int mode) const;
    // The names in mode 1, joined by ", ".
    std::string joinTagNames(const std::vector<std::int64_t>& tagIDs) const;
    // The tags the meta data lists for a top-level group, as the meta header prints them ("Sub:Tag" for
    // groups with sub-groups; a number a sub-group does not hold gives id -1 and an empty name).
    std::vector<Tag> getTagsOfGroup(const TagGroup& group, const AM_Presets::PresetMeta& meta) const;
    // The tag numbers a comma-separated text names for `group`, sorted, without repeats.
    std::vector<std::int64_t> parseTagList(const std::string& text, const TagGroup& group) const;
    // "tag", "group:tag" or "Category:group:tag" (also "Cat:"); anything else names nothing.
    std::vector<std::int64_t> findTagsByPath(const std::string& path, Compare compare) const;

    std::vector<std::unique_ptr<TagGroup>> groups;
    std::unique_ptr<NKS_DefaultMapping> mapping;
    bool nksKindIsEffect = false;
    bool nksVersionIs15 = false;
    bool displaysGroups = true;

private:
    void loadMapping(const AM_Sqlite::Connection& connection);
    const TagGroup* findGroupByNameOrAlt(const std::string& name) const;
};

} // namespace AM_Tags
