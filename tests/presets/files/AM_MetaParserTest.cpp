/*
 * Feeds short literal texts to the meta-data parser and compares the whole ordered list of
 * callbacks with an expected one, so a missing, extra or swapped callback fails a test. The
 * recording delegate turns each callback into a string, and its two flags give the parser its
 * answers on headers and sub-categories. Each read uses a new delegate, so no events carry over
 * between texts. The last test passes the product's own delegate instead and checks the fields it
 * fills.
 */
#include "presets/files/AM_MetaParser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Writes every event as one line, so a test compares the whole conversation.
class RecordingDelegate final : public AM_Parser::Delegate {
public:
    explicit RecordingDelegate(bool header = true, bool subCategories = true)
        : header(header), subCategories(subCategories) {}

    void onFavouritesCount(int count) override { events.push_back("fav " + std::to_string(count)); }
    void onCategory(std::string_view key) override { events.push_back("key " + std::string(key)); }
    void onSubCategory(std::string_view key, std::string_view subKey,
                       std::optional<std::string_view> extra) override {
        events.push_back("sub " + std::string(key) + "/" + std::string(subKey) + alt(extra));
    }
    void onValue(std::string_view key, std::string_view subKey, std::string_view value,
                 std::optional<std::string_view> extra, int version) override {
        events.push_back("value " + std::string(key) + "/" + std::string(subKey) + " [" + std::string(value) +
                         "]" + alt(extra) + " v" + std::to_string(version));
    }
    // Recorded as an event of its own, so a list without "end" shows that the parser stopped
    // before it finished.
    bool onEnd() override {
        events.push_back("end");
        return true;
    }
    bool valuesAreSubCategories() override { return subCategories; }
    bool requiresHeader() override { return header; }
    void setDisplaysGroups(bool flag) override { events.push_back(flag ? "groups on" : "groups off"); }

    std::vector<std::string> events;

private:
    // Keeps an absent extra apart from an empty one: no extra adds nothing, an empty one would add
    // " alt()".
    static std::string alt(std::optional<std::string_view> extra) {
        return extra ? " alt(" + std::string(*extra) + ")" : "";
    }
    bool header, subCategories;
};

// The events own copies of the parser's string views, so the list stays valid after `text` is
// gone. `result` may be null when a test has no interest in the return value.
std::vector<std::string> read(const std::string& text, bool header = true, bool subCategories = true,
                              bool* result = nullptr) {
    RecordingDelegate delegate(header, subCategories);
    const bool ok = AM_Parser::parseMetaData(text.data(), text.size(), delegate);
    if (result != nullptr) *result = ok;
    return delegate.events;
}

using Events = std::vector<std::string>;

TEST(AM_MetaParser, ReadsAWrittenHeaderWithTheVersionOfItsOpeningLine) {
    const std::string body = "\n\nBank:\n'Factory'\n\nAuthor:\n'Sound Designer'\n\nCategories:\n'Pads:Warm, "
                             "Bass:Synth'\n\n*/\n#cm=main\n";
    EXPECT_EQ(
        read("/*@Meta" + body),
        (Events{"key Bank", "value Bank/ [Factory] v3", "key Author", "value Author/ [Sound Designer] v3",
                "key Categories", "sub Categories/Pads", "value Categories/Pads [Warm] v3",
                "sub Categories/Bass", "value Categories/Bass [Synth] v3", "end"}));
    // Event 0 is "key Bank", so index 1 is the first value. The lower-case "@meta" lowers the
    // version from 3 to 2.
    EXPECT_EQ(read("/*@meta" + body)[1], "value Bank/ [Factory] v2");
}

TEST(AM_MetaParser, OtherOpeningLinesCountAsNoHeader) {
    for (const char* text : {"/*@META\nBank:\n'x'\n*/", "/* @Meta\n*/", "Bank:\n'Factory'\n", ""}) {
        // Starts as true, so a false below can only come from the parser.
        bool ok = true;
        EXPECT_EQ(read(text, true, true, &ok), Events{}) << text;
        EXPECT_FALSE(ok) << text;
    }
    bool ok = true;
    EXPECT_EQ(read("Bank:\n'Factory'\n*/", false, true, &ok),
              (Events{"key Bank", "value Bank/ [Factory] v0"}));
    EXPECT_FALSE(ok) << "*/ in a text without header is an error";
}

