/*
 * Classifies files by their lower-cased extension and, for presets, by the module and product
 * named in their text. determinteTypeFromFile walks the typeScanners() table and returns a kind;
 * scanTypeFromFile and scanTypeFromData give a verdict for one particular list instead. Both ways
 * meet in readModuleAndProduct, so a file's module name is shortened the same way before
 * kindOfModule or the compatibility tests see it. File contents are viewed through a FileMap,
 * which has to outlive the views into it.
 */
#include "presets/files/AM_TypeScanner.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "AM_Files/fs/AM_FileView.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/files/AM_PresetTexts.h"

namespace AM_Parser {

namespace {

// Compared with module names after modulePresetGroupShortName has shortened them, so it must not
// end in a digit or blank.
constexpr const char* kMainModule = "main";
// The module our parameter manager writes its lines under: it runs first, so an instance's whole state
// (every preset our own editor or host saves) names it in its first "#cm=" line.
constexpr const char* kCoreModule = "PCore";
constexpr const char* kTuningModule = "Tuning";

std::string lowerCaseExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Folds ASCII letters only, independent of the locale: ".H2P" becomes ".h2p", other bytes stay
    // as they are.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension;
}

// The kind a preset of `module` is: none, main, tuning or another module's.
int kindOfModule(const std::string& module) {
    // A preset without a readable "#cm=" line has an empty module and is therefore unknown, not a
    // module preset.
    if (module.empty()) return static_cast<int>(FileKind::unknown);
    if (module == kMainModule) return static_cast<int>(FileKind::mainPreset);
    if (module == kTuningModule) return static_cast<int>(FileKind::tuning);
    return static_cast<int>(FileKind::modulePreset);
}

// For formats whose extension alone settles the kind: the file is not opened, and module and
// product stay empty.
TypeScanner fixedKindScanner(FileKind kind) {
    return [kind](const std::filesystem::path&, const std::string&) {
        return TypeScanResult{static_cast<int>(kind), {}, {}};
    };
}

// Rows (file product, list product) and (file product, list product, file module, list module) of other
// products of the maker; none concerns this product.
struct ProductRow {
    const char* fileProduct;
    const char* listProduct;
};
// The fields are dereferenced without a check, so a row needs "" and not a null pointer for a
// field that is to match anything.
struct ModuleRow {
    const char* fileProduct;
    const char* listProduct;
    const char* fileModule;
    const char* listModule;
};
// With no rows the search in isCompatibleProduct finds nothing, and only equal product names pass.
const std::vector<ProductRow>& productCompatibilityTable() {
    static const std::vector<ProductRow> table;
    return table;
}
const std::vector<ModuleRow>& moduleCompatibilityTable() {
    static const std::vector<ModuleRow> table;
    return table;
}

bool fieldMatches(const char* field, const std::string& value) {
    return *field == '\0' || value == field;
}

} // namespace

const std::vector<TypeScannerEntry>& typeScanners() {
    // The extensions must be lower case, as they are compared with a lower-cased one. No extension
    // stands in two entries, so at most one scanner runs for a file.
    static const std::vector<TypeScannerEntry> scanners = {
        {{".h2p"}, [](const std::filesystem::path& path, const std::string&) { return scanH2pFile(path); }},
        {{".fxp", ".vstpreset", ".tfx"}, scanHostPresetFile},
        {{".ziv-soundset"}, fixedKindScanner(FileKind::soundSet)},
        {{".zip"}, fixedKindScanner(FileKind::archive)},
        {{".tun"}, fixedKindScanner(FileKind::tuning)},
        {{".wav"}, fixedKindScanner(FileKind::audioFile)},
        {{".ziv-fav"}, scanFavouritesFile},
        {{".mid", ".midi"}, fixedKindScanner(FileKind::midiFile)},
    };
    return scanners;
}

bool findHeaderValue(std::string_view bytes, std::string_view key, std::string& out) {
    const std::size_t at = bytes.find(key);
    if (at == std::string_view::npos) return false;
    const std::size_t valueStart = at + key.size();
    const std::size_t lineEnd = bytes.find_first_of("\r\n", valueStart);
    // A value cut off by the end of the bytes is treated as missing, so a truncated name is never
    // reported.
    if (lineEnd == std::string_view::npos) return false;
    out.assign(bytes.substr(valueStart, lineEnd - valueStart));
    return true;
}

