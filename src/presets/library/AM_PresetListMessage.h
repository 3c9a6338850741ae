#pragma once

#include <cstdint>

// The messages a preset list sends to every control of its editor; the comment names the message's data.
namespace AM_PresetListMessage {
constexpr int32_t kCurrentPresetName = 63;    // the current preset's name (after 70 of the list "Presets")
constexpr int32_t kPresetsChanged = 70;       // the list's name; value 1 after a load
constexpr int32_t kFoldersChanged = 71;       // the list's name
constexpr int32_t kFolderCacheChanged = 72;   // the list's name; also when the display folder was chosen
constexpr int32_t kSearchesChanged = 114;     // the list's group short name
constexpr int32_t kSearchResultLeft = 115;    // the list's short name
constexpr int32_t kFolderShown = 116;         // the list's short name
constexpr int32_t kSaveFolderShown = 117;     // the list itself
constexpr int32_t kTagInspectorToggled = 118; // the list's name
constexpr int32_t kDatabaseReady = 120;       // the list's name
constexpr int32_t kDatabaseBusy = 121;        // the list's name; value the phase 0 to 2
constexpr int32_t kDatabaseRefreshing = 122;  // the list's name
constexpr int32_t kSelectionChanged = 126;    // the list itself
constexpr int32_t kContentInstalled = 198;    // none
} // namespace AM_PresetListMessage
