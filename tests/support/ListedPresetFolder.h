#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "presets/library/PresetFolder.h"
#include "presets/library/PresetListItem.h"

// A virtual folder of the list that lists the files it is given, with children of its own: a bank, tag or
// search folder as the folder view drags it.
class ListedPresetFolder : public PresetFolder {
public:
    ListedPresetFolder(std::string name, std::vector<std::filesystem::path> files)
        : PresetFolder(std::move(name)), files(std::move(files)) {}
    std::vector<PresetListItem> getPresets() override {
        std::vector<PresetListItem> items;
        for (const std::filesystem::path& file : files)
            items.emplace_back(static_cast<int64_t>(items.size()), file, getPath(), this);
        return items;
    }
    ListedPresetFolder* add(std::string childName, std::vector<std::filesystem::path> childFiles) {
        return static_cast<ListedPresetFolder*>(
            adoptChild(std::make_unique<ListedPresetFolder>(std::move(childName), std::move(childFiles))));
    }

private:
    std::vector<std::filesystem::path> files;
};
