/*
 * Translates between file-system folders and database paths, whose components are joined by
 * backslashes. A backslash inside a file-system name is kept as a slash in the database, so that
 * it does not split the component, and is turned back on the way out. databaseFolderOf maps a
 * folder under one given root; fileSystemFolderOf goes the other way and searches a list of roots.
 * All of it works on text alone and keeps no state.
 */
#include "presets/db/AM_DatabasePath.h"

namespace AM_Presets {
namespace {

constexpr char kSeparator = '\\';
// Stands for a backslash inside a name: no file system allows it inside a name.
constexpr char kNameBackslash = '/';

bool endsWithSeparatorOrColon(const std::string& text) {
    if (text.empty()) return false;
    const char last = text.back();
    return last == '\\' || last == '/' || last == ':';
}

// The components of a database path, empty ones dropped.
std::vector<std::string> databaseComponents(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path) {
        if (c != kSeparator) {
            part += c;
            continue;
        }
        if (!part.empty()) parts.push_back(part);
        part.clear();
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string replaced(std::string text, char from, char to) {
    for (char& c : text)
        if (c == from) c = to;
    return text;
}

} // namespace

std::string databaseComponentOf(const std::string& fileSystemName) {
    return replaced(fileSystemName, kSeparator, kNameBackslash);
}

std::string fileSystemNameOf(const std::string& databaseComponent) {
    return replaced(databaseComponent, kNameBackslash, kSeparator);
}

std::string swapPathSeparators(const std::string& path) {
    std::string swapped = path;
    // Both characters change in one pass, so "a\b/c" becomes "a/b\c" and a second call restores
    // it; two replacements in turn would merge them.
    for (char& c : swapped)
        c = c == kSeparator ? kNameBackslash : c == kNameBackslash ? kSeparator : c;
    return swapped;
}

std::string childDatabasePath(const std::string& parent, const std::string& fileSystemName) {
    const std::string component = databaseComponentOf(fileSystemName);
    if (parent.empty() || parent.back() == kSeparator) return parent + component;
    return parent + kSeparator + component;
}

std::string joinDatabasePath(const std::string& root, const std::string& rest) {
    if (rest.empty()) return root;
    // A colon also counts as an end here, unlike in childDatabasePath: "X:" and "Bass" give
    // "X:Bass".
    if (root.empty() || endsWithSeparatorOrColon(root) || rest.front() == kSeparator) return root + rest;
    return root + kSeparator + rest;
}

std::optional<std::string> databaseFolderOf(const RootFolder& root, const std::filesystem::path& folder) {
    const std::filesystem::path base = root.fileSystemRoot.lexically_normal();
    const std::filesystem::path target = folder.lexically_normal();
    auto baseIt = base.begin();
    auto targetIt = target.begin();
    for (; baseIt != base.end(); ++baseIt, ++targetIt) {
        // A trailing separator shows as an empty last component.
        if (baseIt->empty() && std::next(baseIt) == base.end()) break;
        // Whole components are compared, so the root "/a/Lib" does not match "/a/Lib2"; the end
        // test comes first because a folder above the root runs out early.
        if (targetIt == target.end() || *baseIt != *targetIt) return std::nullopt;
    }
    std::string databaseFolder = root.databaseRoot;
    for (; targetIt != target.end(); ++targetIt)
        if (!targetIt->empty()) databaseFolder = childDatabasePath(databaseFolder, targetIt->string());
    return databaseFolder;
}

std::optional<std::filesystem::path> fileSystemFolderOf(const std::vector<RootFolder>& roots,
                                                        const std::string& databaseFolder) {
    const std::vector<std::string> wanted = databaseComponents(databaseFolder);
    for (const RootFolder& root : roots) {
        const std::vector<std::string> prefix = databaseComponents(root.databaseRoot);
        // std::equal reads as many components of `wanted` as the prefix has, so a longer prefix
        // must be skipped first. The first root that matches wins, which makes the order of
        // `roots` matter when one lies inside another.
        if (prefix.size() > wanted.size()) continue;
        if (!std::equal(prefix.begin(), prefix.end(), wanted.begin())) continue;
        std::filesystem::path folder = root.fileSystemRoot;
        for (std::size_t i = prefix.size(); i < wanted.size(); ++i)
            folder /= fileSystemNameOf(wanted[i]);
        return folder;
    }
    return std::nullopt;
}

} // namespace AM_Presets
