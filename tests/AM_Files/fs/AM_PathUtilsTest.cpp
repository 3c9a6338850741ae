/*
 * These tests pin down how free file names are found, how file names are built and cleaned, how
 * thread names are cut and how files are opened by UTF-8 path. The search tests put real, empty
 * files into a temporary folder, because a name counts as taken when it exists on disk. The other
 * tests work mostly from tables of input and expected result.
 */
#include "AM_Files/fs/AM_PathUtils.h"

#include <fstream>
#include <string>

#include <pthread.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Opening the stream already creates the file, and the temporary closes it at the end of the
// statement.
void touch(const fs::path& path) {
    std::ofstream(path) << "";
}

std::string numbered(int n) {
    return fmt::format("{} {}{}", "Take", n, ".h2p");
}

} // namespace

TEST(UniquePath, AFreeNameIsReturnedWithoutAskingTheFormatter) {
    TempFolder folder;
    int calls = 0;
    // The comma expression counts each call before it formats, so a single needless call would
    // show in the counter.
    const auto path = AM_STD::uniquePath(
        folder.path, "Take.h2p", [&](int n) { return ++calls, numbered(n); }, 2);
    EXPECT_EQ(path, folder.path / "Take.h2p");
    EXPECT_EQ(calls, 0);
}

TEST(UniquePath, NumbersRunUpTo9999AndThenTheSearchGivesUp) {
    TempFolder folder;
    touch(folder.path / "Take.h2p");
    // The loop stops at 9998 so that 9999 is the one number left. The first search must find it,
    // and once it is taken too, the second must return nullopt and log the last name it tried.
    for (int n = 2; n <= 9998; ++n)
        touch(folder.path / numbered(n));
    EXPECT_EQ(AM_STD::uniquePath(folder.path, "Take.h2p", numbered, 2), folder.path / numbered(9999));
    touch(folder.path / numbered(9999));
    LogCapture log;
    EXPECT_EQ(AM_STD::uniquePath(folder.path, "Take.h2p", numbered, 2), std::nullopt);
    EXPECT_TRUE(log.contains("too many files '" + (folder.path / numbered(9999)).string() + "'"));
    // The plain name is taken, so a number is needed, but a null formatter can't supply one. The
    // result is nullopt with a logged error, not a call through null.
    EXPECT_EQ(AM_STD::uniquePath(folder.path, "Take.h2p", nullptr, 2), std::nullopt);
    EXPECT_TRUE(log.contains("ERROR[AM_STD::uniquePath("));
}

