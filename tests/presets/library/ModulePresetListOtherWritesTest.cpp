// A preset list whose database another object of the same file writes, as a plug-in in another process
// does: a save, a re-save and a removal reach the shown folder as the rows they are, without the folder
// being listed again for a save it does not hold, and a new folder still rebuilds the tree.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/PresetLibraryRig.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kWarm = "Author:\n'Ann'\n\nCharacter:\n'Warm'\n";
constexpr const char* kPlain = "Author:\n'Bob'\n";

// A library of three presets, two of them "Warm" by "Ann", whose list shows a folder, and a second object
// of its database without the lock that writes rows.
struct OtherWriterLibrary {
    OtherWriterLibrary() {
        write("Pads/Pad.h2p", kWarm);
        write("Pads/Soft.h2p", kWarm);
        write("Bass/Deep.h2p", kPlain);
        list = rig.create("Presets", "main");
        ready = PresetLibraryRig::tickUntilReady(*list);
        if (!ready) return;
        other = AM_Presets::Database::create(rig.databaseFile());
        other->getImpl().addRootFolder("\\Local", file(""));
        other->getImpl().open(rig.data / "Data/Wendelgram_Presets.tags", rig.data / "Data/Wendelgram.nksmap",
                              {});
        other->getImpl().onTimer();
        list->onTimer();
    }

    fs::path file(const std::string& relative) const { return rig.data / "Presets/Wendelgram" / relative; }
    void write(const std::string& relative, const char* meta) const {
        fs::create_directories(file(relative).parent_path());
        std::ofstream(file(relative), std::ios::binary) << "/*@Meta\n"
                                                        << meta << "*/\n#AM=Wendelgram\n#cm=main\n";
    }
    // The other object saves the file (written beside, then indexed) and the list's editor ticks.
    bool save(const std::string& relative, const char* meta) {
        write(relative, meta);
        const bool indexed = other->getImpl().presetRows().addPresetFile(file(relative)).second;
        list->onTimer();
        return indexed;
    }
    bool show(const std::string& treePath) {
        PresetFolder* folder = list->getRootFolder()->findFolderByPath(treePath, false);
        if (folder == nullptr) return false;
        list->showFolder(folder, false);
        return true;
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> names;
        for (const PresetListItem& item : list->getPresets())
            names.push_back(item.getListName());
        return names;
    }
    // The names the shown folder lists when asked afresh.
    std::vector<std::string> listedAfresh() const {
        std::vector<std::string> names;
        for (const PresetListItem& item : list->getCurrentFolder()->getPresets())
            names.push_back(item.getListName());
        return names;
    }

    PresetLibraryRig rig;
    std::unique_ptr<ModulePresetList> list;
    std::shared_ptr<AM_Presets::Database> other;
    bool ready = false;
};

using Names = std::vector<std::string>;

// The shown query folders, each through the same steps: a save of a preset it does not hold leaves its
// listing as it is (the same rows, not read again), a save of one it holds is placed by name, a re-save
// that takes the preset out of it and a removal take it out, the selection with it.
TEST(ModulePresetListOtherWrites, AShownQueryFolderFollowsTheRowsAnotherObjectWrites) {
    for (const char* shown : {"\\Tags\\Character\\Warm", "\\Author\\Ann"}) {
        SCOPED_TRACE(shown);
        OtherWriterLibrary library;
        ASSERT_TRUE(library.ready);
        ASSERT_TRUE(library.show(shown));
        ASSERT_EQ(library.listed(), (Names{"Pad", "Soft"}));
        const PresetListItem* rows = library.list->getPresets().data();

        ASSERT_TRUE(library.save("Bass/Dry.h2p", kPlain));
        EXPECT_EQ(library.list->getPresets().data(), rows) << "a save elsewhere lists nothing again";
        EXPECT_EQ(library.listed(), (Names{"Pad", "Soft"}));

        ASSERT_TRUE(library.save("Bass/mild.h2p", kWarm));
        EXPECT_EQ(library.listed(), (Names{"mild", "Pad", "Soft"}))
            << "placed as the folder sorts, case aside";
        EXPECT_EQ(library.listed(), library.listedAfresh());

        library.list->selectInOrder({library.file("Pads/Soft.h2p")});
        ASSERT_EQ(library.list->getSelection().size(), 1u);
        ASSERT_TRUE(library.save("Pads/Pad.h2p", kPlain));
        EXPECT_EQ(library.listed(), (Names{"mild", "Soft"})) << "re-saved without what the folder asks";

        const auto soft = library.other->getImpl().presetRows().getPresetID(library.file("Pads/Soft.h2p"));
        ASSERT_TRUE(soft);
        ASSERT_TRUE(library.other->getImpl().presetRows().deletePreset(*soft, false));
        library.list->onTimer();
        EXPECT_EQ(library.listed(), (Names{"mild"}));
        EXPECT_EQ(library.listed(), library.listedAfresh());
        EXPECT_TRUE(library.list->getSelection().empty()) << "the removed preset is no longer selected";
    }
}

// A file folder tells no row from another by the row alone: shown, it is listed again for a save into it.
TEST(ModulePresetListOtherWrites, AShownFileFolderListsASaveIntoIt) {
    OtherWriterLibrary library;
    ASSERT_TRUE(library.ready);
    ASSERT_TRUE(library.show("\\Local\\Pads"));
    ASSERT_TRUE(library.save("Pads/Warmth.h2p", kPlain));
    EXPECT_EQ(library.listed(), (Names{"Pad", "Soft", "Warmth"}));
}

} // namespace
