// The bundle's library exports the three entry points a Linux VST3 host looks up and the installer's
// functions, and nothing else.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/RunProgram.h"

TEST(Vst3Exports, TheLibraryExportsTheEntryPointsAndTheInstallersFunctionsOnly) {
    const std::string library = std::string(WENDELGRAM_VST3_BUNDLE) + "/Contents/x86_64-linux/Wendelgram.so";
    const std::set<std::string> symbols = exportedSymbols(library);
    EXPECT_EQ(symbols,
              (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit", "InitDll", "ExitDll",
                                     "postInstall", "checkWritePermissions", "resolveShortcut", "getPlugName",
                                     "getBuildNo", "Function1", "Function2"}));
}

// The data-folder look-up starts in the library's own folder: the bundle carries the data folder there, a
// copy of its own rather than a link into the checkout, which a loaded plug-in would write into.
TEST(Vst3Exports, TheBundleCarriesACopyOfTheDataFolderBesideTheLibrary) {
    const std::filesystem::path folder =
        std::filesystem::path(WENDELGRAM_VST3_BUNDLE) / "Contents" / "x86_64-linux" / "Wendelgram.data";
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::is_symlink(folder));
    EXPECT_TRUE(std::filesystem::exists(folder / "Data"));
}