TEST(AM_MetaParser, FreeTextValuesFollowTheQuoteAtLineEdgeRule) {
    struct Case {
        const char* text;
        Events events;
    };
    const Case cases[] = {
        {"/*@Meta\nAuthor:\n''\n*/", {"key Author", "value Author/ [] v3", "end"}},
        {"/*@Meta\nAuthor:\n'X'\n*/", {"key Author", "end"}},
        {"/*@Meta\nDescription:\n'It\\'s'\n*/", {"key Description", "value Description/ [It\\'s] v3", "end"}},
        {"/*@Meta\nDescription:\n'a 'quoted' word\nsecond line'\n*/",
         {"key Description", "value Description/ [a 'quoted' word\nsecond line] v3", "end"}},
        {"/*@Meta\nUsage:\n'ends with backslash \\\\'\n*/",
         {"key Usage", "value Usage/ [ends with backslash \\\\] v3", "end"}},
        {"/*@Meta\nUsage:\n'no // comment, no list: here'\n*/",
         {"key Usage", "value Usage/ [no // comment, no list: here] v3", "end"}},
        // The value's last byte is the text's last byte: the quote closes it.
        {"/*@Meta\nBank:\n'Factory'", {"key Bank", "value Bank/ [Factory] v3", "end"}},
        {"/*@Meta\nBank:\n'unterminated", {"key Bank", "end"}},
        {"/*@Meta\nAuthor:\n'cut */ here'\nBank:\n'never'\n", {"key Author", "end"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.text), c.events) << c.text;
}

TEST(AM_MetaParser, ListEntriesAreTrimmedToLettersAndDigitsAndSplitAtASlash) {
    // The brackets around "Tape Echo" are trimmed and the single letter x gives no value. Only the
    // first slash splits, so "Slap/Slapback/Short" becomes the value Slap with the extra
    // "Slapback/Short". The "// note" ends with its line, and Dub on the next line is read.
    EXPECT_EQ(read("/*@Meta\nFeatures:\n'(Tape Echo), x, Slap/Slapback/Short, // note\nDub'\n*/"),
              (Events{"key Features", "value Features/ [Tape Echo] v3",
                      "value Features/ [Slap] alt(Slapback/Short) v3", "value Features/ [Dub] v3", "end"}));
    // The Hidden ending turns the groups off and is cut from the reported key. A sub-key holds
    // until the next one: Digital has none, so it falls under Echo without a second "sub" event.
    EXPECT_EQ(read("/*@Meta\nCategoriesHidden:\n'Echo:Tape, Digital, Space:Shimmer'\n*/", true, false),
              (Events{"groups off", "key Categories", "sub Categories/Echo",
                      "value Categories/Echo [Tape] v3", "value Categories/Echo [Digital] v3",
                      "sub Categories/Space", "value Categories/Space [Shimmer] v3", "end"}));
    // Entries without a sub-key are sub-keys themselves for a delegate that asks for it.
    EXPECT_EQ(read("/*@Meta\nCategories:\n'Echo, Space:Shimmer'\n*/"),
              (Events{"key Categories", "sub Categories/Echo", "value Categories/Echo [Echo] v3",
                      "sub Categories/Space", "value Categories/Space [Shimmer] v3", "end"}));
}

TEST(AM_MetaParser, FavouritesTakeAnUnquotedNumber) {
    EXPECT_EQ(read("Favourites: 10\nCharacter:\n'Warm'\n", false),
              (Events{"key Favourites", "fav 10", "key Character", "value Character/ [Warm] v0", "end"}));
    // The number must stand on the key's own line: the 12 after the line break is not taken, and
    // the count is 0.
    EXPECT_EQ(read("Favourites:\r\n12\n", false), (Events{"key Favourites", "fav 0", "end"}));
    // Twenty digits overflow a 64-bit integer; the expected count is the cap of 1000000.
    EXPECT_EQ(read("Favourites:99999999999999999999", false),
              (Events{"key Favourites", "fav 1000000", "end"}));
}

// The C++ literal holds a backslash and a letter or quote as two characters. The delegate turns \'
// into a plain quote and \n into CR LF, unlike the raw values the recording delegate sees. The
// Features entry leaves the tags empty here.
TEST(AM_MetaParser, MetaDelegateReadsTheFourTextsUnescapedAsThePresetReaderDoes) {
    const std::string text =
        "/*@Meta\n\nBank:\n'Factory'\n\nAuthor:\n'Bob\\'s'\n\nDescription:\n'Line 1\\nLine "
        "2'\n\nUsage:\n'Mod wheel: feedback'\n\nFeatures:\n'Stereo'\n\n*/\nrest";
    AM_Presets::PresetMeta meta;
    AM_Parser::MetaDelegate delegate(meta);
    ASSERT_TRUE(AM_Parser::parseMetaData(text.data(), text.size(), delegate));
    EXPECT_EQ(meta.bank, "Factory");
    EXPECT_EQ(meta.author, "Bob's");
    EXPECT_EQ(meta.description, "Line 1\r\nLine 2");
    EXPECT_EQ(meta.usage, "Mod wheel: feedback");
    EXPECT_TRUE(meta.tags.empty());
}

} // namespace
