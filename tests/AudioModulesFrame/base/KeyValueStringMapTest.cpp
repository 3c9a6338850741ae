// The key/value text: its form with escapes, the entries a text yields (skipped entries and their log
// lines, the entry limit, duplicate keys), keys in byte order, and random texts that round-trip; a key or
// value that could not come back from the text is refused.
#include "AudioModulesFrame/base/KeyValueStringMap.h"

#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace {

using KeyValueEntries = std::vector<std::pair<std::string, std::string>>;

KeyValueEntries keyValueEntriesOf(const KeyValueStringMap& map) {
    KeyValueEntries out;
    // Going through keys() puts the entries in byte order of their keys, so two maps compare equal
    // whatever order they were filled in.
    for (const std::string& key : map.keys())
        out.emplace_back(key, map.get(key));
    return out;
}

} // namespace

TEST(KeyValueStringMap, TextsGiveTheirEntriesAndLogWhatTheySkip) {
    // Reading goes on behind a bad entry. With a limit of 2, c is dropped and logged while a and b
    // stay; a second a overwrites the first, and a trailing ':' adds no entry.
    const struct {
        const char* text;
        int32_t maxEntries;
        KeyValueEntries entries;
        const char* logged;
    } cases[] = {
        {"", 8, {}, nullptr},
        {"a>1:b>2", 8, {{"a", "1"}, {"b", "2"}}, nullptr},
        {"x>", 8, {}, "error: key or value is empty!"},
        {">x", 8, {}, "parser error: can't find '>' in string >x"},
        {"a>1:b>2:c>3", 2, {{"a", "1"}, {"b", "2"}}, "can't add new entry. max size of 2 entries reached."},
        {"a>1:a>2", 8, {{"a", "2"}}, nullptr},
        {"a>1:b\\:c>x\\>y", 8, {{"a", "1"}, {"b:c", "x>y"}}, nullptr},
        {"novalue:k>v", 8, {{"k", "v"}}, "parser error: can't find '>' in string novalue"},
        // A backslash before anything else stays, and an escaped '>' is no separator.
        {"p\\q>r\\>s>t", 8, {{"p\\q", "r>s>t"}}, nullptr},
        {"a>1:", 8, {{"a", "1"}}, nullptr},
    };
    for (const auto& c : cases) {
        LogCapture log;
        KeyValueStringMap map(c.maxEntries);
        // None of the expected lists holds this entry, so fromString() has to replace the
        // contents, even when the text is empty.
        map.set("old", "entry");
        map.fromString(c.text);
        EXPECT_EQ(keyValueEntriesOf(map), c.entries) << c.text;
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged)) << c.text << ": " << log.text();
        }
    }
}

TEST(KeyValueStringMap, EntriesAreWrittenInByteOrderWithTheirSeparatorsEscaped) {
    KeyValueStringMap map(8);
    EXPECT_EQ(map.toString(), "");
    ASSERT_TRUE(map.set("b:c", "x>y"));
    ASSERT_TRUE(map.set("a", "1"));
    // A bare ':' or '>' separates, while one behind a backslash belongs to the key or value.
    EXPECT_EQ(map.toString(), "a>1:b\\:c>x\\>y");
    // Byte order: upper case before lower case, a prefix first, bytes above 0x7F last.
    KeyValueStringMap order(8);
    for (const char* key : {"\xC3\xA9t\xC3\xA9", "ab", "a", "B"})
        order.set(key, "v");
    EXPECT_EQ(order.keys(), (std::vector<std::string>{"B", "a", "ab", "\xC3\xA9t\xC3\xA9"}));
    KeyValueStringMap read(8);
    read.fromString("a>1:b>2");
    EXPECT_EQ(read.toString(), "a>1:b>2");
}

TEST(KeyValueStringMap, AFullMapStillOverwritesAndTheOtherOperationsFollowTheEntries) {
    LogCapture log;
    KeyValueStringMap map(2);
    map.fromString("a>1:b>2:c>3");
    // The limit applies to new keys; a known key may still change its value in a full map.
    EXPECT_FALSE(map.set("d", "4"));
    EXPECT_TRUE(map.set("a", "9"));
    EXPECT_EQ(map.get("a"), "9");
    EXPECT_EQ(map.get("c"), "");
    EXPECT_TRUE(map.containsValue("2"));
    EXPECT_FALSE(map.containsValue("3"));
    map.remove("b");
    // Removing a missing key changes nothing. The place that b gave up is what lets d in below.
    map.remove("absent");
    EXPECT_EQ(map.count(), 1);
    EXPECT_TRUE(map.set("d", "4"));
    EXPECT_EQ(map.toString(), "a>9:d>4");
}

TEST(KeyValueStringMap, AKeyOrValueThatCouldNotComeBackIsRefusedWithALogLine) {
    const std::pair<std::string, std::string> refused[] = {
        {"key\\", "v"}, {"k", "value\\"}, {"", "v"}, {"k", ""}};
    for (const auto& [key, value] : refused) {
        LogCapture log;
        KeyValueStringMap map(8);
        map.set("z", "1");
        EXPECT_FALSE(map.set(key, value)) << key << " " << value;
        EXPECT_EQ(map.toString(), "z>1");
        EXPECT_TRUE(log.contains("KeyValueStringMap: refused")) << log.text();
    }
}

TEST(KeyValueStringMap, RandomKeysAndValuesRoundTripThroughTheText) {
    std::mt19937 random(85);
    const std::string alphabet = "ab:>\\ -x\xC3\xA9";
    auto randomText = [&] {
        std::string text;
        const int32_t length = 1 + static_cast<int32_t>(random() % 6);
        for (int32_t i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        // set() refuses a closing backslash, so it is replaced. Backslashes further inside stay
        // and have to survive next to the escapes, as in a\:b, which is written a\\:b.
        if (text.back() == '\\') text.back() = 'q';
        return text;
    };
    for (int32_t round = 0; round < 300; ++round) {
        KeyValueStringMap map(6);
        // Five entries fit the limit of six, and equal keys just overwrite. The order in which the
        // two arguments are drawn is unspecified, which is harmless because the two maps are
        // compared with each other.
        for (int32_t i = 0; i < 5; ++i)
            ASSERT_TRUE(map.set(randomText(), randomText()));
        KeyValueStringMap read(6);
        read.fromString(map.toString());
        ASSERT_EQ(keyValueEntriesOf(read), keyValueEntriesOf(map)) << map.toString();
    }
}
