#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "presets/library/PresetFolder.h"

class PresetMetaDataFolder;

// The parent of the "Author" (field 1) or "Bank" (field 7) branch: one child per distinct value the
// presets of the display folder have, in order without regard to case, then the child of the presets
// without one. The children are built when they are first asked for (a listing, a walk or a lookup going
// below the parent), not when the branch is made: each build reads the field of every preset in the
// display folder. Once built they are rebuilt whenever the database, the display folder or the field
// changes; a child whose value is still needed is kept (its expansion and count with it). Dropping presets
// or a folder onto the parent remembers their paths; the new-value action then gives them the value the
// user typed. Only ".h2p" presets take part. [GUI thread] for everything.
class PresetMetaParentFolder : public PresetFolder {
public:
    PresetMetaParentFolder(std::string name, int field);

    int getField() const { return field; }
    // The child of `value` (the empty value: the one of the presets without a value), the children built
    // first; null when none.
    PresetMetaDataFolder* findValueFolder(const std::string& value);
    // Rebuilds the children from the database; nothing without a usable database.
    void rebuildChildren();

    AM_DragDrop::DropAction getDropAction(AM_DragDrop::Session& session) override;
    // Remembers the paths of the presets or folder dropped (true when there are any); nothing is changed
    // until the new-value action runs.
    bool performDrop(AM_DragDrop::Session& session) override;
    AM_Graphic* getIcon(AM_PresetListOwner& owner, bool wantIcon) override;
    void updatePathAndLevel() override;
    void onDatabaseReady() override { refreshChildren(); }
    void onPresetFieldChanged(int changed) override;
    void onFolderSelected() override;
    void onFoldersChanged() override { refreshChildren(); }
    void onFolderListChanged() override { refreshChildren(); }
    // The branch stays visible when it has no presets.
    bool containsPresets() override { return true; }
    // The new-value action with one typed text gives the dropped presets that value (asking first when
    // presets have it already); a text `acceptsTypedMetaValue` refuses changes nothing.
    bool performMenuAction(const std::string& action, const std::vector<std::string>& arguments) override;
    // "New Author..." or "New Bank...".
    std::optional<std::string> getNewValueAction() override;
    std::vector<std::filesystem::path> getDroppedPaths() override { return droppedPaths; }

protected:
    void prepareChildren() override;

private:
    // Rebuilds the children once they were built; until then a change has nothing to follow.
    void refreshChildren();
    // The distinct non-empty values of the field in the display folder, in the children's order.
    std::vector<std::string> queryValues(ModulePresetList& list);

    int field;
    std::vector<std::filesystem::path> droppedPaths;
    bool childrenBuilt = false;
};

// "Author": the authors of the presets.
class PresetAuthorParentFolder : public PresetMetaParentFolder {
public:
    explicit PresetAuthorParentFolder(std::string name = "Author");
    // Also hands the current preset's author to the engine's "MetaA", so that open views show it.
    void onPresetFieldChanged(int changed) override;
};

// "Bank": the banks of the presets.
class PresetBankParentFolder : public PresetMetaParentFolder {
public:
    explicit PresetBankParentFolder(std::string name = "Bank");
};
