/*
 * Checks how a file is recognised and whether a preset list accepts it. One function reports a
 * file's kind, module and product; the verdict functions compare such facts with the product and
 * module of the target list and return a code with a text. The remaining tests cover the helpers
 * for header values, extensions, type numbers and display texts. The tables print the failing
 * row's name or path, since their rows share one assertion.
 */
#include "presets/files/AM_TypeScanner.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "presets/files/AM_PresetTexts.h"
#include "presets/files/AM_PresetTypes.h"
#include "support/LogCapture.h"

namespace {

// The tests only read from this folder. The macro must be defined when the file is compiled.
const std::filesystem::path kKinds = std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "presets" / "kinds";
const std::string kProduct = "Wendelgram";

TEST(AM_TypeScanner, EveryFixtureFileIsOfItsKind) {
    struct Case {
        const char* name;
        AM_Parser::FileKind kind;
        const char* module;
    };
    using K = AM_Parser::FileKind;
    // For .h2p files the module decides the kind: "main" gives a main preset, "Tuning" a tuning,
    // another name a module preset, and none unknown. A host preset also needs the right product:
    // other.fxp is unknown although its module is still reported. Extensions such as .MID match in
    // upper case, and folder.zip counts as a folder despite its ending.
    const Case cases[] = {
        {"main.h2p", K::mainPreset, "main"},
        {"module.h2p", K::modulePreset, "Delay"},
        {"tuning.h2p", K::tuning, "Tuning"},
        {"nomodule.h2p", K::unknown, ""},
        {"unterminated.h2p", K::unknown, ""}, // a module value without line end counts as missing
        {"empty.h2p", K::unknown, ""},
        {"._x.h2p", K::unknown, ""},
        {"ours.fxp", K::hostPreset, "main"},
        {"other.fxp", K::unknown, "main"},
        {"ours.vstpreset", K::hostPreset, "main"},
        {"ours.tfx", K::hostPreset, "main"},
        {"sound.nksf", K::unknown, ""},
        {"sound.nksfx", K::unknown, ""},
        {"scale.tun", K::tuning, ""},
        {"archive.zip", K::archive, ""},
        {"set.ziv-soundset", K::soundSet, ""},
        {"favourites.ziv-fav", K::favourites, ""},
        {"other.ziv-fav", K::unknown, ""},
        {"song.mid", K::midiFile, ""},
        {"song.midi", K::midiFile, ""},
        {"LOUD.MID", K::midiFile, ""},
        {"tone.wav", K::audioFile, ""},
        {"folder.zip", K::folder, ""},
    };
    for (const auto& c : cases) {
        const auto result = determinteTypeFromFile(kKinds / c.name, kProduct);
        EXPECT_EQ(result.type, static_cast<int>(c.kind)) << c.name;
        EXPECT_EQ(result.module, c.module) << c.name;
    }
    EXPECT_EQ(determinteTypeFromFile(kKinds / "main.h2p", kProduct).product, kProduct);
}

TEST(AM_TypeScanner, AMissingPathIsLoggedAndUnknown) {
    // Must exist before the call below, so that it catches the message.
    LogCapture log;
    EXPECT_EQ(determinteTypeFromFile(kKinds / "missing.h2p", kProduct).type, 0);
    EXPECT_TRUE(log.contains("Error(determinteTypeFromFile): can't find file path:"));
}

TEST(AM_TypeScanner, DropVerdictsOnTheMainListOfThisProduct) {
    struct Case {
        const char* name;
        int code;
        const char* text;
    };
    // In these rows code 0 accepts with an empty text. Code 1 names the other product and code 2
    // the module that does not fit, empty if the file has none. Code 4 goes to kinds this list
    // does not take, and code 5 to an empty or missing file. The .tun file is reported as
    // "Tuning", although its scan gives no module.
    const Case cases[] = {
        {"main.h2p", 0, ""},
        {"module.h2p", 2, "Delay"},
        {"tuning.h2p", 2, "Tuning"},
        {"nomodule.h2p", 2, ""},
        {"empty.h2p", 5, ""},
        {"ours.fxp", 0, ""},
        {"other.fxp", 1, "OtherSynth"},
        {"ours.vstpreset", 0, ""},
        {"ours.tfx", 0, ""},
        {"sound.nksf", 4, ""},
        {"scale.tun", 2, "Tuning"},
        {"archive.zip", 4, ""},
        {"song.mid", 4, ""},
        {"tone.wav", 4, ""},
        {"missing.h2p", 5, ""},
    };
    for (const auto& c : cases) {
        const auto verdict = AM_Parser::scanTypeFromFile(kKinds / c.name, kProduct, "main");
        EXPECT_EQ(verdict.code, c.code) << c.name;
        EXPECT_EQ(verdict.text, c.text) << c.name;
    }
}

TEST(AM_TypeScanner, DropVerdictsOnOtherLists) {
    struct Case {
        const char* path;
        const char* bytes;
        const char* listProduct;
        const char* listModule;
        // Two neighbouring flags of the same type: the compiler would not notice if a row swapped
        // them.
        bool allowNks, allowHost;
        int code;
        const char* text;
    };
    // A .bak ending and an upper-case extension are still accepted, and a Delay preset fits the
    // list "Delay 2". On a module list a foreign product gives code 2 with "Other:Delay", where
    // the main list gives code 1 with "Other". A host preset needs both the main list and its
    // flag, otherwise the code is 4.
    const Case cases[] = {
        {"a.h2p", "#AM=Other\n#cm=main\n", "Wendelgram", "main", false, true, 1, "Other"},
        {"a.h2p.bak", "#AM=Wendelgram\n#cm=main\n", "Wendelgram", "main", false, true, 0, ""},
        {"a.H2P", "#AM=Wendelgram\n#cm=Delay\n", "Wendelgram", "Delay 2", false, true, 0, ""},
        {"a.h2p", "#AM=Other\n#cm=Delay\n", "Wendelgram", "Delay", false, true, 2, "Other:Delay"},
        {"a.h2p", "#AM=Wendelgram\n#cm=Tuning\n", "Wendelgram", "Tuning", false, true, 0, ""},
        {"a.tun", "", "Wendelgram", "Tuning", false, true, 0, ""},
        {"a.tun", "", "Wendelgram", "Delay", false, true, 2, "Tuning"},
        {"a.fxp", "#AM=Wendelgram\n#cm=main\n", "Wendelgram", "Delay", false, true, 4, ""},
        {"a.fxp", "#AM=Wendelgram\n#cm=main\n", "Wendelgram", "main", false, false, 4, ""},
        {"a.nksf", "\nM=Wendelgram\n", "Wendelgram", "main", true, false, 0, ""},
        {"a.nksfx", "#AM=Other\n", "Wendelgram", "main", true, false, 1, "Other"},
    };
    for (const auto& c : cases) {
        // Takes the path and the bytes separately, so the rows need no files on disk.
        const auto verdict = AM_Parser::scanTypeFromData(c.path, c.bytes, c.listProduct, c.listModule,
                                                         c.allowNks, c.allowHost);
        EXPECT_EQ(verdict.code, c.code) << c.path << " " << c.bytes;
        EXPECT_EQ(verdict.text, c.text) << c.path << " " << c.bytes;
    }
}

TEST(AM_TypeScanner, HeaderValuesNeedALineEnd) {
    // A marker value: the two failed lookups must leave it untouched.
    std::string out = "kept";
    EXPECT_FALSE(AM_Parser::findHeaderValue("#cm=main", "#cm=", out));
    EXPECT_FALSE(AM_Parser::findHeaderValue("#AM=x\n", "#cm=", out));
    EXPECT_EQ(out, "kept");
    // An empty value counts as found, unlike a missing line end, and it clears the marker.
    EXPECT_TRUE(AM_Parser::findHeaderValue("#cm=\r\n", "#cm=", out));
    EXPECT_EQ(out, "");
    // The length of 11 is needed because the text begins with a zero byte, at which a plain
    // literal would end. The value stops at the carriage return, so "a b" is kept without the c.
    EXPECT_TRUE(AM_Parser::findHeaderValue(std::string_view("\0#cm=a b\rc\n", 11), "#cm=", out));
    EXPECT_EQ(out, "a b");
}

TEST(AM_PresetTypes, ExtensionsAndTypeIds) {
    using namespace AM_Presets;
    EXPECT_EQ(presetTypeFromExtension("h2p"), 1);
    EXPECT_EQ(presetTypeFromExtension(".h2p"), 1);
    EXPECT_EQ(presetTypeFromExtension("dir/name.h2p"), 1);
    // Unlike the file scan, this lookup is case-sensitive.
    EXPECT_EQ(presetTypeFromExtension("x.H2P"), 0);
    EXPECT_EQ(presetTypeFromExtension("a.aupreset"), 3);
    EXPECT_EQ(presetTypeFromExtension("a.fxp"), 4);
    EXPECT_EQ(presetTypeFromExtension("a.vstpreset"), 5);
    EXPECT_EQ(presetTypeFromExtension("a.tfx"), 7);
    // The two directions differ: types 2 and 6 have the extensions .nksf and .nksfx, but looking
    // these up gives 0. The separate check for preset extensions still accepts .nksfx.
    EXPECT_EQ(presetTypeFromExtension("a.nksf"), 0);
    EXPECT_EQ(presetTypeFromExtension("a.nksfx"), 0);
    EXPECT_EQ(presetTypeFromExtension(""), 0);
    EXPECT_STREQ(presetTypeExtension(2), ".nksf");
    EXPECT_STREQ(presetTypeExtension(6), ".nksfx");
    EXPECT_STREQ(presetTypeExtension(0), "");
    // Numbers outside the table give an empty string and not null, which EXPECT_STREQ tells apart.
    EXPECT_STREQ(presetTypeExtension(8), "");
    EXPECT_STREQ(presetTypeExtension(-1), "");
    EXPECT_TRUE(isPresetExtension("a.nksfx"));
    EXPECT_FALSE(isPresetExtension("bank.fxb"));
    EXPECT_FALSE(isPresetExtension("noextension"));
    EXPECT_TRUE(isH2pPresetFile(kKinds / "main.h2p"));
    EXPECT_FALSE(isH2pPresetFile(kKinds / "._x.h2p"));
    EXPECT_FALSE(isH2pPresetFile("a.H2P"));
}

TEST(AM_PresetTexts, GroupNamesMarksAndQuotes) {
    // Everything from the number on is cut, so "Delay 2/Left" gives "Delay" and "42" leaves
    // nothing. AmpEnv and ModEnv share the group "Env".
    EXPECT_EQ(modulePresetGroupShortName("Delay 2/Left"), "Delay");
    EXPECT_EQ(modulePresetGroupShortName("AmpEnv1"), "Env");
    EXPECT_EQ(modulePresetGroupShortName("ModEnv 2"), "Env");
    EXPECT_EQ(modulePresetGroupShortName("main"), "main");
    EXPECT_EQ(modulePresetGroupShortName("42"), "");
    EXPECT_EQ(favouriteMarkName(0), "Junk");
    EXPECT_EQ(favouriteMarkName(-1), "None");
    EXPECT_EQ(favouriteMarkName(98), "Favourite 98");
    // Mark 98 is still named by its number, while 99 falls outside the range and gives "?".
    EXPECT_EQ(favouriteMarkName(99), "?");
    // Doubling each quote lets the text stand inside a single-quoted SQL literal.
    EXPECT_EQ(escapeSqlQuotes("Bob's 'x'"), "Bob''s ''x''");
}

} // namespace
