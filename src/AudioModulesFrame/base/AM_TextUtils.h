#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Small text services: the escapes of quoted values in the framework's text files, finding, cutting,
// trimming and splitting, UTF-8 decoding and shortening, and conversion from the old 8-bit code pages.
// Narrow texts are UTF-8. [any thread] Each works on its arguments only.
namespace AM_STD {

// Tab, LF, CR, double quote, single quote and backslash become \t, \n, \r, \", \' and \\; a slash after a
// star becomes \/, so that an escaped text never holds the "*/" that would end a comment around it. The
// unescapes read \/ as a slash.
std::string escapeString(const std::string& text);

// Undoes the escapes in place. \n and \r each become CR LF, but an escaped pair \r\n or \n\r gives a
// single CR LF. A backslash before any other character stays and that character is read normally.
void unescapeInPlace(char* text);

// The same on a counted text, except that a zero byte ends it and a backslash before any other character
// stays while that character is dropped. A backslash at the very end stays.
std::string unescapeToString(const char* data, std::size_t length);

// Index of the first occurrence of needle in text; -1 when absent or when needle is empty.
int findString(const char* needle, const char* text);

// 'a' to 'z' in upper case; every other byte unchanged.
char toUpper(char c);

// Cuts fileName before ".ext" for the first entry of the comma-separated extensionList (extensions
// without dots, compared case-sensitively) that ends the name.
void stripExtension(char* fileName, const char* extensionList);

// Without leading and trailing blanks and tabs, and also CR and LF when `newlines` is set.
std::string trimWhitespace(const std::string& text, bool newlines);
std::vector<std::string> trimAll(const std::vector<std::string>& texts, bool dropEmpty, bool newlines);

// Splits at every delimiter not preceded by an odd number of escape characters; the pieces keep their
// escape characters.
std::vector<std::string> split(const std::string& text, char delimiter, char escape, bool dropEmpty);

// Decodes the UTF-8 sequence at text and stores its length in numBytes. Malformed sequences are logged
// ("not a UTF-8 character", "not a UTF-8 string") and decoded as far as they go; a zero byte is never
// taken as part of a sequence.
int decodeUTF8Char(const std::uint8_t* text, int* numBytes);

// The text in canonical decomposition (NFD), cut to the longest prefix that ends between two grapheme
// clusters and is shorter than maxBytes bytes; empty when the text is not valid UTF-8.
std::string truncateUTF8(const char* text, std::size_t maxBytes);

constexpr int kEncodingMacRoman = 1;
constexpr int kEncodingWindows1252 = 2;

// 8-bit text of the given code page in UTF-8. Of the bytes Windows-1252 leaves undefined, 0x81, 0x8F,
// 0x90 and 0x9D become blanks and 0x8D is dropped. Any other encoding copies the bytes unchanged.
std::string toUTF8(int encoding, const char* data, std::size_t length);

} // namespace AM_STD
