#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AudioModulesFrame/core/AM_Object.h"

struct ProcessDescription;

// One node of the wavetable files found under the user's wavetables folder. The root's `name` is the
// scanned folder's absolute path, every other node's its file or folder name alone, as the bytes the file
// system gave (Linux names need not be UTF-8). A folder lists its files first, then its sub-folders, each in
// name order (see orderBefore); folders without a wavetable anywhere below are left out. Deleting the root
// frees the whole tree (the siblings in a loop, so a folder of many files costs no stack). A built tree is
// never changed again: the selectors share it read-only (AM_WaveTableLibrary).
// [one thread] While building; afterwards read-only on [any thread].
class WaveTableTree : public AM_Tree {
public:
    // What a scan counts over the whole tree: the folders and files it kept.
    struct Counts {
        int32_t folders = 0;
        int32_t files = 0;
    };
    // Folders deeper than this below the root are not entered.
    static constexpr int32_t kMaxDepth = 24;

    // "Wavetables" for the root, the name otherwise.
    const char* getName() const override;

    // Fills this fresh node from `folder` as the root of a tree: its name, its kept files and folders, and
    // the counts. A folder that cannot be read, one reached again through a symbolic link, and folders past
    // kMaxDepth give no node. [worker thread]
    void scanRoot(const std::filesystem::path& folder, Counts& counts);

    const std::string& nodeName() const { return name; }
    bool isFolder() const { return folder; }
    // The name as shown: bytes that are not UTF-8 become replacement characters.
    std::string displayName() const;
    const WaveTableTree* parentNode() const { return static_cast<const WaveTableTree*>(getParent()); }
    const WaveTableTree* firstChildNode() const { return static_cast<const WaveTableTree*>(getFirstChild()); }
    const WaveTableTree* nextSiblingNode() const {
        return static_cast<const WaveTableTree*>(getNextSibling());
    }
    // The next node of a pre-order walk of the tree below `top` (this node's children, then its next
    // siblings, then its parent's), null after the last. Walks by the links alone.
    const WaveTableTree* nextInWalk(const WaveTableTree* top) const;

    // The root's path joined with the names down to this node (the root's own `name` for the root).
    std::filesystem::path getFullPath() const;
    // Empty for the root, the names below the root joined otherwise.
    std::string getRelativePath() const;
    // The first node in pre-order whose full path equals `path`, null when none does.
    static const WaveTableTree* findByFullPath(const WaveTableTree* root, const std::filesystem::path& path);

    // Whether one of the four wavetable extensions (".wav", ".WAV", ".zim", ".ZIM", compared as they
    // stand) ends `fileName`.
    static bool isWavetableName(const std::string& fileName);
    // The name order: each name upper-cased per code point and decomposed (NFD), then compared with the
    // collation of the process's locale as the host left it; bytes that are not UTF-8 count as
    // replacement characters, and names that collate alike keep their byte order.
    static bool orderBefore(const std::string& a, const std::string& b);

private:
    // `depth`: this folder's level below the root; `visited`: the real paths of the folders above.
    void scanFolder(const std::filesystem::path& path, int32_t depth,
                    std::vector<std::filesystem::path>& visited, Counts& counts);

    std::string name;
    bool folder = false;
};

// The wavetables every selector of the process shares: one tree, built on first use and replaced whole by a
// rebuild, so that what a selector holds (a snapshot, menu paths) never points into a freed tree, and the
// process-wide large-collection flag. [GUI thread]
namespace AM_WaveTableLibrary {

// More folders or files than these switch every selector to the two-level menus for the rest of the
// process.
constexpr int32_t kLargeFolderCount = 120;
constexpr int32_t kLargeFileCount = 8000;

// The tree as it stands, null before the first build.
std::shared_ptr<const WaveTableTree> current();
// The tree, built first when there is none: the wavetables folder of `identity` (made when missing); an
// empty root when there is no such folder.
std::shared_ptr<const WaveTableTree> ensure(const ProcessDescription* identity);
// Builds a new tree and swaps it in, whether or not one exists.
std::shared_ptr<const WaveTableTree> rebuild(const ProcessDescription* identity);
// A tree of `folder` alone (an empty root without one), and whether it makes the collection large.
std::shared_ptr<const WaveTableTree> scan(const std::optional<std::filesystem::path>& folder, bool& large);
bool isLargeCollection();
// The wavetables folder of `identity`, made when missing; nothing when there is no data folder.
std::optional<std::filesystem::path> wavetablesFolder(const ProcessDescription* identity);

} // namespace AM_WaveTableLibrary
