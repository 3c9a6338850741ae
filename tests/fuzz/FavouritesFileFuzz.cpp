#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "presets/db/AM_FavouritesFile.h"

// A favourites file as any file a user imports may hold: the reader either refuses it with an exception
// or gives marks in range with non-empty entries only of the marks asked for; the marks-only reader never
// throws.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::int32_t kMarks = 10;
    try {
        const AM_Presets::FavouritesFileContent content = AM_Presets::parseFavouritesText(text, kMarks);
        std::int32_t previous = -1;
        for (const auto& [mark, entries] : content.marks) {
            if (mark <= previous || mark >= kMarks) __builtin_trap();
            previous = mark;
            for (const AM_Presets::FavouritesFileEntry& entry : entries)
                if (entry.databaseFolder.find('/') != std::string::npos) __builtin_trap();
        }
    } catch (const std::runtime_error&) {
    }
    const AM_Presets::FavouritesFileInfo info = AM_Presets::getFavouriteMarksOfText(text);
    for (const std::int32_t mark : info.marks)
        if (mark < -1 || mark > 99) __builtin_trap();
    return 0;
}
