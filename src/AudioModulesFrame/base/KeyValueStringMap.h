#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A small map from text keys to text values with a fixed largest number of entries, written to and read
// from one line of text, so that a control can keep several named values in one text parameter or setup
// property (the patch cables' wire colours). Keys are ordered byte by byte, a shorter prefix first.
//
// Text form: the entries in key order as key, '>', value, separated by ':'; inside keys and values '>' is
// written "\>" and ':' "\:". A backslash itself is not escaped, so a key or value that ends in one would
// swallow the separator after it: `set` refuses such texts. Example: (a, 1) and (b:c, x>y) are written
// a>1:b\:c>x\>y. The text comes from presets and skins: `fromString` reads any bytes.
//
// Threads: an object is used by one thread at a time. [any thread]
class KeyValueStringMap {
public:
    // `maxEntries`: the most entries the map accepts.
    explicit KeyValueStringMap(int32_t maxEntries) : maxEntries(maxEntries) {}

    // The text form of all entries; empty for an empty map.
    std::string toString() const;
    // Replaces all entries by those of `text`. Each ':'-separated entry is split at its first unescaped
    // '>' (one at its start does not count); an entry without one is skipped with "parser error: can't
    // find '>' in string %s", one with an empty key or value with "error: key or value is empty!". The
    // rest are unescaped and stored as `set` stores them (the entry limit applies, a later key overwrites
    // an earlier one), but without its check of trailing backslashes: a last entry's value that ends in one
    // reads as it always did.
    void fromString(std::string_view text);
    // Overwrites the value of `key`, or adds the key while the map has room; a full map logs "can't add
    // new entry. max size of %d entries reached." and changes nothing. A key or value that is empty or
    // ends in a backslash cannot come back from the text form: it is refused with a log line. True when
    // stored.
    bool set(const std::string& key, const std::string& value);
    // The value of `key`, or an empty text when absent.
    std::string get(const std::string& key) const;
    void remove(const std::string& key) { entries.erase(key); }
    // Whether some entry has exactly the value `value`.
    bool containsValue(const std::string& value) const;
    // All keys in key order.
    std::vector<std::string> keys() const;
    int32_t count() const { return static_cast<int32_t>(entries.size()); }
    int32_t getMaxEntries() const { return maxEntries; }

private:
    // Stores with the entry limit only.
    bool store(const std::string& key, const std::string& value);
    void parseEntry(std::string_view entry);

    std::map<std::string, std::string> entries;
    int32_t maxEntries;
};
