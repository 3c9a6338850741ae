// The editor's four-character commands, the popup menu's dispatch and the links of the skin.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/values/AM_View_Button.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/RecordingListOwner.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ViewManRig.h"

namespace {

// A preset list of our own that counts the operations the commands call; its steps load presets from a
// folder "Local" of three presets on disk (no database), named in the order its owner was asked to load
// them.
class CountingPresetList : public ModulePresetList {
public:
    // An editor as the list sees it, which names the presets it is asked to load.
    struct LoadingOwner : RecordingListOwner {
        // Records the stem alone, so "a.h2p" is noted as "a", and reports success without an
        // engine; the error string stays unwritten.
        bool loadPresetIntoEngine(const std::filesystem::path& file, std::string&) override {
            loads.push_back(file.stem().string());
            return true;
        }
        std::vector<std::string> loads;
    };
    // `owner` outlives the list, which the editor holds.
    CountingPresetList(const char* name, LoadingOwner& owner, const TempFolder& local)
        : ModulePresetList(&owner, "Wendelgram", name, name, PresetListKind::plugin) {
        // The presets are on disk before the folder object is built over that path, so it finds
        // them however early it reads. Their text names "Wendelgram", the same name the
        // constructor hands to the base list.
        for (const char* preset : {"a.h2p", "b.h2p", "c.h2p"})
            local.write(preset, "#AM=Wendelgram\n");
        // The root folder takes ownership through the moved unique_ptr.
        createRootFolder()->adoptChild(std::make_unique<PresetFSFolder>("Local", local.path));
    }
    // These three overrides count and do not call the base, so a command shows up as a number and
    // has no other effect here.
    void toggleShowJunk() override { ++calls["junk"]; }
    void hideEmptyFolders() override { ++calls["empty"]; }
    void toggleTagInspector() override { ++calls["tags"]; }

    // An operation gets its key at its first call. One that was not called has no entry at all,
    // which is why the tests can compare the whole map or ask whether it is empty.
    std::map<std::string, int32_t> calls;
};

// A control that records the messages it hears and the menu commands it is given.
class CommandControl : public ScriptControl {
public:
    using ScriptControl::ScriptControl;
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override {
        // `data` is read as a C string for messages 111 to 124 alone, so the cast has to stay
        // behind this check. A message in that range adds text such as "111:Presets;", and the
        // base class still receives whatever arrives.
        if (message >= 111 && message <= 124)
            heard += std::to_string(message) + ":" + static_cast<const char*>(data) + ";";
        ScriptControl::receiveMessage(sender, message, argument, data);
    }
    // Returning true tells the caller that the command was handled. The entry is read without a
    // check, so the caller has to pass one.
    bool performMenuCommand(int32_t, int32_t, int32_t, const AM_MenuEntry* entry) override {
        commands += std::to_string(entry->value) + ";";
        return true;
    }
    std::string heard;
    std::string commands;
};

// Packs the characters with the first in the highest byte: "undo" becomes 0x756E646F. The
// parameter is a reference to exactly five chars, so a literal of any other length does not
// compile.
constexpr uint32_t code(const char (&text)[5]) {
    return (static_cast<uint32_t>(text[0]) << 24) | (static_cast<uint32_t>(text[1]) << 16) |
           (static_cast<uint32_t>(text[2]) << 8) | static_cast<uint32_t>(text[3]);
}

// The control is handed to the root control and the tests do not delete it; the returned pointer
// is for looking at it while the rig lives.
CommandControl* addControl(ViewManRig& rig, const char* name, const AM_Rect& bounds) {
    auto* control = new CommandControl(rig.viewMan.get(), bounds);
    control->setName(name);
    rig.viewMan->getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
    return control;
}

} // namespace

