// The button's secondary click and the controls it refers to: a right click offers MIDI learn and leaves
// the parameter alone; an attached pane and a master that go are dropped, so later ticks and paints never
// read them. The links menu of a '_web' button, and the menu the engine leaves pending on its third port.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/Controls/values/View_AbstractButtonActionProvider.h"
#include "AM_View/Controls/values/View_ButtonAction.h"
#include "AM_View/base/AM_Menu.h"
#include "AM_View/base/AM_ViewInput.h"
#include "support/ControlFamiliesRig.h"
#include "support/RecordingOpener.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"

TEST(ButtonMenus, ASecondaryClickOpensMidiLearnAndLeavesTheParameter) {
    FamilyRig rig("Button On-Off", "20 20 26 12");
    rig.connect(0, "Push");
    // Both start values are tried, because a click that wrongly set a fixed value would go
    // unnoticed from one of them.
    for (const float before : {0.0f, 1.0f}) {
        rig.set("Push", before);
        rig.press({30, 25}, AM_ViewInput::kSecondary);
        rig.release({30, 25});
        EXPECT_FLOAT_EQ(rig.value("Push"), before);
        const std::vector<std::string> titles = rig.menuTitles();
        EXPECT_NE(std::find(titles.begin(), titles.end(), "MidiLearn"), titles.end());
    }
    // The loop leaves the parameter at 1, so a working toggle brings it to 0.
    rig.press({30, 25});
    EXPECT_FLOAT_EQ(rig.value("Push"), 0) << "the primary button still toggles";
}

// The button holds on to two controls it does not own, an attached pane and a master. Both are
// deleted behind its back, and then its timer, its painting and its click are each run once more.
TEST(ButtonMenus, AnAttachedPaneAndAMasterThatGoAreDropped) {
    FamilyRig rig("Button On-Off", "20 20 26 12");
    rig.read("CONTROL type='Pane' name='P' bounds='100 100 100 100' parent='editRootControl'\n"
             "CONTROL type='Button On-Off' name='M' bounds='60 20 26 12' parent='editRootControl'\n"
             "PARAMETER control='M' port='Button Value' module='Fam' parameter='Side'\n");
    rig.viewMan->getRootControl()->setEditMode(false, true);
    AM_ViewControl* root = rig.viewMan->getRootControl();
    auto* master = dynamic_cast<AM_View_Button*>(AM_GuiObject::findByName(root, "M"));
    auto* button = dynamic_cast<AM_View_Button*>(rig.control);
    ASSERT_NE(master, nullptr);
    button->setProperty("clientpane", 1, "P");
    button->setMaster(master);
    // Pressing before the deletion puts both references to use, so that there is something to go
    // stale afterwards.
    rig.press({30, 25}); // a follower: the master's parameter, and the timer watching the pane
    rig.release({30, 25});
    rig.tick();
    for (const char* name : {"P", "M"}) {
        auto* going = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(root, name));
        // Each control leaves the tree before it is deleted, so its parent is not left with a
        // pointer to it.
        going->detach();
        delete going;
    }
    // Nobody called `setMaster` with null here: the button forgot its master because the master
    // went.
    EXPECT_EQ(button->getMaster(), nullptr);
    // Under AddressSanitizer a freed pane or master read here fails the test.
    button->setTimerEnabled(true);
    rig.tick(3);
    button->redraw();
    rig.tick();
    rig.press({30, 25}); // no master any more: the button toggles what it shows
    rig.release({30, 25});
}

