#pragma once

#include <string>
#include <string_view>
#include <vector>

// The plain-text mark lists of old versions ("Junk.db.txt", "Favourites.db.txt"): lines that begin with a
// backslash name a folder ("\Pads\"), the lines after it the preset files in that folder ("Warm.h2p").
// [any thread] Pure function over bytes read from disk; any bytes are accepted.
namespace AM_Presets {

struct OldMarkListEntry {
    std::string folder;   // the folder line without its last character ("\Pads"); empty before any folder
    std::string fileName; // the file name as listed, with its extension
};

// The files of the list, each with the folder line above it. A token runs from its first printable byte
// (a backslash begins a folder, anything else a file name) to the next control byte or the end of the
// bytes; bytes of 0x80 and above count as printable, so UTF-8 names stay whole.
std::vector<OldMarkListEntry> parseOldMarkList(std::string_view bytes);

} // namespace AM_Presets
