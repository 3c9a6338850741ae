/*
 * Checks how NKS_PresetConverter turns a preset's text and its catalogue into calls on an NKS_Data
 * object, and tests the text helpers next to it. A recording NKS_Data notes the calls as strings,
 * so a test can compare their content and order at once. The converter takes names and bank chain
 * from ConvertInput, reads the other values from the meta header of the text, and maps categories,
 * features and character through the NKS mapping if there is one. Input that fails its checks must
 * cause no call at all.
 */
#include "presets/db/NKS_PresetConverter.h"

#include <string>

#include <gtest/gtest.h>

#include "presets/db/AM_TagCatalogue.h"
#include "presets/db/AM_TagsDatabase.h"
#include "presets/nks/NksChunks.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// Records what the converter writes, in order.
class RecordingData final : public NKS_Data {
public:
    void setSoundInfoString(const MsgPackKeyValuePairDefinition* key, const std::string& text) override {
        calls.push_back(key->getName() + "=" + text);
    }
    void addBankChainEntry(const std::string& entry) override { calls.push_back("bank=" + entry); }
    void addMode(const std::string& mode) override { calls.push_back("mode=" + mode); }
    void addType(const std::string& type) override { calls.push_back("type=" + type); }
    // The slash tells this overload from the one without a subtype, so a test sees which of them
    // was called.
    void addType(const std::string& type, const std::string& subType) override {
        calls.push_back("type=" + type + "/" + subType);
    }
    // Notes the size alone; the bytes themselves are not compared.
    void setPluginState(const uint8_t*, std::size_t size) override {
        calls.push_back("state=" + std::to_string(size));
    }
    std::vector<std::string> calls;
};

// The product's catalogue and mapping as the preset database builds them.
struct ProductCatalogue {
    TempFolder folder{"converter"};
    AM_Tags::Description description;

    ProductCatalogue() {
        const auto data = std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / ".." / ".." / "data" /
                          "Wendelgram.data" / "Data";
        const auto database = folder / "Wendelgram_Presets.tagsdb";
        AM_Tags::createTagsDatabase(database, data / "Wendelgram_Presets.tags", data / "Wendelgram.nksmap");
        // Local to the constructor: tests work with what load has read into description.
        auto connection = AM_Sqlite::openDatabase(":memory:");
        AM_Sqlite::execute(connection, "ATTACH DATABASE '" + database.string() + "' AS tagsDB;");
        description.load(connection);
    }
};

ConvertInput inputFor(const std::string& text, const AM_Tags::Description* catalogue) {
    ConvertInput input;
    input.name = "Tape Slap";
    input.vendor = "ZIVO";
    input.deviceType = "FX";
    input.bankChain = {"Wendelgram"};
    // Taken from the caller's string together with its length, so that string has to outlive the
    // returned input. The tests keep it in a named variable for this reason.
    input.text = text.c_str();
    input.textLength = text.size();
    input.catalogue = catalogue;
    return input;
}

TEST(NKS_PresetConverter, APresetsTagsBecomeNksTypesAndModesOfTheProductsVocabulary) {
    ProductCatalogue catalogue;
    ASSERT_NE(catalogue.description.mapping, nullptr);
    const std::string text =
        "/*@Meta\n\nBank:\n'Factory'\n\nAuthor:\n'Sound Designer'\n\nDescription:\n'Short "
        "slap\\r\\\\ on vocals'\n\nCategories:\n'Echo:Slapback, Modulation:Chorused, Space:Shimmer, "
        "Nowhere:Else'\n\nFeatures:\n'Vocals, Mix Bus'\n\nCharacter:\n'Extreme, Warm'\n\n*/\n#cm=main\n";
    RecordingData data;
    ASSERT_TRUE(NKS_PresetConverter::convert(&data, catalogue.description.mapping.get(),
                                             inputFor(text, &catalogue.description)));
    // Types and modes come out sorted, not in the order of the header: Vocals is listed first, but
    // its mode Vocal follows Mixbus and Special FX. Space:Shimmer gives Pitch/Pitch Shift, while
    // Nowhere:Else and Warm add nothing. In the comment the escaped r becomes a line feed, the
    // doubled backslash a single one, and two line feeds are appended. The state is the whole
    // preset text, header included.
    EXPECT_EQ(data.calls,
              (std::vector<std::string>{
                  "name=Tape Slap", "vendor=ZIVO", "deviceType=FX", "bank=Wendelgram", "bank=Factory",
                  "author=Sound Designer", "comment=Short slap\n\\ on vocals\n\n", "type=Delay",
                  "type=Delay/Tape", "type=Modulation/Chorus", "type=Pitch/Pitch Shift", "mode=Mixbus",
                  "mode=Special FX", "mode=Vocal", "state=" + std::to_string(text.size())}));
}

