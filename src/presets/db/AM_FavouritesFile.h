#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The favourites file (".ziv-fav"): the favourite and junk marks of a preset library as JSON, for export
// and import. Keys: "file_type" ("favourites"), "manufacturer", "main_product", "sub_product" and
// "tag-category-fav", an object with one array per mark ("Junk", "Favourite 1", ...) of
// {"db_path": folder with "/" (swapPathSeparators), "name", "extension"}.
namespace AM_Presets {

// What an import did.
struct FavouritesReadResult {
    std::vector<std::int32_t> marksFound;
    std::int32_t added = 0; // presets that had no mark before
    std::int32_t unchanged = 0;
    std::int32_t notFound = 0;
    std::int32_t changed = 0; // presets whose mark was another one
    std::optional<std::string> error;
};

// The identification and the marks of a favourites file.
struct FavouritesFileInfo {
    std::string manufacturer;
    std::string mainProduct;
    std::string subProduct;
    std::vector<std::int32_t> marks;
    std::optional<std::string> error;
};

// One preset named in a favourites file, its folder already in database form ("\").
struct FavouritesFileEntry {
    std::string databaseFolder;
    std::string name;
    std::string extension;
};

// A favourites file read whole: the identification and, per mark number, its presets.
struct FavouritesFileContent {
    std::string manufacturer;
    std::string mainProduct;
    std::string subProduct;
    std::vector<std::pair<std::int32_t, std::vector<FavouritesFileEntry>>> marks;
};

// A favourites file is a few hundred kilobytes at most; larger files are refused unread.
constexpr std::uint64_t kMaxFavouritesFileBytes = 64u * 1024 * 1024;

// The mark number of a member name: "Junk" 0, "Favourite N" N for 1 to 99, anything else -1. [any thread]
std::int32_t favouriteMarkOfName(const std::string& name);
// "Junk" for 0, else "Favourite " and the number. [any thread]
std::string favouriteMarkName(std::int32_t mark);

// Parses the text of a favourites file; throws std::runtime_error (with the parser's text) for anything
// that is not JSON of the shape above, and for marks outside 0 to `markCount` - 1. [any thread]
FavouritesFileContent parseFavouritesText(std::string_view text, std::int32_t markCount);

// Reads the identification and the mark numbers of a file (member order) without touching a database;
// a file that does not parse gives the error text. [any thread]
FavouritesFileInfo getFavouriteMarksOfFile(const std::filesystem::path& file);
FavouritesFileInfo getFavouriteMarksOfText(std::string_view text);

} // namespace AM_Presets
