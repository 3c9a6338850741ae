#pragma once

#include <memory>
#include <string>
#include <vector>

#include "presets/library/PresetFolder.h"

class AM_PresetListOwner;

// One child of the "Author" or "Bank" branch: the presets of the display folder whose author (field 1) or
// bank (field 7) is its value, or, for the empty value, those without one ("[no Author]", "[no Bank]").
// Presets dropped onto it take its value; a value folder of the same branch dropped onto it merges into
// it. Renaming it renames the value in every preset; its delete action removes the value from the presets
// it lists. Only ".h2p" presets take part. Made by its branch's parent only. [GUI thread] for everything.
class PresetMetaDataFolder : public PresetFolderWithCountInName {
public:
    PresetMetaDataFolder(int field, std::string value);

    int getField() const { return field; }
    // The value this folder stands for; empty for the folder of the presets without one.
    const std::string& getValue() const { return value; }
    bool isNoValueFolder() const { return value.empty(); }

    AM_DragDrop::DropAction getDropAction(AM_DragDrop::Session& session) override;
    bool performDrop(AM_DragDrop::Session& session) override;
    AM_Graphic* getIcon(AM_PresetListOwner& owner, bool wantIcon) override;
    bool canRename() override { return !isNoValueFolder(); }
    bool canRunDeleteAction() override { return !isNoValueFolder(); }
    const char* getDeleteLabel() override;
    int getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
    std::optional<std::vector<PresetListItem>>
    getPresetsAmong(const std::vector<int64_t>& presetIDs) override;
    void updatePathAndLevel() override;
    void onDatabaseReady() override { markCountStale(); }
    void onTagsChanged(int, int) override { markCountStale(); }
    void onFolderSelected() override { markCountStale(); }
    void onFoldersChanged() override { markCountStale(); }
    void onPresetRowsChanged() override { markCountStale(); }
    // Renames the value in every preset (asking first when the new value exists); refused for a name
    // `validateFolderName` or `acceptsTypedMetaValue` refuses.
    void rename(AM_PresetListOwner* owner, const std::string& newName) override;
    // The delete label removes the value from the presets this folder lists.
    bool performMenuAction(const std::string& action, const std::vector<std::string>& arguments) override;

private:
    void markCountStale();
    // The folder's presets, or (with `among`) those among its rows.
    std::vector<PresetListItem> listPresets(const std::vector<int64_t>* among);
    // The ".h2p" presets among `paths` that a drop would change: those the list's folders hold, or for
    // the folder without a value those that have a value.
    int countChangeablePresets(ModulePresetList& list, const std::vector<std::filesystem::path>& paths);

    int field;
    std::string value;
    std::string condition;
    std::string dropActionText;
    // Lets a drop find out whether the folder outlived the rebuild its own change set off.
    std::shared_ptr<bool> lifetime = std::make_shared<bool>(true);
};

// The name shown for the presets without a value of `field`: "[no Bank]" for field 7, "[no Author]"
// otherwise. [any thread]
const char* noMetaValueLabel(int field);

// Whether a typed folder name may be used: a name holding "/" or "\" is refused, and the user is told
// ("Invalid Characters") through `owner` when there is one. [GUI thread]
bool validateFolderName(AM_PresetListOwner* owner, const std::string& name);

// Whether a typed author or bank value may be used: `validateFolderName`, and never an empty or blank
// value (as a rename it would take the value from every preset that has it), refused with a log line.
// [GUI thread]
bool acceptsTypedMetaValue(AM_PresetListOwner* owner, const std::string& value);