TEST(ViewManCommands, PresetCommandsCallTheNamedListsOperations) {
    // Owners and folders are declared before the rig and so are destroyed after it, because the
    // lists held through the rig keep pointers to their owners.
    CountingPresetList::LoadingOwner presetsOwner;
    CountingPresetList::LoadingOwner tuningsOwner;
    TempFolder presetsFolder("commands");
    TempFolder tuningsFolder("commands");
    ViewManRig rig;
    auto* presets = static_cast<CountingPresetList*>(rig.bridge.adoptModulePresetList(
        std::make_unique<CountingPresetList>("Presets", presetsOwner, presetsFolder)));
    auto* tunings = static_cast<CountingPresetList*>(rig.bridge.adoptModulePresetList(
        std::make_unique<CountingPresetList>("Tunings", tuningsOwner, tuningsFolder)));
    // A recognised command returns its own code. Without a list name it goes to "Presets", which
    // therefore loads "a" first.
    EXPECT_EQ(rig.viewMan->runCommand(code("nepr"), nullptr), static_cast<int32_t>(code("nepr")));
    rig.viewMan->runCommand(code("nepr"), "Tunings");
    // An empty name counts like a null one: this step back is also recorded by the owner of
    // "Presets".
    rig.viewMan->runCommand(code("pvpr"), "");
    rig.viewMan->runCommand(code("tgsj"), nullptr);
    rig.viewMan->runCommand(code("tgef"), nullptr);
    rig.viewMan->runCommand(code("tgti"), nullptr);
    // One more code that must change nothing; the exact comparisons below would show a stray count
    // or load.
    rig.viewMan->runCommand(code("zzzz"), nullptr);
    EXPECT_EQ(presets->calls, (std::map<std::string, int32_t>{{"junk", 1}, {"empty", 1}, {"tags", 1}}));
    // From no current preset, "next" loads the first preset and "previous" then wraps round to the last.
    EXPECT_EQ(presetsOwner.loads, (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(tunings->calls.empty());
    EXPECT_EQ(tuningsOwner.loads, (std::vector<std::string>{"a"}));
}

// A button of the skin runs its command through the editor's dispatcher.
TEST(ViewManCommands, AButtonsCommandReachesTheDispatcher) {
    CountingPresetList::LoadingOwner owner;
    TempFolder folder("commands");
    ViewManRig rig;
    auto* presets = static_cast<CountingPresetList*>(
        rig.bridge.adoptModulePresetList(std::make_unique<CountingPresetList>("Presets", owner, folder)));
    auto* button = new AM_View_Button(rig.viewMan.get(), {10, 10, 20, 20});
    rig.viewMan->getRootControl()->addChildControl(button, 0xFFFFFFFFu, false);
    // Edit mode goes off before the click, which is meant to run the button's action.
    rig.viewMan->getRootControl()->setEditMode(false, false);
    // The code fits the signed parameter without changing sign because its first character is
    // ASCII, below 0x80. The empty string as the list name leads to "Presets".
    button->setAction(static_cast<int32_t>(code("nepr")), "", false);
    AM_Point inside{15, 15};
    rig.viewMan->handleMouseDown(inside, 0);
    rig.viewMan->handleMouseUp(inside);
    // The map counts the three toggles alone, so it stays empty while the step itself appears in
    // the owner's loads.
    EXPECT_TRUE(presets->calls.empty());
    EXPECT_EQ(owner.loads, (std::vector<std::string>{"a"}));
}

TEST(ViewManCommands, NextPresetWithAltStepsThroughOneHundredMoreOnTheTicks) {
    CountingPresetList::LoadingOwner owner;
    TempFolder folder("commands");
    ViewManRig rig;
    rig.bridge.adoptModulePresetList(std::make_unique<CountingPresetList>("Presets", owner, folder));
    AM_Point outside{5000, 5000};
    // runCommand takes no modifiers, so the Alt state reaches it through this mouse press, made
    // far outside the controls.
    rig.viewMan->handleMouseDown(outside, AM_ViewMan::kModifierAlt);
    rig.viewMan->runCommand(code("nepr"), nullptr);
    // The first step is made inside the command itself; the other hundred wait for the ticks.
    EXPECT_EQ(owner.loads.size(), 1u);
    // 150 ticks leave room beyond the hundred steps, so a total of exactly 101, one plus one
    // hundred, also shows that the run ends by itself.
    for (int i = 0; i < 150; ++i)
        rig.viewMan->timerTick();
    // Each step loads one preset, wrapping round the three.
    ASSERT_EQ(owner.loads.size(), 101u);
    EXPECT_EQ(std::vector<std::string>(owner.loads.begin(), owner.loads.begin() + 4),
              (std::vector<std::string>{"a", "b", "c", "a"}));
}

TEST(ViewManCommands, BrowserCommandsTellEveryObjectWithTheListName) {
    ViewManRig rig;
    CommandControl* control = addControl(rig, "c", {0, 0, 10, 10});
    for (const char* text : {"folU", "cleF", "resP", "pbSD", "pbSS"}) {
        // A `const char*` has lost its array length, so the characters are copied into a five-char
        // array that code() accepts.
        const char word[5] = {text[0], text[1], text[2], text[3], 0};
        rig.viewMan->runCommand(code(word), nullptr);
    }
    // The messages come in the order of the commands, from "folU" as 111 to "pbSS" as 124, and the
    // null name has been replaced by "Presets".
    EXPECT_EQ(control->heard, "111:Presets;112:Presets;113:Presets;123:Presets;124:Presets;");
}

TEST(ViewManCommands, AlignLeftNeedsSeveralSelectedControlsAndUndoesInOneStep) {
    ViewManRig rig;
    CommandControl* a = addControl(rig, "a", {10, 10, 20, 20});
    CommandControl* b = addControl(rig, "b", {50, 60, 20, 20});
    rig.viewMan->selectControl(b, true);
    rig.viewMan->runCommand(code("alnl"), nullptr);
    EXPECT_EQ(b->getBounds().x, 50) << "one selected control is not aligned";
    rig.viewMan->selectControl(a, true);
    rig.viewMan->runCommand(code("alnl"), nullptr);
    // With two controls selected, b gives up its x of 50 for the x of a, which lies further left.
    EXPECT_EQ(b->getBounds().x, a->getBounds().x);
    rig.viewMan->runCommand(code("undo"), nullptr);
    EXPECT_EQ(b->getBounds().x, 50);
    // The y is still 60 after the undo, so the one step put back the position without disturbing
    // the other axis.
    EXPECT_EQ(b->getBounds().y, 60);
    rig.viewMan->runCommand(code("redo"), nullptr);
    EXPECT_EQ(b->getBounds().x, a->getBounds().x);
}

TEST(ViewManCommands, TheChosenEntryGoesToTheKeptMenuThenToTheSelection) {
    ViewManRig rig;
    CommandControl* a = addControl(rig, "a", {0, 0, 10, 10});
    CommandControl* b = addControl(rig, "b", {20, 0, 10, 10});
    int32_t ran = 0;
    AM_Menu::Menu menu(rig.viewMan.get());
    // The action captures `ran` by reference, so it may run only while this test's variable
    // exists.
    menu.addAction("Run", [&] { ++ran; });
    rig.viewMan->popupMenu({5, 5}, 0, std::move(menu));
    ASSERT_NE(rig.viewMan->getKeptMenu(), nullptr);
    // The menu's single action is found in the table under command number 32.
    const AM_MenuEntry* built = rig.viewMan->getMenuTable().findCommand(32);
    ASSERT_NE(built, nullptr);
    // While a menu is kept, the chosen entry runs its action and control a is not asked, so its
    // `commands` stays empty.
    EXPECT_TRUE(rig.viewMan->handleMenuCommand(a, 0, 0, 0, built));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(a->commands, "");
    rig.viewMan->endMenu();
    EXPECT_EQ(rig.viewMan->getKeptMenu(), nullptr);

    rig.viewMan->beginMenu(0, {5, 5}, 0);
    // addMenuItem returns the index that getEntry takes, not the value 7 that the control will
    // receive.
    const int32_t all = rig.viewMan->addMenuItem(0, 7, "All", a, kMenuAllSelected, nullptr);
    const int32_t one = rig.viewMan->addMenuItem(0, 8, "One", a, 0, nullptr);
    rig.viewMan->selectControl(a, true);
    rig.viewMan->selectControl(b, true);
    // An entry flagged kMenuAllSelected goes to both selected controls, so a and b each record 7.
    // The entry without the flag reaches only the control passed in, so 8 appears in a alone.
    EXPECT_TRUE(rig.viewMan->handleMenuCommand(a, 0, 0, 0, rig.viewMan->getMenuTable().getEntry(all)));
    EXPECT_TRUE(rig.viewMan->handleMenuCommand(a, 0, 0, 0, rig.viewMan->getMenuTable().getEntry(one)));
    EXPECT_EQ(a->commands, "7;8;");
    EXPECT_EQ(b->commands, "7;");
}

TEST(ViewManCommands, TheNavigationMenuListsTheLabelledCommandsWithTheirCodes) {
    ViewManRig rig;
    rig.viewMan->beginMenu(0, {0, 0}, 0);
    rig.viewMan->addNavigationMenuItems(0, 900, nullptr);
    const AM_MenuTable& table = rig.viewMan->getMenuTable();
    ASSERT_EQ(table.getItemCount(), 23);
    // Entries are numbered from 1, so with 23 items the first is 1 and the last is 23, not 22.
    EXPECT_STREQ(table.getEntry(1)->text, "next preset");
    // The user data pointer carries the command code itself as an integer and is never to be
    // dereferenced.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.getEntry(1)->userData), code("nepr"));
    EXPECT_STREQ(table.getEntry(14)->text, "message box abort");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.getEntry(14)->userData), code("mmDC"));
    EXPECT_STREQ(table.getEntry(23)->text, "preset browser - show search");
}

TEST(ViewManCommands, LinksOtherThanWebAndFileAddressesAreRefusedWithALogLine) {
    ViewManRig rig;
    // The inputs are a script scheme, a word that looks like a program option, another scheme, a
    // path without a scheme, a web address with a space, nothing at all, and a scheme with nothing
    // behind it.
    for (const char* link : {"javascript:alert(1)", "--help", "ftp://example.org", "relative/path",
                             "http://a b", "", "https://"}) {
        // A new capture for each link keeps the line logged for an earlier one from satisfying the
        // check.
        LogCapture log;
        EXPECT_FALSE(rig.viewMan->openLink(link)) << link;
        EXPECT_TRUE(log.contains("ERROR: link not opened")) << link;
    }
    LogCapture log;
    // The same refusal has to hold when the link arrives as the argument of a command.
    rig.viewMan->runCommand(code("_dir"), "ftp://x");
    EXPECT_TRUE(log.contains("ERROR: link not opened"));
}
