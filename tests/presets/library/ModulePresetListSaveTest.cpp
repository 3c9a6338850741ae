// Saving presets through the list "Presets" of a real library: names, folders, existing files, the
// formats, failing and interrupted writes; every case checked on disk and in the database file.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/FileBackup.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetLibraryRig.h"
#include "presets/library/PresetStateFile.h"
#include "presets/nks/NKS_File.h"
#include "support/KilledAtStep.h"
#include "support/LogCapture.h"
#include "support/ScriptedDialogProvider.h"
#include "support/SqliteShell.h"
#include "support/TempFolder.h"
#include "support/WriteFaults.h"

namespace module_preset_list_save {

namespace fs = std::filesystem;

// Positions of the buttons in the "Preset exists" question, which is answered by index. They must
// follow the order of the options the saver passes: "Backup + Save", "Overwrite", "Cancel".
constexpr std::size_t kBackupAndSave = 0;
constexpr std::size_t kOverwrite = 1;
constexpr std::size_t kCancel = 2;
constexpr uint32_t kPluginId = 0x516D766B; // "Qmvk"

// Gives the whole file as text, byte for byte. A file that cannot be opened gives an empty string
// and no error, so where a missing file matters the tests check for its existence separately.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// The names in `folder`, sorted.
std::vector<std::string> listing(const fs::path& folder) {
    // Hidden names are included, so a temporary file left beside a preset shows up in the
    // comparison. The sort is needed because the directory iterator gives no fixed order. A folder
    // that does not exist makes the iterator throw.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An editor whose engine answers what a save asks: the state, the host format's own file (which shows the
// meta texts the engine held when it was made), "0Instnc" and the core texts, the plug-in's id and one
// controller page.
struct SaveRig : PresetLibraryRig {
    // Every meta text starts with a value that can be told from the others, "old MetaA" and so on.
    // A text that is blanked for the host's file and not put back, or put back under the wrong
    // name, is then noticed.
    SaveRig() {
        for (const char* meta : {"MetaCat", "MetaF", "MetaCha", "MetaB", "MetaA", "MetaD", "MetaH"})
            coreTexts[meta] = std::string("old ") + meta;
        engineState = bytesOf("#AM=Wendelgram\n#cm=main\nvalue=1\n");
    }
    int32_t getPresetSaveFormat() override { return format; }
    std::string getNativePresetExtension() override { return nativeExtension; }
    // The bytes carry the meta texts as they are at the moment of the call. The content of the
    // saved file thus shows whether they had been blanked by then: "native MetaA= MetaH=" if so.
    std::vector<uint8_t> getNativePresetData() override {
        return bytesOf("native MetaA=" + coreTexts["MetaA"] + " MetaH=" + coreTexts["MetaH"]);
    }
    bool setCoreValue(const char* name, float value) override {
        coreValues[name] = value;
        return true;
    }
    void setParameterText(int32_t index, const std::string& text) override {
        journal.push_back("text " + std::to_string(index) + "=" + text);
    }
    // Records the instance flag and the folder text at the moment the state is taken. Both are
    // changed for this call and set back later, so their values after a save would not show
    // whether they were right in time.
    std::vector<uint8_t> getPresetListState(const char* listName) override {
        journal.push_back("state of " + std::string(listName) + " with 0Instnc " +
                          std::to_string(static_cast<int>(coreValues["0Instnc"])) + " PFold '" +
                          coreTexts["PFold"] + "'");
        return engineState;
    }
    uint32_t getPresetPluginId() override { return kPluginId; }
    // Gives four pages with one section each, whatever module is asked for. The NKS test counts
    // these four pages again in the file it reads back.
    std::vector<AM_ControllerLayoutPage> getControllerLayout(int32_t, int32_t maxControls) override {
        std::vector<AM_ControllerLayoutPage> pages;
        for (const char* title : {"Main", "Routing", "Colour", "Modulation"}) {
            pages.emplace_back(title, maxControls);
            pages.back().addSection(AM_ControllerLayoutPageSection(title));
        }
        return pages;
    }

    // The format a save asks for: 1 writes ".h2p", 0 the host's own format with the extension
    // below, 3 an NKS file, and 45 is ".repatch", which is refused.
    int32_t format = 1;
    std::string nativeExtension = ".fxp";
    std::map<std::string, float> coreValues{{"0Instnc", 0.0f}};
};

// A started library whose "Local" holds "Pads" (Pad, Soft) and "Bass" (Deep), and what the test adds, with
// the questions answered from a script and "Always Save Into User Folder" off.
struct SaveLibrary {
    explicit SaveLibrary(const std::vector<std::string>& more = {}) {
        for (const std::string& preset : more)
            rig.writePreset(fs::path("Presets/Wendelgram") / preset);
        for (const char* preset : {"Pads/Pad.h2p", "Pads/Soft.h2p", "Bass/Deep.h2p"})
            rig.writePreset(fs::path("Presets/Wendelgram") / preset);
        list = rig.create("Presets", "main");
        ready = PresetLibraryRig::tickUntilReady(*list);
        // On by default; the tests that want it turn it on.
        list->getPreferences()[PresetBrowserPreference::alwaysSaveIntoUserFolder].set(false);
    }
    // Gives null for a path that is not in the tree as well as for a folder that is not one of
    // files. Looking the folder up at each call avoids keeping a pointer across a rebuild of the
    // tree.
    PresetFileFolder* folder(const std::string& treePath) const {
        return dynamic_cast<PresetFileFolder*>(list->getRootFolder()->findFolderByPath(treePath, false));
    }
    void show(const std::string& treePath) const { list->showFolder(folder(treePath), false); }
    fs::path local(const std::string& relative = {}) const {
        // An empty `relative` is handled apart, because appending an empty path would add a
        // trailing separator and the result would no longer compare equal to the plain directory.
        const fs::path base = rig.data / "Presets/Wendelgram";
        return relative.empty() ? base : base / relative;
    }
    fs::path user(const std::string& relative = {}) const {
        const fs::path base = rig.placed("UserPresets/Wendelgram");
        return relative.empty() ? base : base / relative;
    }
    std::string sql(const std::string& query) const { return sqliteDump(rig.databaseFile(), query); }
    // Returns the id as the dump prints it, with a line feed after it: "12\n" for preset 12, and
    // an empty string where no row matches. std::stoll() stops at the line feed but throws on the
    // empty string.
    std::string idOf(const std::string& name, const std::string& tree) const {
        return sql("SELECT presetID FROM presets WHERE name='" + name + "' AND path='" + tree + "';");
    }
    bool isListed(const std::string& name) const {
        return std::any_of(list->getPresets().begin(), list->getPresets().end(),
                           [&name](const PresetListItem& item) { return item.getEntry()->name == name; });
    }
    std::string currentId() const {
        const std::optional<int64_t> id = list->getCurrentPresetId();
        return id ? std::to_string(*id) + "\n" : "<none>";
    }
    // A null folder leaves the choice of folder to the list: the shown one, or "User" when the
    // preference redirects the save. With `overwriteConfirmed` an existing file is replaced
    // without a question.
    bool saveNamed(const std::string& name, bool overwriteConfirmed = false) {
        return list->saving().savePreset(name, overwriteConfirmed, false, nullptr);
    }

    // The order of these members matters, since they are destroyed from the last to the first. The
    // list goes before the rig it reports to, and the dialogs outlive both.
    ScriptedDialogProvider dialogs;
    SaveRig rig;
    std::unique_ptr<ModulePresetList> list;
    bool ready = false;
};

// ---- Names

TEST(ModulePresetListSave, ARefusedNameWritesNothingAndATrimmedNameIsSavedListedAndCurrent) {
    SaveLibrary library;
    ASSERT_TRUE(library.ready);
    library.show("\\Local\\Pads");
    const std::vector<std::string> before = listing(library.local("Pads"));
    // Two names hold a character that a file name may not have, and two have nothing left once
    // blanks and dots are taken off. The message quotes the name as it was typed, so the blanks of
    // "  " stay in the expected text.
    for (const std::string refused : {"a:b", "x/y", "  ", " .. "}) {
        SCOPED_TRACE(refused);
        library.rig.boxes.clear();
        EXPECT_FALSE(library.saveNamed(refused));
        EXPECT_EQ(library.rig.boxes,
                  std::vector<std::string>{"Saving preset failed|The name '" + refused + "' can't be used."});
    }
    EXPECT_EQ(listing(library.local("Pads")), before);

    library.rig.boxes.clear();
    // The blanks around the name are dropped before it is used, so the file, the row, the current
    // preset and the core text all say "Lead".
    EXPECT_TRUE(library.saveNamed("  Lead  "));
    EXPECT_EQ(contentOf(library.local("Pads/Lead.h2p")), "#AM=Wendelgram\n#cm=main\nvalue=1\n")
        << "the engine's state bytes, as the loader hands them back";
    EXPECT_EQ(library.list->getCurrentPresetName(), "Lead");
    EXPECT_EQ(library.list->getCurrentPresetExtension(), ".h2p");
    EXPECT_EQ(library.currentId(), library.idOf("Lead", "\\Local\\Pads"));
    EXPECT_TRUE(library.isListed("Lead"));
    EXPECT_EQ(library.rig.coreTexts["PFile"], "Lead.h2p");
    EXPECT_EQ(library.rig.coreTexts["PFold"], "\\Local\\Pads");
    // During the save the flag is 1, as the journal line below shows. It has to be 0 again
    // afterwards, or later states would also be taken without the instance settings.
    EXPECT_EQ(library.rig.coreValues["0Instnc"], 0.0f);
    EXPECT_NE(std::find(library.rig.journal.begin(), library.rig.journal.end(),
                        "state of Presets with 0Instnc 1 PFold '\\Local\\Pads'"),
              library.rig.journal.end())
        << "the state is taken with the instance settings left out and the new folder in it";
    EXPECT_TRUE(library.rig.boxes.empty());
    EXPECT_TRUE(library.dialogs.questions.empty());
}

TEST(ModulePresetListSave, TheProposedNameCountsUpWhenItsFileExists) {
    SaveLibrary library({"Pads/Bass.h2p", "Pads/Bass 07.h2p", "Pads/Bass 9.h2p"});
    ASSERT_TRUE(library.ready);
    library.show("\\Local\\Pads");
    library.list->getPreferences()[PresetBrowserPreference::generationalSave].set(true);
    // A number at the end goes up by one and keeps its width: 07 becomes 08, while 9 grows to 10.
    // A name without a number gets " 2". "Lead" has no file yet and stays as it is, and an empty
    // name is replaced by the group's name.
    const std::vector<std::pair<std::string, std::string>> cases{{"Bass", "Bass 2"},
                                                                 {"Bass 07", "Bass 08"},
                                                                 {"Bass 9", "Bass 10"},
                                                                 {"Lead", "Lead"},
                                                                 {"", library.list->getGroupName()}};
    for (const auto& [proposed, offered] : cases)
        EXPECT_EQ(library.list->saving().makeSaveName(proposed), offered) << proposed;
    library.list->getFlags().suppressGenerationalName = true;
    EXPECT_EQ(library.list->saving().makeSaveName("Bass"), "Bass") << "while a tagger is shown";
    library.list->getFlags().suppressGenerationalName = false;
    library.list->getPreferences()[PresetBrowserPreference::generationalSave].set(false);
    EXPECT_EQ(library.list->saving().makeSaveName("Bass"), "Bass");
}

// ---- Folders

TEST(ModulePresetListSave, WithAlwaysIntoUserANewPresetGoesToUserUnlessATaggerIsShown) {
    SaveLibrary library;
    ASSERT_TRUE(library.ready);
    ASSERT_NE(library.folder("\\User"), nullptr);
    library.list->getPreferences()[PresetBrowserPreference::alwaysSaveIntoUserFolder].set(true);
    library.show("\\Local\\Pads");
    // The shown folder is \Local\Pads and no folder is passed, so the redirection alone takes the
    // file to "User".
    EXPECT_TRUE(library.saveNamed("Redirected"));
    EXPECT_TRUE(fs::exists(library.user("Redirected.h2p")));
    EXPECT_FALSE(fs::exists(library.local("Pads/Redirected.h2p")));
    EXPECT_NE(library.idOf("Redirected", "\\User"), "");

    // Shown again, because the save before went to another folder. The second save then starts
    // from the same place as the first and differs from it in the flag alone.
    library.show("\\Local\\Pads");
    library.list->getFlags().suppressUserFolderRedirect = true;
    EXPECT_TRUE(library.saveNamed("Tagged"));
    EXPECT_TRUE(fs::exists(library.local("Pads/Tagged.h2p")));
    EXPECT_FALSE(fs::exists(library.user("Tagged.h2p")));
}

// ---- Existing files

TEST(ModulePresetListSave, AConfirmedOverwriteAsksNothingAndKeepsTheIdWithItsMark) {
    // Junk is tried as well as favourite because its mark is 0, a value that is easily taken for
    // no mark at all.
    for (const int mark : {1, 0}) {
        SCOPED_TRACE(mark == 0 ? "junk" : "favourite");
        SaveLibrary library;
        ASSERT_TRUE(library.ready);
        library.show("\\Local\\Pads");
        const std::string id = library.idOf("Pad", "\\Local\\Pads");
        library.list->getDatabase()->getImpl().favouriteMarks().setMark(
            library.list->getDatabase()->getImpl().writeConnection(), std::stoll(id), mark);
        library.rig.engineState = bytesOf("#AM=Wendelgram\nnew=2\n");
        EXPECT_TRUE(library.saveNamed("Pad", true));
        EXPECT_TRUE(library.dialogs.questions.empty());
        EXPECT_EQ(contentOf(library.local("Pads/Pad.h2p")), "#AM=Wendelgram\nnew=2\n");
        // The overwrite has to update the row and not replace it by a new one: the mark hangs on
        // the id, and a new id would lose it.
        EXPECT_EQ(library.idOf("Pad", "\\Local\\Pads"), id);
        EXPECT_EQ(library.currentId(), id);
        EXPECT_EQ(library.list->getDatabase()->getImpl().favouriteMarks().markOf(std::stoll(id)), mark);
        EXPECT_EQ(listing(library.local("Pads")), (std::vector<std::string>{"Pad.h2p", "Soft.h2p"}))
            << "no backup, no temporary file";
    }
}

TEST(ModulePresetListSave, BackupAndSaveKeepsTwoBackupsOverwriteNoneAndCancelWritesNothing) {
    SaveLibrary library;
    ASSERT_TRUE(library.ready);
    library.show("\\Local\\Pads");
    const std::string id = library.idOf("Pad", "\\Local\\Pads");
    const std::string original = contentOf(library.local("Pads/Pad.h2p"));
    // The answer is queued before the save, as the scripted dialogs give it while savePreset() is
    // still running. The result is therefore that of the finished save and not of a waiting
    // question.
    const auto saveAs = [&](const std::string& state, std::size_t answer) {
        library.rig.engineState = bytesOf(state);
        library.dialogs.optionAnswers.push_back(answer);
        return library.saveNamed("Pad");
    };
    EXPECT_TRUE(saveAs("first\n", kBackupAndSave));
    ASSERT_EQ(library.dialogs.questions.size(), 1u);
    EXPECT_EQ(library.dialogs.questions[0].title, "Preset exists");
    EXPECT_EQ(library.dialogs.questions[0].options,
              (std::vector<std::string>{"Backup + Save", "Overwrite", "Cancel"}));
    EXPECT_EQ(contentOf(library.local("Pads/Pad.h2p.bak")), original);
    // The backups take turns over two names. The first save puts the original into ".bak", the
    // second puts "first" into ".bak1", and the third starts over: ".bak" becomes "second" and
    // ".bak1" is removed.
    EXPECT_TRUE(saveAs("second\n", kBackupAndSave));
    EXPECT_EQ(contentOf(library.local("Pads/Pad.h2p.bak1")), "first\n");
    EXPECT_TRUE(saveAs("third\n", kBackupAndSave));
    EXPECT_EQ(contentOf(library.local("Pads/Pad.h2p.bak")), "second\n") << "the third save starts again";
    EXPECT_FALSE(fs::exists(library.local("Pads/Pad.h2p.bak1")));
    EXPECT_EQ(contentOf(library.local("Pads/Pad.h2p")), "third\n");
    EXPECT_EQ(library.idOf("Pad", "\\Local\\Pads"), id);

    // "Overwrite" changes the preset alone; the backup from the third save stays as it was.
    EXPECT_TRUE(saveAs("fourth\n", kOverwrite));
    EXPECT_EQ(contentOf(library.local("Pads/Pad.h2p")), "fourth\n");
    EXPECT_EQ(contentOf(library.local("Pads/Pad.h2p.bak")), "second\n");

    library.list->showFolder(library.folder("\\Local\\Bass"), false);
    const std::vector<std::string> files = listing(library.local("Pads"));
    library.dialogs.optionAnswers.push_back(kCancel);
    // Bass is shown while Pads is passed as the target, so the existing file has to be looked for
    // in the folder passed. After "Cancel" neither the files nor their names have changed.
    EXPECT_FALSE(library.list->saving().savePreset("Pad", false, false, library.folder("\\Local\\Pads")));
    EXPECT_EQ(contentOf(library.local("Pads/Pad.h2p")), "fourth\n");
    EXPECT_EQ(listing(library.local("Pads")), files);
    EXPECT_EQ(library.rig.coreValues["0Instnc"], 0.0f);
}

// Keeps a question's answer until the test gives it, as an editor does until a later tick.
class LaterSaveDialogs : public ScriptedDialogProvider {
public:
    // Records the question and keeps the callback without calling it. savePreset() therefore
    // returns before there is an answer, and the rest of the save happens when the test calls
    // `pending`.
    void askOptions(const std::string& title, const std::string& text,
                    const std::vector<std::string>& options, platform::DialogIcon,
                    platform::OptionAnswer then) override {
        questions.push_back({title, text, options});
        pending = std::move(then);
    }
    platform::OptionAnswer pending;
};

TEST(ModulePresetListSave, ALaterAnswerLooksAtItsTargetAgainAndAGoneListIgnoresIt) {
    SaveLibrary library;
    ASSERT_TRUE(library.ready);
    library.show("\\Local\\Pads");
    const std::string original = contentOf(library.local("Pads/Pad.h2p"));
    // Created after the library with its own scripted dialogs, this provider is the one that gets
    // asked from here on. It is not handed to anything; its construction is enough.
    LaterSaveDialogs later;
    library.rig.engineState = bytesOf("later\n");
    EXPECT_FALSE(library.saveNamed("Pad")) << "nothing written while the question waits";
    ASSERT_TRUE(later.pending);
    EXPECT_EQ(contentOf(library.local("Pads/Pad.h2p")), original);
    // Meanwhile the file went: a backup finds nothing to keep, and the preset is written anew.
    fs::remove(library.local("Pads/Pad.h2p"));
    // The callback is moved out before it is called, which leaves `pending` empty. The checks of
    // `pending` further down can then succeed only if a new question was asked.
    std::exchange(later.pending, {})(kBackupAndSave);
    EXPECT_EQ(contentOf(library.local("Pads/Pad.h2p")), "later\n");
    EXPECT_FALSE(fs::exists(library.local("Pads/Pad.h2p.bak")));
    EXPECT_EQ(library.rig.coreValues["0Instnc"], 0.0f);

    // The folder goes before the answer: nothing is written anywhere, and the user is told.
    EXPECT_FALSE(library.saveNamed("Soft"));
    // The folder is removed between question and answer, so the target that was valid when asking
    // is no longer there. The save must not create the folder again, and one message box tells the
    // user.
    ASSERT_TRUE(later.pending);
    fs::remove_all(library.local("Pads"));
    std::exchange(later.pending, {})(kOverwrite);
    EXPECT_FALSE(fs::exists(library.local("Pads")));
    EXPECT_EQ(library.rig.boxes.size(), 1u);
    EXPECT_EQ(library.rig.coreValues["0Instnc"], 0.0f);

    // The list goes before the answer.
    library.show("\\Local\\Bass");
    EXPECT_FALSE(library.saveNamed("Deep"));
    ASSERT_TRUE(later.pending);
    // The callback outlives the list it was made for. It has to notice that the list is gone
    // before it uses any of it, and the file keeps its old content.
    library.list.reset();
    std::exchange(later.pending, {})(kOverwrite);
    EXPECT_NE(contentOf(library.local("Bass/Deep.h2p")), "later\n");
}

TEST(ModulePresetListSave, AFolderThatTakesNoFileShowsTheFailureAndChangesNothing) {
    struct Case {
        const char* what;
        // Set for the case that depends on permissions. That case is passed over when the tests
        // run as the superuser, for whom the write would succeed.
        bool stopsNoSuperuser;
        std::function<void(SaveLibrary&)> lock;
        const char* box;
    };
    const std::vector<Case> cases{
        {"read-only", true,
         [](SaveLibrary& library) {
             // Reading and entering the folder stay allowed, so it can still be listed and the
             // save fails at creating the file.
             fs::permissions(library.local("Pads"), fs::perms::owner_read | fs::perms::owner_exec);
         },
         "Saving file failed|Sorry, this didn't work. \nPlease check your permissions or contact zivo "
         "support."},
        {"removed after it was listed", false,
         [](SaveLibrary& library) { fs::remove_all(library.local("Pads")); },
         "Saving file failed|Sorry, this didn't work: No such file or directory."},
    };
    for (const Case& each : cases) {
        // Permissions do not stop the superuser.
        if (each.stopsNoSuperuser && ::geteuid() == 0) continue;
        SCOPED_TRACE(each.what);
        SaveLibrary library;
        ASSERT_TRUE(library.ready);
        // A preset of another folder is current and Pads is passed as the target. The failed save
        // must leave "Deep" as the current preset and add no row for "New".
        library.show("\\Local\\Bass");
        library.list->setCurrentPreset("Deep", ".h2p");
        each.lock(library);
        EXPECT_FALSE(library.list->saving().savePreset("New", false, false, library.folder("\\Local\\Pads")));
        EXPECT_EQ(library.rig.boxes, std::vector<std::string>{each.box});
        EXPECT_FALSE(fs::exists(library.local("Pads/New.h2p")));
        EXPECT_EQ(library.list->getCurrentPresetName(), "Deep");
        EXPECT_EQ(library.idOf("New", "\\Local\\Pads"), "");
        EXPECT_EQ(library.rig.coreValues["0Instnc"], 0.0f);
        // Gives the write permission back, as otherwise the files in the folder could not be
        // deleted when the rig cleans up. In the other case the folder is gone and there is
        // nothing to restore.
        if (fs::exists(library.local("Pads"))) fs::permissions(library.local("Pads"), fs::perms::owner_all);
    }
}

TEST(ModulePresetListSave, AWriteThatFailsHalfwayLeavesTheOldPresetWholeAndTheCurrentPresetAsItWas) {
    SaveLibrary library;
    ASSERT_TRUE(library.ready);
    library.show("\\Local\\Pads");
    library.list->setCurrentPreset("Soft", ".h2p");
    const std::string original = contentOf(library.local("Pads/Pad.h2p"));
    // All rows are noted before the failing save and compared as text afterwards, so a row that
    // was added, renamed or given a new id would show.
    const std::string rows = library.sql("SELECT presetID, name, path FROM presets ORDER BY presetID;");
    library.rig.engineState = bytesOf(std::string(64 * 1024, 'n'));
    LogCapture log;
    {
        // The state has 65536 bytes and the limit is 4096, so the write starts and then fails
        // partway. The braces end the limit before the checks, so that it does not affect what the
        // test does afterwards.
        const FileSizeCeiling limit(4096);
        EXPECT_FALSE(library.saveNamed("Pad", true));
    }
    EXPECT_EQ(contentOf(library.local("Pads/Pad.h2p")), original);
    EXPECT_EQ(listing(library.local("Pads")), (std::vector<std::string>{"Pad.h2p", "Soft.h2p"}));
    EXPECT_TRUE(log.contains("ERROR: saving state info '" + library.local("Pads/Pad.h2p").string() + "': "));
    EXPECT_EQ(library.rig.boxes.size(), 1u);
    EXPECT_EQ(library.list->getCurrentPresetName(), "Soft");
    // The core text still names the preset that was current before. It must not run ahead of the
    // save and name a file that was not written.
    EXPECT_EQ(library.rig.coreTexts["PFile"], "Soft.h2p");
    EXPECT_EQ(library.sql("SELECT presetID, name, path FROM presets ORDER BY presetID;"), rows);
    EXPECT_EQ(library.rig.coreValues["0Instnc"], 0.0f);
}

// A process killed at any moment of a save over a preset leaves the old file or the new one, each whole.
TEST(ModulePresetListSave, AProcessKilledWhileSavingLeavesTheOldOrTheNewPresetWhole) {
    TempFolder folder("save-kill");
    const fs::path preset = folder.path / "Pad.h2p";
    // The two contents differ in length and in letter, so a mixture of both or a shortened file
    // equals neither of them.
    const std::string older = "#AM=Wendelgram\nold\n" + std::string(256 * 1024, 'o');
    const std::string newer = "#AM=Wendelgram\nnew\n" + std::string(320 * 1024, 'n');
    // The fixed seed gives the same row of delays on each run. They lie between 0.2 and 20 ms, so
    // that over the twenty trials the kill falls on different moments of the write.
    std::mt19937 random(72);
    std::uniform_int_distribution<int> delayMicroseconds(200, 20000);
    constexpr int kTrials = 20;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(trial);
        std::ofstream(preset, std::ios::binary | std::ios::trunc) << older;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child saves again and again until it is killed and so never returns into the test
        // framework. The bytes are built before the loop, which leaves the writing itself as what
        // the kill interrupts.
        if (child == 0) {
            const std::vector<uint8_t> bytes = bytesOf(newer);
            for (;;)
                writeStateFile(preset, bytes);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        // Waiting for the child also makes sure that it has ended, so the file cannot change any
        // more while it is read below.
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string found = contentOf(preset);
        EXPECT_TRUE(found == older || found == newer) << "found " << found.size() << " bytes";
    }
}

// "Backup + Save" killed right after each step of the replacement, in the file formats the saver writes
// (the host's format and module presets take the ".h2p" path): the preset's name holds the old file or the
// new one, each whole, and the backup, once made, is the old file.
TEST(ModulePresetListSave, BackupAndSaveKilledAfterAnyStepLeavesThePresetWholeAtItsName) {
    using platform::ReplacementStep;
    struct Format {
        const char* name;
        int32_t type;
        std::function<fs::path(const SaveLibrary&)> file;
    };
    const Format formats[] = {
        {"h2p", 1, [](const SaveLibrary& library) { return library.local("Pads/Pad.h2p"); }},
        {"nks", 3, [](const SaveLibrary& library) { return library.rig.data / "NKS/Wendelgram/Pad.nksfx"; }},
    };
    // What has to be found after each step. The backup appears before the new file takes the name,
    // so after `backedUp` the old content is there twice, and at no step is the name without a
    // whole file.
    const struct {
        ReplacementStep step;
        bool newAtName;
        bool backedUp;
    } steps[] = {
        {ReplacementStep::written, false, false},
        {ReplacementStep::backedUp, false, true},
        {ReplacementStep::published, true, true},
    };
    for (const Format& format : formats) {
        for (const auto& at : steps) {
            SCOPED_TRACE(std::string(format.name) + " killed after step " +
                         std::to_string(static_cast<int>(at.step)));
            SaveLibrary library;
            ASSERT_TRUE(library.ready);
            library.show("\\Local\\Pads");
            library.rig.format = format.type;
            library.rig.engineState = bytesOf("#AM=Wendelgram\nold\n");
            // The library comes with a Pad.h2p but without an NKS file. For that format a first
            // save creates the old file, which the second save then replaces.
            if (format.type == 3) {
                ASSERT_TRUE(library.saveNamed("Pad"));
            }
            const fs::path file = format.file(library);
            const std::string older = contentOf(file);
            library.rig.engineState = bytesOf("#AM=Wendelgram\nnew\n" + std::string(64 * 1024, 'n'));
            library.dialogs.optionAnswers.push_back(kBackupAndSave);
            // The save runs in a process of its own that is killed after the step, so the test
            // goes on with its own library untouched. The answer is queued before this, because
            // that process works with a copy of it.
            ASSERT_TRUE(killedAfterStep(at.step, [&library] { library.saveNamed("Pad"); }));

            const std::string found = contentOf(file);
            EXPECT_EQ(found.find("new") != std::string::npos, at.newAtName);
            // An NKS file wraps the state in other data, so the new file cannot be compared as a
            // whole. The unbroken run of 65536 letters shows that the state is in it to the end.
            EXPECT_TRUE(found == older || found.find(std::string(64 * 1024, 'n')) != std::string::npos)
                << "found " << found.size() << " bytes";
            EXPECT_EQ(fs::exists(file.string() + ".bak"), at.backedUp);
            if (at.backedUp) {
                EXPECT_EQ(contentOf(file.string() + ".bak"), older);
            }
        }
    }
}

TEST(ModulePresetListSave, TheNewFileAKilledSaveLeftBesideThePresetIsNeverListedAndTheNextStartRemovesIt) {
    SaveLibrary library;
    ASSERT_TRUE(library.ready);
    library.show("\\Local\\Pads");
    library.rig.engineState = bytesOf("#AM=Wendelgram\nnew\n");
    library.dialogs.optionAnswers.push_back(kBackupAndSave);
    // Killed at this step, the save has made the backup but not yet given the new file its name.
    // The new file is therefore still there under its temporary name.
    ASSERT_TRUE(
        killedAfterStep(platform::ReplacementStep::backedUp, [&library] { library.saveNamed("Pad"); }));
    const std::vector<std::string> files = listing(library.local("Pads"));
    ASSERT_EQ(files.size(), 4u) << "Pad, its backup, Soft and the new file beside them";
    // The name starts with a dot, which sorts before the capital letters, so the temporary file
    // comes first in the listing.
    EXPECT_TRUE(files[0].starts_with(".Pad.h2p.wendelgram-") && files[0].ends_with(".tmp")) << files[0];

    // The list and the manager's databases are both let go, so that create() opens the library
    // afresh as a new start would. With the old database still held, the clean-up at the start
    // would not be seen.
    library.list.reset();
    AM_PresetManager::getInstance().releaseDatabases();
    library.list = library.rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*library.list));
    EXPECT_EQ(listing(library.local("Pads")),
              (std::vector<std::string>{"Pad.h2p", "Pad.h2p.bak", "Soft.h2p"}));
    // The backup stays on disk but gets no row, and neither does the temporary file: the two
    // presets are all that the folder has in the database.
    EXPECT_EQ(library.sql("SELECT name FROM presets WHERE path='\\Local\\Pads' ORDER BY name;"),
              "Pad\nSoft\n");
}

