// Tags of presets: adding, setting by the rules of the tag groups and removing them in the database, the
// preset files' headers written from the database, and the engine's texts of the current preset's meta.

#include <algorithm>
#include <utility>

#include "platform/posix/FileAccess.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_MetaHeaderRewrite.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/files/AM_PresetTypes.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetListItem.h"
#include "presets/library/PresetListTags.h"

namespace {

constexpr const char* kTagNotSetTitle = "Tag could not be set.";
constexpr const char* kOneOverLimit = "Preset exceeded maximum number of category tags.";
constexpr const char* kSomeOverLimit = "Some presets exceeded maximum number of category tags.";

// A missing database and one that is not yet ready both count as not ready. Methods that test the
// bare pointer instead accept a database in whatever state it is in.
bool isReady(const std::shared_ptr<AM_Presets::Database>& database) {
    return database && AM_Presets::DatabaseView(*database).state() == AM_Presets::DatabaseState::ready;
}

// The preset's tags of `group` as the database holds them.
std::vector<int64_t> presetTagsOfGroup(const AM_Presets::DatabaseView& view, int64_t presetId,
                                       const AM_Tags::TagGroup& group) {
    const AM_Presets::PresetMeta meta = view.rows().getPresetMeta(presetId);
    // A preset without tags of this group may have no entry in the map at all, so a missing key
    // yields an empty list.
    const auto found = meta.tags.find(group.tagGroupID);
    return found != meta.tags.end() ? found->second : std::vector<int64_t>{};
}

// The top-level tag groups the engine keeps a text of, and the texts' names.
constexpr std::pair<const char*, const char*> kTagTexts[] = {
    {"Categories", "MetaCat"}, {"Features", "MetaF"}, {"Character", "MetaCha"}};

// The database folder of the shipped presets: their files belong to the installation.
constexpr std::string_view kFactoryRoot = "\\Factory";

} // namespace

// Dereferences the pointer unchecked, so a caller has to know that the database is there before
// asking for a view.
AM_Presets::DatabaseView PresetListTags::databaseView() const {
    return AM_Presets::DatabaseView(*database);
}

void PresetListTags::notifyTagsChanged() {
    if (database) list.tellTagsChanged();
}

// The mode sets how far the change spreads: 0 stops at the database row, 1 also rewrites the
// file's header, and other values also refresh the engine's texts and notify the list. When the
// row does not take the tag, the result is false and neither header nor texts are touched.
bool PresetListTags::addPresetTag(int64_t presetId, int64_t tagId, int mode) {
    if (!database || !databaseView().rows().addTag(presetId, tagId)) return false;
    if (mode == 0) return true;
    rewriteMetaOfPreset(presetId);
    if (mode == 1) return true;
    showCurrentPresetTags();
    notifyTagsChanged();
    return true;
}

// Without `update` just the database row changes, so the file's header stays behind until the
// caller has it written. setPresetTag relies on this to drop several tags and write the header
// once.
void PresetListTags::removePresetTag(int64_t presetId, int64_t tagId, bool update) {
    if (!database) return;
    databaseView().rows().removeTag(presetId, tagId);
    if (!update) return;
    rewriteMetaOfPreset(presetId);
    showCurrentPresetTags();
    notifyTagsChanged();
}

// Tags are stored in the header of ".h2p" files, so a preset of another format is refused, as is
// an ID the database has no row for.
bool PresetListTags::canTagPreset(int64_t presetId) const {
    if (!isReady(database)) return false;
    const std::optional<AM_Presets::PresetEntry> entry = databaseView().rows().getPresetInfo(presetId);
    return entry && entry->extension == ".h2p";
}

