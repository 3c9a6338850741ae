#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "presets/db/AM_PresetEntry.h"
#include "presets/files/AM_PresetMeta.h"

namespace AM_Tags {
class Description;
}

namespace AM_Presets {
class Database;
class SearchHistory;
} // namespace AM_Presets

class ModulePresetList;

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
    // The searches the user ran; null without a database or before it is opened. [GUI thread]
    AM_Presets::SearchHistory* searchHistory() const;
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
    ModulePresetList& list;
};
