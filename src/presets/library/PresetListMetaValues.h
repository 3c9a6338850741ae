#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace AM_Presets {
class Database;
class DatabaseView;
} // namespace AM_Presets
class PresetListTags;

// The author (field 1) and bank (field 7) values of a preset list's presets:
// renamed, merged, assigned and removed in the database and written into the
// headers of the ".h2p" files. The preset list holds it. [GUI thread]
class PresetListMetaValues {
public:
    // What the values ask of the list that holds them. The preset list implements
    // it.
    class List {
    public:
        // The tree paths that follow a renamed value: the folder shown (empty for
        // none) first, then the current folder and the current preset's folder.
        // [GUI thread]
        virtual std::array<std::string*, 3> metaFolderPaths() = 0;
        // Whether junk presets are listed (the preference "ShowJunk"). [GUI thread]
        virtual bool metaShowsJunk() const = 0;
        // A preset field was written (`field` as the database numbers it): every list of the library
        // hears it. [GUI thread]
        virtual void tellPresetFieldChanged(int field) = 0;

    protected:
        ~List() = default;
    };

    // `list` and `tags` outlive this; `database` is the list's own pointer to its
    // database (null until attached), read at each call. [GUI thread]
    PresetListMetaValues(List& list, PresetListTags& tags,
                         const std::shared_ptr<AM_Presets::Database>& database)
        : list(list), tags(tags), database(database) {}
    PresetListMetaValues(const PresetListMetaValues&) = delete;
    PresetListMetaValues& operator=(const PresetListMetaValues&) = delete;

    // Renames the value in the whole database and in the header of every ".h2p"
    // preset that had it; the list's folder paths under the field's branch that
    // end in the old value follow. When presets in the display folder have the
    // new value already, the user is asked ("Cancel" or "Merge"); the rename
    // continues once the answer comes. True when renamed now; false for another
    // field, without a ready database, on "Cancel", and while the question waits.
    // [GUI thread]
    bool renameMetaValue(int field, const std::string& oldValue, const std::string& newValue);
    // Gives the ".h2p" presets at or below `paths` the value (asking first with
    // `ask` when presets in the display folder have it: "Cancel" or "Add"). True
    // when assigned now; false as renameMetaValue. [GUI thread]
    bool assignMetaField(int field, const std::vector<std::filesystem::path>& paths, const std::string& value,
                         bool ask);
    // Sets the field of the ".h2p" preset of every path the database knows (the
    // empty value removes it) and rewrites their headers; answers their number.
    // [GUI thread]
    int setMetaField(const std::vector<std::filesystem::path>& paths, int field, const std::string& value);
    // Indexes `file` again under the preset's ID; its marks stay. [GUI thread]
    void reindexPreset(int64_t presetId, const std::filesystem::path& file);

private:
    // What renameMetaValue and assignMetaField do once the question, if any, was
    // answered.
    void applyMetaValueRename(int field, const std::string& oldValue, const std::string& newValue);
    void applyMetaFieldAssignment(int field, const std::vector<std::filesystem::path>& paths,
                                  const std::string& value);
    // The display folder's tree path as the queries take it: none for the whole
    // library.
    std::optional<std::string> displayScope();
    AM_Presets::DatabaseView databaseView() const;

    List& list;
    PresetListTags& tags;
    const std::shared_ptr<AM_Presets::Database>& database;
    // Lets the answer to a question that comes on a later tick find out whether
    // the values still exist.
    std::shared_ptr<bool> lifetime = std::make_shared<bool>(true);
};
