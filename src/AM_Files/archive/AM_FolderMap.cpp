/*
 * Works out where each part of a sound set installs and turns archive member names into a target
 * folder plus a path below it. Resolving crosses the fixed table with the sub-products, asks
 * SFindDirectory for each folder and keeps the rows that get one. Mapping then only reads those
 * rows: it picks one by the member's top folder and second element, strips the leading elements
 * the target already stands for, and reworks the rest for previews. A map without resolved rows
 * places nothing.
 */
#include "AM_Files/archive/AM_FolderMap.h"

#include <algorithm>

#include "AM_Files/archive/AM_FileArchive.h"
#include "AM_Files/archive/AM_FileArchiveLog.h"
#include "AM_Files/folders/AM_DataFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr char kNksPresets[] = "NKS Presets";
constexpr char kNksPreviews[] = "NKS Previews";
constexpr char kPreviewsFolder[] = ".previews";

// The one product whose sub-product installs into the folders of a product of its own.
constexpr char kAliasProduct[] = "Vesperine";
constexpr char kAliasSubProduct[] = "Orlanth";

// The domain can change the folder: SFindDirectory turns "Presets" with domain 0 into
// "UserPresets". Both NKS rows share type and domain and so ask for the same target; the mode
// alone sends previews into ".previews" folders.
const FolderMapEntry kContentFolders[] = {
    {"Presets", 0, AM_FolderType::kPresets, FolderMode::kPerSubProduct, {}, {}, {}},
    {kNksPresets, 1, AM_FolderType::kNKS, FolderMode::kPerSubProduct, {}, {}, {}},
    {kNksPreviews, 1, AM_FolderType::kNKS, FolderMode::kPreviews, {}, {}, {}},
    {"Documentation", 1, AM_FolderType::kDocumentation, FolderMode::kWholeAlso, {}, {}, {}},
    {"Modules", 1, AM_FolderType::kModules, FolderMode::kWholeAlso, {}, {}, {}},
    {"Wavetables", 1, AM_FolderType::kWavetables, FolderMode::kWholeAlso, {}, {}, {}},
    {"Tunefiles", 1, AM_FolderType::kTunefiles, FolderMode::kWhole, {}, {}, {}},
};

bool perSubProduct(int32_t mode) {
    return mode == FolderMode::kPerSubProduct || mode == FolderMode::kPreviews;
}

// The sizes are compared first because this form of std::equal would read past the end of a
// shorter `b`. Bytes outside A to Z must match exactly, whatever the locale.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The elements of `path` after the element at `position`.
fs::path elementsAfter(const fs::path& path, std::ptrdiff_t position) {
    // A trailing slash shows up as an empty last element; appending it would leave a slash at the
    // end of the result, so it is skipped.
    fs::path rest;
    auto element = path.begin();
    std::advance(element, position + 1);
    for (; element != path.end(); ++element)
        if (!element->empty()) rest /= *element;
    return rest;
}

} // namespace

std::span<const FolderMapEntry> contentFolderTable() {
    return kContentFolders;
}

FolderMap FolderMap::resolve(const std::string& maker, const std::string& product,
                             const std::vector<std::string>& subProducts) {
    FolderMap map;
    map.entries.reserve(contentFolderTable().size() * subProducts.size());
    for (const FolderMapEntry& row : contentFolderTable())
        for (const std::string& subProduct : subProducts)
            map.resolveRow(row, maker, product, subProduct);
    return map;
}