// A full disk while an NKS preset is saved over with "Backup + Save": the new file never gets complete, so
// the old one keeps its name and no backup is made.
TEST(ModulePresetListSave, AnNksBackupAndSaveThatCannotBeWrittenKeepsTheOldFileAtItsName) {
    SaveLibrary library;
    ASSERT_TRUE(library.ready);
    library.show("\\Local\\Pads");
    library.rig.format = 3;
    ASSERT_TRUE(library.saveNamed("Pad"));
    const fs::path file = library.rig.data / "NKS/Wendelgram/Pad.nksfx";
    const std::string older = contentOf(file);
    library.rig.engineState = bytesOf("#AM=Wendelgram\n" + std::string(256 * 1024, 'n'));
    library.dialogs.optionAnswers.push_back(kBackupAndSave);
    {
        // The limit of 64 KiB stands in for the full disk. The state alone has 256 KiB, so the new
        // file breaks off before it is complete, while the old one was written before the limit
        // was set.
        const FileSizeCeiling limit(64 * 1024);
        EXPECT_FALSE(library.saveNamed("Pad"));
    }
    EXPECT_EQ(contentOf(file), older);
    EXPECT_EQ(listing(file.parent_path()), std::vector<std::string>{"Pad.nksfx"})
        << "no backup, no temporary";
    EXPECT_EQ(library.rig.boxes.size(), 1u) << "the failure is shown";
    EXPECT_EQ(library.rig.coreValues["0Instnc"], 0.0f);
}