namespace {

// Packs four letters into one number, the first in the highest byte, so "_web" gives 0x5F776562.
// The array of five takes only literals of four letters and their zero. Going through unsigned
// char stops a letter above 127 from spreading its sign into the higher bytes.
constexpr uint32_t buttonMenusCode(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

// A view manager that records the commands the links menu runs and answers the sound-set questions as the
// test sets them.
class ButtonLinksViewMan : public InfoViewMan {
public:
    using InfoViewMan::InfoViewMan;
    // A null text is stored as "(none)", since a string cannot be built from null, and the tests
    // can then tell "no argument" from an empty one.
    int32_t runCommand(uint32_t code, const char* text) override {
        commands.emplace_back(code, text != nullptr ? text : "(none)");
        return static_cast<int32_t>(code);
    }
    bool isArchiveTaskRunning() const override { return archiveTask; }
    bool isPresetScanRunning() const override { return presetScan; }
    void selectAndInstallSoundset() override { ++installs; }

    std::vector<std::pair<uint32_t, std::string>> commands;
    bool archiveTask = false;
    bool presetScan = false;
    int32_t installs = 0;
};

// A '_web' button on a recording view manager.
struct ButtonLinksRig : FamilyRig {
    // The base rig is given a function that builds the recording view manager in place of its
    // usual one. `links` relies on this, as its cast is not checked.
    ButtonLinksRig()
        : FamilyRig("Button On-Off", "20 20 26 12", 0,
                    [](RecordingBridge* bridge) { return std::make_unique<ButtonLinksViewMan>(bridge); }) {
        // The action id is written as hexadecimal digits: 5F, 77, 65 and 62 are the letters of
        // "_web".
        control->setProperty("ActionID", 1, "5F776562");
    }
    ButtonLinksViewMan& links() { return *static_cast<ButtonLinksViewMan*>(viewMan.get()); }
};

} // namespace

TEST(ButtonLinksMenu, ItsItemsRunTheWebCommandWithTheirAddressesAndInstallASoundSet) {
    ButtonLinksRig rig;
    rig.press({30, 25});
    rig.release({30, 25});
    // The whole list is compared, so the order of the items and the place of the separator count
    // too.
    EXPECT_EQ(rig.menuTitles(), (std::vector<std::string>{
                                    "Visit zivo.example", "Docs Folder", "Support Forum", "zivo on Twitter",
                                    "zivo on Facebook", "zivo on YouTube", "-", "Install Soundset..."}))
        << "no user guide without a documentation folder";
    const uint32_t web = buttonMenusCode("_web");
    // "Visit" passes no address while the button has an ordinary name, and the others bring their
    // own. "Docs Folder" is absent because it runs no command.
    const struct {
        const char* title;
        const char* argument;
    } cases[] = {{"Visit zivo.example", "(none)"},
                 {"Support Forum", "https://zivo.example/forum"},
                 {"zivo on Twitter", "https://twitter.com/zivo"},
                 {"zivo on Facebook", "https://www.facebook.com/zivo"},
                 {"zivo on YouTube", "https://www.youtube.com/zivo"}};
    for (const auto& c : cases) {
        // Cleared before each choice, so the comparison proves that an item ran exactly one
        // command.
        rig.links().commands.clear();
        ASSERT_TRUE(rig.choose(c.title)) << c.title;
        EXPECT_EQ(rig.links().commands, (std::vector<std::pair<uint32_t, std::string>>{{web, c.argument}}))
            << c.title;
    }
    // A button named after an address visits that address.
    rig.control->setName("https://zivo.example/wendelgram");
    rig.links().commands.clear();
    ASSERT_TRUE(rig.choose("Visit zivo.example"));
    EXPECT_EQ(rig.links().commands.at(0).second, "https://zivo.example/wendelgram");

    rig.links().commands.clear();
    ASSERT_TRUE(rig.choose("Install Soundset..."));
    // Installing goes through its own method of the view manager, which is why no command is
    // recorded.
    EXPECT_EQ(rig.links().installs, 1);
    EXPECT_TRUE(rig.links().commands.empty());
}

TEST(ButtonLinksMenu, InstallSoundsetIsDisabledWhileASoundSetTaskOrThePresetScanRuns) {
    const struct {
        bool archiveTask;
        bool presetScan;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    ButtonLinksRig rig;
    for (const auto& c : cases) {
        // The two states are set before the press, because the item's flags are fixed when the
        // menu is built.
        rig.links().archiveTask = c.archiveTask;
        rig.links().presetScan = c.presetScan;
        rig.press({30, 25});
        rig.release({30, 25});
        const AM_MenuEntry* install = rig.item("Install Soundset...");
        ASSERT_NE(install, nullptr);
        // Either task alone is enough to disable the item, and with neither running it must be
        // enabled.
        EXPECT_EQ((install->flags & kMenuDisabled) != 0, c.archiveTask || c.presetScan)
            << c.archiveTask << " " << c.presetScan;
    }
}

TEST(ButtonLinksMenu, TheUserGuideIsTheProductsOwnOrTheOnlyOneInTheFolder) {
    // A guide with the product's name wins even beside others. A single guide is taken whatever
    // its name, but two foreign ones give none, as there is no way to choose. In the fourth case
    // neither file counts: one has the wrong extension and the other differs in its capitals.
    const struct {
        std::vector<std::string> files;
        const char* guide; // empty: none
    } cases[] = {
        {{"Wendelgram user guide.pdf", "Other user guide.pdf"}, "Wendelgram user guide.pdf"},
        {{"Manual user guide.pdf", "notes.txt"}, "Manual user guide.pdf"},
        {{"A user guide.pdf", "B user guide.pdf"}, ""},
        {{"user guide.txt", "Wendelgram User Guide.pdf"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps the files of one from counting in the next.
        TempFolder folder("guides");
        for (const std::string& file : c.files)
            folder.write(file, "%PDF");
        const auto found = AM_View_Button::findUserGuide(folder.path, "Wendelgram");
        if (c.guide[0] == '\0') {
            EXPECT_FALSE(found) << (found ? found->string() : "");
        } else {
            ASSERT_TRUE(found) << c.guide;
            EXPECT_EQ(found->filename(), c.guide);
        }
    }
    // A folder that does not exist gives no guide, just like an empty one, and no exception.
    EXPECT_FALSE(AM_View_Button::findUserGuide("/nonexistent/documentation", "Wendelgram"));
}

TEST(ButtonLinksMenu, TheUserGuideAndTheDocumentationFolderOpenThroughTheDesktopOpener) {
    // Comes first, so that the data folder is set up under the temporary home before the rig and
    // its menu look for it.
    TempHome home;
    const std::filesystem::path documents =
        TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data") / "Documentation";
    std::filesystem::create_directories(documents);
    std::ofstream(documents / "Wendelgram user guide.pdf") << "%PDF";
    ButtonLinksRig rig;
    // The product's name has to be in place before the menu opens, since it leads to the data
    // folder and picks the guide. `snprintf` keeps each copy within its field.
    ProcessDescription* identity = rig.engine.getProcessDescription();
    std::snprintf(identity->componentName, sizeof identity->componentName, "Wendelgram");
    std::snprintf(identity->productName, sizeof identity->productName, "Wendelgram");
    RecordingOpener opener;
    rig.press({30, 25});
    rig.release({30, 25});
    const std::vector<std::string> titles = rig.menuTitles();
    // Stops the test here if the menu is too short, before the entries are read by index.
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ(titles[1], "User Guide");
    EXPECT_EQ(titles[2], "Docs Folder");
    ASSERT_TRUE(rig.choose("User Guide"));
    ASSERT_TRUE(rig.choose("Docs Folder"));
    // Opening runs outside the test, so it waits for both runs. They may finish in either order,
    // which is why the names are sorted before they are compared.
    const std::vector<RecordingOpener::Arguments> runs = opener.waitForRuns(2);
    std::vector<std::string> opened;
    for (const RecordingOpener::Arguments& run : runs)
        opened.push_back(run.empty() ? "" : std::filesystem::path(run.front()).filename().string());
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"Documentation", "Wendelgram user guide.pdf"}));
    EXPECT_TRUE(openersCollected());
    // Neither item went through the web command.
    EXPECT_TRUE(rig.links().commands.empty());
}

// The engine leaves a menu record in a parameter's cell and raises its flag. The next click shows
// that menu and lowers the flag, so one record opens one menu.
TEST(ButtonPendingMenu, APendingMenuOpensOnceClearsItsFlagAndRunsTheChosenItem) {
    FamilyRig rig("Button On-Off", "20 20 26 12");
    rig.connect(0, "Push");
    rig.control->connectParameterPort(2, rig.parameter("Ctx"));
    // Builds the record in place inside the parameter's own memory. The engine keeps that memory,
    // so the record is never deleted and its destructor is called by hand at the end.
    auto* record = new (const_cast<uint8_t*>(rig.cell("Ctx"))) AM_Menu::PendingMenu;
    std::vector<std::string> chosen;
    // The actions refer to `chosen`, which must live as long as the record does.
    record->menu.addAction("Reset Tape", [&chosen] { chosen.push_back("Reset Tape"); });
    record->menu.addAction("Swap Heads", [&chosen] { chosen.push_back("Swap Heads"); });
    // Raised last, once the menu is complete.
    record->pending = true;

    rig.press({30, 25});
    rig.release({30, 25});
    EXPECT_FALSE(record->pending);
    EXPECT_EQ(rig.menuTitles(), (std::vector<std::string>{"Reset Tape", "Swap Heads"}));
    ASSERT_TRUE(rig.choose("Swap Heads"));
    EXPECT_EQ(chosen, std::vector<std::string>{"Swap Heads"});

    // Empties the table of the menu shown before. Without this the old titles would still be there
    // and the check below could not show that no menu opened.
    rig.viewMan->beginMenu(0, {0, 0}, 0); // an empty table
    rig.press({30, 25});                  // the flag is clear: no menu again
    rig.release({30, 25});
    EXPECT_TRUE(rig.menuTitles().empty());
    record->~PendingMenu();
}

namespace {

// A control that offers buttons one action, "next", named by its type.
class ButtonMenusAction : public View_ButtonAction {
public:
    using View_ButtonAction::View_ButtonAction;
    void perform(View_ButtonActionClient*) override { ++performed; }
    int32_t performed = 0;
};

// Offers its action under a type name shared by all controls of this class, while each has its own
// name. Two of them in one tree therefore offer the same "Offering:next".
class ButtonMenusProvider : public AM_ViewControl, public View_AbstractButtonActionProvider {
public:
    ButtonMenusProvider(AM_ViewControlHost* host, const char* name)
        : AM_ViewControl(host, {0, 0, 10, 10}), next(this, "next", true) {
        setName(name);
    }
    const char* getTypeName() const override { return "Offering"; }
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    void getButtonActions(std::vector<View_ButtonAction*>& list) override { list.push_back(&next); }
    const char* getProviderName() override { return getName(); }
    const char* getProviderTypeName() override { return "Offering"; }

