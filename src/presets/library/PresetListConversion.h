#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ModulePresetList;
class PresetListItem;

// Converting a selection of presets into the save format the editor holds, for one preset list that holds
// it: each preset is loaded into the plug-in and saved again under its own name.
class PresetListConversion {
public:
    // `list` holds this and outlives it. [GUI thread]
    explicit PresetListConversion(ModulePresetList& list) : list(list) {}
    PresetListConversion(const PresetListConversion&) = delete;
    PresetListConversion& operator=(const PresetListConversion&) = delete;

    // Converts `items` into the save format the owner holds: each preset is loaded into the plug-in and
    // saved again under its name (over the file there). Targets that exist raise one question for all of
    // them ("Replace", "Skip" unless all exist, "Cancel") whose answer may come on a later tick. A preset
    // that does not load is not saved. Once a preset was loaded, the plug-in's state and current preset
    // from before come back; for NKS the user is told how many presets were saved. True when it ran now;
    // false for an empty selection, a format no file can be written in (".repatch", the host's own where it
    // has none) or no NKS folder (each told in a box), "Cancel" and while the question waits. [GUI thread]
    bool convertPresets(const std::vector<PresetListItem*>& items);

private:
    struct Plan;
    bool run(const Plan& plan);
    // The listed preset `presetId`, with the folder the selection was made in shown again first.
    PresetListItem* findConvertedItem(const Plan& plan, int64_t presetId);

    ModulePresetList& list;
    // Lets the answer to the question, which may come on a later tick, find out whether this still exists.
    std::shared_ptr<bool> lifetime = std::make_shared<bool>(true);
};