// Clears the tags that cannot stand beside the new one, then adds it. A tag that belongs to no
// group skips these rules and is simply added.
bool PresetListTags::setPresetTag(int64_t presetId, int64_t tagId, int mode) {
    if (!canTagPreset(presetId)) return false;
    const AM_Presets::DatabaseView view = databaseView();
    const AM_Tags::Description& catalogue = view.tagCatalogue();
    if (const AM_Tags::TagGroup* group = catalogue.findGroupForTag(tagId)) {
        // A copy taken before anything is removed, so the loop below can delete rows while it
        // walks the list.
        const std::vector<int64_t> had = presetTagsOfGroup(view, presetId, *group);
        const auto has = [&had](int64_t tag) { return std::find(had.begin(), had.end(), tag) != had.end(); };
        if (group->mode == 1) {
            // In a group of mode 1 an even tag pairs with the odd one after it: 12 excludes 13,
            // and 13 excludes 12. This holds only while the catalogue numbers such pairs starting
            // from an even ID.
            const int64_t partner = tagId % 2 == 0 ? tagId + 1 : tagId - 1;
            if (has(partner)) removePresetTag(presetId, partner, false);
        } else if (group->parentID && catalogue.displaysGroups) {
            // The sub-group's first tag is its generic one: it stands alone, and a specific tag replaces it.
            const int64_t generic = group->lowTagID;
            // With a generic tag 40 and the preset holding 41 and 43, setting 40 removes both.
            // With the preset holding 40, setting 42 removes 40, while setting 42 beside 41
            // removes nothing.
            if (tagId == generic) {
                for (const int64_t other : had)
                    if (other != generic) removePresetTag(presetId, other, false);
            } else if (has(generic)) {
                removePresetTag(presetId, generic, false);
            }
        }
    }
    // The removals above left the header alone; with mode 1 or 2 this call writes it from the
    // database, so it carries the removals and the addition together.
    if (addPresetTag(presetId, tagId, mode)) return true;
    if (mode == 2 && owner != nullptr) owner->showPresetListMessageBox(kTagNotSetTitle, kOneOverLimit);
    return false;
}

// Returns how many presets were tried, failures included: three known ".h2p" files of which one
// refuses the tag give 3 and the message for a single preset. Other files and those without a
// database row are skipped uncounted.
int PresetListTags::setTagOnPresets(const std::vector<std::filesystem::path>& paths, int64_t tagId) {
    if (!database) return 0;
    const AM_Presets::DatabaseView view = databaseView();
    int tried = 0;
    int failed = 0;
    const std::optional<int64_t> currentPresetId = list.tagsCurrentPresetId();
    bool currentAmong = false;
    for (const std::filesystem::path& path : paths) {
        if (!AM_Presets::isH2pPresetFile(path)) continue;
        const std::optional<int64_t> id = view.rows().getPresetID(path);
        if (!id) continue;
        ++tried;
        // Mode 1 writes each file's header but leaves the engine's texts, the notice and the
        // message box to the end, so a large selection causes one of each at most.
        if (!setPresetTag(*id, tagId, 1)) ++failed;
        // `id` holds a value here, so the comparison is never true when there is no current
        // preset.
        currentAmong = currentAmong || id == currentPresetId;
    }
    if (currentAmong) showCurrentPresetTags();
    notifyTagsChanged();
    if (failed > 0 && owner != nullptr)
        owner->showPresetListMessageBox(kTagNotSetTitle, failed == 1 ? kOneOverLimit : kSomeOverLimit);
    return tried;
}

// Works on database rows first and writes the headers afterwards in one pass. The count covers
// each ".h2p" file that has a row, whether or not it held a tag in the range.
int PresetListTags::removeTagRangeFromPresets(const std::vector<std::filesystem::path>& paths, int64_t first,
                                              int64_t last, bool update) {
    if (!database) return 0;
    const AM_Presets::DatabaseView view = databaseView();
    int changed = 0;
    const std::optional<int64_t> currentPresetId = list.tagsCurrentPresetId();
    bool currentAmong = false;
    for (const std::filesystem::path& path : paths) {
        if (!AM_Presets::isH2pPresetFile(path)) continue;
        const std::optional<int64_t> id = view.rows().getPresetID(path);
        if (!id) continue;
        view.rows().removeTagsInRange(*id, first, last);
        ++changed;
        currentAmong = currentAmong || id == currentPresetId;
    }
    // Without `update` the headers, the engine's texts and the list still show the removed tags,
    // and bringing them up to date is left to the caller.
    if (!update) return changed;
    rewriteMetaOfFiles(paths);
    if (currentAmong) showCurrentPresetTags();
    notifyTagsChanged();
    return changed;
}

