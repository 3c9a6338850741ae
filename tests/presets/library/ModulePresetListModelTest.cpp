// The preset list's model with a recording editor: its start, its messages, the folder expansion
// preference, its domain folders, the synced browser preferences and a database shared by lists.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/db/PresetDatabaseRig.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/RecordingListOwner.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The order of the entries is kept, so comparing the result checks the order of the preferences as
// well as their names.
std::vector<std::string> keysOf(const std::vector<const PreferenceGUIInfo*>& entries) {
    std::vector<std::string> keys;
    for (const PreferenceGUIInfo* entry : entries)
        keys.emplace_back(entry->name);
    return keys;
}

// The inner scope destroys the list while the editor lives on, so that the last check can see it
// leave the timer clients.
TEST(ModulePresetListModel, ANewListStartsFromTheHostAndTicksWithItsEditor) {
    RecordingListOwner owner;
    {
        // The group names checked below are derived from these two: "Amp Envelope 2" gives
        // "Envelope" and "AmpEnv2" gives "Env", without the leading part and the number.
        ModulePresetList list(&owner, "Wendelgram", "Amp Envelope 2", "AmpEnv2", PresetListKind::module);
        EXPECT_EQ(list.getCurrentPresetName(), "...");
        EXPECT_EQ(list.getCurrentPresetExtension(), "host");
        EXPECT_FALSE(list.getCurrentPresetId().has_value());
        EXPECT_TRUE(list.getSelection().empty());
        EXPECT_TRUE(list.getPresets().empty());
        // 1 means that the folder counts are due. A new list starts in that state, and a later
        // test sets it to 0 to see what brings it back.
        EXPECT_EQ(list.getCountState(), 1);
        EXPECT_EQ(list.getBusyCount(), 0);
        EXPECT_FALSE(list.isFolderMissing());
        EXPECT_TRUE(list.isRefreshOnReady());
        EXPECT_FALSE(list.isLoadedStateTaken());
        EXPECT_EQ(list.getLoadedState(), nullptr);
        EXPECT_EQ(list.getGroupName(), "Envelope");
        EXPECT_EQ(list.getGroupShortName(), "Env");
        EXPECT_EQ(list.getRootFolder(), nullptr) << "the preset manager makes the tree";
        // The list registered itself with the editor while it was constructed; no separate call is
        // needed.
        EXPECT_EQ(owner.timerClients, std::vector<AM_TimerClient*>{&list});

        // The list keeps the root and returns a plain pointer to it. The root is already expanded,
        // and both folder paths point to it before any folder has been shown.
        PresetRootFolder* root = list.createRootFolder();
        EXPECT_EQ(root->getName(), "\\");
        EXPECT_EQ(root->getPath(), "\\");
        EXPECT_TRUE(root->isExpanded());
        EXPECT_EQ(root->getModulePresetList(), &list);
        EXPECT_EQ(list.getCurrentFolderPath(), "\\");
        EXPECT_EQ(list.getDisplayFolderPath(), "\\");
    }
    EXPECT_TRUE(owner.timerClients.empty()) << "a destroyed list leaves the tick";
}

