/*
 * Covers the two ways a manifest is processed: readManifest stores typed values and logs what it
 * skips, while the verify functions collect problem and information lines in a report. The helpers
 * readText and verifyText feed JSON text to one or the other, so most tests need no files. The two
 * paths differ in strictness, most visibly for version texts, and their tables should be compared
 * before either is changed. The last tests cover a folder that has no manifest and the turning of
 * a title into a file name.
 */
#include "AM_Files/archive/AM_FileArchiveManifest.h"

#include <any>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_Files/archive/AM_FileArchiveDirReader.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using AM_FileArchive::readManifest;

// Bundles the three results of one reading: the return value, the stored values and the captured
// log. A reading can return true and still have logged errors for single keys.
struct Read {
    bool known = false;
    AM_UserDataMixIn values;
    std::string log;
};

Read readText(const std::string& text) {
    Read read;
    // Constructed before readManifest runs so that its messages are captured; the text is copied
    // out while the capture is still alive.
    LogCapture log;
    read.known = readManifest(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), "/sets/x.zip",
                              read.values);
    read.log = log.text();
    return read;
}

// A sound set with the keys the verify check requires, plus optional ones. Its sub_product is a
// list and its revision a number, so one text exercises string, list, version and integer
// handling.
const char* const kFullSoundSet = R"({"type": "ziv-soundset", "manufacturer": "zivo",
    "main_product": "Wendelgram", "sub_product": ["Wendelgram", "Tape"], "min_product_version": "1.2.3",
    "title": "Tape Echoes", "author": "A. Author", "copyright": "(c) 2026", "description": "Echoes",
    "revision": 7, "factory_content": "yes", "install_nks_content": "yes"})";

// Counterpart of readText for the verify path: findings come back in the report, so no log capture
// is needed.
AM_FileArchive::VerifyReport verifyText(const std::string& text) {
    AM_FileArchive::VerifyReport report;
    AM_FileArchive::verifyManifestBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                        report);
    return report;
}

// Looks for an exact whole line, not a part of one, so the expected text must include its quotes
// and final full stop.
bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST(ArchiveManifest, AFullSoundSetManifestStoresEveryKeyWithItsType) {
    const Read read = readText(kFullSoundSet);
    EXPECT_TRUE(read.known);
    EXPECT_EQ(read.log, "");
    EXPECT_EQ(read.values.getString("manufacturer"), "zivo");
    EXPECT_EQ(read.values.getString("main_product"), "Wendelgram");
    EXPECT_EQ(read.values.getStringList("sub_product"), (std::vector<std::string>{"Wendelgram", "Tape"}));
    // The text "1.2.3" is stored as one number: 1 * 65536 + 2 * 256 + 3 = 66051.
    EXPECT_EQ(read.values.getUnsigned("min_product_version"), 66051u);
    EXPECT_EQ(read.values.getString("title"), "Tape Echoes");
    EXPECT_EQ(read.values.getString("copyright"), "(c) 2026");
    EXPECT_EQ(read.values.getInt("revision"), 7);
    EXPECT_EQ(read.values.getString("install_nks_content"), "yes");
    // A key that was not stored reads as an empty optional through getString.
    EXPECT_EQ(read.values.getString("language"), std::nullopt);
}

