/*
 * Keeps the ordered list and the hashed set in step: whatever changes one changes the other, and
 * the set decides whether a file is selected.
 */
#include "presets/library/PresetSelection.h"

#include <algorithm>

void PresetSelection::clear() {
    ordered.clear();
    index.clear();
}

bool PresetSelection::add(const std::filesystem::path& file) {
    if (!index.insert(file).second) return false;
    ordered.push_back(file);
    return true;
}

void PresetSelection::assignOne(const std::filesystem::path& file) {
    clear();
    add(file);
}

bool PresetSelection::remove(const std::filesystem::path& file) {
    if (index.erase(file) == 0) return false;
    ordered.erase(std::find(ordered.begin(), ordered.end(), file));
    return true;
}

void PresetSelection::removeLast() {
    if (ordered.empty()) return;
    // The set goes first, while back() still names the file.
    index.erase(ordered.back());
    ordered.pop_back();
}
