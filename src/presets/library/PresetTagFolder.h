#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "presets/library/PresetQueryFolder.h"

namespace AM_Tags {
struct Tag;
}

// The presets that carry one tag of the tag catalogue, in the display scope (junk only with "ShowJunk").
// Presets dropped here get the tag: added beside the tags they have, or, as a change, in place of the other
// tags of its group (of every sibling sub-group, for a tag of a sub-group). [GUI thread] for everything.
class PresetTagFolder : public PresetQueryFolder {
public:
    // Named after the tag, or after its first alternative name when `alternativeName` is set and it has
    // one.
    PresetTagFolder(const AM_Tags::Tag& tag, bool alternativeName);

    // "Add Tag %1" or "Change Tag To %1" for the ".h2p" presets the tree knows, as many as lack the tag;
    // "Preset(s) ha(s/ve) already Tag %1" with no operation when all of them carry it.
    AM_DragDrop::DropAction getDropAction(AM_DragDrop::Session& session) override;
    // Gives the dropped presets the tag (a change drop removes the competing tags first); true when any
    // preset was tagged.
    bool performDrop(AM_DragDrop::Session& session) override;
    std::string getRemoveLabel() override;
    // Takes the tag off the ".h2p" presets among `items` (ready database only) and rewrites their headers.
    void removeFromPresets(const std::vector<PresetListItem*>& items) override;
    AM_Graphic* getIcon(AM_PresetListOwner& owner, bool wantIcon) override;
    // Only the children that hold presets.
    std::vector<PresetFolder*> getChildren() override;
    int getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
    std::optional<int64_t> getTagID() override { return tagID; }

private:
    // Before a change drop: the tags that the dropped tag replaces leave `paths`.
    void removeCompetingTags(ModulePresetList& list, const std::vector<std::filesystem::path>& paths);

    int64_t tagID;
};

// The presets without a tag that marks a preset as tagged (above 19999) in the display scope. Presets
// dropped here lose every catalogue tag; their favourite marks stay. [GUI thread] for everything.
class PresetUntaggedFolder : public PresetQueryFolder {
public:
    explicit PresetUntaggedFolder(std::string folderName) : PresetQueryFolder(std::move(folderName)) {}

    // "Remove All Tags" for the dropped presets that carry a catalogue tag.
    AM_DragDrop::DropAction getDropAction(AM_DragDrop::Session& session) override;
    bool performDrop(AM_DragDrop::Session& session) override;
    AM_Graphic* getIcon(AM_PresetListOwner& owner, bool wantIcon) override;
    int getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
};

// The presets in the display scope whose name another preset of the library has too (names compared
// exactly). Its count is the number of presets it lists. [GUI thread] for everything.
class PresetDoubleNameFolder : public PresetQueryFolder {
public:
    explicit PresetDoubleNameFolder(std::string folderName) : PresetQueryFolder(std::move(folderName)) {}

    AM_Graphic* getIcon(AM_PresetListOwner& owner, bool wantIcon) override;
    int getPresetCount() override;
    std::vector<PresetListItem> getPresets() override;
    // Nothing: a preset saved or removed makes other presets' names repeat or not.
    std::optional<std::vector<PresetListItem>> getPresetsAmong(const std::vector<int64_t>&) override {
        return std::nullopt;
    }
    void onFolderListChanged() override;
    // Tags do not change which names repeat.
    void onTagsChanged(int first, int second) override;
    // Only a renamed preset (field 4) changes which names repeat.
    void onPresetFieldChanged(int field) override;
};
