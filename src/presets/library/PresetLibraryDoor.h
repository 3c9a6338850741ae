#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presets/db/AM_PresetEntry.h"
#include "presets/files/AM_PresetMeta.h"

namespace AM_Tags {
class Description;
}

namespace AM_Presets {
class Database;
struct SearchItem;
struct SearchRequest;
// As AM_SearchItem.h declares it: the door names a search without the query code behind it.
using SearchItemPtr = std::shared_ptr<SearchItem>;
} // namespace AM_Presets

class ModulePresetList;
class PresetFolder;

// The editor's one door into the preset library's database: what the browser, the inspector, the tagger,
// the tag filter and the sound-set install ask of the database a preset list is attached to. The
// database's own header stays private to the database, the library and the sound-set installation, so
// the editor cannot reach past this door; the list's own state (hasDatabase, isDatabaseUsable,
// isDatabaseReady) it asks the list. A door is a reference: it lives no longer than its list.
//
// Threads: [GUI thread] for everything but isMarkTag, as the list it opens onto.
class PresetLibraryDoor {
public:
    explicit PresetLibraryDoor(ModulePresetList& list) : list(list) {}

    // ---- What the database holds
    // The tag catalogue the database was opened with; null without a database. [GUI thread]
    const AM_Tags::Description* tagCatalogue() const;
    // The preset's row (its file, format and favourite mark), or none; the database's failure is let
    // through. The list's database is usable first. [GUI thread]
    std::optional<AM_Presets::PresetEntry> presetInfo(std::int64_t presetID) const;
    // The preset's author, description, usage, bank and tags by group; the database's failure is let
    // through. The list's database is usable first. [GUI thread]
    AM_Presets::PresetMeta presetMeta(std::int64_t presetID) const;
    // Whether `tag` is a mark (0 junk, 1 to 9999 a favourite mark) rather than a catalogue tag.
    // [any thread]
    static bool isMarkTag(std::int64_t tag);

    // ---- Where the database stands
    // How far the running scan is, from 0 to 1. The list's database is usable first. [GUI thread]
    float scanProgress() const;
    // Whether an action that writes the index may start now: a database is attached and ready, and its
    // stored scan state owes no rebuild or rescan. [GUI thread]
    bool acceptsWrites() const;
    // Whether an update of the index failed since the last call: each failure is handed out once. The
    // list's database is usable first. [GUI thread]
    bool takeUpdateFailure() const;
    // What the scans since the last call took off presets whose files no longer give the tags, for the
    // user; empty for nothing. The list's database is usable first. [GUI thread]
    std::string takeDroppedTagsNotice() const;
    // Whether the state the list was last told lets searches answer (ready, reading files, rescanning);
    // false without a database. [GUI thread]
    bool toldSearchable() const;
    // Whether the state the list was last told is ready; false without a database. [GUI thread]
    bool toldReady() const;

    // ---- The browser's searches: each one call of the database, shown by the list without telling the
    // other lists of a folder or preset change (it made none). Null without a database, before its search
    // lists are open, or when the history could not store a new search (then nothing is shown).
    // A search of `text` (parsed with `tags` and `groups`) below `path` ("<tree path>*", none for the whole
    // library): a new entry of the search history for a null `changed`, else `changed` itself changed in
    // place. The list shows the entry's folder with what it finds. [GUI thread]
    AM_Presets::SearchItemPtr search(const std::string& text, const std::vector<std::int64_t>& tags,
                                     const std::vector<std::int64_t>& groups,
                                     const std::optional<std::string>& path,
                                     const AM_Presets::SearchItemPtr& changed) const;
    // The shown search `changed` with the tag filter's `tags` and `groups` instead of its own; its text
    // and path stay. Shown as search() shows it. [GUI thread]
    AM_Presets::SearchItemPtr retagSearch(const AM_Presets::SearchItemPtr& changed,
                                          const std::vector<std::int64_t>& tags,
                                          const std::vector<std::int64_t>& groups) const;
    // The stored search `folder` shows; null for any other folder. [GUI thread]
    static AM_Presets::SearchItemPtr searchShownBy(const PresetFolder* folder);
    // The search history's entry `ID`; null when the history holds none (or there is no history).
    // [GUI thread]
    AM_Presets::SearchItemPtr findSearch(std::int64_t ID) const;
    // Takes older entries of the same search as `item` out of the history (the lists are told when any
    // went). [GUI thread]
    void dropRepeatsOf(const AM_Presets::SearchItem& item) const;

    // ---- What the list does again on the editor's behalf
    // Tells the list its database's last state again, so that its views hear the state's message anew;
    // nothing before it has been told one. [GUI thread]
    void retellState() const;
    // Has the list rebuild its database folders from the database's folder cache; nothing without a
    // database. [GUI thread]
    void rebuildFolders() const;

    // ---- A sound-set installation
    // The database an install is to bring up to date: the list's own when its last told state is ready,
    // else null (the install then only writes the files, and the library's refresh reads them).
    // [GUI thread]
    std::shared_ptr<AM_Presets::Database> installTarget() const;

private:
    // Runs the search on the list's database in the display folder's scope and shows its result.
    AM_Presets::SearchItemPtr runAndShow(AM_Presets::SearchRequest request) const;

    ModulePresetList& list;
};
