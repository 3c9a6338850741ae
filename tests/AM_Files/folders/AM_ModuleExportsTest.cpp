#include "AM_Files/folders/AM_ModuleExports.h"

#include <string>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

TEST(ModuleExports, TheModuleHooksAlwaysSucceed) {
    EXPECT_TRUE(ExitDll());
    EXPECT_TRUE(InitDll());
    EXPECT_TRUE(InitDll());
    EXPECT_TRUE(ExitDll());
}

TEST(ModuleExports, WritePermissionIsJudgedOnTheNearestExistingFolder) {
    TempFolder folder;
    EXPECT_TRUE(checkWritePermissions((folder.path / "not/yet").c_str()));
    EXPECT_TRUE(checkWritePermissions(folder.path.c_str()));
    const fs::path file = folder.write("file", "");
    EXPECT_TRUE(checkWritePermissions((file / "below").c_str()));
    EXPECT_FALSE(checkWritePermissions(nullptr));
    EXPECT_FALSE(checkWritePermissions(""));
}

TEST(ModuleExports, ShortcutsResolveToTheirTargetOrToAnEmptyText) {
    TempFolder folder;
    fs::create_directories(folder.path / "target");
    fs::create_symlink(folder.path / "target", folder.path / "Wendelgram.data.lnk");
    const fs::path plain = folder.write("plain.lnk", "not a link");
    LogCapture log;
    EXPECT_EQ(std::string(resolveShortcut((folder.path / "Wendelgram.data.lnk").c_str())),
              (folder.path / "target").string());
    EXPECT_TRUE(
        log.contains("Trying to resolve link called " + (folder.path / "Wendelgram.data.lnk").string()));
    log.clear();
    EXPECT_EQ(std::string(resolveShortcut(plain.c_str())), "");
    EXPECT_TRUE(log.contains("What we found was: \n") || log.contains("What we found was: ")) << log.text();
    EXPECT_EQ(std::string(resolveShortcut(nullptr)), "");
}

TEST(ModuleExports, TheTestExportsWriteToTheLog) {
    LogCapture log;
    Function1();
    Function2("installer says hi");
    Function2(nullptr);
    EXPECT_TRUE(log.contains("HELLO WORLD!"));
    EXPECT_TRUE(log.contains("Log: installer says hi"));
}
