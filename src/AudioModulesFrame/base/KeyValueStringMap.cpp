/*
 * Turns a bounded set of text pairs into one line and back, with backslash escapes guarding the
 * two separators. Reading cuts the line at unescaped colons, splits each piece at its first
 * unescaped '>' and unescapes the halves last, so that an escaped separator is not taken for a
 * real one. Direct writes and parsed entries both end in `store`, which keeps the entry limit.
 */
#include "AudioModulesFrame/base/KeyValueStringMap.h"

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// The first position after the start whose byte is `separator` and is not preceded by a backslash;
// npos when there is none. A separator at position 0 is never found.
std::size_t findKeyValueSeparator(std::string_view text, char separator) {
    // Starting at 1 keeps `text[p - 1]` in range. In a\>b>c the '>' at 2 is passed over and 4 is
    // returned.
    for (std::size_t p = 1; p < text.size(); ++p)
        if (text[p] == separator && text[p - 1] != '\\') return p;
    return std::string_view::npos;
}

std::string escapeKeyValueText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (const char c : text) {
        if (c == '>' || c == ':') out += '\\';
        out += c;
    }
    return out;
}

// "\>" becomes '>' and "\:" becomes ':'; every other backslash stays.
std::string unescapeKeyValueText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that is the last character has nothing to escape and is copied as it is.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '>' || text[i + 1] == ':')) ++i;
        out += text[i];
    }
    return out;
}

bool survivesKeyValueText(const std::string& text) {
    return !text.empty() && text.back() != '\\';
}

} // namespace

std::string KeyValueStringMap::toString() const {
    std::string out;
    for (const auto& [key, value] : entries) {
        // An entry writes at least its '>', so `out` is empty here just for the first one.
        if (!out.empty()) out += ':';
        out += escapeKeyValueText(key);
        out += '>';
        out += escapeKeyValueText(value);
    }
    return out;
}

void KeyValueStringMap::fromString(std::string_view text) {
    // `text` must not point into a key or value of this map, because they are destroyed before it
    // is read.
    entries.clear();
    while (!text.empty()) {
        const std::size_t colon = findKeyValueSeparator(text, ':');
        if (colon == std::string_view::npos) {
            parseEntry(text);
            return;
        }
        parseEntry(text.substr(0, colon));
        // A colon at the end leaves an empty rest and adds no entry. After a>1::b>2 is cut once,
        // the rest :b>2 starts with a colon that is not found, so its key is ":b".
        text.remove_prefix(colon + 1);
    }
}

void KeyValueStringMap::parseEntry(std::string_view entry) {
    const std::size_t arrow = findKeyValueSeparator(entry, '>');
    if (arrow == std::string_view::npos) {
        AM_STD::debugPrintf("parser error: can't find '>' in string %s", std::string(entry));
        return;
    }
    // The key needs no such test: `arrow` is at least 1.
    if (arrow + 1 == entry.size()) {
        AM_STD::debugPrint("error: key or value is empty!");
        return;
    }
    store(unescapeKeyValueText(entry.substr(0, arrow)), unescapeKeyValueText(entry.substr(arrow + 1)));
}

bool KeyValueStringMap::set(const std::string& key, const std::string& value) {
    if (!survivesKeyValueText(key) || !survivesKeyValueText(value)) {
        AM_STD::debugPrintf("KeyValueStringMap: refused %s > %s: an empty text or a trailing backslash "
                            "does not survive the text form",
                            key, value);
        return false;
    }
    return store(key, value);
}

bool KeyValueStringMap::store(const std::string& key, const std::string& value) {
    // Looking for the key before testing the limit lets a full map still change the values it
    // holds.
    if (const auto found = entries.find(key); found != entries.end()) {
        found->second = value;
        return true;
    }
    if (count() + 1 > maxEntries) {
        AM_STD::debugPrintf("can't add new entry. max size of %d entries reached.", maxEntries);
        return false;
    }
    entries.emplace(key, value);
    return true;
}

std::string KeyValueStringMap::get(const std::string& key) const {
    const auto found = entries.find(key);
    return found != entries.end() ? found->second : std::string();
}

bool KeyValueStringMap::containsValue(const std::string& value) const {
    for (const auto& entry : entries)
        if (entry.second == value) return true;
    return false;
}

std::vector<std::string> KeyValueStringMap::keys() const {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& entry : entries)
        out.push_back(entry.first);
    return out;
}