// A missing or ill-typed key costs just that key, and reading goes on with the next. Malformed
// JSON and a non-text list element instead end the reading with false. In the list case
// manufacturer stays stored because it is read before sub_product, while title, which comes after
// it, is not. An array at the top level counts as a manifest without a type, and so is read as a
// sound set.
TEST(ArchiveManifest, MissingAndIllTypedKeysAreLoggedAndSkippedOneByOne) {
    struct Case {
        const char* name;
        std::string text;
        bool known;
        std::vector<std::string> logged;
        std::vector<std::string> stored;
    } cases[] = {
        {"no type reads a sound set",
         R"({"title": "T"})",
         true,
         {"Error: config file of '/sets/x.zip' hasn't required key 'type'.",
          "Warning: /sets/x.zip missed key 'manufacturer' in config file.",
          "Warning: /sets/x.zip missed key 'revision' in config file."},
         {"title"}},
        {"locale reads its two keys only",
         R"({"type": "ziv-locale", "language": "de", "revision": 2, "title": "ignored"})",
         true,
         {},
         {"language", "revision"}},
        {"an unknown type reads nothing", R"({"type": "theme", "title": "T"})", false, {}, {}},
        {"wrong types",
         R"({"type": "ziv-soundset", "title": 5, "sub_product": 3, "min_product_version": 1.2,
             "revision": "7", "manufacturer": "m"})",
         true,
         {"Error: config file of /sets/x.zip key 'title' is not of type string.",
          "Warning: wrong type of key 'sub_product' in config file of archive /sets/x.zip.",
          "Error: key 'min_product_version' of config file '/sets/x.zip' is not of type string.",
          "Error: config file of /sets/x.zip key 'revision' is not of type integer."},
         {"manufacturer"}},
        {"one sub-product text is a list of one",
         R"({"type": "ziv-soundset", "sub_product": "Tape"})",
         true,
         {},
         {"sub_product"}},
        {"a list element that is no text ends the reading",
         R"({"type": "ziv-soundset", "manufacturer": "m", "sub_product": ["a", 1], "title": "T"})",
         false,
         {"Error: config file malformed - "},
         {"manufacturer"}},
        {"not JSON", "{\"type\": ", false, {"Error: config file malformed - "}, {}},
        {"not an object", "[1, 2]", true, {"hasn't required key 'type'"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readText(c.text);
        EXPECT_EQ(read.known, c.known);
        // Expected lines are searched as parts of the log, so a case passes even when further
        // warnings appear, such as those for other missing keys.
        for (const std::string& line : c.logged)
            EXPECT_NE(read.log.find(line), std::string::npos) << line << "\nin\n" << read.log;
        for (const std::string& key : c.stored)
            EXPECT_TRUE(read.values.hasUserData(key)) << key;
        // Checks both directions for these six keys: listed ones must be present and unlisted ones
        // absent. This catches a value stored despite its wrong type, or a title read from a
        // locale manifest.
        for (const char* key :
             {"title", "manufacturer", "sub_product", "min_product_version", "revision", "language"}) {
            const bool expected = std::find(c.stored.begin(), c.stored.end(), key) != c.stored.end();
            EXPECT_EQ(read.values.hasUserData(key), expected) << key;
        }
    }
    EXPECT_EQ(
        readText(R"({"type": "ziv-soundset", "sub_product": "Tape"})").values.getStringList("sub_product"),
        std::vector<std::string>{"Tape"});
    // With no version stored, getUnsigned throws, unlike getString, which returns an empty
    // optional. Callers need hasUserData first when the key may be missing.
    EXPECT_THROW(readText("{}").values.getUnsigned("min_product_version"), std::bad_any_cast);
}

// Parts are parsed with the leniency of stoi, which skips leading blanks and stops at the first
// non-digit: " 3x.1" gives 3 * 65536 + 1 * 256 = 196864. A part is reduced to its low eight bits,
// so 300 becomes 44. Empty text and four parts store nothing and log nothing, while a part that
// stoi rejects, or that overflows an int, is logged.
TEST(ArchiveManifest, VersionTextsPackAsMajorMinorPatch) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> packed;
        const char* logged; // a line part, or "" for no line
    } cases[] = {
        {"2", 131072, ""},
        {"2.1", 131328, ""},
        {"1.2.3", 66051, ""},
        {"1.", 65536, ""},
        {"1.300", 65536 + 44 * 256, ""},
        {" 3x.1", 196864, ""},
        {"1.2.3.4", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"1..2", std::nullopt, "value '1..2' creates exception: 'stoi'"},
        {".1", std::nullopt, "value '.1' creates exception: 'stoi'"},
        {"garbage", std::nullopt, "value 'garbage' creates exception: 'stoi'"},
        {"99999999999", std::nullopt, "value '99999999999' creates exception: 'stoi'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The version is pasted between two literals to form complete JSON, so the table's texts
        // must not contain quotes or backslashes.
        const Read read =
            readText(std::string(R"({"type": "ziv-soundset", "min_product_version": ")") + c.text + "\"}");
        if (c.packed) {
            EXPECT_EQ(read.values.getUnsigned("min_product_version"), *c.packed);
        } else {
            EXPECT_FALSE(read.values.hasUserData("min_product_version"));
        }
        // Ties the log to the table both ways: a line naming the key must appear exactly when the
        // case expects one.
        const bool logsVersion = read.log.find("min_product_version") != std::string::npos;
        EXPECT_EQ(logsVersion, *c.logged != '\0') << read.log;
        // For cases without a logged line the search text is empty, which is found in every
        // string, so this check passes trivially and the one above does the work.
        EXPECT_NE(read.log.find(c.logged), std::string::npos) << read.log;
    }
}

