#include "presets/files/AM_PresetTypes.h"

#include <array>
#include <string_view>

namespace AM_Presets {

namespace {

// Row n holds the extension of type n.
constexpr std::array<const char*, 8> kExtensions = {"",     ".h2p",       ".nksf",  ".aupreset",
                                                    ".fxp", ".vstpreset", ".nksfx", ".tfx"};

// Types the preset database indexes; NKS files are collected by the scan but not kept.
constexpr PresetType kIndexedTypes[] = {kH2p, kAupreset, kFxp, kVstpreset, kTfx};

} // namespace

bool isPresetExtension(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    if (extension.empty()) return false;
    for (std::size_t type = 1; type < kExtensions.size(); ++type)
        if (extension == kExtensions[type]) return true;
    return false;
}

PresetType presetTypeFromExtension(const std::filesystem::path& pathOrExtension) {
    std::string extension = pathOrExtension.extension().string();
    if (extension.empty()) extension = pathOrExtension.string();
    return presetTypeOfExtension(extension);
}

PresetType presetTypeOfExtension(std::string_view extension) {
    // Compared without the dot, which the text may or may not carry.
    if (extension.starts_with('.')) extension.remove_prefix(1);
    for (const PresetType type : kIndexedTypes)
        if (extension == kExtensions[static_cast<std::size_t>(type)] + 1) return type;
    return kNoPreset;
}

const char* presetTypeExtension(PresetType type) {
    if (type < 0 || type >= static_cast<PresetType>(kExtensions.size())) return "";
    return kExtensions[static_cast<std::size_t>(type)];
}

bool isNotAppleDoubleFile(const std::filesystem::path& path) {
    return !std::string_view(path.filename().native()).starts_with("._");
}

bool isH2pPresetFile(const std::filesystem::path& path) {
    return path.extension() == ".h2p" && isNotAppleDoubleFile(path);
}

} // namespace AM_Presets
