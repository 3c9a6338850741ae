/*
 * Scans the wavetables folder into a tree of files and folders and keeps the result in one shared
 * pointer. rebuild finds the folder, scans it and replaces the pointer; ensure does so only when
 * there is no tree yet. The sorting in scanFolder fixes the order in which nextInWalk visits
 * nodes, and with it the order of menus and steps. A replaced tree lives on until its last holder
 * lets go. The globals are plain variables, so calls belong on one thread.
 */
#include "AM_View/wavetable/AM_WaveTableTree.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <locale>
#include <system_error>
#include <utility>

#include <utf8.h>
#include <utf8proc.h>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace fs = std::filesystem;

namespace {

// The key a name sorts by: upper-cased per code point, decomposed, invalid bytes as U+FFFD.
std::string wavetableSortKey(const std::string& name) {
    std::string valid;
    // Must come first, because utf8::next throws on invalid bytes.
    utf8::replace_invalid(name.begin(), name.end(), std::back_inserter(valid));
    std::string upper;
    upper.reserve(valid.size());
    for (auto at = valid.begin(); at != valid.end();) {
        const auto codePoint = static_cast<utf8proc_int32_t>(utf8::next(at, valid.end()));
        utf8::append(static_cast<char32_t>(utf8proc_toupper(codePoint)), std::back_inserter(upper));
    }
    // utf8proc allocates the result with malloc, hence std::free. "é" becomes "É" and then "E"
    // plus a combining accent, so composed and decomposed spellings get the same key. If
    // decomposing fails, the upper-cased form is used.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> decomposed(
        utf8proc_NFD(reinterpret_cast<const utf8proc_uint8_t*>(upper.c_str())), &std::free);
    return decomposed != nullptr ? std::string(reinterpret_cast<const char*>(decomposed.get())) : upper;
}

// The locale is the one the host left the process in: read, never set.
int wavetableCollate(const std::string& a, const std::string& b) {
    const auto& collate = std::use_facet<std::collate<char>>(std::locale());
    return collate.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

// Holds the key beside the node, so it is computed once per name and not at each comparison.
struct KeyedNode {
    std::string key;
    WaveTableTree* node;
};

void sortKeyed(std::vector<KeyedNode>& nodes) {
    std::sort(nodes.begin(), nodes.end(), [](const KeyedNode& a, const KeyedNode& b) {
        const int order = wavetableCollate(a.key, b.key);
        // Names with equal keys fall back to byte order, so "PAD.wav" comes before "pad.wav" and
        // the order does not depend on the directory listing. orderBefore follows the same rule.
        return order != 0 ? order < 0 : a.node->nodeName() < b.node->nodeName();
    });
}

std::shared_ptr<const WaveTableTree> gWaveTableTree;
bool gLargeWavetableCollection = false;

} // namespace

const char* WaveTableTree::getName() const {
    return getParent() == nullptr ? "Wavetables" : name.c_str();
}

std::string WaveTableTree::displayName() const {
    // The root's name is the full path of the folder, so a fixed title is shown instead. Invalid
    // bytes are replaced for display only; the paths keep the bytes found on disk.
    const std::string shown = getParent() == nullptr ? std::string("Wavetables") : name;
    std::string valid;
    utf8::replace_invalid(shown.begin(), shown.end(), std::back_inserter(valid));
    return valid;
}

bool WaveTableTree::isWavetableName(const std::string& fileName) {
    const std::string extension = fs::path(fileName).extension().string();
    // Compares exact spellings: "a.wav" and "a.WAV" pass, "a.Wav" does not. A file called just
    // ".wav" has no extension and is refused too.
    return extension == ".wav" || extension == ".WAV" || extension == ".zim" || extension == ".ZIM";
}

bool WaveTableTree::orderBefore(const std::string& a, const std::string& b) {
    const int order = wavetableCollate(wavetableSortKey(a), wavetableSortKey(b));
    return order != 0 ? order < 0 : a < b;
}

void WaveTableTree::scanRoot(const fs::path& path, Counts& counts) {
    // The root keeps the whole path where other nodes keep one path element; getFullPath builds on
    // this.
    name = path.string();
    counts = {};
    std::vector<fs::path> visited;
    scanFolder(path, 0, visited, counts);
}

