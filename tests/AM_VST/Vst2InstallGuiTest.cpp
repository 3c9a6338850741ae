// The VST 2.4 plug-in as `make install-vst2` installs it: the Makefile's own recipe run into a temporary
// home, over this build's library and data folder, then the installed library loaded from there and its
// editor opened in a window of an X server of the test's own. The editor must draw its text, which it can
// only do with the fonts the install brought along (the source data folder has none).

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/posix/SharedLibrary.h"
#include "platform/vst2/VstAbi.h"
#include "support/TempHome.h"
#include "support/XvfbServer.h"

namespace {

const std::filesystem::path kBuiltLibrary(WENDELGRAM_VST2_PLUGIN);
// The checkout, from its data folder; the build folder, from the library in its vst/ folder.
const std::filesystem::path kCheckout =
    std::filesystem::path(WENDELGRAM_SOURCE_DATA_FOLDER).parent_path().parent_path();
const std::filesystem::path kBuild = kBuiltLibrary.parent_path().parent_path();

intptr_t versionOnlyHostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// Runs the Makefile's install-vst2 into `home` over this build (the build itself counts as done); the
// shell's status.
int installInto(const std::filesystem::path& home) {
    const std::string command = "make --no-print-directory -s -C '" + kCheckout.string() +
                                "' -o build install-vst2 BUILD_RELEASE='" + kBuild.string() + "' HOME='" +
                                home.string() + "' > /dev/null";
    return std::system(command.c_str());
}

// How many pixels of `pixels` (0xRRGGBB, `width` wide) inside `box` are light: the skin's bright text on
// its dark header.
int lightPixels(const std::vector<uint32_t>& pixels, int32_t width, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1) {
    int count = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t p = pixels.at(static_cast<std::size_t>(y * width + x));
            if (((p >> 16) & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) > 0xA0 && (p & 0xFF) > 0xA0) ++count;
        }
    return count;
}

TEST(Vst2InstallGui, TheInstalledEditorFindsItsFontsAndDrawsItsText) {
    XvfbServer server;
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    TempHome home;
    const int status = installInto(home.path());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "make install-vst2 failed: " << status;
    const std::filesystem::path installed = home.path() / ".vst";
    ASSERT_TRUE(std::filesystem::is_regular_file(installed / "Wendelgram.so"));
    EXPECT_TRUE(std::filesystem::is_regular_file(installed / "Wendelgram.data/Scripts/Wendelgram.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(installed / "Wendelgram.data/Fonts/Vera.ttf"))
        << "the build's data folder, fonts included";

    X11TestHost host(1000, 500);
    ASSERT_TRUE(host.ok());
    std::vector<uint32_t> shot;
    {
        platform::SharedLibrary library((installed / "Wendelgram.so").c_str());
        ASSERT_TRUE(library.isLoaded());
        using PluginMain = AEffect* (*)(VstHostCallback);
        AEffect* effect =
            reinterpret_cast<PluginMain>(library.symbol("VSTPluginMain"))(&versionOnlyHostCallback);
        ASSERT_NE(effect, nullptr);
        const auto call = [&](int32_t opcode, void* ptr = nullptr) {
            return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f);
        };
        call(vst2::effOpen);
        ASSERT_EQ(call(vst2::effEditOpen, reinterpret_cast<void*>(host.window)), 1);
        for (int i = 0; i < 10; ++i) {
            call(vst2::effEditIdle);
            usleep(5000);
        }
        shot = host.screenshot(960, 440);
        call(vst2::effEditClose);
        call(vst2::effClose);
    }
    ASSERT_EQ(shot.size(), 960u * 440u);
    // The product's name in the header, left of the preset name: light text on the dark header.
    EXPECT_GT(lightPixels(shot, 960, 52, 0, 272, 44), 40) << "the header's product name is drawn";
    EXPECT_EQ(X11TestHost::errors, 0);
}

} // namespace
