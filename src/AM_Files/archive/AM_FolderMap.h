#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The layout of a sound set and where each part of it installs. A sound set's root holds "config.json"
// and up to seven top folders; "Presets", "NKS Presets" and "NKS Previews" hold one folder per
// sub-product, the others content for the product as a whole. A FolderMap resolves the top folders for one
// product and its sub-products into the product's real folders, and maps every archive member to a target
// folder and a path below it. [any thread] Resolving looks folders up on the disk; mapping does not.

// One top folder: a row of the fixed table, or of a map once resolved.
struct FolderMapEntry {
    std::filesystem::path name;   // the top folder's name in the archive
    int32_t domain = 0;           // SFindDirectory's domain
    int32_t folderType = 0;       // SFindDirectory's folder type
    int32_t mode = 0;             // FolderMode
    std::filesystem::path target; // the product folder it installs into; empty in the fixed table
    std::string subProduct;       // the sub-product the row was resolved for; empty in the fixed table
    // The data folder or the user content folder that holds `target`, where one does; what is installed
    // must stay inside it, links on the way resolved. Empty in the fixed table.
    std::filesystem::path dataFolder;
};

namespace FolderMode {
constexpr int32_t kWhole = 0; // one target whatever the sub-product (1 acts alike)
constexpr int32_t kWholeAlso = 1;
constexpr int32_t kPerSubProduct = 2; // the member's second element names the sub-product
constexpr int32_t kPreviews = 3;      // as kPerSubProduct; files go into a ".previews" folder
} // namespace FolderMode

// The seven top folders in their fixed order.
std::span<const FolderMapEntry> contentFolderTable();

class FolderMap {
public:
    // One entry per table row and sub-product, rows in table order, sub-products in list order; a row that
    // cannot be placed is left out (with a log line).
    static FolderMap resolve(const std::string& maker, const std::string& product,
                             const std::vector<std::string>& subProducts);

    // Appends `row` resolved for the sub-product, or logs "FolderMap: Can't find mapping for sub-dir".
    void resolveRow(const FolderMapEntry& row, const std::string& maker, const std::string& product,
                    const std::string& subProduct);

    // The first entry for the top folder: any for the whole-product modes, for the per-sub-product modes
    // the one resolved for `second` exactly (case-sensitive). Null when there is none.
    const FolderMapEntry* findRow(const std::filesystem::path& top, std::string_view second) const;

    // The target folder and the path below it for a member name ('/' between elements). Nothing for a
    // member that has no place: a top folder without an entry, the NKS folders unless `includeNks`, a
    // per-sub-product top folder itself, a path without a sub-product of the list (compared ignoring ASCII
    // case, with a log line), and a name that would leave the target.
    std::optional<std::pair<std::filesystem::path, std::filesystem::path>>
    mapEntry(const std::filesystem::path& entry, const std::vector<std::string>& subProducts,
             bool includeNks) const;

    const std::vector<FolderMapEntry>& getEntries() const { return entries; }

private:
    std::vector<FolderMapEntry> entries;
};

// The path with ".previews" appended as one more element.
std::filesystem::path appendPreviewsFolder(const std::filesystem::path& path);