TEST(UniqueCountedPath, ContinuesTheNumberOfTheName) {
    TempFolder folder;
    // "Take 007" is taken, so counting goes on from 7 and keeps the three digits: 008 is taken,
    // 009 is free. "Take 5" is free and stays. A name without a usable number starts at 2 even if
    // it is free itself, so "Take 7x" becomes "Take 7x 2". The eleven nines don't fit a 32-bit int
    // and are treated as part of the text.
    for (const char* taken : {"Take 007", "Take 008", "Take", "Take 2", "Mix 5.h2p"})
        touch(folder.path / taken);
    struct Case {
        std::string name;
        std::string extension;
        std::string expected;
    } cases[] = {
        {"Take 007", "", "Take 009"},
        {"Take 5", "", "Take 5"},
        {"Take", "", "Take 3"},
        {"Mix 5", ".h2p", "Mix 6.h2p"},
        {"Take ", "", "Take 3"},
        {"Take 0", "", "Take 0"},
        {"Tape 99999999999", "", "Tape 99999999999 2"},
        {"Take 7x", "", "Take 7x 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AM_STD::uniqueCountedPath(folder.path, c.name, 64, c.extension), folder.path / c.expected)
            << c.name;
}

TEST(UniqueCountedPath, LongNamesAreShortenedAtTheEndOfTheBaseAndNeverBelowNothing) {
    TempFolder folder;
    // With a limit of 12 the base keeps six characters, "A long", and the result "A long2.h2p" has
    // eleven. "Übersc" is also six characters, though Ü takes two bytes, so the cut goes by
    // characters. Limits of 3 and 0 leave no room for the base, and only number and extension
    // remain.
    struct Case {
        std::string name;
        int maxNameLength;
        std::string expected;
    } cases[] = {
        {"A long preset name", 12, "A long2.h2p"},
        {"Überschrift äöü", 12, "Übersc2.h2p"},
        {"Name", 3, "2.h2p"},
        {"Name", 0, "2.h2p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = AM_STD::uniqueCountedPath(folder.path, c.name, c.maxNameLength, ".h2p");
        EXPECT_EQ(path, folder.path / c.expected);
    }
}

TEST(BuildFilePath, AddsTheDotOnlyWhenTheExtensionHasNone) {
    EXPECT_EQ(AM_STD::buildFilePath("/p", "Take", ".h2p"), fs::path("/p/Take.h2p"));
    EXPECT_EQ(AM_STD::buildFilePath("/p", "Take", "h2p"), fs::path("/p/Take.h2p"));
    EXPECT_EQ(AM_STD::buildFilePath("/p", "Take", ""), fs::path("/p/Take."));
}

TEST(FileNames, IllegalCharactersAreFoundAndReplacedByBlanks) {
    // Each illegal character becomes exactly one blank, so two in a row give two: "C:\x" turns
    // into "C  x". The last case passes its length of 8, since a string built from the bare
    // literal would end at the embedded zero byte.
    struct Case {
        std::string name;
        bool legal;
        std::string cleaned;
    } cases[] = {
        {"Tape Echo 2", true, "Tape Echo 2"},
        {"", true, ""},
        {"Ärger & Co. (1)", true, "Ärger & Co. (1)"},
        {"a=b", false, "a b"},
        {"50%", false, "50 "},
        {"say \"hi\"", false, "say  hi "},
        {"a*b?c", false, "a b c"},
        {"dir/name", false, "dir name"},
        {"C:\\x", false, "C  x"},
        {"<in>|out", false, " in  out"},
        {std::string("nul\0byte", 8), false, "nul byte"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AM_STD::isLegalFileName(c.name), c.legal) << c.name;
        EXPECT_EQ(AM_STD::replaceIllegalFileNameChars(c.name), c.cleaned) << c.name;
        // Cleaning must leave nothing that the check still rejects, or a caller could clean a name
        // and fail again.
        EXPECT_TRUE(AM_STD::isLegalFileName(AM_STD::replaceIllegalFileNameChars(c.name))) << c.name;
    }
}

TEST(ThreadName, LongNamesAreCutAtACharacterBoundary) {
    // Linux keeps 15 bytes of a thread name plus the terminator. "Bildlader äö" takes 14 bytes,
    // and the two-byte ü would need bytes 15 and 16, so it is dropped whole instead of being
    // split.
    struct Case {
        std::string name;
        std::string expected;
    } cases[] = {
        {"PresetScan", "PresetScan"},
        {"SoundsetInstallThread", "SoundsetInstall"},
        {"Vorschaubilder-ä", "Vorschaubilder-"},
        {"Bildlader äöüß", "Bildlader äö"},
    };
    // The test renames the thread it runs on, so the old name is kept and set again at the end for
    // the tests that follow.
    char original[32] = {};
    pthread_getname_np(pthread_self(), original, sizeof original);
    for (const Case& c : cases) {
        AM_STD::setThreadName(c.name);
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        EXPECT_EQ(std::string(name), c.expected) << c.name;
    }
    AM_STD::setThreadName(original);
}

TEST(OpenFileUtf8, OpensUnicodePaths) {
    TempFolder folder;
    const fs::path path = folder.write("Schrift äöü.ttf", "font");
    std::FILE* file = AM_STD::openFileUtf8(path.c_str(), "rb");
    // This has to be an ASSERT, because fclose must not be given a null pointer.
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(AM_STD::openFileUtf8((folder.path / "missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(AM_STD::openFileUtf8(nullptr, "rb"), nullptr);
}