TEST(ArchiveManifest, TheVerifyCheckReportsOneLinePerKey) {
    const auto full = verifyText(kFullSoundSet);
    EXPECT_TRUE(full.problems.empty());
    // The whole list is compared, so the order of the lines is fixed too. The version appears as
    // its original text and not packed, and factory_content and install_nks_content produce no
    // line.
    EXPECT_EQ(
        full.information,
        (std::vector<std::string>{
            "'config.json' found.", "config: key 'type' has value 'ziv-soundset'.",
            "config: key 'manufacturer' has value 'zivo'.",
            "config: key 'main_product' has value 'Wendelgram'.",
            "config: key 'sub_product' has values: ['Wendelgram', 'Tape'].",
            "config: key 'min_product_version' has value '1.2.3'.",
            "config: key 'title' has value 'Tape Echoes'.", "config: key 'author' has value 'A. Author'.",
            "config: key 'copyright' has value '(c) 2026'.", "config: key 'description' has value 'Echoes'.",
            "config: key 'revision' has value '7'."}));

    // Mixes wrong types with missing keys. Missing required keys become problems, whereas a
    // missing author is just information.
    const auto sparse = verifyText(R"({"type": 1, "sub_product": {}, "title": "T"})");
    EXPECT_EQ(sparse.problems,
              (std::vector<std::string>{
                  "config: key 'type' is not of type string.", "config: missing key 'manufacturer'.",
                  "config: missing key 'main_product'.", "config: wrong type of key 'sub_product'.",
                  "config: missing key 'min_product_version'.", "config: missing key 'revision'."}));
    EXPECT_TRUE(holds(sparse.information, "config: key 'author' not set."));

    const auto broken = verifyText("{");
    ASSERT_EQ(broken.problems.size(), 1u);
    EXPECT_TRUE(broken.problems[0].starts_with("config: file malformed: '")) << broken.problems[0];

    // The number inside the list stops the check after the lines for earlier missing keys were
    // already added, which is why the malformed line is expected last.
    const auto badList = verifyText(R"({"type": "ziv-soundset", "sub_product": ["a", 2], "title": "T"})");
    EXPECT_TRUE(badList.problems.back().starts_with("config: file malformed: '"));
    EXPECT_FALSE(holds(badList.information, "config: key 'title' has value 'T'.")) << "the checks end there";
}

// Stricter than the reading side: "1." and "1a" are rejected here, although readManifest's parsing
// would take both as version 1. Empty groups and a fourth group are format problems, while
// characters other than digits and dots give the invalid value message.
TEST(ArchiveManifest, TheVerifyCheckAcceptsOnlyDottedDigitGroups) {
    const std::string format = "has not the correct format of 'x', 'x.x' or 'x.x.x'";
    struct Case {
        const char* text;
        const char* problem; // empty: accepted
    } cases[] = {
        {"1", ""},        {"1.2", ""},    {"1.2.3", ""},         {".1", "format"},  {"1..2", "format"},
        {"1.", "format"}, {"", "format"}, {"1.2.3.4", "format"}, {"1a", "invalid"}, {"-1", "invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The other required keys are missing from this text and add problems of their own, so the
        // loop below picks out the line about the version.
        const auto report = verifyText(std::string(R"({"min_product_version": ")") + c.text + "\"}");
        std::string versionProblem;
        for (const std::string& line : report.problems)
            if (line.find("min_product_version") != std::string::npos) versionProblem = line;
        // Converted to std::string so that the comparisons below compare characters and not
        // pointers.
        const std::string problem = c.problem;
        if (problem == "format") {
            EXPECT_EQ(versionProblem,
                      "config: key 'min_product_version' value '" + std::string(c.text) + "' " + format);
        } else if (problem == "invalid") {
            EXPECT_EQ(versionProblem, "config: key 'min_product_version' has invalid string value '" +
                                          std::string(c.text) + "'.");
        } else {
            EXPECT_TRUE(holds(report.information,
                              "config: key 'min_product_version' has value '" + std::string(c.text) + "'."));
        }
    }
}

// Opening succeeds without config.json; the absence shows up as false from readConfig and as the
// single problem of the verify. The title then falls back to the folder's name.
TEST(ArchiveManifest, AFolderWithoutManifestOpensAndFailsTheVerify) {
    TempFolder folder;
    fs::create_directories(folder / "Set/Presets");
    AM_FileArchive::DIR::Reader reader;
    ASSERT_TRUE(reader.open(folder / "Set", false, AM_FileArchive::keepAllEntries));
    EXPECT_FALSE(reader.readConfig());
    EXPECT_EQ(reader.getTitle(), "Set");
    AM_FileArchive::VerifyReport report;
    AM_FileArchive::verifyManifest(reader, report);
    EXPECT_EQ(report.problems, std::vector<std::string>{"config: file 'config.json' not found"});
}

// Separators, colons and control characters become blanks, and leading or trailing dots and blanks
// are dropped; if nothing is left the name is "Untitled". The length limit counts bytes: 198 plus
// the two-byte character makes 200 and fits, but 199 plus two would be 201, so the character is
// dropped whole. The NUL case passes its length of 8 because the literal would otherwise end at
// the NUL.
TEST(ArchiveManifest, ATitleBecomesOneLegalFileName) {
    struct Case {
        std::string title;
        std::string name;
    } cases[] = {
        {"Tape Echoes", "Tape Echoes"},
        {"../../etc/passwd", "etc passwd"},
        {"a/b\\c:d", "a b c d"},
        {"  .hidden. ", "hidden"},
        {"..", "Untitled"},
        {"", "Untitled"},
        {std::string("nul\0byte", 8), "nul byte"},
        {"line\nbreak", "line break"},
        {std::string(199, 'x') + "\xC3\xA4 tail", std::string(199, 'x')}, // never cut inside a character
        {std::string(198, 'x') + "\xC3\xA4 tail", std::string(198, 'x') + "\xC3\xA4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AM_FileArchive::titleFileName(c.title), c.name) << c.title;
}
