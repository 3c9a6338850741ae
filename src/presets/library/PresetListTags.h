#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace AM_Presets {
class Database;
class DatabaseView;
} // namespace AM_Presets
class AM_PresetListOwner;
class PresetListItem;

// Tags of a preset list's presets: added, set by the rules of the tag groups and removed in the database,
// the ".h2p" files' headers written from the database, and the engine's texts of the current preset's meta
// data. The preset list holds it. [GUI thread]
class PresetListTags {
public:
    // What the tags ask of the list that holds them. The preset list implements it.
    class List {
    public:
        // Attached and scanning or ready: the database's queries answer. [GUI thread]
        virtual bool tagsDatabaseUsable() const = 0;
        // The current preset's ID in the database, when it has one. [GUI thread]
        virtual std::optional<int64_t> tagsCurrentPresetId() const = 0;
        // Tags were written: every list of the library hears it. [GUI thread]
        virtual void tellTagsChanged() = 0;

    protected:
        ~List() = default;
    };

    // `list` outlives this; `database` is the list's own pointer to its database (null until attached),
    // read at each call; `owner` may be null (no texts for the engine, no messages). [GUI thread]
    PresetListTags(List& list, AM_PresetListOwner* owner,
                   const std::shared_ptr<AM_Presets::Database>& database)
        : list(list), owner(owner), database(database) {}
    PresetListTags(const PresetListTags&) = delete;
    PresetListTags& operator=(const PresetListTags&) = delete;

    // Adds the tag in the database; false when it refuses (the category-tag limit). Mode 0 does only that,
    // mode 1 also rewrites the preset file's header, mode 2 also refreshes the current preset's tag texts
    // and tells every list of the library that tags changed. [GUI thread]
    bool addPresetTag(int64_t presetId, int64_t tagId, int mode);
    // Sets a tag of an ".h2p" preset with a ready database (else false) by the rules of its group: a tag of
    // a pair group replaces its partner; with the catalogue's displaysGroups a sub-group's first (generic)
    // tag replaces the sub-group's other tags and another tag replaces the generic one. Then addPresetTag;
    // when that fails in mode 2 the user is told. [GUI thread]
    bool setPresetTag(int64_t presetId, int64_t tagId, int mode);
    // Whether setPresetTag can tag the preset: a ready database and an ".h2p" file, the one kind whose
    // header keeps tags. [GUI thread]
    bool canTagPreset(int64_t presetId) const;
    // Removes the tag; with `update` also rewrites the header and tells as addPresetTag's mode 2 does.
    // [GUI thread]
    void removePresetTag(int64_t presetId, int64_t tagId, bool update);
    // setPresetTag (mode 1) on the ".h2p" preset of every path the database knows; the user is told of
    // presets that were at the category-tag limit. Answers the number of presets tried. [GUI thread]
    int setTagOnPresets(const std::vector<std::filesystem::path>& paths, int64_t tagId);
    // Removes the tags first..last from the ".h2p" preset of every path the database knows; with `update`
    // rewrites their headers and tells. Answers the number of presets changed. [GUI thread]
    int removeTagRangeFromPresets(const std::vector<std::filesystem::path>& paths, int64_t first,
                                  int64_t last, bool update);
    // With a ready database, the paths whose preset has the tag; else 0. [GUI thread]
    int countPresetsWithTag(const std::vector<std::filesystem::path>& paths, int64_t tagId);
    // Tells every list of the library that tags changed. [GUI thread]
    void notifyTagsChanged();
    // The engine's texts of the current preset's meta data from the database (core texts, names joined by
    // ", "): showCurrentPresetTags sets "MetaCat" (the sub-groups of "Categories"), "MetaF" ("Features") and
    // "MetaCha" ("Character"), the tags of the file's header and those only the database holds (a shipped
    // preset keeps its bytes) in place of what the engine read from the file at its load;
    // refreshCurrentPresetMeta sets "MetaB" (the bank). Nothing without a usable database or a current ID.
    // [GUI thread]
    void showCurrentPresetTags();
    void refreshCurrentPresetMeta();
    // The engine's "MetaA", "MetaB", "MetaD" and "MetaH" (author, bank, description, usage) from the current
    // preset's row when all four are empty: a state a host restores carries none of them, and the engine read
    // no file. Texts the user edited are kept. Nothing without a usable database or a current ID. [GUI
    // thread]
    void fillMissingPresetMeta();
    // The tags the engine's three tag texts name, as the tagger and the inspector show them (names the
    // catalogue lacks are skipped), sorted; none without a database or an owner. [GUI thread]
    std::vector<int64_t> shownTags() const;
    // Writes the database's meta data of ".h2p" presets into their files' headers (other formats keep
    // theirs): by preset ID, by listed item, by file (a file the database does not know is left alone).
    // A shipped preset (below the "Factory" domain) or a file its user made read-only keeps its bytes:
    // what a tag or a meta value changes of it lives in the database alone, and no header is written.
    // keepsItsBytes: [any thread]; the rewrites: [GUI thread]. Both touch the disk.
    static bool keepsItsBytes(const std::string& databaseFolder, const std::filesystem::path& file);
    bool rewriteMetaOfPreset(int64_t presetId);
    void rewriteMetaOfItems(const std::vector<PresetListItem*>& items);
    void rewriteMetaOfFiles(const std::vector<std::filesystem::path>& paths);

private:
    // The attached database's view (database set first).
    AM_Presets::DatabaseView databaseView() const;
    // Sets the core text `parameter` to the names of the current preset's tags of the top-level group
    // `groupName` (of its sub-groups when it has any).
    void updateGroupString(const char* groupName, const char* parameter);

    List& list;
    AM_PresetListOwner* owner;
    const std::shared_ptr<AM_Presets::Database>& database;
};
