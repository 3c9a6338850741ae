/*
 * Builds the library folders whose content comes from the preset database and hangs them below the
 * list's root. addVirtualFolders is the way in: it takes the tag catalogue from the database's
 * view and has the create functions turn groups and tags into folders, each handed to its parent
 * as a unique_ptr. The root therefore ends up owning the whole branch. The folders' order below
 * the root is the order of the adoptChild calls.
 */
#include "presets/library/PresetLibraryTree.h"

#include "presets/db/AM_FolderCacheNode.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetAuthorFolder.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetFavouriteFolder.h"
#include "presets/library/PresetListDatabase.h"
#include "presets/library/PresetSearchFolder.h"
#include "presets/library/PresetTagFolder.h"

namespace {

constexpr const char* kTagsFolderIcon = "BrowserIcon-TagsFolder";

std::unique_ptr<PresetFolder> notDraggable(std::unique_ptr<PresetFolder> folder) {
    // Null passes through, so the result of a lookup for a group the catalogue lacks can be
    // wrapped without a check.
    if (folder != nullptr) folder->setDraggable(false);
    return folder;
}

std::unique_ptr<PresetFolder> tagGroupFolder(const AM_Tags::TagGroup& group) {
    auto folder = std::make_unique<PresetVirtualFolder>(group.name, kTagsFolderIcon);
    for (const AM_Tags::Tag& tag : group.tags)
        folder->adoptChild(std::make_unique<PresetTagFolder>(tag, false));
    return folder;
}

// "Tags": "Categories", "Features" and "Character" when the catalogue has them, and the untagged presets.
std::unique_ptr<PresetFolder> createTagsFolder(const AM_Tags::Description& catalogue) {
    auto tags = notDraggable(std::make_unique<PresetVirtualFolder>("Tags", kTagsFolderIcon));
    tags->adoptChild(notDraggable(createCategoriesFolder(catalogue)));
    tags->adoptChild(notDraggable(createTagGroupFolder(catalogue, "Features")));
    // Not wrapped like its neighbours, so this folder keeps the draggability it was built with.
    tags->adoptChild(createTagGroupFolder(catalogue, "Character"));
    tags->adoptChild(notDraggable(std::make_unique<PresetUntaggedFolder>("[no Tags]")));
    return tags;
}

} // namespace

std::unique_ptr<PresetFolder> createFavouritesFolder(const AM_Tags::Description& catalogue) {
    auto favourites = std::make_unique<PresetFavouriteParentFolder>();
    const AM_Tags::TagGroup* group = favouritesGroupOf(catalogue);
    // The count includes mark 0, which the loop leaves out: a group of 4 tags gives folders for
    // marks 1, 2 and 3. With one tag, or without the group, the loop does not run and the parent
    // stays empty.
    const std::size_t marks = group != nullptr ? group->tags.size() : 0;
    for (std::size_t mark = 1; mark < marks; ++mark)
        favourites->adoptChild(std::make_unique<PresetFavouriteFolder>(static_cast<int>(mark)));
    return favourites;
}

std::unique_ptr<PresetFolder> createTagGroupFolder(const AM_Tags::Description& catalogue,
                                                   const std::string& groupName) {
    const AM_Tags::TagGroup* group = catalogue.findGroupByName(groupName, AM_Tags::compareExactly);
    return group != nullptr ? tagGroupFolder(*group) : nullptr;
}

std::unique_ptr<PresetFolder> createCategoriesFolder(const AM_Tags::Description& catalogue) {
    auto folder = std::make_unique<PresetVirtualFolder>("Categories", kTagsFolderIcon);
    const AM_Tags::TagGroup* categories = catalogue.findGroupByName("Categories", AM_Tags::compareExactly);
    // A missing group gives an empty folder here, where createTagGroupFolder gives null.
    if (categories == nullptr) return folder;
    for (const AM_Tags::TagGroup* group : catalogue.getSubGroups(*categories)) {
        // A sub-group without a name is left out together with its tags, in both layouts.
        if (group->name.empty()) continue;
        // Two sub-groups with 3 and 2 tags become two folders here; without displaysGroups their
        // five tag folders hang directly below "Categories".
        if (catalogue.displaysGroups) {
            folder->adoptChild(tagGroupFolder(*group));
            continue;
        }
        for (const AM_Tags::Tag& tag : group->tags)
            folder->adoptChild(std::make_unique<PresetTagFolder>(tag, false));
    }
    return folder;
}

void addVirtualFolders(ModulePresetList& list) {
    PresetRootFolder* root = list.getRootFolder();
    // This copy of the pointer holds the database while the view below refers to it.
    const std::shared_ptr<AM_Presets::Database> database = list.getDatabase();
    if (root == nullptr || database == nullptr) return;
    const AM_Presets::DatabaseView view(*database);
    root->adoptChild(std::make_unique<PresetSearchFolder>(PresetSearchListKind::history));
    root->adoptChild(std::make_unique<PresetSearchFolder>(PresetSearchListKind::saved));
    // Has to follow the two search folders, which must be in the tree to be filled. While the view
    // has no published folders, they stay empty for now.
    if (view.publishedFolders() != nullptr) list.searchesChanged(*database);

    const AM_Tags::Description& catalogue = view.tagCatalogue();
    root->adoptChild(notDraggable(std::make_unique<PresetBankParentFolder>()));
    // "Favourites" drags with Shift only (a favourites file of every mark); it answers that itself.
    root->adoptChild(createFavouritesFolder(catalogue));
    // Mark 0 gets its folder beside "Favourites", not in it, which is why createFavouritesFolder
    // starts at 1.
    root->adoptChild(std::make_unique<PresetFavouriteFolder>(0));
    // With one group or none the whole branch is left out, the folder of untagged presets
    // included.
    if (catalogue.groups.size() > 1) root->adoptChild(createTagsFolder(catalogue));
    root->adoptChild(notDraggable(std::make_unique<PresetAuthorParentFolder>()));
    if (list.getPreferences().get(PresetBrowserPreference::duplicateNamesFolder))
        root->adoptChild(notDraggable(std::make_unique<PresetDoubleNameFolder>("Duplicate Names")));
}
