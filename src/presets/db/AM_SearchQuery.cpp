// The search as typed into its parts: the text part and the tag terms after a number sign, the search as
// the browser shows it, and its tags sorted by how they narrow it; with the lists of IDs stored searches
// hold. The language of the text part is in AM_SearchTerms.cpp, the plan and SQL of a search in
// AM_SearchPlan.cpp.
#include <algorithm>

#include <sqlite3.h>

#include "presets/db/AM_SearchQuery.h"
#include "presets/db/AM_SearchQuery_Shared.h"
#include "presets/db/AM_Sqlite.h"

namespace AM_Presets {
namespace {

// Both indexes stop when they meet, so text made only of blanks gives an empty string.
std::string trim(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// The result has at least one part, so callers may take back() unchecked: empty text gives one
// empty part, and "a==b" split at '=' gives "a", "" and "b".
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// Removes at most one occurrence and leaves the list alone when the value is absent, so callers
// need not check first.
template <class T> void eraseFirst(std::vector<T>& values, const T& value) {
    const auto found = std::find(values.begin(), values.end(), value);
    if (found != values.end()) values.erase(found);
}

// Every tag ID of the group and of its sub-groups, ascending.
std::vector<std::int64_t> tagsOfGroup(const AM_Tags::Description& catalogue, const AM_Tags::TagGroup& group) {
    std::vector<std::int64_t> ids;
    for (const AM_Tags::Tag& tag : group.tags)
        ids.push_back(tag.tagID);
    for (const AM_Tags::TagGroup* sub : catalogue.getSubGroups(group))
        for (const AM_Tags::Tag& tag : sub->tags)
            ids.push_back(tag.tagID);
    // A tag may be listed in both the group and a sub-group; unique() drops only equal neighbours,
    // so the sort has to come first.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// The pointer belongs to the catalogue and must not outlive it. An unknown ID gives null, which
// the callers skip, so a filter on a missing group has no effect.
const AM_Tags::TagGroup* findGroupByID(const AM_Tags::Description& catalogue, std::int64_t groupID) {
    for (const auto& group : catalogue.groups)
        if (group->tagGroupID == groupID) return group.get();
    return nullptr;
}

} // namespace

TagLists sortTags(const SearchQuery& query, const AM_Tags::Description& catalogue,
                  std::optional<std::int64_t> extraTag) {
    const AM_Tags::TagGroup* favourites = catalogue.findGroupByName("Favourites", AM_Tags::compareExactly);
    const AM_Tags::TagGroup* features = catalogue.findGroupByName("Features", AM_Tags::compareExactly);
    // With no favourites the bound is -1, so no ID from zero up is taken for a mark.
    const std::int64_t lastMark =
        favourites != nullptr && !favourites->tags.empty() ? favourites->highTagID : -1;
    TagLists lists;
    for (const std::int64_t id : query.tagsIncluded) {
        // The order of the tests matters, as marks are cut off from below first. With favourites
        // ending at 10 and Features starting at 500, tag 7 goes to marks, 300 to any and 600 to
        // all. Without a Features group, every tag above the marks is required.
        if (id <= lastMark)
            lists.marks.push_back(id);
        else if (features != nullptr ? id >= features->lowTagID : true)
            lists.all.push_back(id);
        else
            lists.any.push_back(id);
    }
    // A group filter becomes the IDs of its tags, next to the single tags already in the list; an
    // ID may therefore stand there twice.
    for (const std::int64_t groupID : query.allInGroup)
        if (const AM_Tags::TagGroup* group = findGroupByID(catalogue, groupID))
            for (const std::int64_t id : tagsOfGroup(catalogue, *group))
                lists.any.push_back(id);
    // The extra tag is required whatever range its ID lies in, so it bypasses the sorting above.
    if (extraTag && !holds(lists.all, *extraTag)) lists.all.push_back(*extraTag);
    return lists;
}

bool hasTags(const TagLists& tags) {
    return !tags.marks.empty() || !tags.any.empty() || !tags.all.empty();
}

// The folder counts by being present, so even an empty folder string narrows, while an empty
// search path does not.
bool narrows(const TagLists& tags, const std::optional<std::string>& folder, const std::string& searchPath) {
    return folder || hasTags(tags) || !searchPath.empty();
}

bool tableExists(const AM_Sqlite::Connection& connection, const std::string& name, const std::string& type) {
    // "main.presetText" is looked up as presetText in main's own sqlite_master; a name without a
    // dot uses the unqualified one.
    const std::vector<std::string> parts = splitAt(name, '.');
    const std::string catalogue = parts.size() == 2
                                      ? "\"" + AM_Sqlite::quoteLiteral(parts[0]) + "\".sqlite_master"
                                      : std::string("sqlite_master");
    try {
        // SQLite cannot bind a schema name, so that part is built into the text, while type and
        // name are bound as values.
        AM_Sqlite::Statement query(connection,
                                   "SELECT count(*) FROM " + catalogue + " WHERE type=? AND name=?;");
        query.bindTextAsIs(1, type);
        query.bindTextAsIs(2, parts.back());
        return query.step() == SQLITE_ROW && !query.columnIsNull(0) && query.columnInt64(0) != 0;
    } catch (const AM_Sqlite::sqlite_exception&) {
        return false;
    }
}

std::string joinIds(const std::vector<std::int64_t>& ids, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += separator;
        out += std::to_string(ids[i]);
    }
    return out;
}

std::vector<std::int64_t> parseIdList(const std::string& text, const std::string& separatorPattern) {
    std::vector<std::int64_t> ids;
    // Without this return, empty text would end up as one empty piece, on which stoll throws.
    if (text.empty()) return ids;
    const std::string separators =
        separatorPattern.size() >= 2 && separatorPattern.front() == '[' && separatorPattern.back() == ']'
            ? separatorPattern.substr(1, separatorPattern.size() - 2)
            : separatorPattern;
    std::string piece;
    // The separator added at the end closes the last piece inside the loop: "3,7" with "[,]" is
    // read as "3,7," and gives 3 and 7.
    for (const char c : text + separators.substr(0, 1)) {
        if (separators.find(c) == std::string::npos) {
            piece += c;
            continue;
        }
        ids.push_back(std::stoll(piece));
        piece.clear();
    }
    return ids;
}

// ---- SearchQuery

void SearchQuery::setUserInput(const std::string& text, const std::vector<std::int64_t>& includedTags,
                               const std::vector<std::int64_t>& groupFilters,
                               const AM_Tags::Description& catalogue) {
    // Every parsed field is reset, so a query can be reused for new text; textIndex and measured
    // keep their values. The given tags and filters are stored before the typed terms, which may
    // then replace them.
    userInput = text;
    tagsExcluded.clear();
    tagsIncluded = includedTags;
    searchPath.clear();
    allInGroup = groupFilters;
    searchString.clear();
    if (text.empty()) return;

    std::string segment;
    bool first = true;
    // The first segment is the text part even when empty, as in "#Pad"; later ones are tag terms,
    // and empty ones are skipped.
    const auto closeSegment = [&] {
        const std::string trimmed = trim(segment);
        segment.clear();
        if (first) {
            searchString = trimmed;
            first = false;
        } else if (!trimmed.empty()) {
            addTagTerm(splitAt(trimmed, '='), catalogue);
        }
    };
    // A number sign starts a tag term only outside quotes and at the start of a word. So lead "a #
    // b" C# #Pad keeps everything before #Pad as text and yields the one term Pad. An unclosed
    // quote keeps the rest of the input in its segment.
    bool inQuotes = false;
    bool inWord = false;
    for (const char c : text) {
        if (inQuotes) {
            segment += c;
            inQuotes = c != '"';
        } else if (c == '"') {
            segment += c;
            inQuotes = inWord = true;
        } else if (isBlank(c)) {
            segment += c;
            inWord = false;
        } else if (c == '#' && !inWord) {
            closeSegment();
        } else {
            segment += c;
            inWord = true;
        }
    }
    // No number sign follows the last segment, so it is closed here; for input without tag terms
    // this is what sets searchString.
    closeSegment();
}

// Only the last part is read, so "tag=Pad" and "Pad" act alike. A tag path is tried first and the
// group form "Group:any" only when that settles nothing; a term matching neither is dropped
// silently.
void SearchQuery::addTagTerm(const std::vector<std::string>& parts, const AM_Tags::Description& catalogue) {
    // Every keyword, "tag" or another, takes the same handler, which ignores three-part terms.
    if (parts.empty() || parts.size() >= 3) return;
    const std::string& text = parts.back();
    const std::vector<std::int64_t> found = catalogue.findTagsByPath(text, AM_Tags::compareIgnoringCase);
    if (found.size() == 1) {
        addIncludedTag(found.front(), catalogue);
        return;
    }
    // Of several matches the last one returned is taken, and only when its ID reaches this bound;
    // otherwise the term may still name a group.
    if (found.size() > 1 && found.back() >= 12000) {
        addIncludedTag(found.back(), catalogue);
        return;
    }
    const std::vector<std::string> pieces = splitAt(text, ':');
    if (pieces.size() != 2) return;
    const std::string which = lowerAscii(pieces[1]);
    // "any", "all" and anything starting with a star set the same filter. The empty() test guards
    // front() for a term ending in a colon.
    if (which != "any" && which != "all" && (which.empty() || which.front() != '*')) return;
    const AM_Tags::TagGroup* group = catalogue.findGroupByName(pieces[0], AM_Tags::compareIgnoringCase);
    if (group == nullptr) return;
    allInGroup.push_back(group->tagGroupID);
    // The filter replaces single choices within the group and its sub-groups, whether included or
    // excluded.
    for (const std::int64_t id : tagsOfGroup(catalogue, *group)) {
        eraseFirst(tagsIncluded, id);
        eraseFirst(tagsExcluded, id);
    }
}

void SearchQuery::addIncludedTag(std::int64_t tagID, const AM_Tags::Description& catalogue) {
    // A tag already in either list changes nothing, so an excluded tag stays excluded.
    if (holds(tagsIncluded, tagID) || holds(tagsExcluded, tagID)) return;
    if (const AM_Tags::TagGroup* group = catalogue.findGroupForTag(tagID)) {
        if (group->mode == 1) {
            // In a group of mode 1 an even ID pairs with the odd one after it: 40 gives 41, and 41
            // gives 40. The two exclude each other, so the partner is removed.
            const std::int64_t partner = tagID % 2 != 0 ? tagID - 1 : tagID + 1;
            if (holds(tagsIncluded, partner))
                eraseFirst(tagsIncluded, partner);
            else
                eraseFirst(tagsExcluded, partner);
        }
        // Left in place, the filter would go on admitting the group's other tags beside the one
        // chosen.
        eraseFirst(allInGroup, group->tagGroupID);
    }
    tagsIncluded.push_back(tagID);
}

std::string SearchQuery::toDisplayString(const AM_Tags::Description& catalogue, bool showTags) const {
    std::string out;
    bool inQuotes = false;
    bool matchTerm = false; // an "=" came before in this word
    for (const char c : searchString) {
        if (c == '"') inQuotes = !inQuotes;
        if (!inQuotes) {
            if (c == ' ') matchTerm = false;
            if (c == '=') matchTerm = true;
            // Stars are hidden except in quotes and after an "=" in the same word, where they are
            // part of the typed match: *lead* name=pad* is shown as lead name=pad*.
            if (c == '*' && !matchTerm) continue;
        }
        out += c;
    }
    // " @path", " #Tag": the blank only after something.
    const auto append = [&out](char mark, const std::string& text) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(mark);
        out.append(text);
    };
    if (!searchPath.empty()) append('@', searchPath);
    if (!showTags) return out;
    for (const std::int64_t groupID : allInGroup)
        if (const AM_Tags::TagGroup* group = findGroupByID(catalogue, groupID))
            append('#', group->name + ":*");
    // Excluded tags are not shown, so the string does not carry the whole query.
    for (const std::int64_t tagID : tagsIncluded)
        append('#', catalogue.getTagName(tagID, 1));
    return out;
}

} // namespace AM_Presets
