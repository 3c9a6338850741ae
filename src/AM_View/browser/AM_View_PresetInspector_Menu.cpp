// The inspector's tag menu and what its entries do to the current preset: remove or set a tag, write the
// group's text back to the core, make a search of the preset's tags.
//
// The actions hold tag IDs and reach the inspector through its lifetime pointer: the inspector may be
// rebuilt (a database notice) or gone while the menu is open.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_Menu.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/browser/AM_View_PresetInspector.h"
#include "AM_View/browser/AM_View_TagFilter.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFolder.h"
#include "presets/library/PresetLibraryDoor.h"

namespace {

using InspectorSelf = std::shared_ptr<AM_View_PresetInspector*>;

// This is a bit to test with &, not a value to compare: modifiers 3 also count, since 3 & 2 is 2.
constexpr uint32_t kInspectorSecondaryPress = 2;

// Runs `work` on the inspector while it exists.
template <class Work> AM_Menu::Action::Callback onInspector(const InspectorSelf& self, Work work) {
    // The entry copies the shared pointer, so the slot outlives the inspector. The raw pointer in
    // it is read when the entry runs, not when the menu is built; a null there makes the choice do
    // nothing.
    return [self, work = std::move(work)] {
        if (AM_View_PresetInspector* inspector = *self) work(*inspector);
    };
}

// The tags the meta lists under `group`'s ID.
const std::vector<int64_t>* inspectorMetaTags(const AM_Presets::PresetMeta* meta, int64_t group) {
    // No meta and no entry for the group both give null, which callers read as no tags held. A
    // non-null result points into `meta` and is valid just as long as that object.
    if (meta == nullptr) return nullptr;
    const auto found = meta->tags.find(group);
    return found != meta->tags.end() ? &found->second : nullptr;
}

// With no meta to read the answer is false, so the items then appear unchecked.
bool inspectorMetaHolds(const AM_Presets::PresetMeta* meta, int64_t group, int64_t tag) {
    const std::vector<int64_t>* tags = inspectorMetaTags(meta, group);
    return tags != nullptr && std::find(tags->begin(), tags->end(), tag) != tags->end();
}

// What the menu's items may do with the current preset.
struct InspectorTagAccess {
    bool ready = false;    // the database answers: any item may act
    bool taggable = false; // its file keeps tags: an unchecked item may set one
};

// A checked item takes its tag away, an unchecked one sets it; a preset whose file keeps no tags shows
// its tags but offers none to set, where a choice would do nothing.
void addInspectorTagItems(AM_Menu::Menu& menu, const AM_Tags::TagGroup& group,
                          const AM_Presets::PresetMeta* meta, InspectorTagAccess access, bool altNames,
                          const InspectorSelf& self) {
    for (const AM_Tags::Tag& tag : group.tags) {
        // The state is fixed while the menu is built. The action below captures it, so a choice
        // does what the mark on the item promised, even if the tags change while the menu is open.
        const bool checked = inspectorMetaHolds(meta, group.tagGroupID, tag.tagID);
        // Both branches name a string kept in the tag, so the reference binds to it without a
        // copy. A tag with no alternative name falls back to its own.
        const std::string& title = altNames && !tag.altNames.empty() ? tag.altNames.front() : tag.name;
        AM_Menu::Action* item = menu.addAction(
            title, onInspector(self, [id = tag.tagID, checked](AM_View_PresetInspector& inspector) {
                if (checked)
                    inspector.removeTag(id);
                else
                    inspector.setTag(id);
            }));
        item->flags |= kMenuCheckable | (checked ? kMenuChecked : 0u);
        // With a ready database and a file that keeps no tags, a checked item stays enabled and an
        // unchecked one is greyed. Without a ready database both are greyed.
        item->setEnabled(access.ready && (checked || access.taggable));
    }
}

// The description owns the group, so the pointer must not be kept past it. An unknown ID gives
// null, which the callers test.
const AM_Tags::TagGroup* inspectorGroupById(const AM_Tags::Description& tags, int64_t id) {
    for (const auto& group : tags.groups)
        if (group->tagGroupID == id) return group.get();
    return nullptr;
}

bool isInspectorRootPath(ModulePresetList& list, const std::string& path) {
    PresetRootFolder* root = list.getRootFolder();
    // An empty path and a missing root both count as the root, so createSearchFromTags then
    // searches without a path limit.
    if (path.empty() || root == nullptr || path == root->getPath()) return true;
    // Comparing folders rather than text also catches a path that is spelled differently from the
    // root's own but resolves to it.
    return root->findFolderByPath(path, true) == root;
}

} // namespace

