/*
 * Builds the list's items from files on disk or from finished entries, and derives the text each
 * one shows. Both constructors that fill an entry end in makeDisplayName, which looks the
 * extension up in a table and leaves the display name empty where the bare name is enough;
 * getListName then falls back to the entry's name. The two builders turn whole vectors of entries
 * into items and keep their order.
 */
#include "presets/library/PresetListItem.h"

#include <string_view>
#include <utility>

namespace {

// The suffix the list shows after the name of each foreign format; the native format and tuning files
// show their bare name.
struct FormatSuffix {
    std::string_view extension;
    std::string_view suffix;
};
constexpr FormatSuffix kFormatSuffixes[] = {
    {".h2p", ""},       {".tun", ""},        {".aupreset", " (AU)"}, {".vstpreset", " (VST3)"},
    {".fxp", " (VST)"}, {".nksf", " (NKS)"}, {".nksfx", " (NKSFX)"}, {".tfx", " (TFX)"},
};

} // namespace

PresetListItem::PresetListItem(std::int64_t id, const std::filesystem::path& file,
                               const std::string& treePath, PresetFolder* listingFolder)
    : entry(std::make_unique<AM_Presets::PresetEntry>()), folder(listingFolder) {
    entry->presetID = id;
    // Name and extension are split so that getPath can join them again: "Lead.v2.h2p" gives
    // "Lead.v2" and ".h2p".
    entry->name = file.stem().string();
    entry->extension = file.extension().string();
    entry->fsFolder = file.parent_path();
    entry->dbFolder = treePath;
    entry->favouriteMark = -1;
    makeDisplayName();
}

PresetListItem::PresetListItem(std::unique_ptr<AM_Presets::PresetEntry> taken, PresetFolder* listingFolder)
    : entry(std::move(taken)), folder(listingFolder) {
    makeDisplayName();
}

// The raw folder pointer is exchanged for null, since a defaulted move would leave it set in the
// source next to a null entry.
PresetListItem::PresetListItem(PresetListItem&& other) noexcept
    : entry(std::move(other.entry)), displayName(std::move(other.displayName)),
      folder(std::exchange(other.folder, nullptr)) {}

PresetListItem& PresetListItem::operator=(PresetListItem&& other) noexcept {
    entry = std::move(other.entry);
    displayName = std::move(other.displayName);
    folder = std::exchange(other.folder, nullptr);
    return *this;
}

const std::string& PresetListItem::getListName() const {
    // The reference points into the item itself, so it holds only until the item is moved,
    // destroyed or given a new display name.
    return displayName.empty() && entry != nullptr ? entry->name : displayName;
}

std::filesystem::path PresetListItem::getPath() const {
    if (entry == nullptr) return {};
    return entry->fsFolder / (entry->name + entry->extension);
}

void PresetListItem::makeDisplayName() {
    displayName.clear();
    if (entry == nullptr) return;
    // The match is exact and case-sensitive. "Lead" with ".fxp" becomes "Lead (VST)", with ".h2p"
    // it stays empty, and with ".FXP" it matches no row and ends below as "Lead.FXP".
    for (const FormatSuffix& format : kFormatSuffixes)
        if (entry->extension == format.extension) {
            if (!format.suffix.empty()) displayName = entry->name + std::string(format.suffix);
            return;
        }
    displayName = entry->name + entry->extension;
}

std::vector<PresetListItem>
buildPresetListItems(PresetFolder* folder, std::vector<std::unique_ptr<AM_Presets::PresetEntry>>& entries) {
    std::vector<PresetListItem> items;
    items.reserve(entries.size());
    for (auto& entry : entries)
        items.emplace_back(std::move(entry), folder);
    return items;
}

std::vector<PresetListItem> buildPresetListItems(PresetFolder* folder,
                                                 std::vector<AM_Presets::PresetEntry>&& entries) {
    std::vector<PresetListItem> items;
    items.reserve(entries.size());
    for (auto& entry : entries)
        items.emplace_back(std::make_unique<AM_Presets::PresetEntry>(std::move(entry)), folder);
    // The entries were moved from one by one; clearing drops the hollow ones, so the caller is
    // left with an empty vector.
    entries.clear();
    return items;
}