// A save that finds the disk full says so, in either format, rather than blaming the permissions; the
// preset under the name stays whole.
TEST(ModulePresetListSave, ASaveOnAFullDiskSaysTheDiskIsFull) {
    const struct {
        const char* name;
        int32_t type;
        std::function<fs::path(const SaveLibrary&)> folder;
    } formats[] = {
        {"h2p", 1, [](const SaveLibrary& library) { return library.local("Pads"); }},
        {"nks", 3, [](const SaveLibrary& library) { return library.rig.data / "NKS/Wendelgram"; }},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        SaveLibrary library;
        ASSERT_TRUE(library.ready);
        library.show("\\Local\\Pads");
        library.rig.format = format.type;
        // The folder must exist before a disk can be mounted on it; the NKS folder has not been
        // made yet at this point.
        fs::create_directories(format.folder(library));
        // Mounting hides what the folder held before, which is why the old preset is written anew
        // below. Declared after the library, the disk is destroyed before it, while the folder it
        // is mounted on still exists.
        const FullDisk disk(format.folder(library));
        if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
        const fs::path preset = format.folder(library) / (format.type == 3 ? "Pad.nksfx" : "Pad.h2p");
        std::ofstream(preset, std::ios::binary) << "#AM=Wendelgram\nthe old preset\n";
        // The disk is filled after the old preset is on it. The other way round there would be no
        // room for the preset that has to survive.
        disk.fill();
        library.rig.engineState = bytesOf("#AM=Wendelgram\n" + std::string(64 * 1024, 'n'));
        EXPECT_FALSE(library.saveNamed("Pad", true));
        EXPECT_EQ(library.rig.boxes,
                  (std::vector<std::string>{"Saving file failed|Sorry, this didn't work: the "
                                            "disk is full.\nPlease make room on it and save "
                                            "again."}));
        EXPECT_EQ(contentOf(preset), "#AM=Wendelgram\nthe old preset\n");
        // ".filler" is the file that takes up the space. Besides it only the old preset remains,
        // so the failed save has left no temporary file.
        EXPECT_EQ(listing(format.folder(library)),
                  (std::vector<std::string>{".filler", preset.filename().string()}));
    }
}