TEST(NKS_PresetConverter, WithoutKnownTypesAPresetIsSynthMisc) {
    ProductCatalogue catalogue;
    LogCapture log;
    RecordingData data;
    const std::string text = "/*@meta\nAuthor:\n'x'\n*/";
    ASSERT_TRUE(NKS_PresetConverter::convert(&data, nullptr, inputFor(text, &catalogue.description)));
    // Name, vendor and device type fill places 0 to 2. This text has no Bank, so the author
    // follows the bank chain directly.
    EXPECT_EQ(data.calls[3], "bank=Wendelgram");
    EXPECT_EQ(data.calls[4], "author=x");
    EXPECT_EQ(data.calls[5], "type=Synth Misc");
    EXPECT_TRUE(log.contains("ALERT! NKS Preset Without Categories"));
}

TEST(NKS_PresetConverter, InvalidInputLeavesTheDataUntouched) {
    const std::string text = "/*@Meta\nBank:\n'Four'\n*/";
    // Starts from the shared input, lets change break one field, and asks for both a refusal and
    // an empty record, so a check made after the first write would show up.
    const auto invalid = [&](auto change) {
        ConvertInput input = inputFor(text, nullptr);
        change(input);
        RecordingData data;
        return !NKS_PresetConverter::convert(&data, nullptr, input) && data.calls.empty();
    };
    EXPECT_TRUE(invalid([](ConvertInput& i) { i.name.clear(); }));
    EXPECT_TRUE(invalid([](ConvertInput& i) { i.vendor.clear(); }));
    EXPECT_TRUE(invalid([](ConvertInput& i) { i.deviceType = "Instrument"; }));
    // The Bank in the text would add Four as a fourth entry to these three.
    EXPECT_TRUE(invalid([](ConvertInput& i) { i.bankChain = {"One", "Two", "Three"}; }));
    EXPECT_TRUE(invalid([](ConvertInput& i) { i.bankChain = {""}; }));
    LogCapture log;
    EXPECT_FALSE(NKS_PresetConverter::convert(nullptr, nullptr, inputFor(text, nullptr)));
    EXPECT_TRUE(log.contains("NKS_PresetConverter error, NKS_DATA pointer is NULL)"));
}

TEST(NKS_PresetConverter, MetaValuesAreReadAfterTheHeaderUpToTheUnescapedQuote) {
    struct Case {
        const char* key;
        const char* text;
        const char* value;
    };
    // The value must open with a quote after the key, with just blanks, tabs or line ends between;
    // the x in the third case makes it empty. It ends at the first quote without a backslash, and
    // the escape stays in the result, to be undone by unescapeMetaText. A missing header, key or
    // closing quote gives an empty text.
    const Case cases[] = {
        {"Author:", "/*@meta\nAuthor:\n'Bob\\'s' x'\n*/", "Bob\\'s"},
        {"Author:", "/*@Meta\nAuthor: \t\n'Ann'\n*/", "Ann"},
        {"Bank:", "/*@Meta\nBank: x'Factory'\n*/", ""},
        {"Bank:", "Bank:\n'No header'\n", ""},
        {"Bank:", "/*@Meta\nBank:\n'unterminated", ""},
        {"Bank:", "/*@Meta\nBank:", ""},
        {"Usage:", "/*@Meta\nBank:\n'x'\n*/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readMetaValue(c.key, c.text, std::strlen(c.text)), c.value) << c.text;
    // The length is given because a string made from the bare literal would stop at the zero byte:
    // 8 characters of header line, 5 of key, the zero, 3 of quoted value and a line feed make 18.
    const std::string zero("/*@Meta\nBank:\0'x'\n", 18);
    EXPECT_EQ(readMetaValue("Bank:", zero.data(), zero.size()), "") << "a zero byte ends the text";
}

TEST(NKS_PresetConverter, EscapesAreUndoneForNks) {
    struct Case {
        const char* escaped;
        const char* plain;
    };
    // An escaped r becomes a line feed and a doubled backslash a single one, while escaped n and t
    // keep both characters. Before other characters the backslash is dropped, and one at the very
    // end stays.
    const Case cases[] = {
        {"a\\rb", "a\nb"}, {"a\\\\b", "a\\b"}, {"a\\nb", "a\\nb"}, {"a\\tb", "a\\tb"},
        {"a\\xb", "axb"},  {"a\\'b", "a'b"},   {"end\\", "end\\"}, {"\\", "\\"},
    };
    for (const auto& c : cases) {
        std::string text = c.escaped;
        unescapeMetaText(text);
        EXPECT_EQ(text, c.plain) << c.escaped;
    }
}

TEST(NKS_PresetConverter, CategoriesAreSplitIntoPairs) {
    EXPECT_EQ(parseCategories("Delay:Tape, Reverb"),
              (std::vector<NKS_CategoryPair>{{"Delay", "Tape"}, {"Reverb", ""}}));
    // The blank entry is skipped, an empty part before the colon lets x move up to be the
    // category, and the third part of a:b:c is dropped.
    EXPECT_EQ(parseCategories(" , :x, a:b:c"), (std::vector<NKS_CategoryPair>{{"x", ""}, {"a", "b"}}));
}

} // namespace
