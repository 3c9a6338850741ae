// The preset library as an editor's lists start it up, over temporary data folders found through the real
// data-folder lookup: the domain folders and the folder shown first, module and tuning folders, the group
// names, the old database file taken over, an unopenable database and the manager letting lists go.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetLibraryRig.h"
#include "support/LogCapture.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

// The file folders among the children: the domain folders below the root, which the folders the database
// computes follow.
std::vector<std::string> domainChildNames(PresetFolder& folder) {
    // Keeps the order of getChildren, so the tests compare the order of the domain folders as well
    // as their names.
    std::vector<std::string> names;
    for (PresetFolder* child : folder.getChildren())
        if (dynamic_cast<PresetFileFolder*>(child) != nullptr) names.push_back(child->getName());
    return names;
}

// Names in the order the list holds them, for the folder it currently shows and not for the whole
// library.
std::vector<std::string> startUpListedNames(const ModulePresetList& list) {
    std::vector<std::string> names;
    for (const PresetListItem& item : list.getPresets())
        names.push_back(item.getListName());
    return names;
}

TEST(AM_PresetLibraryStartUp, TheDomainFoldersAndTheFolderShownFirst) {
    const struct {
        const char* name;
        std::vector<const char*> presets;
        std::vector<std::string> domains;
        const char* shown;
    } cases[] = {
        {"a first start shows the factory bank",
         {"FactoryPresets/Wendelgram/Dub/Tape.h2p", "FactoryPresets/Wendelgram/Dub/Spin.h2p"},
         {"Local", "User", "Factory"},
         "\\Factory"},
        {"one preset of one's own shows Local",
         {"Presets/Wendelgram/Mine.h2p", "FactoryPresets/Wendelgram/Dub/Tape.h2p"},
         {"Local", "User", "Factory"},
         "\\Local"},
        {"a preset deep in Local counts",
         {"Presets/Wendelgram/Deep/Down/Mine.h2p", "FactoryPresets/Wendelgram/Dub/Tape.h2p"},
         {"Local", "User", "Factory"},
         "\\Local"},
        {"an empty factory folder leaves Local shown",
         {"FactoryPresets/Wendelgram/Dub/readme.txt"},
         {"Local", "User", "Factory"},
         "\\Local"},
        {"without a factory bank", {}, {"Local", "User"}, "\\Local"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PresetLibraryRig editor;
        // The files have to be there before the list is created, because the folder shown is
        // checked right after creation, before any tick.
        for (const char* preset : c.presets)
            editor.writePreset(preset);
        auto list = editor.create("Presets", "main");
        ASSERT_NE(list->getRootFolder(), nullptr);
        // Local and User are expected even in the case that writes no file at all, so they do not
        // depend on content.
        EXPECT_EQ(domainChildNames(*list->getRootFolder()), c.domains);
        EXPECT_EQ(list->getCurrentFolderPath(), c.shown);
        ASSERT_TRUE(list->hasDatabase());
        EXPECT_TRUE(fs::exists(editor.databaseFile()));
        EXPECT_TRUE(fs::is_directory(editor.data / "Presets" / "Wendelgram")) << "made when missing";
        EXPECT_TRUE(fs::is_directory(editor.placed("UserPresets/Wendelgram")));

        // Up to here the checks saw the state straight after creation. From here on the database
        // is ready, and that must not move the user to another folder.
        ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
        EXPECT_EQ(list->getCurrentFolderPath(), c.shown) << "the ready refresh stays on the folder";
        // One list became ready once. A second report would mean that the ready step ran again
        // during the ticks.
        EXPECT_EQ(editor.readyReports, 1);
    }
}

// Follows the factory presets from the rows in the database file, through the folder tree, to the
// list that shows them.
TEST(AM_PresetLibraryStartUp, TheFactoryBankIsListedByItsTreePathOnceReady) {
    PresetLibraryRig editor;
    editor.writePreset("FactoryPresets/Wendelgram/Dub/Tape.h2p");
    editor.writePreset("FactoryPresets/Wendelgram/Dub/Spin.h2p");
    editor.writePreset("Presets/Wendelgram/Mine.h2p");
    auto list = editor.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    // Sorted by name, hence Mine, Spin, Tape. Paths start with the root's name and go on with the
    // folders below it, so Dub/Tape.h2p in the factory folder is stored under \Factory\Dub.
    EXPECT_EQ(sqliteDump(editor.databaseFile(), "SELECT path, name FROM presets ORDER BY name;"),
              "\\Local|Mine\n\\Factory\\Dub|Spin\n\\Factory\\Dub|Tape\n");
    // Mine lies in Local, so Local is the folder shown, and the two factory presets stay out of
    // the list until their folder is chosen.
    EXPECT_EQ(startUpListedNames(*list), std::vector<std::string>{"Mine"});
    PresetFolder* dub = list->getRootFolder()->findFolderByPath("\\Factory\\Dub", true);
    ASSERT_NE(dub, nullptr) << "the tree comes from the folder cache";
    list->showFolder(dub, true);
    EXPECT_EQ(startUpListedNames(*list), (std::vector<std::string>{"Spin", "Tape"}));
    // The factory root is fixed in the tree: it can be neither dragged nor renamed.
    PresetFolder* factory = list->getRootFolder()->findFolderByName("Factory", true);
    EXPECT_FALSE(factory->canDrag(0));
    EXPECT_FALSE(factory->canRename());
}

// Checks both ends of sharing: the database outlives one of its lists, and a list outlives its
// database.
TEST(AM_PresetLibraryStartUp, TwoListsShareOneDatabaseAndTheManagerLetsListsGo) {
    PresetLibraryRig editor;
    editor.writePreset("Presets/Wendelgram/Mine.h2p");
    auto first = editor.create("Presets", "main");
    auto second = editor.create("Presets", "main");
    ASSERT_TRUE(first->hasDatabase());
    EXPECT_EQ(first->getDatabase(), second->getDatabase());
    // The first list goes before any tick was given, so the second has to bring the shared
    // database to ready on its own.
    first.reset();
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*second)) << "the other list goes on";
    EXPECT_EQ(startUpListedNames(*second), std::vector<std::string>{"Mine"});

    // Takes the database away from a list that is still alive. Code that holds a list therefore
    // has to ask hasDatabase again and not rely on an earlier answer.
    AM_PresetManager::getInstance().releaseDatabases();
    EXPECT_FALSE(second->hasDatabase());
    // Factory is missing only because this test wrote no factory file.
    EXPECT_EQ(domainChildNames(*second->getRootFolder()), (std::vector<std::string>{"Local", "User"}))
        << "the folders stay";
}

