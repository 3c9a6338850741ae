/*
 * Reads the tag groups and tags of the attached tags database into memory and answers lookups on
 * them by number, name, alternative name or path. Description::load() runs the path in order:
 * globals, groups, tags, then the NKS mapping, and each stage uses what the one before left in the
 * members. The lookups walk the loaded vectors in row order and return pointers into them, so
 * these stay valid as long as the Description lives and is not loaded again. Texts from users or
 * preset files go through parseTagList() and findTagsByPath(), which turn them into tag numbers;
 * getTagName() goes the other way.
 */
#include "presets/db/AM_TagCatalogue.h"
#include "presets/db/AM_Sqlite.h"

#include <algorithm>

#include <sqlite3.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_TextUtils.h"
#include "presets/db/NKS_Mapping.h"

namespace AM_Tags {

namespace {

// Folds A to Z without asking the locale; the bytes of a multi-byte UTF-8 character pass through
// unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The alternative names of an "alt" column: split at "/" and trimmed.
std::vector<std::string> splitAltNames(const std::string& alt) {
    if (alt.empty()) return {};
    return AM_STD::trimAll(AM_STD::split(alt, '/', '\0', false), false, true);
}

// When several groups satisfy the predicate, the one loaded first wins. The pointer refers to the
// object behind the unique_ptr, so growth of the groups vector does not move it.
template <class Predicate> const TagGroup* firstGroup(const Description& catalogue, Predicate predicate) {
    for (const auto& group : catalogue.groups)
        if (predicate(*group)) return group.get();
    return nullptr;
}

std::vector<std::string> splitTrimmed(const std::string& text, char delimiter) {
    return AM_STD::trimAll(AM_STD::split(text, delimiter, '\0', false), false, true);
}

} // namespace

// The lookups test the result against 0; callers that order texts may rely on its sign, not on its
// size.
int compareExactly(const std::string& a, const std::string& b) {
    return a.compare(b);
}

// Folds both sides before comparing. When one text is the beginning of the other the shorter sorts
// first: "Pad" against "pads" agrees over the 3 common characters and gives -1.
int compareIgnoringCase(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (lower(a[i]) != lower(b[i])) return lower(a[i]) < lower(b[i]) ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Searches by exact number. rangeHolds() may accept a number in a gap between two tags, so callers
// that picked the group by range must still expect none here.
const Tag* TagGroup::findTag(std::int64_t tagID) const {
    for (const auto& tag : tags)
        if (tag.tagID == tagID) return &tag;
    return nullptr;
}

const Tag* TagGroup::findTagByPrimaryName(const std::string& text, Compare compare) const {
    for (const auto& tag : tags)
        if (compare(tag.name, text) == 0) return &tag;
    return nullptr;
}

// The first tag with a matching alternative name wins, even if a later tag lists the same one.
const Tag* TagGroup::findTagByAltName(const std::string& text, Compare compare) const {
    for (const auto& tag : tags)
        for (const auto& alt : tag.altNames)
            if (compare(alt, text) == 0) return &tag;
    return nullptr;
}

const Tag* TagGroup::findTagByName(const std::string& text, Compare compare) const {
    const Tag* tag = findTagByPrimaryName(text, compare);
    return tag != nullptr ? tag : findTagByAltName(text, compare);
}

// Constructor and destructor are defined here because the header merely declares
// NKS_DefaultMapping, and the unique_ptr member needs the complete type to delete it.
Description::Description() = default;
Description::~Description() = default;

// Appends to groups without clearing them, so a second call on the same object would double the
// catalogue.
void Description::load(const AM_Sqlite::Connection& connection) {
    try {
        // A globals table without a row leaves the member defaults as they are. A missing column
        // throws and takes the handler below, which sets both values of this query.
        AM_Sqlite::Statement globals(connection, "SELECT displaysGroups, NKSKind FROM tagsDB.tagGlobals;");
        if (globals.step() == SQLITE_ROW) {
            displaysGroups = globals.columnInt64(0) != 0;
            nksKindIsEffect = globals.columnInt64(1) != 0;
        }
    } catch (const AM_Sqlite::sqlite_exception&) {
        AM_STD::debugPrint(
            "ERROR: .tagsdb file is out of date. The displaysGroups or NKSKind field is missing. "
            "Delete the .tagsdb file.");
        displaysGroups = true;
        nksKindIsEffect = false;
    }
    try {
        // Queried apart from the other globals, so that a missing NKSVersion column does not cost
        // the values already read.
        AM_Sqlite::Statement version(connection, "SELECT NKSVersion FROM tagsDB.tagGlobals;");
        if (version.step() == SQLITE_ROW) nksVersionIs15 = version.columnInt64(0) != 0;
    } catch (const AM_Sqlite::sqlite_exception&) {
        AM_STD::debugPrint(
            "ERROR: .tagsdb file is out of date. The NKSVersion field is missing. Delete the .tagsdb "
            "file.");
        nksVersionIs15 = false;
    }

    AM_Sqlite::Statement groupRows(connection,
                                   "SELECT tagGroupID, name, mode, parentID, alt FROM tagsDB.tagGroups;");
    while (groupRows.step() == SQLITE_ROW) {
        auto group = std::make_unique<TagGroup>();
        group->tagGroupID = groupRows.columnInt64(0);
        group->name = groupRows.columnText(1);
        // Needs nksKindIsEffect, hence the globals are read before the groups. The name itself
        // stays "Features", which loadMapping() looks up.
        group->displayName = nksKindIsEffect && group->name == "Features" ? "Application" : group->name;
        group->mode = static_cast<int>(groupRows.columnInt64(2));
        // An empty parentID marks a top-level group. SQLite reads a NULL integer as 0, and 0 is a
        // possible group number, so the NULL has to be tested first.
        if (!groupRows.columnIsNull(3)) group->parentID = groupRows.columnInt64(3);
        group->altNames = splitAltNames(groupRows.columnText(4));
        groups.push_back(std::move(group));
    }

    AM_Sqlite::Statement tagRows(connection, "SELECT tagID, name, tagGroupID, alt FROM tagsDB.tags;");
    while (tagRows.step() == SQLITE_ROW) {
        // A NULL group becomes -1, which matches no group unless one carries that number; the tag
        // is then skipped below.
        const std::int64_t groupID = tagRows.columnIsNull(2) ? -1 : tagRows.columnInt64(2);
        const auto owner = std::find_if(groups.begin(), groups.end(), [groupID](const auto& group) {
            return group->tagGroupID == groupID;
        });
        if (owner == groups.end()) continue;
        Tag tag{tagRows.columnInt64(0), tagRows.columnText(1), splitAltNames(tagRows.columnText(3))};
        TagGroup& group = **owner;
        // The range starts out inverted (largest value as low, smallest as high), so a group
        // without tags holds no number. Tags 20000 and 20007 give the range 20000 to 20007, which
        // also covers the unused numbers between them.
        group.lowTagID = std::min(group.lowTagID, tag.tagID);
        group.highTagID = std::max(group.highTagID, tag.tagID);
        group.tags.push_back(std::move(tag));
    }

    // With fewer than two groups the mapping pointer stays null, and users of it must test for
    // that. A database built without a tag list holds just "Favourites" and ends up here.
    if (groups.size() >= 2) loadMapping(connection);
}

// Runs after the groups and tags are complete, since several rows are resolved against them. The
// first exception ends the reading, but the mapping object stays and keeps the rows added up to
// then.
void Description::loadMapping(const AM_Sqlite::Connection& connection) {
    mapping = std::make_unique<NKS_DefaultMapping>();
    try {
        AM_Sqlite::Statement types(connection, "SELECT type,subtype FROM tagsDB.NKSPreDefinedTypes;");
        while (types.step() == SQLITE_ROW)
            mapping->addPredefinedType(types.columnText(0), types.columnText(1));
        AM_Sqlite::Statement modes(connection, "SELECT mode FROM tagsDB.NKSPreDefinedModes;");
        while (modes.step() == SQLITE_ROW)
            mapping->addPredefinedMode(modes.columnText(0));
        AM_Sqlite::Statement typeMaps(
            connection, "SELECT maptype,category,subcategory,type,subtype FROM tagsDB.NKSTypes;");
        while (typeMaps.step() == SQLITE_ROW)
            mapping->addTypeMapping(static_cast<int>(typeMaps.columnInt64(0)), typeMaps.columnText(1),
                                    typeMaps.columnText(2), typeMaps.columnText(3), typeMaps.columnText(4),
                                    *this);
        const TagGroup* features = findGroupByName("Features", compareExactly);
        AM_Sqlite::Statement featureModes(connection, "SELECT feature,mode FROM NKSFeatureApplicationModes;");
        while (featureModes.step() == SQLITE_ROW)
            mapping->addFeatureMode(featureModes.columnText(0), featureModes.columnText(1), features);
        const TagGroup* characters = findGroupByName("Character", compareExactly);
        AM_Sqlite::Statement characterModes(connection,
                                            "SELECT character,mode FROM tagsDB.NKSCharacterModes;");
        while (characterModes.step() == SQLITE_ROW)
            mapping->addCharacterMode(characterModes.columnText(0), characterModes.columnText(1), characters);
        // The table is optional: its absence is tested first so that it ends the work quietly
        // instead of being logged as an error by the handler below.
        if (AM_Sqlite::queryInt64(connection,
                                  "SELECT count(*) FROM tagsDB.sqlite_master WHERE type='table' AND "
                                  "name='NKSCategoryModes';") == 0)
            return;
        AM_Sqlite::Statement categoryModes(connection,
                                           "SELECT category,subcategory,mode FROM tagsDB.NKSCategoryModes;");
        while (categoryModes.step() == SQLITE_ROW)
            mapping->addCategoryMode(categoryModes.columnText(0), categoryModes.columnText(1),
                                     categoryModes.columnText(2), *this);
    } catch (const std::exception& e) {
        AM_STD::debugPrintf("ERROR: creating NKS map: %s", e.what());
    }
}

const TagGroup* Description::findTopGroupForTag(std::int64_t tagID) const {
    // A filled optional counts as true even when it holds parent 0, so this tests whether there is
    // a parent, not its number.
    return firstGroup(*this, [tagID](const TagGroup& g) { return !g.parentID && g.rangeHolds(tagID); });
}

const TagGroup* Description::findSubGroupForTag(std::int64_t tagID) const {
    return firstGroup(*this, [tagID](const TagGroup& g) { return g.parentID && g.rangeHolds(tagID); });
}

const TagGroup* Description::findGroupForTag(std::int64_t tagID) const {
    const TagGroup* group = findSubGroupForTag(tagID);
    return group != nullptr ? group : findTopGroupForTag(tagID);
}

const TagGroup* Description::findGroupByName(const std::string& name, Compare compare) const {
    return firstGroup(*this, [&](const TagGroup& g) { return compare(g.name, name) == 0; });
}

const TagGroup* Description::findGroupByAltName(const std::string& name) const {
    return firstGroup(*this, [&](const TagGroup& g) {
        return std::find(g.altNames.begin(), g.altNames.end(), name) != g.altNames.end();
    });
}

const TagGroup* Description::findGroupByNameOrAlt(const std::string& name) const {
    const TagGroup* group = findGroupByName(name, compareExactly);
    return group != nullptr ? group : findGroupByAltName(name);
}

std::vector<const TagGroup*> Description::getSubGroups(const TagGroup& group) const {
    std::vector<const TagGroup*> subGroups;
    // An empty parentID compares unequal to every number, so top-level groups are never taken for
    // children.
    for (const auto& candidate : groups)
        if (candidate->parentID == group.tagGroupID) subGroups.push_back(candidate.get());
    return subGroups;
}

std::size_t Description::countChildren(const TagGroup& group) const {
    return group.tags.empty() ? getSubGroups(group).size() : group.tags.size();
}

std::string Description::getTagName(std::int64_t tagID, int mode) const {
    const TagGroup* group = findGroupForTag(tagID);
    if (group == nullptr) return {};
    const Tag* tag = group->findTag(tagID);
    if (tag == nullptr) return {};
    // Tag "Warm" in sub-group "Pad" gives "Pad:Warm", while tag "Pad" in the same sub-group stays
    // "Pad". The latter is the tag a sub-category gets for itself when the database is built.
    if (mode == 1 && group->parentID && tag->name != group->name) return group->name + ":" + tag->name;
    if (mode == 2 && !tag->altNames.empty()) return tag->altNames.front();
    return tag->name;
}

std::string Description::joinTagNames(const std::vector<std::int64_t>& tagIDs) const {
    std::string joined;
    for (const auto tagID : tagIDs) {
        if (!joined.empty()) joined += ", ";
        joined += getTagName(tagID, 1);
    }
    return joined;
}

std::vector<Tag> Description::getTagsOfGroup(const TagGroup& group,
                                             const AM_Presets::PresetMeta& meta) const {
    std::vector<Tag> result;
    const auto subGroups = getSubGroups(group);
    // Without sub-groups the numbers are listed under the group itself, and one the group does not
    // hold is dropped.
    if (subGroups.empty()) {
        const auto listed = meta.tags.find(group.tagGroupID);
        if (listed == meta.tags.end()) return result;
        for (const auto tagID : listed->second)
            if (const Tag* tag = group.findTag(tagID)) result.push_back(*tag);
        return result;
    }
    // With sub-groups the numbers are listed under each sub-group's own number. The result follows
    // the loading order of the sub-groups, then the order of each list.
    for (const TagGroup* subGroup : subGroups) {
        const auto listed = meta.tags.find(subGroup->tagGroupID);
        if (listed == meta.tags.end()) continue;
        for (const auto tagID : listed->second) {
            const Tag* tag = subGroup->findTag(tagID);
            if (tag == nullptr)
                result.push_back(Tag{-1, {}, {}});
            else
                result.push_back(Tag{tag->tagID, subGroup->name + ":" + tag->name, {}});
        }
    }
    return result;
}

// For a group with sub-groups, "Pad:Warm, Lead" gives the tag "Warm" of group "Pad" and the first
// tag of group "Lead". Parts that name nothing are left out. The parts are trimmed, but the texts
// on either side of a colon are not.
std::vector<std::int64_t> Description::parseTagList(const std::string& text, const TagGroup& group) const {
    const bool hasSubGroups = !getSubGroups(group).empty();
    std::vector<std::int64_t> tagIDs;
    for (const auto& part : splitTrimmed(text, ',')) {
        const Tag* tag = nullptr;
        const std::size_t colon = part.find(':');
        if (!hasSubGroups) {
            tag = group.findTagByName(part, compareExactly);
        } else if (colon != std::string::npos) {
            if (const TagGroup* named = findGroupByNameOrAlt(part.substr(0, colon)))
                tag = named->findTagByName(part.substr(colon + 1), compareExactly);
        } else if (const TagGroup* named = findGroupByNameOrAlt(part);
                   named != nullptr && !named->tags.empty()) {
            tag = &named->tags.front();
        }
        if (tag != nullptr) tagIDs.push_back(tag->tagID);
    }
    // std::unique drops only neighbouring repeats, so the sort must come first.
    std::sort(tagIDs.begin(), tagIDs.end());
    tagIDs.erase(std::unique(tagIDs.begin(), tagIDs.end()), tagIDs.end());
    return tagIDs;
}

std::vector<std::int64_t> Description::findTagsByPath(const std::string& path, Compare compare) const {
    std::vector<std::string> parts = AM_STD::split(path, ':', '\0', false);
    std::vector<std::int64_t> tagIDs;
    // A single part is looked up in each group and can give one tag from each, in group order.
    if (parts.size() == 1) {
        for (const auto& group : groups) {
            const Tag* tag = group->findTagByPrimaryName(parts[0], compare);
            if (tag == nullptr) tag = group->findTagByAltName(parts[0], compare);
            if (tag != nullptr) tagIDs.push_back(tag->tagID);
        }
        return tagIDs;
    }
    if (parts.size() == 3) {
        if (compare(parts[0], "Category") != 0 && compare(parts[0], "Cat") != 0) return tagIDs;
        // "Cat:Pad:Warm" loses its first part and goes on as "Pad:Warm", so both forms share the
        // lookup below.
        parts.erase(parts.begin());
    }
    if (parts.size() != 2) return tagIDs;
    // The group is matched by its name alone; the tag may also match by an alternative name.
    const TagGroup* group = findGroupByName(parts[0], compare);
    if (group == nullptr) return tagIDs;
    if (const Tag* tag = group->findTagByName(parts[1], compare)) tagIDs.push_back(tag->tagID);
    return tagIDs;
}

} // namespace AM_Tags
