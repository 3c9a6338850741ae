/*
 * Checks a settings store that keeps Name=value lines in plain key files: the lookup in a text,
 * the path a scope and key lead to, and the writing and reading of whole files. The tests that
 * touch paths make a TempHome first, because the store resolves its user and machine folders
 * against it while it lives.
 */
#include "platform/posix/ConfigStore.h"

#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using platform::ConfigScope;

} // namespace

// A name counts only at the start of a line and directly before '='. The first '=' ends the name,
// so "DataPath=/x=y" gives "/x=y", and the last of several lines wins. An empty value is "", which
// differs from nullopt for no such line.
TEST(ConfigStore, ValuesAreFoundInTheKeyFilesText) {
    struct Case {
        // The row with a NUL passes its length, since a bare literal would end there: 9 bytes of
        // "DataPath=", 2 of "/a", the NUL, "b" and the newline make 14.
        std::string text;
        std::optional<std::string> expected;
    } cases[] = {
        {"DataPath=/a/b\n", "/a/b"},
        {"DataPath=/a/b", "/a/b"},
        {"DataPath=/a/b\r\n", "/a/b"},
        {"Other=1\nDataPath=/x=y\n", "/x=y"},
        {"DataPath=/old\nDataPath=/new\n", "/new"},
        {"DataPath=\n", ""},
        {"  DataPath=/indented\n", std::nullopt},
        {"DataPathX=/no\n", std::nullopt},
        {"DataPath\n", std::nullopt},
        {"", std::nullopt},
        {std::string("DataPath=/a\0b\n", 14), std::string("/a\0b", 4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::findConfigValue(c.text, "DataPath"), c.expected) << c.text;
}

TEST(ConfigStore, KeysNameFilesBelowTheMakersFolders) {
    TempHome home;
    EXPECT_EQ(platform::configKeyFile(ConfigScope::User, "Wendelgram"),
              home.path() / ".config/ZIVO/Wendelgram");
    EXPECT_EQ(platform::configKeyFile(ConfigScope::Machine, "VST"), home.machineSettings() / "VST");
    EXPECT_EQ(platform::configKeyFile(ConfigScope::User, "A/B"), home.path() / ".config/ZIVO/A/B");
    // Each key is empty, absolute, or has a part that is empty, "." or "..". Joining an absolute
    // path with fs::path would drop the base folder altogether.
    for (const char* key : {"", "/etc/passwd", "..", "a/../b", "a//b", "a/", "./a"})
        EXPECT_EQ(platform::configKeyFile(ConfigScope::User, key), std::nullopt) << key;
    // Without a folder set, the machine scope falls back to /etc; only the path is computed,
    // nothing is written there.
    platform::setMachineConfigFolder(std::nullopt);
    EXPECT_EQ(platform::configKeyFile(ConfigScope::Machine, "VST"), fs::path("/etc/ZIVO/VST"));
}

TEST(ConfigStore, WritingReplacesOneValueAndKeepsTheRestOfTheFile) {
    TempHome home;
    const fs::path file = home.userSettings() / "Wendelgram";
    platform::writeUserConfigValue("Wendelgram", "DataPath", "/first");
    EXPECT_EQ(readFileBytes(file), "DataPath=/first\n");
    std::ofstream(file, std::ios::app) << "# a note\nOther=kept\r\n";
    // The old line is dropped and the new one appended at the end, so DataPath moves below the
    // note while the other lines keep their bytes, "\r\n" included.
    platform::writeUserConfigValue("Wendelgram", "DataPath", "/second path");
    EXPECT_EQ(readFileBytes(file), "# a note\nOther=kept\r\nDataPath=/second path\n");
    EXPECT_EQ(platform::readConfigValue(ConfigScope::User, "Wendelgram", "DataPath"), "/second path");
    EXPECT_EQ(platform::readConfigValue(ConfigScope::User, "Wendelgram", "Other"), "kept");
    // No temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(home.userSettings()))
        EXPECT_EQ(entry.path().filename(), "Wendelgram");
}

// A line break in a value would read back as a second setting, here Evil=1, and an '=' in a name
// would move the point where the value starts.
TEST(ConfigStore, UnstorableValuesAndUnreadableFilesAreRefused) {
    TempHome home;
    struct Case {
        std::string name;
        std::string value;
    } cases[] = {
        {"DataPath", "/a\nEvil=1"}, {"DataPath", std::string("/a\0b", 4)}, {"Data=Path", "/a"}, {"", "/a"},
        {"Data\nPath", "/a"},
    };
    for (const Case& c : cases)
        EXPECT_THROW(platform::writeUserConfigValue("Wendelgram", c.name, c.value), std::system_error)
            << c.name;
    EXPECT_FALSE(fs::exists(home.userSettings() / "Wendelgram"));
    // A key file too big to be ours is neither read nor overwritten.
    fs::create_directories(home.userSettings());
    // The valid first line is 12 bytes, so the file exceeds the limit by 12, and the nullopt below
    // comes from the size, not from a missing value.
    const std::string big = "DataPath=/x\n" + std::string(platform::kMaxConfigFileBytes, '#');
    std::ofstream(home.userSettings() / "Wendelgram") << big;
    EXPECT_EQ(platform::readConfigValue(ConfigScope::User, "Wendelgram", "DataPath"), std::nullopt);
    EXPECT_THROW(platform::writeUserConfigValue("Wendelgram", "DataPath", "/y"), std::system_error);
    EXPECT_EQ(readFileBytes(home.userSettings() / "Wendelgram"), big);
}
