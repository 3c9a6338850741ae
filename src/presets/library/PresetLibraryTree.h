#pragma once

#include <memory>
#include <string>

#include "presets/library/PresetFolder.h"

namespace AM_Tags {
class Description;
}

class ModulePresetList;

// The folders of the library "Presets" whose content the preset database computes, hung below the root
// after the domain folders "Local", "User" and "Factory", in this order: "Search History", "Saved
// Searches", "Bank", "Favourites" (one folder per favourite mark), "Junk", "Tags" (only when the tag
// catalogue has more than one group), "Author" and, with the preference "Duplicate Names Folder",
// "Duplicate Names". Every one starts collapsed; the list's expansion level applies afterwards.
// [GUI thread] for everything here.

// Adds the folders to the tree of `list`, which has its database; the search folders fill at once when
// the database's folder cache is loaded (else when the database is ready).
void addVirtualFolders(ModulePresetList& list);

// "Favourites" with one folder per mark 1 to n - 1, n being the number of tags of the catalogue's
// favourites group (`favouritesGroupOf`).
std::unique_ptr<PresetFolder> createFavouritesFolder(const AM_Tags::Description& catalogue);
// The group `groupName` (compared exactly) with one tag folder per tag in catalogue order; null when the
// catalogue has no such group.
std::unique_ptr<PresetFolder> createTagGroupFolder(const AM_Tags::Description& catalogue,
                                                   const std::string& groupName);
// "Categories": with the catalogue's displaysGroups one group folder per sub-group of "Categories",
// otherwise the tags of all its sub-groups in one run; empty without a "Categories" group.
std::unique_ptr<PresetFolder> createCategoriesFolder(const AM_Tags::Description& catalogue);
