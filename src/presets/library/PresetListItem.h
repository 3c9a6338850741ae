#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "presets/db/AM_PresetEntry.h"

class PresetFolder;

// One preset as a folder lists it: the item owns the preset's entry, carries the text the preset list
// shows for it and remembers the folder that listed it. The folder is not kept alive by the item: an item
// never outlives the folder tree it came from (the list drops its items before a tree is rebuilt).
// Movable, not copyable. [GUI thread]
class PresetListItem {
public:
    // An item for `file`, as a file-system folder lists it: `id` is the folder's running number of the
    // file, `treePath` the folder's tree path.
    PresetListItem(std::int64_t id, const std::filesystem::path& file, const std::string& treePath,
                   PresetFolder* folder);
    // Takes `entry` over.
    PresetListItem(std::unique_ptr<AM_Presets::PresetEntry> entry, PresetFolder* folder);
    virtual ~PresetListItem() = default;
    PresetListItem(PresetListItem&& other) noexcept;
    PresetListItem& operator=(PresetListItem&& other) noexcept;
    PresetListItem(const PresetListItem&) = delete;
    PresetListItem& operator=(const PresetListItem&) = delete;

    // Null only in an item that was moved from.
    const AM_Presets::PresetEntry* getEntry() const { return entry.get(); }
    AM_Presets::PresetEntry* getEntry() { return entry.get(); }
    // The name with its format's suffix; empty for the native format and tuning files.
    const std::string& getDisplayName() const { return displayName; }
    // What the list shows and sorts by: the display name, or the bare name when that is empty.
    const std::string& getListName() const;
    PresetFolder* getFolder() const { return folder; }
    // The preset's file: its directory / name + extension; empty in an item that was moved from.
    std::filesystem::path getPath() const;
    // Recomputes the display name from the entry.
    void makeDisplayName();

private:
    std::unique_ptr<AM_Presets::PresetEntry> entry;
    std::string displayName;
    PresetFolder* folder = nullptr;
};

// The items of `entries` (consumed, left holding empty pointers) in their order, each listed by `folder`.
std::vector<PresetListItem>
buildPresetListItems(PresetFolder* folder, std::vector<std::unique_ptr<AM_Presets::PresetEntry>>& entries);
// The same for entries by value, as the database answers them.
std::vector<PresetListItem> buildPresetListItems(PresetFolder* folder,
                                                 std::vector<AM_Presets::PresetEntry>&& entries);
