// The VST 2.4 library exports its two entry points and the installer's functions, and nothing else; the
// installer's functions answer when called through the loaded library.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <set>
#include <string>

#include "support/RunProgram.h"

TEST(Vst2Exports, TheLibraryExportsTheEntryPointsAndTheInstallersFunctionsOnly) {
    const std::set<std::string> symbols = exportedSymbols(WENDELGRAM_VST2_PLUGIN);
    EXPECT_EQ(symbols, (std::set<std::string>{"VSTPluginMain", "main", "InitDll", "ExitDll", "postInstall",
                                              "checkWritePermissions", "resolveShortcut", "getPlugName",
                                              "getBuildNo", "Function1", "Function2"}));
}

TEST(Vst2Exports, AnInstallerReachesTheFunctionsByName) {
    void* library = dlopen(WENDELGRAM_VST2_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto buildNo = reinterpret_cast<int (*)()>(dlsym(library, "getBuildNo"));
    const auto initDll = reinterpret_cast<bool (*)()>(dlsym(library, "InitDll"));
    const auto exitDll = reinterpret_cast<bool (*)()>(dlsym(library, "ExitDll"));
    ASSERT_NE(buildNo, nullptr);
    ASSERT_NE(initDll, nullptr);
    ASSERT_NE(exitDll, nullptr);
    EXPECT_EQ(buildNo(), 12092);
    EXPECT_TRUE(initDll());
    EXPECT_TRUE(exitDll());
    dlclose(library);
}
