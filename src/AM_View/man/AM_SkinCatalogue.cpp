/*
 * Keeps a list of skins and searches it from the front, so the earliest added match wins. The
 * finders return pointers into the vector, which a later add can invalidate by reallocating it.
 */
#include "AM_View/man/AM_SkinCatalogue.h"

#include <algorithm>

void AM_SkinCatalogue::add(const std::filesystem::path& script, const char* name, int32_t imagePathIndex,
                           bool hasEditorSetup) {
    // Paths compare by their written form, so two spellings of one file count as two scripts.
    const bool listed = std::any_of(entries.begin(), entries.end(),
                                    [&script](const AM_SkinEntry& entry) { return entry.script == script; });
    if (listed) return;
    entries.push_back({script, name != nullptr ? name : "", imagePathIndex, hasEditorSetup});
}

const AM_SkinEntry* AM_SkinCatalogue::findByName(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const AM_SkinEntry& entry : entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

const AM_SkinEntry* AM_SkinCatalogue::findByImageSet(int32_t imagePathIndex) const {
    for (const AM_SkinEntry& entry : entries)
        if (entry.imagePathIndex == imagePathIndex) return &entry;
    return nullptr;
}

// The full listed path matches for any image set, the bare file name only for set 0.
const AM_SkinEntry* AM_SkinCatalogue::findByScriptName(const std::string& fileName) const {
    for (const AM_SkinEntry& entry : entries)
        if (entry.script.string() == fileName ||
            (entry.imagePathIndex == 0 && entry.script.filename().string() == fileName))
            return &entry;
    return nullptr;
}

const AM_SkinEntry* AM_SkinCatalogue::get(int32_t index) const {
    return index >= 0 && index < size() ? &entries[static_cast<std::size_t>(index)] : nullptr;
}