void WaveTableTree::scanFolder(const fs::path& path, int32_t depth, std::vector<fs::path>& visited,
                               Counts& counts) {
    folder = true;
    if (depth > 0) {
        name = path.filename().string();
        AM_STD::debugPrintf("%s <- %s", name.c_str(), path.c_str());
    }
    std::error_code error;
    // A symbolic link back up the tree would be scanned for ever: a folder already above is skipped.
    fs::path real = fs::canonical(path, error);
    // visited holds just the folders from the root down to this one, so two links to the same
    // folder from different places are both scanned. A skipped folder stays childless and is
    // deleted by its parent.
    if (error || std::find(visited.begin(), visited.end(), real) != visited.end()) return;
    visited.push_back(real);
    std::vector<KeyedNode> files, folders;
    // An error while listing ends the loop, and the entries found so far are kept.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code kindError;
        if (entry.is_directory(kindError)) {
            if (depth >= kMaxDepth) continue;
            auto* child = new WaveTableTree;
            child->scanFolder(entry.path(), depth + 1, visited, counts);
            // Checked after the recursion, so a branch without any wavetable disappears from the
            // bottom up.
            if (child->getFirstChild() == nullptr) {
                delete child;
                continue;
            }
            folders.push_back({wavetableSortKey(child->name), child});
            continue;
        }
        const std::string fileName = entry.path().filename().string();
        if (!isWavetableName(fileName)) continue;
        auto* file = new WaveTableTree;
        file->name = fileName;
        files.push_back({wavetableSortKey(fileName), file});
    }
    visited.pop_back();
    sortKeyed(files);
    sortKeyed(folders);
    // Files are added before folders, so that a folder's own tables come before those of its
    // subfolders in the walk.
    for (const KeyedNode& file : files)
        add(file.node);
    for (const KeyedNode& sub : folders)
        add(sub.node);
    // The recursion adds to the same counts. The root itself is not counted, nor are the dropped
    // folders.
    counts.folders += static_cast<int32_t>(folders.size());
    counts.files += static_cast<int32_t>(files.size());
}

const WaveTableTree* WaveTableTree::nextInWalk(const WaveTableTree* top) const {
    if (const WaveTableTree* child = firstChildNode()) return child;
    // Climbs until some ancestor has a next sibling. The test against top comes before the sibling
    // is read, so the walk does not leave the subtree.
    for (const WaveTableTree* node = this; node != nullptr && node != top; node = node->parentNode())
        if (const WaveTableTree* next = node->nextSiblingNode()) return next;
    return nullptr;
}

fs::path WaveTableTree::getFullPath() const {
    const WaveTableTree* root = this;
    while (root->parentNode() != nullptr)
        root = root->parentNode();
    const std::string relative = getRelativePath();
    // Joining an empty relative path would turn "/w" into "/w/", which no longer equals the root's
    // path in findByFullPath.
    return relative.empty() ? fs::path(root->name) : fs::path(root->name) / relative;
}

std::string WaveTableTree::getRelativePath() const {
    std::vector<const std::string*> names;
    // Collects names from the node upwards and joins them in reverse: "Air.wav", "Pads" becomes
    // "Pads/Air.wav". The root has no names to collect and gives an empty string.
    for (const WaveTableTree* node = this; node->parentNode() != nullptr; node = node->parentNode())
        names.push_back(&node->name);
    fs::path relative;
    for (auto at = names.rbegin(); at != names.rend(); ++at)
        relative /= **at;
    return relative.string();
}

const WaveTableTree* WaveTableTree::findByFullPath(const WaveTableTree* root, const fs::path& path) {
    if (root == nullptr) return nullptr;
    // Both sides are normalised as text, so "/w/./Pads/Air.wav" finds "/w/Pads/Air.wav". Symbolic
    // links are not resolved.
    const fs::path wanted = path.lexically_normal();
    for (const WaveTableTree* node = root; node != nullptr; node = node->nextInWalk(root))
        if (node->getFullPath().lexically_normal() == wanted) return node;
    return nullptr;
}

namespace AM_WaveTableLibrary {

std::shared_ptr<const WaveTableTree> current() {
    return gWaveTableTree;
}

std::optional<fs::path> wavetablesFolder(const ProcessDescription* identity) {
    return SFindPluginDirectory(AM_FolderType::kWavetables, 1, identity, AM_LookupMode::kCreate);
}

std::shared_ptr<const WaveTableTree> scan(const std::optional<fs::path>& folder, bool& large) {
    auto root = std::make_shared<WaveTableTree>();
    large = false;
    // Without a folder the caller still gets a root, empty and not large.
    if (!folder) return root;
    WaveTableTree::Counts counts;
    root->scanRoot(*folder, counts);
    // Either count is enough, and it must exceed its limit, not just reach it.
    large = counts.folders > kLargeFolderCount || counts.files > kLargeFileCount;
    return root;
}

std::shared_ptr<const WaveTableTree> rebuild(const ProcessDescription* identity) {
    bool large = false;
    gWaveTableTree = scan(wavetablesFolder(identity), large);
    // The flag is set here but not cleared, so the two-level menu stays in use even if a later
    // scan finds a small collection.
    if (large) gLargeWavetableCollection = true;
    return gWaveTableTree;
}

std::shared_ptr<const WaveTableTree> ensure(const ProcessDescription* identity) {
    return gWaveTableTree != nullptr ? gWaveTableTree : rebuild(identity);
}

bool isLargeCollection() {
    return gLargeWavetableCollection;
}

} // namespace AM_WaveTableLibrary
