#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>
#include <optional>

class AM_PresetListOwner;
class PresetFolder;
class PresetListFileOps;
class PresetListItem;
class PresetListSaving;
class PresetRootFolder;

// Converting a selection of presets into the save format the editor holds, for one preset list that holds
// it: each preset is loaded into the plug-in and saved again under its own name.
class PresetListConversion {
public:
    // What a conversion asks of the list that holds it: the list implements it privately, the calls named
    // as the list's own public ones (ModulePresetList.h says what each does). [GUI thread]
    class List {
    public:
        virtual AM_PresetListOwner* getOwner() const = 0;
        virtual const std::string& getName() const = 0;
        virtual const std::string& getProductName() const = 0;
        virtual const std::string& getCurrentPresetName() const = 0;
        virtual const std::string& getCurrentPresetExtension() const = 0;
        virtual const std::string& getCurrentFolderPath() const = 0;
        virtual PresetRootFolder* getRootFolder() const = 0;
        virtual void showFolder(PresetFolder* folder, bool notify) = 0;
        virtual void setCurrentPreset(const char* presetName, const char* extension,
                                      std::optional<int64_t> presetId = std::nullopt) = 0;
        virtual bool loadFile(const std::filesystem::path& file) = 0;
        virtual void notifyBrowser(int32_t message, int32_t value = 0) = 0;

    protected:
        ~List() = default;
    };

    // `list` holds this and the sibling parts, and outlives them all. [GUI thread]
    PresetListConversion(List& list, PresetListSaving& saving, PresetListFileOps& fileOps)
        : list(list), saving(saving), fileOps(fileOps) {}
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

    List& list;
    PresetListSaving& saving;
    PresetListFileOps& fileOps;
    // Lets the answer to the question, which may come on a later tick, find out whether this still exists.
    std::shared_ptr<bool> lifetime = std::make_shared<bool>(true);
};