// ---- Formats

TEST(ModulePresetListSave, TheHostFormatsFileIsMadeWithoutTheMetaTextsWhichComeBackAfterwards) {
    SaveLibrary library;
    ASSERT_TRUE(library.ready);
    library.show("\\Local\\Pads");
    library.rig.format = 0;
    // The tag texts name tags of the catalogue: the saved preset is shown with its row's tags afterwards.
    const std::map<std::string, std::string> tagTexts{
        {"MetaCat", "Echo:Slapback"}, {"MetaF", "Keys"}, {"MetaCha", "Warm"}};
    for (const auto& [meta, text] : tagTexts)
        library.rig.coreTexts[meta] = text;
    EXPECT_TRUE(library.saveNamed("Host"));
    EXPECT_EQ(contentOf(library.local("Pads/Host.fxp")), "native MetaA= MetaH=");
    // Three of the seven texts were set by the test and four still have their "old" values. All
    // must read as before the save, although they were blank while the host made its file.
    for (const char* meta : {"MetaCat", "MetaF", "MetaCha", "MetaB", "MetaA", "MetaD", "MetaH"})
        EXPECT_EQ(library.rig.coreTexts[meta],
                  tagTexts.contains(meta) ? tagTexts.at(meta) : std::string("old ") + meta);
    EXPECT_EQ(library.list->getCurrentPresetExtension(), ".fxp");

    // ".repatch" and an editor without a host format write nothing, and the user is told why.
    LogCapture log;
    library.rig.boxes.clear();
    // The two refusals have different reasons: 45 is a format that is not written at all, while 0
    // fails when the host has no extension to offer. Each gives its own log line and message, and
    // neither leaves a file behind.
    library.rig.format = 45;
    EXPECT_FALSE(library.saveNamed("Patch"));
    library.rig.format = 0;
    library.rig.nativeExtension.clear();
    EXPECT_FALSE(library.saveNamed("Nothing"));
    EXPECT_EQ(listing(library.local("Pads")), (std::vector<std::string>{"Host.fxp", "Pad.h2p", "Soft.h2p"}));
    EXPECT_TRUE(log.contains("\".repatch\" files are not written"));
    EXPECT_TRUE(log.contains("this editor has no host preset format"));
    EXPECT_EQ(library.rig.boxes, (std::vector<std::string>{
                                     "Saving preset failed|Presets can't be saved as \".repatch\" files.\n"
                                     "Choose another format in the save menu.",
                                     "Saving preset failed|This host has no preset file format of its own.\n"
                                     "Choose another format in the save menu."}));
}

