#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Preset type identifiers, shared by the preset database's "format" column, the preset lists and the
// loaders, and the extensions that go with them. [any thread] Pure functions, no disk access.
namespace AM_Presets {

using PresetType = int;
constexpr PresetType kNoPreset = 0;
constexpr PresetType kH2p = 1;
constexpr PresetType kNksf = 2;
constexpr PresetType kAupreset = 3;
constexpr PresetType kFxp = 4;
constexpr PresetType kVstpreset = 5;
constexpr PresetType kNksfx = 6;
constexpr PresetType kTfx = 7;

// The extension (without its dot, case-sensitive) is one the preset scan collects: h2p, aupreset, fxp,
// vstpreset, nksf, nksfx or tfx.
bool isPresetExtension(const std::filesystem::path& path);

// The type of a path's extension, or of the text itself when it has none ("h2p", ".h2p" and "x/y.h2p"
// all give 1); case-sensitive. NKS files give 0: the database keeps no rows of them.
PresetType presetTypeFromExtension(const std::filesystem::path& pathOrExtension);
// The type of an extension given as text, with or without its dot ("h2p" and ".h2p" give 1); case-sensitive.
// For a walk's every file name: no path is built to split it.
PresetType presetTypeOfExtension(std::string_view extension);

// The extension of a type with its dot (2 and 6 included); "" for any other value.
const char* presetTypeExtension(PresetType type);

// False when the file name begins with "._" (the resource forks macOS leaves on foreign volumes).
bool isNotAppleDoubleFile(const std::filesystem::path& path);

// A ".h2p" file that is not such a resource fork.
bool isH2pPresetFile(const std::filesystem::path& path);

} // namespace AM_Presets
