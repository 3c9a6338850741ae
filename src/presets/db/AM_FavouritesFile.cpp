/*
 * Turns the JSON text of a favourites file into marks and preset entries, and converts between
 * mark numbers and the member names that stand for them. There are two ways in: a strict parse
 * that throws at the first thing of the wrong shape, and a lenient look that puts the failure into
 * its result. Only the lenient one reads from disk here; the strict one is given text already
 * loaded.
 */
#include "presets/db/AM_FavouritesFile.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/posix/FileAccess.h"
#include "presets/db/AM_DatabasePath.h"

namespace AM_Presets {
namespace {

constexpr const char* kMarksKey = "tag-category-fav";
constexpr std::size_t kNumberStart = 10; // after "Favourite "

// A missing member and one of another type fail alike, with a message that names the key.
std::string textMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        throw std::runtime_error(std::string("member '") + key + "' is missing or not a text");
    return found->get<std::string>();
}

FavouritesFileEntry readEntry(const nlohmann::json& element) {
    if (!element.is_object()) throw std::runtime_error("a preset entry is not an object");
    FavouritesFileEntry entry{textMember(element, "db_path"), textMember(element, "name"),
                              textMember(element, "extension")};
    entry.databaseFolder = swapPathSeparators(entry.databaseFolder);
    return entry;
}

std::string readWholeText(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = platform::readWholeFile(file, kMaxFavouritesFileBytes);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

std::int32_t favouriteMarkOfName(const std::string& name) {
    if (name == "Junk") return 0;
    // At least one character must follow the ten of the prefix: this keeps substr within the name
    // and std::stoi from getting an empty text.
    if (name.size() < kNumberStart + 1 || name.compare(0, 9, "Favourite") != 0) return -1;
    const std::string digits = name.substr(kNumberStart);
    // The limit of two digits also keeps std::stoi from overflowing: "Favourite 12" gives 12,
    // "Favourite 100" gives -1.
    if (digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    const int number = std::stoi(digits);
    return number >= 1 && number <= 99 ? number : -1;
}

std::string favouriteMarkName(std::int32_t mark) {
    return mark == 0 ? std::string("Junk") : "Favourite " + std::to_string(mark);
}

FavouritesFileContent parseFavouritesText(std::string_view text, std::int32_t markCount) {
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(e.what());
    }
    if (!root.is_object()) throw std::runtime_error("the file is not a JSON object");
    FavouritesFileContent content{textMember(root, "manufacturer"),
                                  textMember(root, "main_product"),
                                  textMember(root, "sub_product"),
                                  {}};
    const auto marks = root.find(kMarksKey);
    if (marks == root.end()) return content;
    if (!marks->is_object()) throw std::runtime_error(std::string("'") + kMarksKey + "' is not an object");
    // Marks are looked up by their written names, so the result is in ascending mark order
    // whatever the order in the file, and members with other names are passed over.
    for (std::int32_t mark = 0; mark < markCount; ++mark) {
        const auto member = marks->find(favouriteMarkName(mark));
        if (member == marks->end()) continue;
        if (!member->is_array()) throw std::runtime_error("the presets of a mark are not an array");
        std::vector<FavouritesFileEntry> entries;
        for (const nlohmann::json& element : *member)
            entries.push_back(readEntry(element));
        content.marks.emplace_back(mark, std::move(entries));
    }
    return content;
}

FavouritesFileInfo getFavouriteMarksOfText(std::string_view text) {
    FavouritesFileInfo info;
    try {
        const nlohmann::json root = nlohmann::json::parse(text.begin(), text.end());
        if (!root.is_object()) throw std::runtime_error("the file is not a JSON object");
        info.manufacturer = textMember(root, "manufacturer");
        info.mainProduct = textMember(root, "main_product");
        info.subProduct = textMember(root, "sub_product");
        const auto marks = root.find(kMarksKey);
        // Unlike in the strict parse, a marks member that is not an object is passed over, and a
        // name that is no mark goes into the list as -1.
        if (marks != root.end() && marks->is_object())
            for (const auto& member : marks->items())
                info.marks.push_back(favouriteMarkOfName(member.key()));
    } catch (const std::exception& e) {
        // What was read before the failure stays filled: without "sub_product", the manufacturer
        // and main product still stand beside the error.
        info.error = e.what();
    }
    return info;
}

FavouritesFileInfo getFavouriteMarksOfFile(const std::filesystem::path& file) {
    try {
        return getFavouriteMarksOfText(readWholeText(file));
    } catch (const std::exception& e) {
        FavouritesFileInfo info;
        info.error = e.what();
        return info;
    }
}

} // namespace AM_Presets