// A tag button opens the menu with its remove entry, a section header opens it for the whole
// group, and other controls get the default answer.
AM_View_MenuDelegate::Answer AM_View_PresetInspector::showMenu(AM_ViewControl& control, AM_Point point,
                                                               uint32_t modifiers) {
    if ((modifiers & kInspectorSecondaryPress) == 0) return {};
    if (auto* button = dynamic_cast<TagButton*>(&control)) {
        showTagMenu(point, button->getText(), button->tagId, true, button->groupId);
        return {true, false};
    }
    for (const Section& section : tagSections) {
        if (section.header != &control) continue;
        const AM_Tags::Description* tags = catalogue();
        // A section knows its group by name, while the menu works with IDs. The exact lookup makes
        // the change; a name the catalogue lacks opens no menu.
        const AM_Tags::TagGroup* group =
            tags != nullptr ? tags->findGroupByName(section.group, AM_Tags::compareExactly) : nullptr;
        if (group == nullptr) return {};
        // The empty name and the zero are fillers: showTagMenu reads neither when isTag is false.
        showTagMenu(point, {}, 0, false, group->tagGroupID);
        return {true, false};
    }
    return {};
}

void AM_View_PresetInspector::showTagMenu(AM_Point point, const std::string& tagName, int64_t tag, bool isTag,
                                          int64_t groupId) {
    ModulePresetList* list = presetList();
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // The check for a current preset must stay ahead of the dereferences of getCurrentPresetId()
    // below.
    if (list == nullptr || services == nullptr || !list->getCurrentPresetId()) return;
    const bool ready = list->hasDatabase() && list->isDatabaseReady();
    const InspectorTagAccess access{ready, list->tags().canTagPreset(*list->getCurrentPresetId())};
    AM_Menu::Menu menu;
    if (isTag) {
        // The tag name goes in as an argument and not as part of the format string, so braces in a
        // name are printed as they are.
        menu.addAction(fmt::format("Remove Tag '{tagName}'", fmt::arg("tagName", tagName)),
                       onInspector(lifetime,
                                   [tag](AM_View_PresetInspector& inspector) { inspector.removeTag(tag); }))
            ->setEnabled(ready);
        menu.addSeparator();
    }
    menu.addAction("Create Search from Tags",
                   onInspector(lifetime,
                               [](AM_View_PresetInspector& inspector) { inspector.createSearchFromTags(); }))
        ->setEnabled(ready);
    menu.addSeparator();
    // The meta stays empty while the database is unusable; the items are then still listed, but
    // unchecked and with counts of 0. It is declared here because `shown` points into it for the
    // rest of the method.
    std::optional<AM_Presets::PresetMeta> meta;
    if (list->isDatabaseUsable()) meta = PresetLibraryDoor(*list).presetMeta(*list->getCurrentPresetId());
    const AM_Tags::Description* tags = catalogue();
    const AM_Tags::TagGroup* group = tags != nullptr ? inspectorGroupById(*tags, groupId) : nullptr;
    if (group != nullptr) {
        const std::vector<const AM_Tags::TagGroup*> subGroups = tags->getSubGroups(*group);
        const AM_Presets::PresetMeta* shown = meta ? &*meta : nullptr;
        for (const AM_Tags::TagGroup* sub : subGroups) {
            // Without displayed groups the sub-groups' tags run together in one flat list under
            // their alternative names. Otherwise each sub-group gets its own submenu with the
            // number of tags held: a sub-group "Bass" with two of them reads "Bass (2)".
            if (!tags->displaysGroups) {
                addInspectorTagItems(menu, *sub, shown, access, true, lifetime);
                continue;
            }
            const std::vector<int64_t>* held = inspectorMetaTags(shown, sub->tagGroupID);
            AM_Menu::Menu subMenu(nullptr,
                                  fmt::format("{} ({})", sub->name, held != nullptr ? held->size() : 0));
            addInspectorTagItems(subMenu, *sub, shown, access, false, lifetime);
            menu.addSubMenu(std::move(subMenu));
        }
        // A group without sub-groups carries its tags itself, so they go straight into the menu.
        if (subGroups.empty()) addInspectorTagItems(menu, *group, shown, access, false, lifetime);
    }
    services->showObjectMenu(point, std::move(menu));
}

// ---- The menu's operations

void AM_View_PresetInspector::removeTag(int64_t tag) {
    // Nothing is rebuilt here: the method leaves refreshPending and the tag ID behind for later.
    // Both are set after the list call, so they override what that call may have left in them.
    // With no list or preset they stay as they were.
    ModulePresetList* list = presetList();
    if (list == nullptr || !list->getCurrentPresetId()) return;
    refreshSuspended = true;
    list->tags().removePresetTag(*list->getCurrentPresetId(), tag, true);
    refreshSuspended = false;
    refreshPending = true;
    pendingTagID = tag;
}

