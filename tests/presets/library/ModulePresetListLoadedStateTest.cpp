// The preset as it was loaded and "RESTORE" back to it, over a real library: the first preset the list is
// told of is taken once, with the engine's state, and the revert brings back sound, name, folder and
// selection as one undoable step.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/PresetLibraryRig.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> loadedStateBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The started library with the message numbers sent since `from`.
struct LoadedStateLibrary : StartedPresetLibrary {
    std::vector<int32_t> messagesSince(std::size_t from) const {
        std::vector<int32_t> numbers;
        for (std::size_t i = from; i < rig.messages.size(); ++i)
            numbers.push_back(rig.messages[i].message);
        return numbers;
    }
    std::optional<std::int64_t> idOf(const char* relative) const {
        return list->getDatabase()->getImpl().presetRows().getPresetID(file(relative));
    }
};

TEST(ModulePresetListLoadedState, TheFirstPresetToldIsTakenOnceWithTheEnginesState) {
    LoadedStateLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    EXPECT_EQ(list.getLoadedState(), nullptr);
    list.showFolder(library.folder("\\Local\\Pads"), false);
    library.rig.engineState = loadedStateBytes("pad sound");
    list.setCurrentPreset("Pad", "h2p");

    ASSERT_NE(list.getLoadedState(), nullptr);
    EXPECT_TRUE(list.isLoadedStateTaken());
    const LoadedStateSnapshot& taken = *list.getLoadedState();
    EXPECT_EQ(taken.name, "Pad");
    EXPECT_EQ(taken.extension, ".h2p");
    EXPECT_EQ(taken.folderPath, "\\Local\\Pads");
    EXPECT_EQ(taken.presetId, library.idOf("Pads/Pad.h2p"));
    EXPECT_EQ(taken.state, loadedStateBytes("pad sound"));

    // Later presets do not replace it; only a new snapshot (the browser opening) does.
    library.rig.engineState = loadedStateBytes("soft sound");
    list.setCurrentPreset("Soft", "h2p");
    EXPECT_EQ(list.getLoadedState()->name, "Pad");
    list.snapshotLoadedState();
    EXPECT_EQ(list.getLoadedState()->name, "Soft");
    EXPECT_EQ(list.getLoadedState()->state, loadedStateBytes("soft sound"));
}

TEST(ModulePresetListLoadedState, RestoreAfterAKnobChangeBringsBackSoundNameAndFolder) {
    LoadedStateLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    list.showFolder(library.folder("\\Local\\Pads"), false);
    library.rig.engineState = loadedStateBytes("pad sound");
    list.setCurrentPreset("Pad", "h2p");

    // Another preset in another folder, then a knob turned.
    list.showFolder(library.folder("\\Local\\Bass"), false);
    list.loadPreset(*list.findPresetItem(library.file("Bass/Deep.h2p")));
    library.rig.engineState = loadedStateBytes("deep sound, knob turned");
    library.rig.journal.clear();
    // The engine reports the preset back while it takes the state: the list does not follow its own revert.
    library.rig.duringStateChange = [&list] { list.setCurrentPreset("Other", "fxp"); };
    const std::size_t before = library.rig.messages.size();

    ASSERT_TRUE(list.revertToLoadedState());
    EXPECT_EQ(library.rig.engineState, loadedStateBytes("pad sound"));
    EXPECT_EQ(library.rig.journal, (std::vector<std::string>{"undo begin", "state pad sound", "undo end"}));
    EXPECT_EQ(list.getCurrentPresetName(), "Pad");
    EXPECT_EQ(list.getCurrentPresetExtension(), ".h2p");
    EXPECT_EQ(list.getCurrentPresetId(), library.idOf("Pads/Pad.h2p"));
    EXPECT_EQ(list.getCurrentFolderPath(), "\\Local\\Pads");
    EXPECT_EQ(list.getCurrentPresetFolderPath(), "\\Local\\Pads");
    EXPECT_EQ(library.rig.coreTexts["PFile"], "Pad.h2p");
    EXPECT_EQ(library.rig.coreTexts["PFold"], "\\Local\\Pads");
    EXPECT_EQ(list.getSelection(), std::vector<fs::path>{library.file("Pads/Pad.h2p")});
    EXPECT_EQ(list.getBusyCount(), 0);
    EXPECT_EQ(library.messagesSince(before), (std::vector<int32_t>{116, 126, 70, 63}));
    EXPECT_EQ(library.rig.messages[before + 2].value, 1);
}

TEST(ModulePresetListLoadedState, RestoreOfAPresetNotListedEmptiesTheSelection) {
    LoadedStateLibrary library;
    ASSERT_TRUE(library.ready);
    ModulePresetList& list = *library.list;
    // Taken while the root, which lists nothing, was shown: no folder to go back to.
    list.showFolder(list.getRootFolder(), false);
    library.rig.engineState = loadedStateBytes("deep sound");
    list.setCurrentPreset("Deep", "h2p", library.idOf("Bass/Deep.h2p"));
    ASSERT_NE(list.getLoadedState(), nullptr);
    EXPECT_TRUE(list.getLoadedState()->folderPath.empty());

    list.showFolder(library.folder("\\Local\\Pads"), false);
    list.selectAllPresets();
    library.rig.engineState = loadedStateBytes("changed");
    const std::size_t before = library.rig.messages.size();
    ASSERT_TRUE(list.revertToLoadedState());
    EXPECT_EQ(library.rig.engineState, loadedStateBytes("deep sound"));
    EXPECT_EQ(list.getCurrentPresetName(), "Deep");
    EXPECT_EQ(list.getCurrentFolderPath(), "\\Local\\Pads") << "the folder shown stays";
    EXPECT_TRUE(list.getSelection().empty());
    EXPECT_EQ(library.messagesSince(before), (std::vector<int32_t>{126, 70, 63}));

    // A list that was never told a preset has nothing to go back to.
    auto fresh = library.rig.create("Presets", "main");
    library.rig.journal.clear();
    EXPECT_FALSE(fresh->revertToLoadedState());
    EXPECT_TRUE(library.rig.journal.empty());
}

} // namespace
