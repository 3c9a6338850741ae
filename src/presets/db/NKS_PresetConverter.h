#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "presets/db/NKS_Mapping.h"

class NKS_Data;

namespace AM_Tags {
class Description;
}

// Turns a native preset's text (its meta header and body) into the sound information of an NKS file:
// bank chain, author, comment, and the NKS types and modes its tags map to, filtered by the NKS words of
// the catalogue's kind and version. [any thread] Keeps nothing between calls; reads no file.
struct ConvertInput {
    std::string name;
    std::string vendor;
    std::string deviceType;             // "INST" or "FX"
    std::vector<std::string> bankChain; // the entries put first (the product's name)
    const char* text = nullptr;         // read up to textLength or its first zero byte
    std::size_t textLength = 0;
    const AM_Tags::Description* catalogue =
        nullptr; // none counts as an empty instrument catalogue of NKS 1.0
};

class NKS_PresetConverter {
public:
    // True when the data was filled; false, with the data untouched, for a null data pointer, an empty
    // name or vendor, an unknown device type, or a bank chain (with the preset's bank) of more than three
    // entries or with an empty first entry.
    static bool convert(NKS_Data* data, const NKS_Mapping* mapping, ConvertInput input);
};

// The quoted value that follows `key` after the text's "@meta" (or "@Meta"), escapes kept; empty when
// the header, the key, the opening quote directly after blanks, or the closing quote is missing.
std::string readMetaValue(const std::string& key, const char* text, std::size_t length);

// Undoes the header's escapes for NKS: "\r" becomes a line feed, "\t", "\n" and "\r"-like pairs stay,
// any other backslash is dropped and the byte after it kept as it is. A backslash at the very end stays.
void unescapeMetaText(std::string& text);

// "Cat:Sub, Cat2" gives (Cat, Sub) and (Cat2, "").
std::vector<NKS_CategoryPair> parseCategories(const std::string& text);
