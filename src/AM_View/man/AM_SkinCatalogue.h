#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One skin the user can choose: its script, its name and the image set its graphics come from (0 for skins
// that use the default images).
struct AM_SkinEntry {
    std::filesystem::path script;
    std::string name;
    int32_t imagePathIndex = 0;
    bool hasEditorSetup = false;
};

// The skins of one editor in the order they were found, at most one per script. [GUI thread]
class AM_SkinCatalogue {
public:
    // Appends an entry unless one with the same script exists.
    void add(const std::filesystem::path& script, const char* name, int32_t imagePathIndex,
             bool hasEditorSetup);
    // The first entry named `name` (exactly), null for none or a null name.
    const AM_SkinEntry* findByName(const char* name) const;
    // The first entry of image set `imagePathIndex`: the theme that brought that set.
    const AM_SkinEntry* findByImageSet(int32_t imagePathIndex) const;
    // The first entry whose script the default-skin file names by `fileName`: scripts of the scripts folder
    // are listed by their full path and named by their file name alone.
    const AM_SkinEntry* findByScriptName(const std::string& fileName) const;
    // Null outside 0 .. size() - 1.
    const AM_SkinEntry* get(int32_t index) const;
    int32_t size() const { return static_cast<int32_t>(entries.size()); }
    bool empty() const { return entries.empty(); }

private:
    std::vector<AM_SkinEntry> entries;
};