void FolderMap::resolveRow(const FolderMapEntry& row, const std::string& maker, const std::string& product,
                           const std::string& subProduct) {
    // In the alias case the sub-product acts as the product, so the lookup and the roots tried
    // below both use its own folders.
    const std::string& owner =
        product == kAliasProduct && subProduct == kAliasSubProduct ? subProduct : product;
    // kPathOnly yields a path even when the folder does not exist yet, so resolving does not
    // create the target.
    const auto target =
        SFindDirectory(row.folderType, row.domain, maker, owner, subProduct, AM_LookupMode::kPathOnly);
    if (!target) {
        AM_FileArchive::logDebug("FolderMap: Can't find mapping for sub-dir {}.", row.name);
        return;
    }
    FolderMapEntry resolved = row;
    resolved.target = *target;
    resolved.subProduct = subProduct;
    // The user's own content folders lie in the user content folder, the others in the data folder.
    for (const auto& root :
         {AM_DataFolder::getDataFolder(owner), AM_DataFolder::getUserContentFolder(owner)}) {
        if (!root) continue;
        // The test is purely lexical: /d/P.data/Modules against the root /d/P.data gives
        // "Modules", against /u/P it gives a path starting with "..". When neither root matches,
        // the row is still kept, with `dataFolder` empty.
        const fs::path inside = target->lexically_relative(*root);
        if (inside.empty() || *inside.begin() == "..") continue;
        resolved.dataFolder = *root;
        break;
    }
    entries.push_back(std::move(resolved));
}

const FolderMapEntry* FolderMap::findRow(const fs::path& top, std::string_view second) const {
    for (const FolderMapEntry& entry : entries) {
        if (entry.name != top) continue;
        // Whole-product rows are resolved once per sub-product too, so the first one answers and
        // `second` is ignored.
        if (!perSubProduct(entry.mode) || entry.subProduct == second) return &entry;
    }
    return nullptr;
}

std::optional<std::pair<fs::path, fs::path>> FolderMap::mapEntry(const fs::path& entry,
                                                                 const std::vector<std::string>& subProducts,
                                                                 bool includeNks) const {
    // This has to come first, because the steps below drop leading elements but do not look for
    // "..".
    if (!AM_FileArchive::isSafeEntryName(entry.string())) return std::nullopt;
    std::vector<fs::path> elements;
    for (const fs::path& element : entry)
        if (!element.empty()) elements.push_back(element);
    const fs::path first = elements.front();
    const fs::path second = elements.size() > 1 ? elements[1] : fs::path();
    if (!includeNks && (first == kNksPresets || first == kNksPreviews)) return std::nullopt;
    const FolderMapEntry* row = findRow(first, second.string());
    if (row == nullptr) return std::nullopt;

    fs::path remainder;
    // Whole-product folders lose just the top element: "Documentation/en/a.pdf" leaves "en/a.pdf".
    // The bare top folder leaves an empty path, which stands for the target itself.
    if (!perSubProduct(row->mode) || subProducts.empty()) {
        if (perSubProduct(row->mode) && elements.size() == 1) return std::nullopt;
        remainder = elementsAfter(entry, 0);
    } else {
        if (elements.size() == 1) return std::nullopt;
        // findRow matched the second element exactly, while this search ignores case and starts at
        // the top folder. With the list {"Foo"}, "Presets/Foo/Bass/a" matches at position 1 and
        // leaves "Bass/a".
        const auto named = std::find_if(elements.begin(), elements.end(), [&](const fs::path& element) {
            return std::any_of(subProducts.begin(), subProducts.end(), [&](const std::string& subProduct) {
                return equalsIgnoringAsciiCase(element.string(), subProduct);
            });
        });
        if (named == elements.end()) {
            AM_FileArchive::logDebug("ERROR[map]: no subproduct for path {}", entry);
            return std::nullopt;
        }
        remainder = elementsAfter(entry, named - elements.begin());
    }
    // A name with the exact extension ".ogg" gets the extra folder just above it: "Bass/a.ogg"
    // becomes "Bass/.previews/a.ogg". Anything else is handled as a folder, so "Bass" becomes
    // "Bass/.previews".
    if (row->mode == FolderMode::kPreviews)
        remainder = remainder.extension() == ".ogg"
                        ? remainder.parent_path() / kPreviewsFolder / remainder.filename()
                        : appendPreviewsFolder(remainder);
    return std::make_pair(row->target, remainder);
}

fs::path appendPreviewsFolder(const fs::path& path) {
    const std::string text = path.string();
    // An empty path must give ".previews" and not "/.previews": an absolute path would replace the
    // target folder when joined to it.
    if (text.empty() || text.back() == ':' || text.back() == '/' || text.back() == '\\')
        return text + kPreviewsFolder;
    return text + "/" + kPreviewsFolder;
}