bool readModuleAndProduct(std::string_view bytes, std::string& module, std::string& product) {
    module.clear();
    product.clear();
    // "ModEnv2" is shortened to "ModEnv" and then to "Env", the form in which a list's module is
    // compared too.
    if (findHeaderValue(bytes, "#cm=", module)) module = modulePresetGroupShortName(module);
    // A whole-instance text is a "main" preset whichever module it opens with.
    if (module == kCoreModule) module = kMainModule;
    // The line break in the second key keeps it from matching inside a longer key such as "#AM=".
    // An "M=" on the very first line is not found for the same reason; the product then stays
    // empty.
    if (!findHeaderValue(bytes, "#AM=", product)) findHeaderValue(bytes, "\nM=", product);
    return true;
}

bool readModuleAndProductFromFile(const std::filesystem::path& path, std::string& module,
                                  std::string& product) {
    const AM_FileView::FileMap map(path);
    // A size of 0 means either an empty file or a failed mapping. Asking the file system tells
    // them apart: a truly empty file goes on and yields an empty module and product.
    if (map.size() == 0) {
        std::error_code error;
        if (std::filesystem::file_size(path, error) != 0 || error)
            throw std::runtime_error("can't read file " + path.string());
    }
    const std::string_view bytes(reinterpret_cast<const char*>(map.data()),
                                 static_cast<std::size_t>(map.size()));
    return readModuleAndProduct(bytes, module, product);
}

TypeScanResult scanH2pFile(const std::filesystem::path& path) {
    TypeScanResult result;
    if (!readModuleAndProductFromFile(path, result.module, result.product)) {
        AM_STD::debugPrintf("Error(determinteTypeFromFile): Can't parse h2p file %s", path.c_str());
        return {};
    }
    result.type = kindOfModule(result.module);
    return result;
}

TypeScanResult scanHostPresetFile(const std::filesystem::path& path, const std::string& product) {
    TypeScanResult result;
    if (!readModuleAndProductFromFile(path, result.module, result.product)) {
        AM_STD::debugPrintf("Error(determinteTypeFromFile): Can't parse fxp file %s", path.c_str());
        return {};
    }
    // Both must match. Otherwise the kind is 0, but the module and product read from the file stay
    // in the result.
    const bool ours = result.product == product && result.module == kMainModule;
    result.type = static_cast<int>(ours ? FileKind::hostPreset : FileKind::unknown);
    return result;
}

TypeScanResult scanFavouritesFile(const std::filesystem::path& path, const std::string& product) {
    const AM_FileView::FileMap map(path);
    const auto* bytes = reinterpret_cast<const char*>(map.data());
    // The last argument turns exceptions off: malformed or empty text gives a discarded value,
    // which the is_object() test below rejects.
    const auto json = nlohmann::json::parse(bytes, bytes + map.size(), nullptr, false);
    if (!json.is_object()) return {};
    const auto subProduct = json.find("sub_product");
    if (subProduct == json.end() || !subProduct->is_string() || subProduct->get<std::string>() != product)
        return {};
    return {static_cast<int>(FileKind::favourites), {}, {}};
}

bool isCompatibleProduct(const std::string& listProduct, const std::string& fileProduct) {
    if (listProduct == fileProduct) return true;
    const auto& table = productCompatibilityTable();
    // Rows work in one direction: a row letting a list of A take files of B does not let a list of
    // B take files of A.
    return std::any_of(table.begin(), table.end(), [&](const ProductRow& row) {
        return listProduct == row.listProduct && fileProduct == row.fileProduct;
    });
}

bool isCompatibleModule(const std::string& listProduct, const std::string& fileProduct,
                        const std::string& listModule, const std::string& fileModule) {
    // Main presets are judged by product alone, so they never pass as a module preset, not even
    // for equal names.
    if (fileModule == kMainModule) return false;
    if (listProduct == fileProduct && listModule == fileModule) return true;
    const auto& table = moduleCompatibilityTable();
    return std::any_of(table.begin(), table.end(), [&](const ModuleRow& row) {
        if (!fieldMatches(row.fileProduct, fileProduct) || !fieldMatches(row.listProduct, listProduct))
            return false;
        if (listModule == row.listModule && fileModule == row.fileModule) return true;
        // A row with both modules empty stands for every module, provided that list and file name
        // the same one.
        return *row.listModule == '\0' && *row.fileModule == '\0' && listModule == fileModule;
    });
}

