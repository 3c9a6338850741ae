/*
 * Points HOME at a folder made for each test and checks which paths the platform functions answer
 * for the desktop, the other user folders and the base folders. The tests steer the answers
 * through environment variables and through the text of user-dirs.dirs, which they write before
 * asking. The environment belongs to the whole process, so SetUp sets HOME and clears
 * XDG_CONFIG_HOME again before each test, whatever the last one left behind.
 */
#include "platform/posix/KnownFolders.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class DesktopFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folders.
        home = fs::temp_directory_path() / ("wendelgram-folders-" + std::to_string(::getpid()));
        fs::create_directories(home / ".config");
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // Works from the member and not from HOME, so the folder also goes after a test that unset the
    // variable.
    void TearDown() override { fs::remove_all(home); }

    // Replaces the whole file: a second call for the same folder leaves nothing of the first text.
    void writeUserDirs(const fs::path& folder, const std::string& text) {
        fs::create_directories(folder);
        std::ofstream(folder / "user-dirs.dirs") << text;
    }

    fs::path home;
};

TEST_F(DesktopFolder, FallsBackToDesktopInHome) {
    EXPECT_EQ(platform::desktopFolder(), home / "Desktop");
}

TEST_F(DesktopFolder, ReadsTheUserDirectoriesFile) {
    // The first three lines give a path: $HOME is replaced, leading blanks are skipped and \"
    // inside the quotes becomes a plain quote. A relative path, a longer variable name that merely
    // starts with HOME, and a commented line all give the fallback.
    struct Case {
        std::string line;
        fs::path expected;
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Bureau\"", home / "Bureau"},
        {"  XDG_DESKTOP_DIR=\"/srv/desk top\"", "/srv/desk top"},
        {"XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"", home / "a\"b"},
        {"XDG_DESKTOP_DIR=\"relative\"", home / "Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOMEX/x\"", home / "Desktop"},
        {"#XDG_DESKTOP_DIR=\"/commented\"", home / "Desktop"},
    };
    for (const Case& c : cases) {
        // Another key stands first, so the reader has to go past it to find the desktop's line.
        writeUserDirs(home / ".config", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n" + c.line + "\n");
        EXPECT_EQ(platform::desktopFolder(), c.expected) << c.line;
    }
}

TEST_F(DesktopFolder, PrefersXdgConfigHome) {
    writeUserDirs(home / ".config", "XDG_DESKTOP_DIR=\"$HOME/ignored\"\n");
    writeUserDirs(home / "elsewhere", "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n");
    ::setenv("XDG_CONFIG_HOME", (home / "elsewhere").c_str(), 1);
    EXPECT_EQ(platform::desktopFolder(), home / "Escritorio");
}

TEST_F(DesktopFolder, IsUnknownWithoutHome) {
    ::unsetenv("HOME");
    EXPECT_EQ(platform::desktopFolder(), std::nullopt);
}

TEST_F(DesktopFolder, EveryUserFolderHasItsKeyAndItsPlaceInHome) {
    struct Case {
        platform::UserFolder folder;
        fs::path configured;
        fs::path fallback;
    } cases[] = {
        {platform::UserFolder::Desktop, home / "Schreibtisch", home / "Desktop"},
        {platform::UserFolder::Documents, home / "Dokumente", home / "Documents"},
        {platform::UserFolder::Downloads, home / "Downloads2", home / "Downloads"},
        {platform::UserFolder::PublicShare, home / "Öffentlich", home / "Public"},
    };
    // No user-dirs.dirs exists yet, so each folder falls back to its English name in the home
    // folder.
    for (const Case& c : cases)
        EXPECT_EQ(platform::userFolder(c.folder), c.fallback);
    writeUserDirs(home / ".config",
                  "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                  "XDG_DOWNLOAD_DIR=\"$HOME/Downloads2\"\nXDG_PUBLICSHARE_DIR=\"$HOME/Öffentlich\"\n");
    for (const Case& c : cases)
        EXPECT_EQ(platform::userFolder(c.folder), c.configured);
}

TEST_F(DesktopFolder, BaseFoldersTakeAbsoluteVariablesOnly) {
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::configHome(), home / ".config");
    EXPECT_EQ(platform::dataHome(), home / ".local/share");
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    ::setenv("XDG_CONFIG_HOME", "/abs/config", 1);
    // The relative value counts as unset, while the absolute one below is taken as it stands.
    EXPECT_EQ(platform::dataHome(), home / ".local/share");
    EXPECT_EQ(platform::configHome(), fs::path("/abs/config"));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(platform::dataHome(), std::nullopt);
}

} // namespace
