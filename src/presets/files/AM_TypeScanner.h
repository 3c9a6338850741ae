#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What kind of file a path is, and whether a preset file may be dropped into a preset list. Only two
// values are read from a preset's bytes: its module ("#cm=") and its product ("#AM=", else a line "M=").
// [any thread] Reentrant; not for the audio thread (files are read).
namespace AM_Parser {

enum class FileKind {
    unknown = 0,
    folder = 1,
    archive = 2,
    mainPreset = 3,
    hostPreset = 4,
    modulePreset = 5,
    tuning = 6,
    midiFile = 7,
    audioFile = 8,
    favourites = 9,
    soundSet = 10,
};

struct TypeScanResult {
    int type = 0; // a FileKind code
    std::string product;
    std::string module;
};

// The drop verdict: 0 accepted, 1 preset of another product (text: its product), 2 preset of another
// module (text: its module, "product:module" or "Tuning"), 3 accepted as other content (not produced for
// this product), 4 unknown format, 5 the file can't be accessed.
struct DropVerdict {
    int code = 0;
    std::string text;
};

using TypeScanner = std::function<TypeScanResult(const std::filesystem::path&, const std::string& product)>;
struct TypeScannerEntry {
    std::vector<std::string> extensions; // lower case, with the dot
    TypeScanner scanner;
};
// The scanners by extension, in the order determinteTypeFromFile tries them.
const std::vector<TypeScannerEntry>& typeScanners();

// The text after the first `key` up to the next CR or LF. False, with `out` unchanged, when the key is
// missing or no line end follows it.
bool findHeaderValue(std::string_view bytes, std::string_view key, std::string& out);

// Module (through modulePresetGroupShortName) and product of a preset's text; empty when missing.
// Always true.
bool readModuleAndProduct(std::string_view bytes, std::string& module, std::string& product);

// The same on a whole file; a file that has bytes but can't be read throws std::runtime_error.
bool readModuleAndProductFromFile(const std::filesystem::path& path, std::string& module,
                                  std::string& product);

TypeScanResult scanH2pFile(const std::filesystem::path& path);
// Kind 4 when the file's product equals `product` and its module is "main"; else 0.
TypeScanResult scanHostPresetFile(const std::filesystem::path& path, const std::string& product);
// Kind 9 when the favourites file reads as JSON and its "sub_product" equals `product`; else 0.
TypeScanResult scanFavouritesFile(const std::filesystem::path& path, const std::string& product);

bool isCompatibleProduct(const std::string& listProduct, const std::string& fileProduct);
bool isCompatibleModule(const std::string& listProduct, const std::string& fileProduct,
                        const std::string& listModule, const std::string& fileModule);

// The verdict on dropping the file `path` with content `bytes` into a list of `listProduct` and
// `listModule`. A name ending in ".bak" is judged by the extension before it.
DropVerdict scanTypeFromData(const std::filesystem::path& path, std::string_view bytes,
                             const std::string& listProduct, const std::string& listModule,
                             bool allowNksPresets, bool allowHostPresets);

// Reads the file and judges it as scanTypeFromData does (host-format presets allowed, NKS presets not);
// verdict 5 for a file that is empty or can't be read. Never throws for those.
DropVerdict scanTypeFromFile(const std::filesystem::path& path, const std::string& listProduct,
                             const std::string& listModule);

} // namespace AM_Parser

// The kind of file at `path` for the product `product`: a folder (whatever its name), else the first
// scanner of its lower-cased extension that recognises it. Missing paths and every failure give kind 0
// and a log line; never throws. [any thread]
AM_Parser::TypeScanResult determinteTypeFromFile(const std::filesystem::path& path,
                                                 const std::string& product);