TEST(ModulePresetListSave, AnNksFileHoldsTheSoundInformationPagesAndTheNamedState) {
    SaveLibrary library;
    ASSERT_TRUE(library.ready);
    library.show("\\Local\\Pads");
    library.rig.format = 3;
    library.rig.coreTexts["PFold"] = "\\Local\\Pads";
    library.rig.coreTexts["DFold"] = "\\Local";
    const fs::path nks = library.rig.data / "NKS/Wendelgram";

    // The folder cannot be used: a file stands in its place.
    fs::create_directories(nks.parent_path());
    std::ofstream(nks) << "not a folder";
    EXPECT_FALSE(library.saveNamed("Echo"));
    EXPECT_EQ(library.rig.boxes, std::vector<std::string>{"Error|Can't access NKS directory"});
    fs::remove(nks);

    // A line feed is allowed in a file name here and is kept in it and in the sound information.
    // In the state, which is read line by line, it becomes a blank: "#pgm=Two Lines".
    EXPECT_TRUE(library.saveNamed("Two\nLines"));
    const fs::path file = nks / "Two\nLines.nksfx";
    ASSERT_TRUE(fs::exists(file));
    const RiffImage image = RiffImage::readFile(file);
    NKS_Data data;
    data.pluginInfo.setIntProperty(&PluginInfoChunkProperty::vstMagic, static_cast<int32_t>(kPluginId));
    NKS_File(&image, &data).load();
    const auto text = [&data](const SoundInfoChunkProperty& key) {
        const MsgPackKeyValuePair* value = data.soundInfo.findValue(&key);
        return value != nullptr ? value->stringValue : std::string("<none>");
    };
    EXPECT_EQ(text(SoundInfoChunkProperty::name), "Two\nLines");
    EXPECT_EQ(text(SoundInfoChunkProperty::vendor), "zivo");
    EXPECT_EQ(text(SoundInfoChunkProperty::deviceType), "FX");
    EXPECT_EQ(data.soundInfo.bankChain.front(), "Wendelgram");
    ASSERT_EQ(data.controllerAssignments.pages.size(), 4u);
    const MsgPackKeyValuePair* magic = data.pluginInfo.findValue(&PluginInfoChunkProperty::vstMagic);
    ASSERT_NE(magic, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(magic->intValue), kPluginId);
    // Built from pointer and size, since the plug-in state is a block of bytes with no terminating
    // zero to rely on.
    const std::string state(reinterpret_cast<const char*>(data.getPluginState()), data.getPluginStateSize());
    EXPECT_EQ(state, "#pgm=Two Lines\n#AM=Wendelgram\n#cm=main\nvalue=1\n")
        << "the name's line feed cannot add a line to the state";
    EXPECT_NE(std::find(library.rig.journal.begin(), library.rig.journal.end(),
                        "state of Presets with 0Instnc 1 PFold ''"),
              library.rig.journal.end())
        << "taken without this machine's folders";
    // Both folder texts were blank while the state was taken, as the journal shows for "PFold".
    // They have to be back afterwards, because the running editor still needs them.
    EXPECT_EQ(library.rig.coreTexts["PFold"], "\\Local\\Pads");
    EXPECT_EQ(library.rig.coreTexts["DFold"], "\\Local");
    EXPECT_EQ(library.rig.coreValues["0Instnc"], 0.0f);
}

