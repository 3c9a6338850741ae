// The save form of the Linux editor over the product's engine and a real preset library: what the user
// confirms is written into the folder shown, listed and made current; the NKS file carries the product's
// controller pages.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AM_View/host/AM_FormSession.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/nks/NKS_File.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/ControlRig.h"
#include "support/ProductHost.h"
#include "support/ScanPatience.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged. A file that can't be opened gives an empty text, so the caller's
// search for a marker fails instead of this function.
std::string savedFileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The product installed in a home of its own, with one preset in "Local/Pads", and its editor open.
struct SaveFormEditor {
    // Only host and bridge are named here, but members are built in the order of their
    // declaration: home, data and local exist before the engine starts, and host before the bridge
    // that takes its engine.
    SaveFormEditor() : host(48000), bridge(host.engine) {
        const fs::path source(WENDELGRAM_SOURCE_DATA_FOLDER);
        fs::create_directories(data);
        for (const char* folder : {"Data", "Scripts", "Images"})
            fs::copy(source / folder, data / folder, fs::copy_options::recursive);
        fs::create_directories(local / "Pads");
        // The stream is a temporary and closes at the end of this statement, so the preset is
        // complete on disk before the view manager is made.
        std::ofstream(local / "Pads/Pad.h2p") << "/*@Meta\nAuthor:\n'A'\n*/\n#AM=Wendelgram\n#cm=main\n";
        viewMan = std::make_unique<AM_Linux_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        // The script, image and font folders are all set before initialize is called.
        viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan->setPath(AM_ViewMan::kPathImages, data / "Images");
        viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_TEST_FONTS);
        AM_Rect window{0, 0, 1200, 600};
        viewMan->initialize(window);
    }
    ~SaveFormEditor() {
        // The view manager goes first, while the bridge it points to is still alive and before the
        // databases are released. The members follow in reverse order, with the home last.
        viewMan.reset();
        AM_PresetManager::getInstance().releaseDatabases();
    }

    ModulePresetList* presets() const { return bridge.getModulePresetList("Presets"); }
    // Ticks until the database is ready and its folders are in the tree (at most kScanPatience).
    bool tickUntilReady() {
        // A steady clock keeps the deadline unaffected by changes of the system time.
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        // The list itself may still be null, so it is tested before it is used. A ready database
        // is not enough: the tests need the Pads folder in the tree too, and timerTick is what
        // moves the work along between the short sleeps.
        while (presets() == nullptr || !presets()->isDatabaseReady() ||
               presets()->getRootFolder()->findFolderByPath("\\Local\\Pads", true) == nullptr) {
            if (std::chrono::steady_clock::now() > until) return false;
            viewMan->timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Types `name` into the save form and confirms it.
    bool saveThroughForm(const std::string& name) {
        viewMan->showSavePresetDialog("Presets", "untitled", 64);
        // With no modal session, or one of another type, the cast gives null and the caller's
        // assertion reports that the form did not open.
        auto* form = dynamic_cast<AM_SavePresetSession*>(viewMan->getModalSession());
        if (form == nullptr) return false;
        form->getField(0)->setFieldText(name);
        // Key 13 is Return, which confirms the form; one timer tick follows before the caller
        // looks at the result. The return value true means only that the form was filled and
        // confirmed, so the tests look for the file themselves.
        viewMan->inputKeyDown(13, 0);
        viewMan->timerTick();
        return true;
    }

    // Keep this order: data is built from home, local from data, and bridge from host. Destruction
    // runs backwards, so nothing outlives the home folder it was set up in.
    TempHome home;
    fs::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
    fs::path local = data / "Presets/Wendelgram";
    ProductHost host;
    RecordingBridge bridge;
    std::unique_ptr<AM_Linux_ViewMan> viewMan;
};

TEST(SavePresetFormLibrary, TheFormSavesIntoTheShownFolderAndTheNewPresetIsListedAndCurrent) {
    SaveFormEditor editor;
    ASSERT_TRUE(editor.tickUntilReady());
    ModulePresetList* list = editor.presets();
    auto* pads =
        dynamic_cast<PresetFileFolder*>(list->getRootFolder()->findFolderByPath("\\Local\\Pads", true));
    ASSERT_NE(pads, nullptr);
    // Makes Local/Pads the folder shown, which is the one the form is expected to save into.
    list->showFolder(pads, false);
    // With this preference off, the file is expected in the folder shown, not in a user folder.
    list->getPreferences()[PresetBrowserPreference::alwaysSaveIntoUserFolder].set(false);
    // The number picks the kind of file: 1 leads to "Lead.h2p" here, and 3 to "Echo.nksfx" in the
    // NKS test.
    editor.bridge.setPresetFormat(1);
    ASSERT_TRUE(editor.saveThroughForm("Lead"));

    const fs::path saved = editor.local / "Pads/Lead.h2p";
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_NE(savedFileText(saved).find("#AM="), std::string::npos) << "the engine's state";
    EXPECT_EQ(list->getCurrentPresetName(), "Lead");
    EXPECT_EQ(list->getCurrentFolderPath(), "\\Local\\Pads");
    // The id is an optional and is dereferenced in the next check, so the test has to stop here
    // when it is empty.
    ASSERT_TRUE(list->getCurrentPresetId().has_value());
    EXPECT_NE(list->saving().findPresetItemByID(*list->getCurrentPresetId(), false), nullptr) << "listed";
    const ParamInfo* instance = editor.bridge.findParameter("PCore", "0Instnc");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(editor.host.engine.getParameterValue(instance->ParamID, false), 0.0f);
}

TEST(SavePresetFormLibrary, AnNksSaveCarriesTheProductsFourControllerPagesAndItsId) {
    SaveFormEditor editor;
    ASSERT_TRUE(editor.tickUntilReady());
    editor.bridge.setPresetFormat(3);
    ASSERT_TRUE(editor.saveThroughForm("Echo"));
    std::optional<fs::path> written;
    // The subfolder is left open, so the whole NKS tree is searched by file name. If there is no
    // NKS folder at all, the iterator throws and the test fails.
    for (const auto& entry : fs::recursive_directory_iterator(editor.data / "NKS"))
        if (entry.path().filename() == "Echo.nksfx") written = entry.path();
    ASSERT_TRUE(written.has_value());
    const RiffImage image = RiffImage::readFile(*written);
    NKS_Data data;
    // The product's id goes into the data before load is called with it.
    data.pluginInfo.setIntProperty(&PluginInfoChunkProperty::vstMagic,
                                   static_cast<int32_t>(Wendelgram_AudioMan::kPluginID));
    NKS_File(&image, &data).load();
    EXPECT_EQ(data.controllerAssignments.pages.size(), 4u);
    const MsgPackKeyValuePair* type = data.soundInfo.findValue(&SoundInfoChunkProperty::deviceType);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->stringValue, "FX");
    // Built from a pointer and a size, so zero bytes in the state do not cut it short.
    const std::string state(reinterpret_cast<const char*>(data.getPluginState()), data.getPluginStateSize());
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the state begins with the preset's name line.
    EXPECT_EQ(state.rfind("#pgm=Echo\n", 0), 0u);
}

} // namespace