TEST(ModulePresetListModel, EveryMessageCarriesTheDataOfItsTable) {
    RecordingListOwner owner;
    ModulePresetList list(&owner, "Wendelgram", "Presets", "Pre 1", PresetListKind::plugin);
    // Message 63 carries the name of the current preset. Setting one makes its expected text
    // differ from the "..." of a new list.
    list.setCurrentPreset("Warm", "h2p");
    const struct {
        // A row fills either the text or the data pointer. Rows with text are compared by content,
        // the others by address, and message 198 has neither, so its data must be null. Messages
        // 114 and 115 differ in the number: "Pre 1" is shortened to "Pre" for the group.
        int32_t message;
        const void* data;
        const char* text;
    } cases[] = {
        {63, nullptr, "Warm"},     {70, nullptr, "Presets"},  {71, nullptr, "Presets"},
        {72, nullptr, "Presets"},  {114, nullptr, "Pre"},     {115, nullptr, "Pre 1"},
        {116, nullptr, "Pre 1"},   {117, &list, nullptr},     {118, nullptr, "Presets"},
        {120, nullptr, "Presets"}, {121, nullptr, "Presets"}, {122, nullptr, "Presets"},
        {126, &list, nullptr},     {198, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Clearing before each send makes the count of 1 below mean that this message was sent
        // exactly once.
        owner.messages.clear();
        list.notifyBrowser(c.message, 2);
        ASSERT_EQ(owner.messages.size(), 1u) << c.message;
        EXPECT_EQ(owner.messages[0].message, c.message);
        EXPECT_EQ(owner.messages[0].value, 2);
        if (c.text != nullptr)
            EXPECT_STREQ(static_cast<const char*>(owner.messages[0].data), c.text) << c.message;
        else
            EXPECT_EQ(owner.messages[0].data, c.data) << c.message;
    }
}

// A tree with folders at the levels 1 to 3: \Local\Bass\Sub and \User.
struct ExpansionTree {
    // The folders belong to the tree and the tree to the list, so the plain pointers kept here are
    // valid only as long as the list member is.
    explicit ExpansionTree(RecordingListOwner& owner)
        : list(&owner, "Wendelgram", "Presets", "P", PresetListKind::plugin) {
        PresetRootFolder* root = list.createRootFolder();
        local = root->adoptChild(std::make_unique<PresetFolder>("Local"));
        bass = local->adoptChild(std::make_unique<PresetFolder>("Bass"));
        sub = bass->adoptChild(std::make_unique<PresetFolder>("Sub"));
        user = root->adoptChild(std::make_unique<PresetFolder>("User"));
    }
    // The order, root, Local, Bass, Sub, User, must match the expected rows in the test below.
    std::vector<bool> expansion() const {
        return {list.getRootFolder()->isExpanded(), local->isExpanded(), bass->isExpanded(),
                sub->isExpanded(), user->isExpanded()};
    }
    ModulePresetList list;
    PresetFolder* local;
    PresetFolder* bass;
    PresetFolder* sub;
    PresetFolder* user;
};

TEST(ModulePresetListModel, TheFolderExpansionLevelOpensTheTreeDownToItsLevel) {
    const struct {
        // A null pointer means that no value is stored, which gives the same result as "top level
        // only". The last row shows that the text is matched with its case: "All Levels" is not
        // known and opens the root alone, as "none" does.
        const char* stored;
        std::vector<bool> expanded; // root, Local, Bass, Sub, User
    } cases[] = {
        {nullptr, {true, true, false, false, true}},
        {"none", {true, false, false, false, false}},
        {"top level only", {true, true, false, false, true}},
        {"one down", {true, true, true, false, true}},
        {"all levels", {true, true, true, true, true}},
        {"All Levels", {true, false, false, false, false}},
    };
    for (const auto& c : cases) {
        RecordingListOwner owner;
        if (c.stored != nullptr) owner.values[{"PresetManager", "Folder Expansion Level"}] = c.stored;
        ExpansionTree tree(owner);
        // The starting state is wrong on purpose in both directions: a deep folder is open and the
        // root is closed. For "none" the call must therefore close Sub and open the root again,
        // which a call that only opened folders would not do.
        tree.sub->setExpanded(true);
        tree.list.getRootFolder()->setExpanded(false);
        tree.list.applyFolderExpansionLevel();
        EXPECT_EQ(tree.expansion(), c.expanded) << (c.stored != nullptr ? c.stored : "nothing stored");
    }
}

TEST(ModulePresetListModel, DomainFoldersAreTheFileFoldersLocalUserAndFactoryInThatOrder) {
    TempFolder disk("domains");
    RecordingListOwner owner;
    ModulePresetList list(&owner, "Wendelgram", "Presets", "P", PresetListKind::plugin);
    EXPECT_TRUE(list.getDomainFolders().empty()) << "no tree";
    PresetRootFolder* root = list.createRootFolder();
    // Factory is adopted before Local, so the expected order cannot come from the order of the
    // children in the tree. The cast holds because the folder just made is a PresetFSFolder.
    auto* factory = static_cast<PresetFileFolder*>(
        root->adoptChild(std::make_unique<PresetFSFolder>("Factory", disk / "f")));
    root->adoptChild(std::make_unique<PresetFolder>("User")); // a virtual folder of that name does not count
    auto* local = static_cast<PresetFileFolder*>(
        root->adoptChild(std::make_unique<PresetFSFolder>("Local", disk / "l")));
    // A domain without a file folder is left out and leaves no null entry: with no such "User"
    // folder the result has two entries, not three.
    EXPECT_EQ(list.getDomainFolders(), (std::vector<PresetFileFolder*>{local, factory}));
}

TEST(ModulePresetListModel, TheMenuOffersNineOfTheTwelvePreferences) {
    std::vector<const PreferenceGUIInfo*> all;
    // The function appends to the vector it is given and returns that same vector by reference,
    // which comparing the addresses proves.
    EXPECT_EQ(&appendPresetBrowserPreferenceEntries(all), &all);
    EXPECT_EQ(keysOf(all), (std::vector<std::string>{
                               "ShowJunk", "ShowEmptyFolders", "ShowTagInspector", "ShowPresetInspector",
                               "Always Save Into User Folder", "Generational Save", "Duplicate Names Folder",
                               "Scan On Startup", "Profile Preset Scan", "Slow Preset Scan",
                               "Show Folder Icons", "Consolidate Library"}));
    for (const PreferenceGUIInfo* entry : all)
        EXPECT_STREQ(entry->group, "PresetBrowser");
    // The three left out are "Always Save Into User Folder", "Generational Save" and "Scan On
    // Startup". The others keep the order of the full list.
    EXPECT_EQ(
        keysOf(presetBrowserMenuPreferenceEntries()),
        (std::vector<std::string>{"ShowJunk", "ShowEmptyFolders", "ShowTagInspector", "ShowPresetInspector",
                                  "Duplicate Names Folder", "Profile Preset Scan", "Slow Preset Scan",
                                  "Show Folder Icons", "Consolidate Library"}));
}

TEST(ModulePresetListModel, SyncedPreferencesReadYesExactlyAndWriteOnEverySet) {
    RecordingListOwner owner;
    // The value is stored before the list is made, because the list reads its preferences as it
    // starts.
    owner.values[{"PresetBrowser", "ShowPresetInspector"}] = "yes";
    ModulePresetList list(&owner, "Wendelgram", "Presets", "P", PresetListKind::plugin);
    PresetBrowserPreferences& preferences = list.getPreferences();
    EXPECT_FALSE(preferences.get(PresetBrowserPreference::showPresetInspector)) << "\"yes\" is not \"YES\"";
    EXPECT_TRUE(preferences.get(PresetBrowserPreference::generationalSave)) << "default YES";
    EXPECT_FALSE(preferences.get(PresetBrowserPreference::showJunk)) << "default NO";
    EXPECT_EQ(owner.values[(std::pair<std::string, std::string>{"PresetBrowser", "ShowJunk"})], "NO")
        << "the record is made in memory, so that the value hears of changes";
    EXPECT_EQ(owner.writes, 0) << "nothing written to the file at start";

    std::vector<bool> calls;
    // This is a second value on a key that the list already follows. The vector is declared before
    // it and so outlives it, which matters because the callback holds a reference to the vector.
    PreferencesSyncedValue<bool> value(&owner,
                                       *AM_Preferences::findKnownEntry("PresetBrowser", "Generational Save"),
                                       [&calls](bool now) { calls.push_back(now); });
    // The value is already true by default, so this set changes nothing and shows that writing and
    // calling back do not depend on a change.
    value.set(true);
    EXPECT_EQ(owner.writes, 1) << "written although unchanged";
    EXPECT_EQ(calls, std::vector<bool>{true}) << "and called back";

    // The "NO" would turn the value off if the key were not checked first, since this value stands
    // at true.
    value.notifyPreferenceChanged("ShowJunk", "NO");
    EXPECT_TRUE(value.get()) << "another key changes nothing";
    EXPECT_EQ(calls.size(), 1u);
    // This time the change goes through the editor, not through the value. The value must hear of
    // it there and call back once more, now with false.
    owner.setPreference("PresetBrowser", "Generational Save", "NO", 0, 1, true);
    EXPECT_FALSE(value.get());
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(value.isListeningTo("Generational Save"));
    EXPECT_FALSE(value.isListeningTo("ShowJunk"));

    // Earlier messages are dropped so that the single 118 below can only come from the toggle.
    owner.messages.clear();
    // The inspector starts switched on, so one toggle ends at "NO", both in the list's own
    // preferences and in the editor's stored values.
    list.toggleTagInspector();
    EXPECT_FALSE(preferences.get(PresetBrowserPreference::showTagInspector));
    EXPECT_EQ(owner.values[(std::pair<std::string, std::string>{"PresetBrowser", "ShowTagInspector"})], "NO");
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(owner.messages[0].message, 118);
}

TEST(ModulePresetListModel, WhatChangesTheDatabasesContentMakesTheFolderCountsDueAgain) {
    PresetDatabaseRig rig;
    // The database is made but not opened. The calls below go straight to the list's own handlers,
    // so no scan is needed.
    auto database = rig.make();
    AM_Presets::Database& changed = *database;
    const struct {
        const char* what;
        std::function<void(ModulePresetList&)> call;
        // The expected state after the call: 1 where the counts became due again, 0 where the call
        // left them alone. For a change of database state the number decides: 6, ready, makes them
        // due, while 2 and 5 do not.
        int32_t countState;
    } cases[] = {
        {"presets", [&](ModulePresetList& list) { list.presetsChanged(changed); }, 1},
        {"folders", [&](ModulePresetList& list) { list.foldersChanged(changed); }, 1},
        {"folder cache", [&](ModulePresetList& list) { list.folderCacheChanged(changed, true); }, 1},
        {"tags", [&](ModulePresetList& list) { list.tagsChanged(changed); }, 1},
        {"field", [&](ModulePresetList& list) { list.presetFieldChanged(changed, 6); }, 1},
        {"searches", [&](ModulePresetList& list) { list.searchesChanged(changed); }, 1},
        {"search items", [&](ModulePresetList& list) { list.searchItemsChanged(changed); }, 1},
        {"ready", [&](ModulePresetList& list) { list.databaseStateChanged(changed, 6, 0); }, 1},
        {"rescanning", [&](ModulePresetList& list) { list.databaseStateChanged(changed, 2, 0); }, 0},
        {"rebuilding", [&](ModulePresetList& list) { list.databaseStateChanged(changed, 5, 0); }, 0},
        {"installed", [&](ModulePresetList& list) { list.contentInstalled(changed); }, 0},
        {"detached", [&](ModulePresetList& list) { list.detachDatabase(changed); }, 0},
        {"folder listed", [](ModulePresetList& list) { list.listFolder(*list.getRootFolder()); }, 1},
    };
    // Each case gets its own list, so that a state set by one call cannot carry over into the
    // next.
    for (const auto& c : cases) {
        RecordingListOwner owner;
        ModulePresetList list(&owner, "Wendelgram", "Presets", "P", PresetListKind::plugin);
        list.createRootFolder();
        list.attachDatabase(database);
        // A new list starts at 1, so the state is set to 0 last, just before the call. Otherwise a
        // call that did nothing would look as if it had made the counts due.
        list.setCountState(0);
        c.call(list);
        EXPECT_EQ(list.getCountState(), c.countState) << c.what;
    }
}

TEST(ModulePresetListModel, TheListsOfADatabaseOutliveEachOther) {
    PresetDatabaseRig rig;
    rig.writePreset("Pads/A.h2p", "Author:\n'A'\n");
    auto database = rig.make();
    // The editor is declared before both lists and so is destroyed after them. A list takes itself
    // off the editor's timer clients when it goes, so the editor must still exist then.
    RecordingListOwner owner;
    auto first =
        std::make_unique<ModulePresetList>(&owner, "Wendelgram", "Presets", "P", PresetListKind::plugin);
    // Both lists are built with the same names on the same editor and share one database, so only
    // their identity tells them apart.
    ModulePresetList second(&owner, "Wendelgram", "Presets", "P", PresetListKind::plugin);
    first->attachDatabase(database);
    second.attachDatabase(database);
    ASSERT_TRUE(rig.open(*database));
    // The scan is finished before the first list goes, so that the row for A.h2p exists for the
    // last check.
    ASSERT_TRUE(PresetDatabaseRig::waitForScan(*database));
    // The list that attached first is destroyed while the other is still attached. Neither the
    // database nor the second list may depend on it.
    first.reset();
    for (int tick = 0; tick < 5; ++tick)
        second.onTimer();
    EXPECT_TRUE(second.isDatabaseUsable());
    // The result is dropped on purpose: taking the request clears what the scan may have left
    // pending, so the next one can only come from the notification below.
    second.takeRefreshRequest();
    database->getImpl().notifyFoldersChanged();
    EXPECT_TRUE(second.takeRefreshRequest()) << "still told";
    EXPECT_EQ(owner.timerClients, std::vector<AM_TimerClient*>{&second});
    // The lookup goes by the full path of the file written at the start, and it must still work
    // with the first list gone.
    const auto id = database->getImpl().presetRows().getPresetID(rig.presets / "Pads" / "A.h2p");
    EXPECT_TRUE(id.has_value()) << "the database still answers";
}

} // namespace