// Unlike the methods that change tags, this does not filter by file type; a path without a
// database row just does not count.
int PresetListTags::countPresetsWithTag(const std::vector<std::filesystem::path>& paths, int64_t tagId) {
    if (!isReady(database)) return 0;
    const AM_Presets::DatabaseView view = databaseView();
    return static_cast<int>(std::count_if(paths.begin(), paths.end(), [&](const std::filesystem::path& path) {
        const std::optional<int64_t> id = view.rows().getPresetID(path);
        return id && view.rows().hasTag(*id, tagId);
    }));
}

// ---- The engine's texts of the current preset's meta data

void PresetListTags::updateGroupString(const char* groupName, const char* parameter) {
    const std::optional<int64_t> currentPresetId = list.tagsCurrentPresetId();
    if (!list.tagsDatabaseUsable() || !currentPresetId || owner == nullptr) return;
    const AM_Presets::DatabaseView view = databaseView();
    const AM_Tags::Description& catalogue = view.tagCatalogue();
    const AM_Tags::TagGroup* top = catalogue.findGroupByName(groupName, AM_Tags::compareExactly);
    if (top == nullptr) return;
    const AM_Presets::PresetMeta meta = view.rows().getPresetMeta(*currentPresetId);
    std::vector<const AM_Tags::TagGroup*> groups = catalogue.getSubGroups(*top);
    // A group without sub-groups holds its tags itself, so it stands in as its own single entry
    // and the loop below serves both cases.
    if (groups.empty()) groups.push_back(top);
    std::vector<int64_t> tags;
    for (const AM_Tags::TagGroup* group : groups)
        if (const auto found = meta.tags.find(group->tagGroupID); found != meta.tags.end())
            tags.insert(tags.end(), found->second.begin(), found->second.end());
    // The text is set even when no tags were collected, so that the previous preset's tags do not
    // stay on show.
    owner->setCoreText(parameter, catalogue.joinTagNames(tags));
}

void PresetListTags::showCurrentPresetTags() {
    for (const auto& [groupName, parameter] : kTagTexts)
        updateGroupString(groupName, parameter);
}

// Reads the tags back from the engine's texts instead of the database, so the result follows what
// is shown even where the row differs. Groups the catalogue lacks and empty texts add nothing.
std::vector<int64_t> PresetListTags::shownTags() const {
    if (!database || owner == nullptr) return {};
    const AM_Tags::Description& catalogue = databaseView().tagCatalogue();
    std::vector<int64_t> shown;
    for (const auto& [groupName, parameter] : kTagTexts) {
        const AM_Tags::TagGroup* group = catalogue.findGroupByName(groupName, AM_Tags::compareExactly);
        const std::optional<std::string> text = owner->getCoreText(parameter);
        if (group == nullptr || !text || text->empty()) continue;
        const std::vector<int64_t> named = catalogue.parseTagList(*text, *group);
        shown.insert(shown.end(), named.begin(), named.end());
    }
    // std::unique drops only neighbouring duplicates, hence the sort first: 7, 3, 9, 3 becomes 3,
    // 7, 9.
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    return shown;
}

void PresetListTags::refreshCurrentPresetMeta() {
    const std::optional<int64_t> currentPresetId = list.tagsCurrentPresetId();
    if (!list.tagsDatabaseUsable() || !currentPresetId || owner == nullptr) return;
    owner->setCoreText("MetaB", databaseView().rows().getPresetMeta(*currentPresetId).bank);
}