    ButtonMenusAction next;
};

} // namespace

TEST(ButtonEditMenu, ItsItemsSetPushOnlyThePaneTheCommandAndTheActionsAndReadBack) {
    FamilyRig rig("Button On-Off", "20 20 26 12");
    rig.read("CONTROL type='Pane' name='P' bounds='100 100 100 100' parent='editRootControl'\n");
    AM_ViewControl* root = rig.viewMan->getRootControl();
    // `first` is kept because the button must end up with this provider's action. The second
    // provider is there only to offer a duplicate.
    auto* first = new ButtonMenusProvider(rig.viewMan.get(), "T1");
    root->addChildControl(first, kAllLayers, false);
    root->addChildControl(new ButtonMenusProvider(rig.viewMan.get(), "T2"), kAllLayers, false);
    auto* button = dynamic_cast<AM_View_Button*>(rig.control);
    button->setName("B");
    button->setEditMode(true, false);
    // Builds the edit menu afresh, since the check marks show the settings at the time of
    // building. That is why it is called again after each choice.
    const auto open = [&] {
        button->buildEditMenu({30, 25}, true);
        return rig.menuTitles();
    };

    const std::vector<std::string> titles = open();
    const auto push = std::find(titles.begin(), titles.end(), "Push Only");
    ASSERT_NE(push, titles.end());
    // Makes sure that `push[1]` and the search from `push + 2` stay within the list.
    ASSERT_GE(titles.end() - push, 3);
    EXPECT_EQ(push[1], "Attach Pane");
    // The panes run from after "Attach Pane" to the next separator, so "P" is looked for only in
    // that stretch and the commands come after it.
    const auto panesEnd = std::find(push, titles.end(), "-");
    EXPECT_NE(std::find(push + 2, panesEnd, "P"), panesEnd) << "the panes of the tree";
    ASSERT_NE(panesEnd, titles.end());
    ASSERT_NE(panesEnd + 1, titles.end());
    EXPECT_EQ(panesEnd[1], "next preset") << "the view manager's command list";
    const auto actions = std::find(titles.begin(), titles.end(), "Button Actions");
    ASSERT_NE(actions, titles.end());
    ASSERT_GE(titles.end() - actions, 3);
    EXPECT_EQ(actions[1], "Offering:next") << "two providers of one type: their action once";
    // "Value To String" directly after the first action shows that the second provider added no
    // line of its own.
    EXPECT_EQ(actions[2], "Value To String");

    ASSERT_TRUE(rig.choose("Push Only", AM_ViewControl::kEditMenuTag));
    EXPECT_TRUE(button->isPushOnly());
    open();
    ASSERT_TRUE(rig.choose("P", AM_ViewControl::kEditMenuTag));
    open();
    EXPECT_NE(rig.item("P")->flags & kMenuChecked, 0u) << "the attached pane is checked";
    ASSERT_TRUE(rig.choose("undo", AM_ViewControl::kEditMenuTag));
    // A command's id is its four letters packed into a number, the same as for "_web".
    EXPECT_EQ(static_cast<uint32_t>(button->getActionId()), buttonMenusCode("undo"));
    open();
    ASSERT_TRUE(rig.choose("Offering:next", AM_ViewControl::kEditMenuTag));
    EXPECT_TRUE(button->hasButtonAction(&first->next));
    open();
    EXPECT_NE(rig.item("Offering:next")->flags & kMenuChecked, 0u);

    // The lines of a copy named "B2" give it the same settings.
    const std::string written = rig.write();
    EXPECT_NE(written.find("name='buttonAction' id='0' value='T1->next'"), std::string::npos) << written;
    std::string copy;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) {
        // Only lines that mention 'B' are kept. With its quotes the name cannot match inside the
        // type 'Button On-Off' or any longer name.
        if (line.find("'B'") == std::string::npos) continue;
        // The step of four is the length of 'B2' with its quotes, so the search goes on after the
        // text just put in.
        for (std::size_t at = 0; (at = line.find("'B'", at)) != std::string::npos; at += 4)
            line.replace(at, 3, "'B2'");
        copy += line + "\n";
    }
    // The copy is read into the same tree, beside the original, so the pane and the provider its
    // lines name can be found there.
    rig.read(copy);
    auto* readBack = dynamic_cast<AM_View_Button*>(AM_GuiObject::findByName(root, "B2"));
    ASSERT_NE(readBack, nullptr) << copy;
    EXPECT_TRUE(readBack->isPushOnly());
    EXPECT_EQ(readBack->getActionId(), button->getActionId());
    // The line names T1, so the copy must find the very same action object and not the one of T2.
    EXPECT_TRUE(readBack->hasButtonAction(&first->next));
    EXPECT_NE(copy.find("name='clientpane' id='1' value='P'"), std::string::npos) << copy;

    // Chosen again, the action goes.
    open();
    // The item works as a switch: the first choice added the action and this one takes it away.
    ASSERT_TRUE(rig.choose("Offering:next", AM_ViewControl::kEditMenuTag));
    EXPECT_FALSE(button->hasButtonAction(&first->next));
}
