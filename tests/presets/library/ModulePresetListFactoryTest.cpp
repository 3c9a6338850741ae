// The shipped presets' folder on a real library: the browser's file operations leave it as installed and
// offer a copy into "User"; saves and duplicates that would land there go to "User".
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetLibraryRig.h"
#include "presets/library/PresetNewFiles.h"
#include "support/ScriptedDialogProvider.h"
#include "support/SqliteShell.h"

namespace module_preset_list_factory {

namespace fs = std::filesystem;

// These are positions in the question's list of options, which the first test compares as "Save a
// Copy into User", "Cancel". If that order changes, these must change with it.
constexpr std::size_t kSaveCopy = 0;
constexpr std::size_t kCancel = 1;

// Every file below `folder` with its bytes, "relative path=bytes", sorted.
std::vector<std::string> contentsBelow(const fs::path& folder) {
    // Path and bytes form one string, so a renamed, changed, added or missing file makes two
    // snapshots differ. Sorting is needed because directory iteration has no fixed order, and
    // because std::includes below works only on sorted ranges.
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        found.push_back(entry.path().lexically_relative(folder).string() + "=" +
                        std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A started library with the shipped "Stereo/Wow" and "Stereo/Ping", the user's "Mine/Own" in "User" and
// "Pads/Pad" in "Local".
struct FactoryLibrary {
    // As the files are written before the list is created, they are on disk when it starts. Tests
    // must assert `ready` before they use the folders.
    FactoryLibrary() {
        for (const char* preset :
             {"FactoryPresets/Wendelgram/Stereo/Wow.h2p", "FactoryPresets/Wendelgram/Stereo/Ping.h2p",
              "UserPresets/Wendelgram/Mine/Own.h2p", "Presets/Wendelgram/Pads/Pad.h2p"})
            rig.writePreset(preset);
        list = rig.create("Presets", "main");
        ready = PresetLibraryRig::tickUntilReady(*list);
    }
    // Null if the path isn't found or leads to another type of folder. The callers here
    // dereference the result, so they must pass paths that the constructor has set up.
    PresetFileFolder* folder(const std::string& treePath) const {
        return dynamic_cast<PresetFileFolder*>(list->getRootFolder()->findFolderByPath(treePath, false));
    }
    // Shows the folder before looking the item up, so a call also changes the list's current
    // folder.
    PresetListItem* item(const std::string& tree, const std::string& file) {
        list->showFolder(folder(tree), false);
        return list->findPresetItem(folder(tree)->getDirectory() / file);
    }
    fs::path factory() const { return rig.data / "FactoryPresets/Wendelgram"; }
    fs::path user() const { return rig.placed("UserPresets/Wendelgram"); }
    std::string rows(const std::string& tree) const {
        // The "%" takes in the folder and what lies below it: "\Factory" also finds rows of
        // "\Factory\Stereo". SQLite's LIKE has no escape character by default, so the backslashes
        // match themselves. The fixed order makes two dumps comparable as text.
        return sqliteDump(rig.databaseFile(), "SELECT name, path FROM presets WHERE path LIKE '" + tree +
                                                  "%' ORDER BY path, name;");
    }

    // Being declared first, the scripted dialogs exist before the rig and the list are made and
    // outlive both.
    ScriptedDialogProvider dialogs;
    PresetLibraryRig rig;
    std::unique_ptr<ModulePresetList> list;
    bool ready = false;
};

TEST(ModulePresetListFactory, FileOperationsLeaveTheShippedFolderAsInstalledAndOfferACopyIntoUser) {
    const struct {
        const char* operation;
        // The operation gets the library as an argument and looks its items and folders up when it
        // runs, because each run has a new library and pointers from another would be of no use.
        std::function<void(FactoryLibrary&)> run;
        bool offersCopy;
    } operations[] = {
        {"rename a preset",
         [](FactoryLibrary& l) {
             l.list->fileOps().renamePreset(*l.item("\\Factory\\Stereo", "Wow.h2p"), "Wow 2");
         },
         true},
        {"rename a folder",
         [](FactoryLibrary& l) { l.list->fileOps().renameFolder(*l.folder("\\Factory\\Stereo"), "Mono"); },
         true},
        {"trash presets",
         [](FactoryLibrary& l) { l.list->fileOps().deletePresets({l.item("\\Factory\\Stereo", "Wow.h2p")}); },
         true},
        {"trash a folder",
         [](FactoryLibrary& l) { l.list->fileOps().deleteFolder(*l.folder("\\Factory\\Stereo"), false); },
         true},
        {"move a preset in",
         [](FactoryLibrary& l) {
             l.list->fileOps().moveIntoFolder({l.rig.data / "Presets/Wendelgram/Pads/Pad.h2p"},
                                              *l.folder("\\Factory\\Stereo"));
         },
         true},
        {"copy a preset in",
         [](FactoryLibrary& l) {
             l.list->fileOps().copyIntoFolder({l.rig.data / "Presets/Wendelgram/Pads/Pad.h2p"},
                                              *l.folder("\\Factory\\Stereo"));
         },
         true},
        {"move a preset out",
         [](FactoryLibrary& l) {
             // Moving out is refused as well, since it would take the file away from the shipped
             // folder.
             l.list->fileOps().moveIntoFolder({l.factory() / "Stereo/Wow.h2p"}, *l.folder("\\Local\\Pads"));
         },
         true},
        {"make a folder",
         [](FactoryLibrary& l) { l.list->fileOps().createFolder(*l.folder("\\Factory\\Stereo"), "New"); },
         false},
    };
    for (const auto& [operation, run, offersCopy] : operations) {
        // An operation that offers a copy runs twice, cancelled and with the copy saved; one that
        // doesn't runs once, as there is no question to answer. Seven operations with an offer and
        // one without make 15 runs.
        for (const std::size_t answer : {kCancel, kSaveCopy}) {
            if (!offersCopy && answer == kSaveCopy) continue;
            SCOPED_TRACE(std::string(operation) + (answer == kSaveCopy ? ", copy saved" : ", cancelled"));
            FactoryLibrary library;
            ASSERT_TRUE(library.ready);
            // The three snapshots must be taken before the operation runs; the checks afterwards
            // compare against them.
            const std::vector<std::string> shipped = contentsBelow(library.factory());
            const std::string factoryRows = library.rows("\\Factory");
            const std::vector<std::string> mine = contentsBelow(library.user());
            // Queued beforehand because the question comes up while the operation is running.
            // Making a folder asks nothing, so its answer stays unused.
            library.dialogs.optionAnswers.push_back(answer);

            run(library);
            EXPECT_EQ(contentsBelow(library.factory()), shipped);
            EXPECT_EQ(library.rows("\\Factory"), factoryRows);
            const std::string refusal =
                "Factory presets belong to the installation: they can't be renamed, moved to the Trash or "
                "added to.";
            // Making a folder involves no preset that could be copied, so it gives a plain message
            // box with the refusal and no question. The text is searched for, not compared whole,
            // because a box can hold more than the refusal.
            if (!offersCopy) {
                EXPECT_TRUE(library.dialogs.questions.empty());
                EXPECT_EQ(library.rig.boxes.size(), 1u);
                EXPECT_NE(library.rig.boxes.front().find(refusal), std::string::npos);
                continue;
            }
            // An assertion, since the first question is read next.
            ASSERT_EQ(library.dialogs.questions.size(), 1u);
            EXPECT_EQ(library.dialogs.questions[0].text, refusal + "\nSave a copy into User instead?");
            EXPECT_EQ(library.dialogs.questions[0].options,
                      (std::vector<std::string>{"Save a Copy into User", "Cancel"}));
            const std::vector<std::string> now = contentsBelow(library.user());
            if (answer == kCancel) {
                EXPECT_EQ(now, mine);
                continue;
            }
            // Operations can add different numbers of files, so only growth is checked. The next
            // check shows that each file the user had is still there with the same bytes, as an
            // overwritten one would no longer match its "path=bytes" entry.
            EXPECT_GT(now.size(), mine.size()) << "the copy is in User";
            EXPECT_TRUE(std::includes(now.begin(), now.end(), mine.begin(), mine.end()));
        }
    }
}

// A save asked for in a shipped folder (the folder shown, or the folder a conversion writes to) and a
// duplicate of a shipped preset go to "User"; the shipped folder keeps its files.
TEST(ModulePresetListFactory, SavesAndDuplicatesOfShippedPresetsGoToUser) {
    FactoryLibrary library;
    ASSERT_TRUE(library.ready);
    // With the preference off, a file that lands in "User" does so because the shipped folder
    // takes none, not because of the user's setting.
    library.list->getPreferences()[PresetBrowserPreference::alwaysSaveIntoUserFolder].set(false);
    const std::vector<std::string> shipped = contentsBelow(library.factory());
    library.rig.engineState = {'#', 'A', 'M', '=', 'W', '\n'};

    library.list->showFolder(library.folder("\\Factory\\Stereo"), false);
    EXPECT_EQ(library.list->saving().getSaveFolder(), library.folder("\\User"));
    // With nullptr no folder is asked for, so the shown shipped folder would be the target. The
    // next save names that folder outright; both must end up in "User".
    EXPECT_TRUE(library.list->saving().savePreset("Saved", true, false, nullptr));
    EXPECT_TRUE(
        library.list->saving().savePreset("Asked There", true, false, library.folder("\\Factory\\Stereo")));
    // `item` shows the shipped folder again, so this step doesn't depend on which folder the saves
    // left shown.
    EXPECT_TRUE(library.list->newFiles().duplicatePresets({library.item("\\Factory\\Stereo", "Wow.h2p")}));

    EXPECT_EQ(contentsBelow(library.factory()), shipped);
    for (const char* made : {"Saved.h2p", "Asked There.h2p"})
        EXPECT_TRUE(fs::exists(library.user() / made)) << made;
    // The count goes through subfolders, so "Mine/Own.h2p" is included: 1 + 2 saves + 1 duplicate
    // = 4. An exact number also rules out stray extra files.
    EXPECT_EQ(contentsBelow(library.user()).size(), 4u) << "Own, the two saves and the duplicate";
}

} // namespace module_preset_list_factory