// ---- Tags

int64_t tagNamed(const AM_Tags::Description& catalogue, const std::string& name) {
    // Returns the first tag with this name in the order of the groups. An unknown name throws, so
    // a test fails at the lookup and does not go on with an id that means nothing.
    for (const auto& group : catalogue.groups)
        for (const AM_Tags::Tag& tag : group->tags)
            if (tag.name == name) return tag.tagID;
    throw std::runtime_error("no tag " + name);
}

// The row's tags, without its favourite mark.
std::vector<int64_t> tagsOfRow(AM_Presets::DatabaseImpl& impl, int64_t presetId) {
    // The mark is stored as a tag of the group "Favourites", so that group has to be left out by
    // its id. The ids are sorted at the end, which lets callers compare them without regard to
    // their groups.
    const int64_t marks =
        impl.tagCatalogue().findGroupByName("Favourites", AM_Tags::compareExactly)->tagGroupID;
    std::vector<int64_t> held;
    for (const auto& [group, tags] : impl.presetRows().getPresetMeta(presetId).tags)
        if (group != marks) held.insert(held.end(), tags.begin(), tags.end());
    std::sort(held.begin(), held.end());
    return held;
}

// The engine's own file keeps no tags (a host format's file) or those of its texts (the rig's state has
// none at all): the saved preset's row gets the tags the pane shows in every format, so that a tag search
// finds it.
TEST(ModulePresetListSave, ASavedPresetHasTheTagsThePaneShowsInEveryFormat) {
    const struct {
        int32_t format;
        const char* extension;
    } formats[] = {{1, ".h2p"}, {0, ".fxp"}, {0, ".vstpreset"}};
    for (const auto& [format, extension] : formats) {
        SCOPED_TRACE(extension);
        SaveLibrary library;
        ASSERT_TRUE(library.ready);
        AM_Presets::DatabaseImpl& impl = library.list->getDatabase()->getImpl();
        const AM_Tags::Description& catalogue = impl.tagCatalogue();
        // The ids are compared with the sorted result of tagsOfRow(), so they have to stand here
        // in rising order. A tag added to this list must keep to that.
        const std::vector<int64_t> given{tagNamed(catalogue, "Slapback"), tagNamed(catalogue, "Keys"),
                                         tagNamed(catalogue, "Warm")};
        library.show("\\Local\\Pads");
        library.list->loadPresetFile(library.local("Pads/Pad.h2p"));
        const int64_t pad = std::stoll(library.idOf("Pad", "\\Local\\Pads"));
        for (const int64_t tag : given)
            ASSERT_TRUE(library.list->tags().setPresetTag(pad, tag, 2));

        library.rig.format = format;
        // Matters for the two cases with format 0, which take the extension from the host. With
        // format 1 the saver writes ".h2p" regardless.
        library.rig.nativeExtension = extension;
        ASSERT_TRUE(library.saveNamed("Copy"));
        const std::string id = library.idOf("Copy", "\\Local\\Pads");
        // An assertion that ends the test, because std::stoll() below would throw on the empty
        // string of a missing row.
        ASSERT_FALSE(id.empty());
        EXPECT_EQ(tagsOfRow(impl, std::stoll(id)), given);
        EXPECT_EQ(library.currentId(), id);
        EXPECT_EQ(library.rig.coreTexts["MetaF"], catalogue.joinTagNames({given[1]})) << "still shown";
        EXPECT_EQ(library.sql("SELECT count(*) FROM tagMap WHERE tagID=" + std::to_string(given[1]) + ";"),
                  "2\n")
            << "both presets found by the tag";
    }
}