void PresetListTags::fillMissingPresetMeta() {
    const std::optional<int64_t> currentPresetId = list.tagsCurrentPresetId();
    if (!list.tagsDatabaseUsable() || !currentPresetId || owner == nullptr) return;
    constexpr const char* kMetaTexts[] = {"MetaA", "MetaB", "MetaD", "MetaH"};
    // One filled text is enough to leave all four alone, so texts that came with the preset are
    // never mixed with those of the database row.
    for (const char* parameter : kMetaTexts)
        if (!owner->getCoreText(parameter).value_or("").empty()) return;
    const AM_Presets::PresetMeta meta = databaseView().rows().getPresetMeta(*currentPresetId);
    // Must keep the order of kMetaTexts, since the loop pairs the two arrays by index: author with
    // "MetaA", bank with "MetaB", description with "MetaD", usage with "MetaH".
    const std::string* fromRow[] = {&meta.author, &meta.bank, &meta.description, &meta.usage};
    for (std::size_t i = 0; i < std::size(kMetaTexts); ++i)
        if (!fromRow[i]->empty()) owner->setCoreText(kMetaTexts[i], *fromRow[i]);
}

// ---- Headers written from the database

// The bits are asked as well as the access, since a process of the super-user may write any file.
bool PresetListTags::keepsItsBytes(const std::string& databaseFolder, const std::filesystem::path& file) {
    if (databaseFolder == kFactoryRoot ||
        (databaseFolder.starts_with(kFactoryRoot) && databaseFolder[kFactoryRoot.size()] == '\\'))
        return true;
    using std::filesystem::perms;
    std::error_code error;
    const perms bits = std::filesystem::status(file, error).permissions();
    // A file whose status cannot be read counts as one to leave alone.
    if (error) return true;
    return (bits & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none ||
           !platform::mayWrite(file);
}

// The header is built from the row as it is now, so database changes have to come before this
// call. False covers an unknown preset, another format and a file that keeps its bytes, as well as
// a rewrite that reports failure.
bool PresetListTags::rewriteMetaOfPreset(int64_t presetId) {
    if (!database) return false;
    const AM_Presets::DatabaseView view = databaseView();
    const std::optional<AM_Presets::PresetEntry> entry = view.rows().getPresetInfo(presetId);
    if (!entry || entry->extension != ".h2p") return false;
    // The entry stores name and extension apart, the latter with its dot: "Bass" and ".h2p" give
    // "Bass.h2p" in the preset's folder.
    const std::filesystem::path file = entry->fsFolder / (entry->name + entry->extension);
    if (keepsItsBytes(entry->dbFolder, file)) return false;
    return AM_Presets::rewriteMetaHeader(file, view.rows().getPresetMeta(presetId), view.tagCatalogue());
}

void PresetListTags::rewriteMetaOfItems(const std::vector<PresetListItem*>& items) {
    for (const PresetListItem* item : items)
        if (item != nullptr && item->getEntry() != nullptr) rewriteMetaOfPreset(item->getEntry()->presetID);
}

// Starts from paths, not IDs, so the database folder needed by keepsItsBytes is derived from each
// file's parent folder. Files without a row keep their header, as there is nothing to write it
// from.
void PresetListTags::rewriteMetaOfFiles(const std::vector<std::filesystem::path>& paths) {
    if (!database) return;
    const AM_Presets::DatabaseView view = databaseView();
    for (const std::filesystem::path& path : paths) {
        if (!AM_Presets::isH2pPresetFile(path) ||
            keepsItsBytes(view.rows().toDatabasePath(path.parent_path()), path))
            continue;
        if (const std::optional<int64_t> id = view.rows().getPresetID(path))
            AM_Presets::rewriteMetaHeader(path, view.rows().getPresetMeta(*id), view.tagCatalogue());
    }
}