TEST(AM_PresetLibraryStartUp, WithoutADataFolderTheListHasAnEmptyTreeAndNoDatabase) {
    PresetLibraryRig editor;
    // Has to happen before the list is created, as the folders are looked up then. The root folder
    // still exists, with no children, so callers can walk the tree without a null check.
    editor.dataFolder.reset();
    auto list = editor.create("Presets", "main");
    ASSERT_NE(list->getRootFolder(), nullptr);
    EXPECT_EQ(list->getRootFolder()->getNumChildren(), 0u);
    EXPECT_FALSE(list->hasDatabase());
}

// Builds a database under the old file name with one marked preset, then starts the library and
// looks for that mark under the new file name.
TEST(AM_PresetLibraryStartUp, AnOldDatabaseFileBecomesTheDatabaseWithItsContents) {
    PresetLibraryRig editor;
    editor.writePreset("Presets/Wendelgram/Mine.h2p");
    const fs::path folder = editor.placed("PresetDatabase");
    fs::create_directories(folder);
    std::int64_t marked = 0;
    {
        // The inner block lets go of the old database before the library starts and takes its file
        // over.
        auto old = AM_Presets::Database::create(folder / "Wendelgram_Presets.db");
        // Name and folder match the library's own Local root, so the row made here is for the same
        // path, \Local with name Mine, that the library's scan meets later.
        old->getImpl().addRootFolder("\\Local", editor.data / "Presets" / "Wendelgram");
        ASSERT_TRUE(old->getImpl().open(editor.data / "Data" / "Wendelgram_Presets.tags",
                                        editor.data / "Data" / "Wendelgram.nksmap", {}));
        ASSERT_TRUE(PresetDatabaseRig::waitForScan(*old));
        // This ID is used again after the takeover. Finding the mark by it shows that the row
        // itself was kept; a database built anew would hold no mark.
        marked =
            *old->getImpl().presetRows().getPresetID(editor.data / "Presets" / "Wendelgram" / "Mine.h2p");
        old->getImpl().favouriteMarks().setMark(old->getImpl().writeConnection(), marked, 3);
    }
    auto list = editor.create("Presets", "main");
    EXPECT_FALSE(fs::exists(folder / "Wendelgram_Presets.db"));
    ASSERT_TRUE(fs::exists(editor.databaseFile()));
    // The mark is read only after the library's own start-up is over, so that work must leave it
    // in place as well.
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    EXPECT_EQ(list->getDatabase()->getImpl().favouriteMarks().markOf(marked), 3) << "the old content stays";
}