// Leaves the same marks as removeTag, whether the list took the tag or refused it, because the
// result of the call is not looked at.
void AM_View_PresetInspector::setTag(int64_t tag) {
    ModulePresetList* list = presetList();
    if (list == nullptr || !list->getCurrentPresetId()) return;
    refreshSuspended = true;
    // The list applies the group rules and tells the user of a refusal itself.
    list->tags().setPresetTag(*list->getCurrentPresetId(), tag, 2);
    refreshSuspended = false;
    refreshPending = true;
    pendingTagID = tag;
}

void AM_View_PresetInspector::writeGroupText(int64_t tag) {
    ModulePresetList* list = presetList();
    const AM_Tags::Description* tags = catalogue();
    if (list == nullptr || tags == nullptr || !list->isDatabaseUsable() || !list->getCurrentPresetId())
        return;
    const AM_Tags::TagGroup* group = tags->findGroupForTag(tag);
    if (group == nullptr) return;
    const AM_Presets::PresetMeta meta = PresetLibraryDoor(*list).presetMeta(*list->getCurrentPresetId());
    std::vector<int64_t> held;
    // Sibling groups share one text, so the tags of all groups under the same parent are gathered
    // in catalogue order. Two siblings holding two and one tags give three names.
    if (group->parentID) {
        for (const auto& other : tags->groups)
            if (other->parentID == group->parentID)
                if (const std::vector<int64_t>* own = inspectorMetaTags(&meta, other->tagGroupID))
                    held.insert(held.end(), own->begin(), own->end());
    } else if (const std::vector<int64_t>* own = inspectorMetaTags(&meta, group->tagGroupID)) {
        held = *own;
    }
    // The parent is tested first: a group that has one goes to the category port even if it is
    // named "Features".
    const int32_t port = group->parentID             ? kPortCategory
                         : group->name == "Features" ? kPortFeatures
                                                     : kPortCharacter;
    writeToPort(port, tags->joinTagNames(held));
}

void AM_View_PresetInspector::writeToPort(int32_t port, const std::string& text) {
    // A text parameter is read to its full length: the text goes in a buffer of that length, cut to fit.
    const ParamInfo* info = getParamInfo(port);
    // A maxValue of 64 gives 64 bytes, which hold at most 63 characters and the closing zero.
    // Without a usable length the buffer is made to fit the text. Either way room is at least 1,
    // so room - 1 below cannot wrap.
    const std::size_t room = info != nullptr && info->maxValue >= 1.0f
                                 ? static_cast<std::size_t>(info->maxValue)
                                 : text.size() + 1;
    // The zero fill supplies the terminator, since std::string::copy writes none.
    std::vector<char> buffer(room, '\0');
    text.copy(buffer.data(), std::min(text.size(), room - 1));
    // The float pointer just carries the address of the characters; they are not numbers.
    setValueFromUser(port, reinterpret_cast<const float*>(buffer.data()));
}

void AM_View_PresetInspector::createSearchFromTags() {
    ModulePresetList* list = presetList();
    if (list == nullptr || !list->getCurrentPresetId() || !list->isDatabaseUsable()) return;
    const PresetLibraryDoor library(*list);
    const AM_Tags::Description* tags = catalogue();
    if (tags == nullptr) return;
    const AM_Presets::PresetMeta meta = library.presetMeta(*list->getCurrentPresetId());
    std::vector<int64_t> all;
    for (const auto& [group, held] : meta.tags)
        all.insert(all.end(), held.begin(), held.end());
    // A preset without tags skips the message about the group, but the search below still runs
    // with an empty tag list.
    if (!meta.tags.empty()) {
        const AM_Tags::TagGroup* first = inspectorGroupById(*tags, meta.tags.begin()->first);
        AM_ViewControlHost* host = getControlHost();
        AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
        if (first != nullptr && first->parentID && root != nullptr) {
            // The message takes a writable data pointer, so it gets a local copy of the name,
            // which lives until the end of this block.
            std::string shortName = list->getShortName();
            root->sendMessage(0, kMessageOpenTagGroup, static_cast<int32_t>(first->tagGroupID),
                              shortName.data());
        }
    }
    const std::string& display = list->getDisplayFolderPath();
    // No path means no limit to a folder. A display folder "Bass" becomes the pattern "Bass*".
    const std::optional<std::string> path =
        isInspectorRootPath(*list, display) ? std::nullopt : std::optional<std::string>(display + "*");
    // The browser adopts the search its list shows, as one picked in the tree.
    library.search("", all, {}, path, nullptr);
}