DropVerdict scanTypeFromData(const std::filesystem::path& path, std::string_view bytes,
                             const std::string& listProduct, const std::string& listModule,
                             bool allowNksPresets, bool allowHostPresets) {
    std::string extension = lowerCaseExtension(path);
    // The test is on the beginning of the extension, so numbered backups count as well:
    // "Lead.h2p.bak2" has the stem "Lead.h2p" and is judged as ".h2p".
    if (extension.starts_with(".bak")) extension = lowerCaseExtension(path.stem());
    const std::string listShortModule = modulePresetGroupShortName(listModule);
    const int listKind = kindOfModule(listShortModule);

    if (extension == ".h2p") {
        std::string fileModule, fileProduct;
        readModuleAndProduct(bytes, fileModule, fileProduct);
        const int fileKind = kindOfModule(fileModule);
        // Kinds are compared before names, so a main preset dropped on a module list is refused as
        // another module (2) whatever its product. Past this line both sides are of the same kind.
        if (fileKind != kindOfModule(listModule)) return {2, fileModule};
        if (fileKind == static_cast<int>(FileKind::mainPreset)) {
            if (isCompatibleProduct(listProduct, fileProduct)) return {};
            return {1, fileProduct};
        }
        // For a list module "ModEnv1" and a file module "AmpEnv" both sides are "Env", so the drop
        // is accepted if the products are equal. A file with "LFO" is refused with "product:LFO".
        if (isCompatibleModule(listProduct, fileProduct, listShortModule, fileModule)) return {};
        return {2, fileProduct + ":" + fileModule};
    }
    const bool hostPreset = extension == ".fxp" || extension == ".vstpreset" || extension == ".tfx";
    const bool nksPreset = extension == ".nksf" || extension == ".nksfx";
    // These formats suit only a main list, and the product alone decides. On another list, or with
    // the flag off, they fall through to the unknown format verdict at the end.
    if (listKind == static_cast<int>(FileKind::mainPreset) &&
        ((allowHostPresets && hostPreset) || (allowNksPresets && nksPreset))) {
        std::string fileModule, fileProduct;
        readModuleAndProduct(bytes, fileModule, fileProduct);
        if (isCompatibleProduct(listProduct, fileProduct)) return {};
        return {1, fileProduct};
    }
    if (extension == ".tun") {
        // A ".tun" file carries no product to compare; the list's unshortened module name decides,
        // and the bytes are not looked at.
        if (listModule == kTuningModule) return {};
        return {2, kTuningModule};
    }
    return {4, {}};
}

DropVerdict scanTypeFromFile(const std::filesystem::path& path, const std::string& listProduct,
                             const std::string& listModule) {
    const AM_FileView::FileMap map(path);
    // Tested before the extension, so an empty file gives 5 even where its format would be refused
    // with 4.
    if (map.size() == 0) return {5, {}};
    const std::string_view bytes(reinterpret_cast<const char*>(map.data()),
                                 static_cast<std::size_t>(map.size()));
    return scanTypeFromData(path, bytes, listProduct, listModule, false, true);
}

} // namespace AM_Parser

AM_Parser::TypeScanResult determinteTypeFromFile(const std::filesystem::path& path,
                                                 const std::string& product) {
    try {
        const std::string extension = AM_Parser::lowerCaseExtension(path);
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            AM_STD::debugPrintf("Error(determinteTypeFromFile): can't find file path:%s", path.c_str());
            return {};
        }
        // Comes before the extension look-up, so a folder named "Bank.zip" is a folder and not an
        // archive.
        if (std::filesystem::is_directory(path, error))
            return {static_cast<int>(AM_Parser::FileKind::folder), {}, {}};
        AM_Parser::TypeScanResult result;
        for (const auto& entry : AM_Parser::typeScanners()) {
            for (const auto& candidate : entry.extensions) {
                if (candidate != extension) continue;
                result = entry.scanner(path, product);
                if (result.type != 0) return result;
            }
        }
        // Reached with kind 0, either because no entry has the extension or because the scanner
        // did not recognise the file; in the latter case its module and product may be filled.
        return result;
    } catch (const std::exception&) {
        // The std::runtime_error of an unreadable preset file ends here and becomes kind 0.
        AM_STD::debugPrintf("Error(determinteTypeFromFile): exception while accessing path:%s", path.c_str());
        return {};
    }
}
