/*
 * Finds free file names and checks or cleans names given as UTF-8. uniquePath and
 * uniqueCountedPath both build a candidate and ask isTaken until one is free; neither creates the
 * file, so the answer holds only until something else takes that name. uniqueCountedPath first
 * splits a trailing number off the name and counts on from it, cutting the base by whole
 * characters when the result gets too long.
 */
#include "AM_Files/fs/AM_PathUtils.h"

#include <charconv>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ThreadName.h"

namespace AM_STD {
namespace {

namespace fs = std::filesystem;

constexpr int kLastNumber = 9999;
constexpr int kFirstCount = 2;
// The explicit length 12 keeps the zero byte in the view; without it the view would end at the
// last visible character.
constexpr std::string_view kIllegalCharacters{"\"%*/:<=>?\\|\0", 12};

bool isTaken(const fs::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as taken.
    return fs::exists(fs::symlink_status(path, error));
}

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters (code points) in UTF-8 text.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if (!isContinuationByte(c)) ++count;
    return count;
}

// Drops up to `count` whole characters from the end of the text.
void dropCharacters(std::string& text, std::size_t count) {
    for (; count > 0 && !text.empty(); --count) {
        // A character is a lead byte plus its continuation bytes, so the trailing ones go first
        // and the lead byte last: "ä" loses both its bytes in one round.
        while (!text.empty() && isContinuationByte(text.back()))
            text.pop_back();
        if (!text.empty()) text.pop_back();
    }
}

bool allDigits(std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A counted name split into its base (with the blank) and number.
struct CountedName {
    std::string base;
    std::optional<long long> count;
    std::size_t width = 0; // digits to fill with zeros; 0 for a plain number
};

CountedName splitCountedName(const std::string& name) {
    const std::size_t blank = name.rfind(' ');
    // allDigits is true for empty text, so "Take " gets past this test and keeps its own blank,
    // while "Take two" has one added.
    if (blank == std::string::npos || !allDigits(std::string_view(name).substr(blank + 1)))
        return {name + " ", std::nullopt};
    const std::string digits = name.substr(blank + 1);
    CountedName split{name.substr(0, blank + 1), std::nullopt};
    if (digits.empty()) return split;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        AM_STD::debugPrintf("Can't convert countStr for string '%s':%s", split.base.c_str(), "out of range");
        // The digits stay part of the name; the new number follows after a blank, as for any other name.
        return {name + " ", std::nullopt};
    }
    split.count = value;
    // "Take 007" gives the base "Take ", count 7 and width 3; "Take 7" keeps width 0.
    if (digits.front() == '0') split.width = digits.size();
    return split;
}

std::string numberText(long long count, std::size_t width) {
    std::string digits = std::to_string(count);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

} // namespace

std::optional<fs::path> uniquePath(const fs::path& folder, const std::string& name,
                                   const std::function<std::string(int)>& formatter, int start) {
    try {
        fs::path candidate = folder / name;
        // number is the next one to format, so a taken candidate for 9999 arrives here with number
        // 10000 and ends the search.
        for (int number = start; isTaken(candidate); ++number) {
            if (number > kLastNumber)
                throw std::overflow_error("too many files '" + candidate.string() + "'");
            candidate = folder / formatter(number);
        }
        return candidate;
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("ERROR[AM_STD::uniquePath(%s,%s)]: %s", folder, name, error.what());
        return std::nullopt;
    }
}

fs::path uniqueCountedPath(const fs::path& folder, const std::string& name, int maxNameLength,
                           const std::string& extension) {
    CountedName split = splitCountedName(name);
    // The name's own number is tried first, so "Take 7" is returned as it is while that file does
    // not exist.
    long long count = split.count.value_or(kFirstCount);
    if (count < 0) count = kFirstCount;
    const std::size_t limit = maxNameLength > 0 ? static_cast<std::size_t>(maxNameLength) : 0;
    while (true) {
        std::string text = split.base + numberText(count, split.width) + extension;
        const std::size_t length = characterCount(text);
        // The result must stay below the limit, hence one more character: with limit 10,
        // "Recording 2" has 11, so two leave the base and "Recordin2" remains. Later rounds keep
        // the cut base but measure again, since going from 9 to 10 adds a digit.
        if (length >= limit) {
            // Never more than the base holds: a number and extension that are too long on their own stay.
            dropCharacters(split.base, length - limit + 1);
            text = split.base + numberText(count, split.width) + extension;
        }
        const fs::path candidate = folder / text;
        ++count;
        if (!isTaken(candidate)) return candidate;
    }
}

fs::path buildFilePath(const fs::path& folder, const std::string& name, const std::string& extension) {
    if (extension.starts_with('.')) return folder / (name + extension);
    return folder / (name + "." + extension);
}

bool isLegalFileName(std::string_view name) {
    return name.find_first_of(kIllegalCharacters) == std::string_view::npos;
}

std::string replaceIllegalFileNameChars(std::string_view name) {
    std::string text(name);
    for (char& c : text)
        if (kIllegalCharacters.find(c) != std::string_view::npos) c = ' ';
    return text;
}

void setThreadName(std::string_view name) {
    platform::nameCurrentThread(name);
}

std::FILE* openFileUtf8(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    return std::fopen(path, mode);
}

} // namespace AM_STD
