// A host that opens the editor, closes it, unloads the plug-in and loads it again in the same process: the
// library must really go at the unload, once its editor has drawn, and the editor of the next load must
// show our skin. A library that stayed loaded would be handed back by the next load of the same file (each
// round here hard-links the one built library into a fresh folder, as an unchanged reinstall would), with
// the folder it was first loaded from, since removed, as the place of its data folder: the editor showed
// the missing-skin message pane instead of the skin. Both formats, through their binary interfaces.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/SharedLibrary.h"
#include "platform/vst2/VstAbi.h"
#include "platform/vst3/Vst3View.h"
#include "support/ProductSkinSize.h"
#include "support/SkinEdits.h"
#include "support/TemporaryPluginFolder.h"
#include "support/Vst3TestHost.h"
#include "support/XvfbServer.h"

namespace {

// What one load's editor showed: the size it gave the host and the host window's pixels under it.
struct ShownEditor {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Whether a file below `folder` is mapped into this process (a loaded library is).
bool mappedFromFolder(const std::filesystem::path& folder) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(folder.native()) != std::string::npos) return true;
    return false;
}

intptr_t reloadHostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// The VST 2.4 library loaded from `folder`, one effect's editor opened in `host` and idled until drawn,
// then the editor and the effect closed and the library unloaded.
ShownEditor showVst2EditorOnce(X11TestHost& host, const TemporaryPluginFolder& folder) {
    ShownEditor shown;
    platform::SharedLibrary library(folder.libraryPath().c_str());
    using PluginMain = AEffect* (*)(VstHostCallback);
    const auto entry = reinterpret_cast<PluginMain>(library.symbol("VSTPluginMain"));
    AEffect* effect = entry != nullptr ? entry(&reloadHostCallback) : nullptr;
    if (effect == nullptr) {
        ADD_FAILURE() << "no effect from " << folder.libraryPath();
        return shown;
    }
    const auto call = [effect](int32_t opcode, void* ptr = nullptr) {
        return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f);
    };
    call(vst2::effOpen);
    if (call(vst2::effEditOpen, reinterpret_cast<void*>(host.window)) == 1) {
        for (int i = 0; i < 20; ++i) {
            call(vst2::effEditIdle);
            usleep(5000);
        }
        ERect* rect = nullptr;
        call(vst2::effEditGetRect, &rect);
        if (rect != nullptr) {
            shown.width = rect->right - rect->left;
            shown.height = rect->bottom - rect->top;
            shown.pixels = host.screenshot(shown.width, shown.height);
        }
        call(vst2::effEditClose);
    } else {
        ADD_FAILURE() << "effEditOpen refused";
    }
    call(vst2::effClose);
    return shown;
}

// The VST3 bundle loaded from `folder`, one instance's view attached in `host` and its run loop turned
// until drawn, then the view removed, the instance ended and the bundle unloaded.
ShownEditor showVst3EditorOnce(X11TestHost& host, const TemporaryPluginFolder& folder) {
    ShownEditor shown;
    vst3test::LoadedBundle bundle(folder.path().native() + "/Wendelgram.vst3");
    vst3test::HostApplication application;
    vst3test::PlugFrame frame;
    vst3::IComponent* component = bundle.createComponent();
    if (component == nullptr || component->initialize(&application) != vst3::kResultOk) {
        ADD_FAILURE() << "no instance from " << folder.path();
        if (component != nullptr) component->release();
        return shown;
    }
    auto* controller = vst3test::query<vst3::IEditController>(component, vst3::kIEditControllerIid);
    vst3::IPlugView* view = controller != nullptr ? controller->createView("editor") : nullptr;
    if (view != nullptr) {
        view->setFrame(&frame);
        if (view->attached(reinterpret_cast<void*>(host.window), vst3::kPlatformTypeX11EmbedWindowID) ==
            vst3::kResultOk) {
            for (int i = 0; i < 20; ++i) {
                frame.turn();
                usleep(5000);
            }
            vst3::ViewRect rect;
            view->getSize(&rect);
            shown.width = rect.getWidth();
            shown.height = rect.getHeight();
            shown.pixels = host.screenshot(shown.width, shown.height);
            view->removed();
        } else {
            ADD_FAILURE() << "attached refused";
        }
        view->release();
    } else {
        ADD_FAILURE() << "no view";
    }
    if (controller != nullptr) controller->release();
    component->terminate();
    component->release();
    return shown;
}

TEST(PluginReloadGui, AnEditorOpenedAfterTheLibraryWasUnloadedAndLoadedAgainShowsTheSkin) {
    XvfbServer server;
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    X11TestHost host(1400, 800);
    ASSERT_TRUE(host.ok());
    X11TestHost::errors = 0;
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> skin = SkinLayout{}.render(1, width, height);
    ASSERT_EQ(width, kProductSkinWidth);
    ASSERT_EQ(height, kProductSkinHeight);
    const struct {
        const char* format;
        const char* library;
        const char* libraryFolder;
        ShownEditor (*show)(X11TestHost&, const TemporaryPluginFolder&);
    } formats[] = {
        {"VST 2.4", WENDELGRAM_VST2_PLUGIN, "", &showVst2EditorOnce},
        {"VST3", WENDELGRAM_VST3_BUNDLE "/Contents/x86_64-linux/Wendelgram.so",
         "Wendelgram.vst3/Contents/x86_64-linux", &showVst3EditorOnce},
    };
    for (const auto& format : formats)
        for (int load = 0; load < 2; ++load) {
            SCOPED_TRACE(std::string(format.format) + ", load " + std::to_string(load + 1));
            const TemporaryPluginFolder folder(format.library, format.libraryFolder);
            const ShownEditor shown = format.show(host, folder);
            EXPECT_EQ(shown.width, kProductSkinWidth) << "our skin's size, not the message pane's";
            EXPECT_EQ(shown.height, kProductSkinHeight);
            if (shown.width == width && shown.height == height) {
                EXPECT_LE(largestChannelDifference(shown.pixels, skin), 2);
            }
            EXPECT_FALSE(mappedFromFolder(folder.path()))
                << "the library stayed loaded after the host unloaded it";
        }
    EXPECT_EQ(host.childCount(), 0);
    EXPECT_EQ(X11TestHost::errors, 0);
}

} // namespace