// Saved over, a preset's row keeps the tags only the library held and its mark, takes the tags the pane
// shows, and loses a tag only the old file's header said.
TEST(ModulePresetListSave, ASaveOverAPresetKeepsTheTagsOnlyTheLibraryHeldAndTheMark) {
    SaveLibrary library;
    ASSERT_TRUE(library.ready);
    AM_Presets::DatabaseImpl& impl = library.list->getDatabase()->getImpl();
    const AM_Tags::Description& catalogue = impl.tagCatalogue();
    const int64_t guitar = tagNamed(catalogue, "Guitar");
    const int64_t keys = tagNamed(catalogue, "Keys");
    const int64_t drums = tagNamed(catalogue, "Drums");
    const int64_t pad = std::stoll(library.idOf("Pad", "\\Local\\Pads"));
    const int64_t deep = std::stoll(library.idOf("Deep", "\\Local\\Bass"));
    // The three tags reach Pad's row and the pane in different ways. "Guitar" is written into the
    // file's header, "Keys" goes into the database alone, and "Drums" is set on Deep, whose tags
    // the pane shows when Pad is saved over.
    ASSERT_TRUE(library.list->tags().setPresetTag(pad, guitar, 1)) << "into Pad's header";
    ASSERT_NE(contentOf(library.local("Pads/Pad.h2p")).find("Guitar"), std::string::npos);
    ASSERT_TRUE(impl.presetRows().addTag(pad, keys)) << "the library's alone";
    library.list->getDatabase()->getImpl().favouriteMarks().setMark(
        library.list->getDatabase()->getImpl().writeConnection(), pad, 1);

    library.show("\\Local\\Bass");
    library.list->loadPresetFile(library.local("Bass/Deep.h2p"));
    ASSERT_TRUE(library.list->tags().setPresetTag(deep, drums, 2));
    library.show("\\Local\\Pads");
    ASSERT_TRUE(library.saveNamed("Pad", true));
    EXPECT_EQ(library.idOf("Pad", "\\Local\\Pads"), std::to_string(pad) + "\n");
    // "Keys" stays since no file held it, and "Drums" comes from the pane. "Guitar" goes with the
    // old header. The smaller id is put first because tagsOfRow() sorts and the order of the two
    // ids is not known here.
    EXPECT_EQ(tagsOfRow(impl, pad), (std::vector<int64_t>{std::min(keys, drums), std::max(keys, drums)}));
    EXPECT_EQ(impl.favouriteMarks().markOf(pad), 1);
    EXPECT_EQ(library.rig.coreTexts["MetaF"],
              catalogue.joinTagNames({std::min(keys, drums), std::max(keys, drums)}))
        << "the pane shows the saved preset's row";
}

