#pragma once

#include <cstddef>
#include <filesystem>
#include <unordered_set>
#include <vector>

// The presets selected in a preset list, by file, in the order they were selected, with a hashed set of
// the same files beside the order: "is it selected?" is asked for every row painted and for every preset
// of a range click, so it must not walk a selection of thousands. A file is selected at most once.
// [GUI thread]
class PresetSelection {
public:
    using Paths = std::vector<std::filesystem::path>;
    // Hashes a file as its equality compares it (by elements).
    struct Hash {
        std::size_t operator()(const std::filesystem::path& file) const {
            return std::filesystem::hash_value(file);
        }
    };

    const Paths& paths() const { return ordered; }
    Paths::const_iterator begin() const { return ordered.begin(); }
    Paths::const_iterator end() const { return ordered.end(); }
    bool empty() const { return ordered.empty(); }
    std::size_t size() const { return ordered.size(); }
    const std::filesystem::path& back() const { return ordered.back(); }
    bool contains(const std::filesystem::path& file) const { return index.contains(file); }

    void clear();
    // Appends `file` unless it is selected already; true when it was added.
    bool add(const std::filesystem::path& file);
    // The selection becomes `file` alone.
    void assignOne(const std::filesystem::path& file);
    // Takes `file` out; true when it was selected.
    bool remove(const std::filesystem::path& file);
    void removeLast();
    // Takes out every file `drop` answers true for, keeping the order of the others.
    template <class Predicate> void removeIf(Predicate drop) {
        std::erase_if(ordered, [this, &drop](const std::filesystem::path& file) {
            if (!drop(file)) return false;
            index.erase(file);
            return true;
        });
    }
    // Lets `change` rewrite every selected file in place (a folder that moved); files that become equal
    // are kept once.
    template <class Change> void rewrite(Change change) {
        Paths old;
        old.swap(ordered);
        index.clear();
        for (std::filesystem::path& file : old) {
            change(file);
            add(file);
        }
    }

private:
    Paths ordered;
    std::unordered_set<std::filesystem::path, Hash> index;
};
