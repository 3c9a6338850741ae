/*
 * Splits the bytes in one forward pass into printable runs, carrying the latest folder onto each
 * file name after it.
 */
#include "presets/db/AM_OldMarkList.h"

namespace AM_Presets {
namespace {

bool isPrintable(unsigned char byte) {
    return byte >= 0x20 && byte != 0x7f;
}

} // namespace

std::vector<OldMarkListEntry> parseOldMarkList(std::string_view bytes) {
    std::vector<OldMarkListEntry> entries;
    std::string folder;
    std::size_t position = 0;
    while (position < bytes.size()) {
        if (!isPrintable(static_cast<unsigned char>(bytes[position]))) {
            ++position;
            continue;
        }
        const std::size_t start = position;
        while (position < bytes.size() && isPrintable(static_cast<unsigned char>(bytes[position])))
            ++position;
        const std::string_view token = bytes.substr(start, position - start);
        // The token holds at least one byte, so front() and size() - 1 are valid; a lone "\" makes
        // the folder empty again.
        if (token.front() == '\\')
            folder.assign(token.substr(0, token.size() - 1));
        else
            entries.push_back({folder, std::string(token)});
    }
    return entries;
}

} // namespace AM_Presets