TEST(AM_PresetLibraryStartUp, AnUnopenableDatabaseIsToldOnceAndTheLibraryWorksInMemory) {
    PresetLibraryRig editor;
    editor.writePreset("Presets/Wendelgram/Mine.h2p");
    // The database file is a link into a folder that does not exist: SQLite cannot create it.
    fs::create_directories(editor.databaseFile().parent_path());
    fs::create_symlink(editor.data / "missing" / "db", editor.databaseFile());
    // Both catchers have to be in place before the list is created, since the box and the log line
    // come up during creation.
    ScriptedDialogProvider dialogs;
    LogCapture log;
    auto list = editor.create("Presets", "main");
    // Fatal on purpose: the next line reads the first box and would go out of range without one.
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].title, "Preset Database not accessable");
    EXPECT_TRUE(log.contains("ERROR: Preset Database not accessable at " + editor.databaseFile().string()));
    // With no usable file the list still becomes ready and shows the preset, so scanning and
    // listing do not depend on the database being on disk.
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*list));
    EXPECT_EQ(startUpListedNames(*list), std::vector<std::string>{"Mine"});
    EXPECT_EQ(dialogs.boxes.size(), 1u) << "once";
}

// Two modules of one kind share a group and so one preset folder. The group name leaves out the
// first word and the number: "Amp Envelope 2" and "Mod Envelope" both give Envelope.
TEST(AM_PresetLibraryStartUp, ModuleListsShareTheirGroupsFolderAndKeepTheFirstShortName) {
    PresetLibraryRig editor;
    const fs::path modules = editor.data / "Modules" / "Envelope";
    // The three folders differ in one respect each: Attack has a preset but not the name, Factory
    // Empty has the name but no preset, and Factory Shapes has both and must win.
    editor.writePreset("Modules/Envelope/Attack/Fast.h2p");
    editor.writePreset("Modules/Envelope/Factory Shapes/Slow.h2p");
    editor.writePreset("Modules/Envelope/Factory Empty/readme.txt");
    auto amp = editor.create("Amp Envelope 2", "AEnv2", PresetListKind::module);
    auto mod = editor.create("Mod Envelope", "MEnv", PresetListKind::module);
    EXPECT_EQ(amp->getGroupName(), "Envelope");
    EXPECT_EQ(mod->getGroupName(), "Envelope");
    // The amp list came first with "AEnv2", stored without its digit as AEnv. The later "MEnv"
    // does not replace it, so the order in which the lists are created matters.
    EXPECT_EQ(moduleGroupShortNames().at("Envelope"), "AEnv") << "the first short name seen stays";
    for (ModulePresetList* list : {amp.get(), mod.get()}) {
        EXPECT_FALSE(list->hasDatabase());
        // Module lists have no database, so their root's first child is a plain folder on disk.
        // The null check has to be fatal because the pointer is used right after it.
        auto* local = dynamic_cast<PresetFSFolder*>(list->getRootFolder()->firstChild());
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(local->getDirectory(), modules);
        EXPECT_FALSE(local->canDrag(0));
        EXPECT_EQ(list->getCurrentFolderPath(), "\\Local\\Factory Shapes")
            << "the first sub-folder named Factory... with presets";
        EXPECT_EQ(startUpListedNames(*list), std::vector<std::string>{"Slow"});
    }
}

// The order of choice when no Factory subfolder decides: presets directly in the module's folder
// come first, even with a filled Factory folder beside them; then the first subfolder with a
// preset, so B with only x.txt is passed over for C; and with no preset anywhere Local itself
// stays.
TEST(AM_PresetLibraryStartUp, AModuleFolderWithPresetsOfItsOwnOrWithoutFactoryFolders) {
    const struct {
        const char* name;
        std::vector<const char*> presets;
        const char* shown;
    } cases[] = {
        {"presets of its own", {"Modules/Filter/Own.h2p", "Modules/Filter/Factory/A.h2p"}, "\\Local"},
        {"the first sub-folder with presets",
         {"Modules/Filter/B/x.txt", "Modules/Filter/C/A.h2p"},
         "\\Local\\C"},
        {"nothing anywhere", {"Modules/Filter/B/x.txt"}, "\\Local"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PresetLibraryRig editor;
        for (const char* preset : c.presets)
            editor.writePreset(preset);
        // The number is dropped from the name here too, so "Filter 1" reads the files written
        // under Modules/Filter.
        auto list = editor.create("Filter 1", "Filt1", PresetListKind::module);
        EXPECT_EQ(list->getCurrentFolderPath(), c.shown);
    }
}

} // namespace