TEST(ModulePresetListSave, AModuleListSavesItsModulesStateIntoItsCurrentFolder) {
    SaveRig rig;
    ScriptedDialogProvider dialogs;
    // A module's list has its current folder right after it is created, so unlike the lists above
    // it is not ticked until ready before the save.
    std::unique_ptr<ModulePresetList> list = rig.create("Delay", "Delay", PresetListKind::module);
    auto* folder = dynamic_cast<PresetFileFolder*>(list->getCurrentFolder());
    ASSERT_NE(folder, nullptr);
    // The number of the parameter that shows the preset's name. After the save the list writes the
    // trimmed name to it, which the rig records as "text 17=Slap".
    list->setModuleNameParameter(17);
    rig.engineState = bytesOf("#cm=Delay\ntime=3\n");
    EXPECT_TRUE(list->saving().savePreset(" Slap ", false, false, nullptr));
    EXPECT_EQ(contentOf(folder->getDirectory() / "Slap.h2p"), "#cm=Delay\ntime=3\n");
    EXPECT_EQ(list->getCurrentPresetName(), "Slap");
    EXPECT_EQ(rig.journal.back(), "text 17=Slap");
    ASSERT_EQ(list->getSelection().size(), 1u);
    EXPECT_EQ(list->getSelection().front(), folder->getDirectory() / "Slap.h2p");

    // The module list asks the same question about an existing file as the main list does and
    // makes the same backup: "time=3" moves to ".bak" and "time=4" takes the name.
    dialogs.optionAnswers.push_back(kBackupAndSave);
    rig.engineState = bytesOf("#cm=Delay\ntime=4\n");
    EXPECT_TRUE(list->saving().savePreset("Slap", false, false, nullptr));
    EXPECT_EQ(contentOf(folder->getDirectory() / "Slap.h2p.bak"), "#cm=Delay\ntime=3\n");
    EXPECT_EQ(contentOf(folder->getDirectory() / "Slap.h2p"), "#cm=Delay\ntime=4\n");
}

} // namespace module_preset_list_save
