// Opening a skin: the window's size, the GUI scale, the message pane, INCLUDE and THEME with their limits,
// injection, the user's themes and switching between skins.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/base/AM_ViewMessage.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "support/LogCapture.h"
#include "support/ProductHost.h"
#include "support/SkinRig.h"
#include "support/WrittenText.h"

namespace {

// Wide starts at x 250 and is 150 wide, so it ends at x 400, and it ends at y 250: it sticks out
// of Top's 300 by 200 on both sides. Tests on the window size depend on that.
const char* const kSmallSkin = "CONTROL type='Pane' name='Top' bounds='0 0 300 200' parent='root'\n"
                               "CONTROL type='Label' name='Title' bounds='10 10 100 20' parent='Top'\n"
                               "CONTROL type='Pane' name='Wide' bounds='250 150 150 100' parent='Top'\n";

} // namespace

TEST(SkinLoading, GuiScaleComesFromTheParameterOrElseTheDefaultSizePreference) {
    struct Case {
        float gScale;
        const char* defaultUiSize; // null: no preference
        float expected;
    };
    // Each GScale step is worth a tenth: 2 gives 1 + 0.2 = 1.2, -3 gives 0.7 and 10 gives 2.0. The
    // preference counts only while GScale is 0, so {2, "150%"} stays at 1.2, and 37% falls back to
    // 1.0.
    const Case cases[] = {
        {0, "150%", 1.5f},  {2, nullptr, 1.2f}, {-3, nullptr, 0.7f}, {10, nullptr, 2.0f},
        {0, nullptr, 1.0f}, {0, "37%", 1.0f},   {2, "150%", 1.2f},
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps the scale and preference of one case out of the next.
        SkinRig rig;
        // The parameter and the preference are set before open, because opening is where the scale
        // is settled.
        rig.setParameter("PCore", "GScale", c.gScale);
        if (c.defaultUiSize != nullptr)
            rig.viewMan->addPreferenceGUIInfo("AllViews", "DefaultUISize", c.defaultUiSize, 0,
                                              kPreferenceEditor, false);
        rig.open();
        EXPECT_FLOAT_EQ(rig.viewMan->getGuiScale(), c.expected)
            << "GScale " << c.gScale << " DefaultUISize " << (c.defaultUiSize ? c.defaultUiSize : "none");
    }
}

TEST(SkinLoading, WithoutTheProductsScriptTheWindowShowsTheMessagePane) {
    SkinRig rig;
    // The Scripts folder exists and holds a valid skin, but not under the product's name, so it
    // must not be picked up as a replacement.
    rig.write("Scripts/Other.txt", kSmallSkin);
    LogCapture log;
    const AM_Rect window = rig.open();
    EXPECT_TRUE(log.contains("ALERT Installation Issue: No GUI resources"));
    // The message pane has its own size of 600 by 400, and the window takes it.
    EXPECT_EQ(window.width, 600);
    EXPECT_EQ(window.height, 400);
    ASSERT_NE(rig.viewMan->getMissingResourcesLabel(), nullptr);
    EXPECT_EQ(rig.viewMan->getMissingResourcesLabel(), rig.control("Message3"));
    struct Text {
        const char* label;
        const char* expected;
    };
    const Text texts[] = {
        {"Message3", "value='Wendelgram'"},
        {"Message", "value='Installation Issue: No GUI resources'"},
        {"Message2", "value='click link below to open FAQ in web browser'"},
        {"Message4", "support@"},
    };
    // linesOf gives the control's own script lines, so the text is checked in the form in which it
    // would be saved. For Message4 only the start of the address is searched for.
    for (const Text& t : texts) {
        AM_ViewControl* label = rig.control(t.label);
        ASSERT_NE(label, nullptr) << t.label;
        EXPECT_NE(SkinRig::linesOf(label).find(t.expected), std::string::npos) << t.label << ":\n"
                                                                               << SkinRig::linesOf(label);
    }
    // The link button opens the help page.
    const auto* link = dynamic_cast<AM_View_Button*>(rig.control("link"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->getActionId(), kCommandOpenLink);
    EXPECT_TRUE(link->isPushOnly());
    // The support text is not hidden behind the link.
    const AM_Rect& support = rig.control("Message4")->getBounds();
    // y grows downwards: the support line may begin at the link's bottom edge at the earliest.
    EXPECT_GE(support.y, link->getBounds().y + link->getBounds().height);
}

TEST(SkinLoading, TheWindowTakesTheSkinsExtentTimesTheGuiScale) {
    SkinRig rig;
    rig.write("Scripts/Wendelgram.txt", kSmallSkin);
    rig.setParameter("PCore", "GScale", 2); // 1.2
    // The rectangle passed in is what the host offers; the one returned is what the editor settled
    // on, and the two differ here.
    const AM_Rect window = rig.open({0, 0, 1200, 600});
    // "Wide" reaches out to (400, 350) from the top pane's origin; extents count children in edit mode only,
    // so the skin's own size is what the window takes when it is not edited.
    AM_ViewControl* top = rig.control("Top");
    ASSERT_NE(top, nullptr);
    // getExtent works on the rectangle it is given, so it starts from the pane's bounds and is
    // read back from the same variable.
    AM_Rect extent = top->getBounds();
    top->getExtent(extent, false);
    EXPECT_FLOAT_EQ(window.width, extent.width * 1.2f);
    EXPECT_FLOAT_EQ(window.height, extent.height * 1.2f);
    // The root keeps unscaled units: its width is Top's 300, while the window is 300 x 1.2 = 360
    // wide. The scale belongs to the window and its pixels, not to the bounds of the controls.
    EXPECT_EQ(rig.viewMan->getRootControl()->getBounds().width, top->getBounds().width);
    // The window's pixels are the fitted window's.
    EXPECT_EQ(rig.viewMan->getOffscreenContext()->getWidth(), static_cast<int32_t>(std::floor(window.width)));
    EXPECT_EQ(rig.viewMan->getOffscreenContext()->getHeight(),
              static_cast<int32_t>(std::floor(window.height)));
    EXPECT_EQ(rig.viewMan->getMissingResourcesLabel(), nullptr);
    EXPECT_EQ(rig.viewMan->getSetupFilePath(), rig.scripts() / "Wendelgram.txt");
    EXPECT_STREQ(rig.viewMan->getPreferenceString("AllViews", "Graphics Gamma", 0), "neutral")
        << "opening stores the gamma's default in the product's preferences";
}

TEST(SkinLoading, ASkinEditingBuildReadsItsToolsHiddenAndTheSkinEditable) {
    SkinRig rig;
    rig.write("Scripts/Wendelgram.txt", kSmallSkin);
    rig.write("Scripts/EditorSetup.txt",
              "CONTROL type='Pane' name='Tools' bounds='0 0 50 50' parent='root'\n");
    // Set before open, since the flag decides whether the tools' script is read at all and whether
    // the skin comes in editable.
    rig.engine.description.skinEditing = 1;
    const AM_Rect window = rig.open({0, 0, 1200, 600});
    EXPECT_TRUE(rig.viewMan->getSkinLoader().isEditorSetupLoaded());
    EXPECT_TRUE(rig.viewMan->isSkinEditingEnabled());
    EXPECT_FLOAT_EQ(window.width, 1200) << "the window keeps its size for the tools";
    ASSERT_NE(rig.control("Top"), nullptr);
    EXPECT_TRUE(rig.control("Top")->isEditMode()) << "the skin is read editable";
    ASSERT_NE(rig.control("Tools"), nullptr);
    EXPECT_FALSE(rig.control("Tools")->isEditMode());

    // The same skin without the flag, as the counterpart: no tools, no editing, and Top is not in
    // edit mode.
    SkinRig plain;
    plain.write("Scripts/Wendelgram.txt", kSmallSkin);
    plain.open({0, 0, 1200, 600});
    EXPECT_FALSE(plain.viewMan->getSkinLoader().isEditorSetupLoaded());
    EXPECT_FALSE(plain.viewMan->isSkinEditingEnabled());
    EXPECT_FALSE(plain.control("Top")->isEditMode());
}

TEST(SkinLoading, AScriptThatIncludesItselfIsReadOnceAndLogged) {
    SkinRig rig;
    // The INCLUDE stands after the controls, so Top already exists when the script names itself. A
    // second reading would add another Top as a sibling, which is what the last check looks for.
    rig.write("Scripts/Wendelgram.txt", std::string(kSmallSkin) + "INCLUDE filename='Wendelgram.txt'\n");
    LogCapture log;
    rig.open();
    EXPECT_TRUE(log.contains("includes itself"));
    EXPECT_EQ(rig.viewMan->getMainPane()->getFirstChildControl(), rig.control("Top"));
    EXPECT_EQ(rig.control("Top")->getNextSibling(), nullptr) << "the skin was read once";
}

TEST(SkinLoading, IncludesNestedTooDeeplyStopWithALogLine) {
    SkinRig rig;
    // The chain is longer than the limit, so reading is stopped by the limit and not by running
    // out of files: the last file written is s(limit + 2).
    const int chain = AM_ViewMan::kMaxScriptNesting + 3;
    rig.write("Scripts/Wendelgram.txt", std::string(kSmallSkin) + "INCLUDE filename='s1.txt'\n");
    char text[128];
    for (int i = 1; i < chain; ++i) {
        // Each script makes its own knob before it includes the next one, so the knobs that exist
        // show how deep the reading got.
        std::snprintf(text, sizeof text,
                      "CONTROL type='Knob' name='k%d' parent='Top'\nINCLUDE filename='s%d.txt'\n", i, i + 1);
        char name[32];
        std::snprintf(name, sizeof name, "Scripts/s%d.txt", i);
        rig.write(name, text);
    }
    LogCapture log;
    rig.open();
    EXPECT_TRUE(log.contains("nested deeper than"));
    // The main script is the first of the nested ones.
    std::snprintf(text, sizeof text, "k%d", AM_ViewMan::kMaxScriptNesting - 1);
    EXPECT_NE(rig.control(text), nullptr);
    std::snprintf(text, sizeof text, "k%d", AM_ViewMan::kMaxScriptNesting);
    EXPECT_EQ(rig.control(text), nullptr);
}

TEST(SkinLoading, OneScriptReadsABoundedNumberOfIncludes) {
    SkinRig rig;
    std::string script = kSmallSkin;
    // Ten includes more than the limit, all of the same file. The limit counts readings and not
    // different files, and including a script again after it has ended is not taken for a script
    // including itself.
    for (int i = 0; i < AM_ViewMan::kMaxScriptsPerLoad + 10; ++i)
        script += "INCLUDE filename='leaf.txt'\n";
    rig.write("Scripts/Wendelgram.txt", script);
    rig.write("Scripts/leaf.txt", "CONTROL type='Knob' name='leaf' parent='Top'\n");
    LogCapture log;
    rig.open();
    EXPECT_TRUE(log.contains("more than 64 scripts included"));
    // Counting the children gives the number of readings, since every reading of leaf.txt adds one
    // knob. With the limit of 64 named in the log, 63 remain for the includes.
    int leaves = 0;
    for (AM_ViewControl* c = rig.control("Top")->getFirstChildControl(); c != nullptr;
         c = c->getNextSiblingControl())
        leaves += std::string(c->getName()) == "leaf";
    EXPECT_EQ(leaves, AM_ViewMan::kMaxScriptsPerLoad - 1) << "the main script counts as the first";
}

TEST(SkinLoading, InjectionReadsOnlyAScriptWithAPlaceholder) {
    SkinRig rig;
    rig.write("Scripts/Wendelgram.txt", kSmallSkin);
    rig.open();
    // The script names an existing pane, Wide, as the parent, yet it is refused as a whole:
    // without the placeholder the parent asked for, Top, would have no effect.
    rig.write("Scripts/Inject.txt", "CONTROL type='Knob' name='Injected' parent='Wide'\n");
    LogCapture log;
    rig.viewMan->getSkinLoader().injectSetup(0, "Top");
    EXPECT_TRUE(log.contains("'*placeholder*' not found but parent set in loadSetup!"));
    EXPECT_EQ(rig.control("Injected"), nullptr);

    // Both lines carry the placeholder, so the test also shows that every occurrence is replaced
    // by the parent's name and not just the first one.
    rig.write("Scripts/Inject.txt", "CONTROL type='Knob' name='Injected' parent='*placeholder*'\n"
                                    "CONTROL type='Knob' name='Second' parent='*placeholder*'\n");
    rig.viewMan->getSkinLoader().injectSetup(0, "Wide");
    ASSERT_NE(rig.control("Injected"), nullptr);
    EXPECT_EQ(rig.control("Injected")->getParentControl(), rig.control("Wide"));
    EXPECT_EQ(rig.control("Second")->getParentControl(), rig.control("Wide"));
    EXPECT_EQ(rig.viewMan->getSetupFilePath(), rig.scripts() / "Wendelgram.txt")
        << "an injected piece is never the script that is saved";
}

// An editor over the product's own engine, opened with a skin that has no controls.
struct ProductEditor {
    // The manager is connected and has its script path before initialize, which reads that script.
    // Starting from a skin without controls means that what is saved later comes from readSetup
    // alone.
    ProductEditor() {
        bridge.connectViewMan(&viewMan);
        viewMan.setPath(AM_ViewMan::kPathMainScript,
                        std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "skin" / "NoControls.txt");
        viewMan.initialize({0, 0, 1200, 600});
    }
    std::string writeSetup() {
        return writtenText([this](std::FILE* file) { viewMan.writeSetup(file); });
    }

    // The order of the members is the order of dependence: the bridge refers to the host's engine
    // and the manager to the bridge. They are destroyed in reverse, so the manager goes first.
    TempHome home;
    ProductHost host{48000};
    RecordingBridge bridge{host.engine};
    AM_AGG_ViewMan viewMan{&bridge};
};

// A user theme Dark beside the default skin, each with an image "knob".
struct ThemeRig : SkinRig {
    ThemeRig() {
        // The ALTERNATIVE line lists the main script itself under the name Default, which gives
        // the user a way back from a theme.
        write("Scripts/Wendelgram.txt",
              std::string(kSmallSkin) + "ALTERNATIVE filename='Wendelgram.txt' name='Default'\n");
        // This script is read when a skin includes 'default' and no preferred skin is set; its
        // pane name shows that it was the one chosen.
        write("Scripts/Wendelgramdefault.txt", "CONTROL type='Pane' name='FromDefaultFile' "
                                               "bounds='0 0 100 100' parent='root'\n");
        // Both image sets use the name knob, so only the image path index of the graphic tells
        // which file was taken.
        writeImage("Images/knob.png", 4, 4, 10);
        write("Support/Themes/Dark/Scripts/Wendelgram.txt",
              "CONTROL type='Pane' name='DarkTop' bounds='0 0 500 300' parent='root'\n");
        writeImage("Support/Themes/Dark/Images/knob.png", 4, 4, 250);
        // This folder has Images but no script for the product, so it must not turn into a skin
        // entry.
        std::filesystem::create_directories(themes() / "NotATheme" / "Images");
    }
};

TEST(SkinLoading, AThemeFolderBecomesASkinEntryWithItsOwnImageSet) {
    ThemeRig rig;
    rig.open();
    EXPECT_TRUE(std::filesystem::is_directory(rig.themes() / "NotATheme" / "Scripts"))
        << "a folder without the script is no theme, but gets its Scripts folder";
    // Themes found in the folder come first and the script's own ALTERNATIVE line after them: Dark
    // is entry 0 and Default entry 1.
    ASSERT_EQ(rig.viewMan->getNumSkinEntries(), 2);
    const AM_ViewMan::SkinEntry* dark = rig.viewMan->getSkinEntry(0);
    EXPECT_EQ(dark->name, "Dark");
    // Image set 0 belongs to the standard skin, so a theme's set starts at 1. Position in the list
    // and image set are separate numbers.
    EXPECT_EQ(dark->imagePathIndex, 1);
    EXPECT_EQ(dark->script, rig.themes() / "Dark" / "Scripts" / "Wendelgram.txt");
    const AM_ViewMan::SkinEntry* standard = rig.viewMan->getSkinEntry(1);
    EXPECT_EQ(standard->name, "Default");
    EXPECT_EQ(standard->imagePathIndex, 0);

    ASSERT_NE(rig.viewMan->getGraphic("knob"), nullptr);
    EXPECT_EQ(rig.viewMan->getGraphic("knob")->getImagePathIndex(), 0);

    // The argument is a position in the entry list, but getCurrentSkinIndex answers with the image
    // set of the skin. Entry 0 is Dark with set 1, so the index reads 1; loading entry 1 further
    // down gives 0.
    rig.viewMan->finishLoading(0);
    EXPECT_EQ(rig.viewMan->getCurrentSkinIndex(), 1);
    EXPECT_EQ(rig.viewMan->getGraphic("knob")->getImagePathIndex(), 1) << "the theme's image wins";
    EXPECT_NE(rig.control("DarkTop"), nullptr);
    EXPECT_EQ(rig.control("Top"), nullptr) << "the old skin went";
    EXPECT_EQ(rig.viewMan->getRootControl()->getBounds().width, 500);

    // Only positions 0 and 1 exist. The call must return before it removes anything, or the editor
    // would be left without a skin.
    rig.viewMan->finishLoading(7);
    EXPECT_EQ(rig.viewMan->getCurrentSkinIndex(), 1) << "an index past the entries changes nothing";
    EXPECT_NE(rig.control("DarkTop"), nullptr);

    // Going back has to undo everything the theme brought: the image set, the controls and the
    // root's width of 300.
    rig.viewMan->finishLoading(1);
    EXPECT_EQ(rig.viewMan->getCurrentSkinIndex(), 0);
    EXPECT_EQ(rig.viewMan->getGraphic("knob")->getImagePathIndex(), 0);
    EXPECT_NE(rig.control("Top"), nullptr);
    EXPECT_EQ(rig.control("DarkTop"), nullptr);
    EXPECT_EQ(rig.viewMan->getRootControl()->getBounds().width, 300);
}

TEST(SkinLoading, ChoosingASkinSwitchesOnTheNextTickAndTheWindowFollows) {
    ThemeRig rig;
    rig.open();
    // Taken before the switch, so that the 500 pixels at the end are a change and not the starting
    // size.
    ASSERT_EQ(rig.viewMan->getOffscreenContext()->getWidth(), 300);
    // The skin choice lists the skin entries; the preference is the user's choice.
    std::vector<const PreferenceGUIInfo*> offered;
    rig.viewMan->collectPreferences(offered);
    ASSERT_FALSE(offered.empty());
    EXPECT_STREQ(offered.front()->name, "DefaultSkin");
    // Two values for two skin entries, Dark and Default.
    EXPECT_EQ(offered.front()->valueCount, 2);

    // The switch removes the controls of the old skin, so the handler only notes the choice and
    // the next timer tick carries it out, when no control is in the middle of a call.
    rig.viewMan->notifyPreferenceChanged("DefaultSkin", "Dark");
    EXPECT_NE(rig.control("Top"), nullptr) << "nothing changes inside the handler";
    rig.viewMan->timerTick();
    EXPECT_NE(rig.control("DarkTop"), nullptr);
    EXPECT_EQ(rig.viewMan->getCurrentSkinIndex(), 1);
    // The GUI scale is 1 here, so the pixels equal the bounds of DarkTop, 500 by 300.
    EXPECT_EQ(rig.viewMan->getOffscreenContext()->getWidth(), 500);
    EXPECT_EQ(rig.viewMan->getOffscreenContext()->getHeight(), 300);
}

namespace {

// A view manager that keeps the modulator lights it broadcasts ("name on").
class LightsViewMan : public AM_AGG_ViewMan {
public:
    using AM_AGG_ViewMan::AM_AGG_ViewMan;
    // The lights of the sources that have modules ("LFO1", "ADSR1"); the engine's own sources have none.
    void broadcast(int32_t mask, int32_t message, int32_t argument, void* data) override {
        // The data pointer is read as a name only for the modulator light message. What it points
        // to depends on the message, so for the others it is left alone.
        const std::string name = message == kMessageModulatorLight ? static_cast<const char*>(data) : "";
        if (name == "LFO1" || name == "ADSR1") lights.push_back(name + " " + std::to_string(argument));
        // The message is passed on after being noted, so the controls still receive it and the
        // manager behaves as it would without the recording.
        AM_AGG_ViewMan::broadcast(mask, message, argument, data);
    }
    // Entries such as "LFO1 1" in the order of sending; tests clear the list between steps to see
    // only what is new.
    std::vector<std::string> lights;
};

// The two skins of ThemeRig over an engine with the modulation sources "LFO1" and "ADSR1", the first of them
// in use.
struct ModulatorSkinRig : SkinFolder {
    ModulatorSkinRig() : bridge(engine) {
        auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
        // The flag marks this parameter as the selector of modulation sources, and the list of
        // source names is built from it.
        knobs->declare(ParamInfo("Src", "Source", ParamKind::Integer, 0.0f, 0.0f, 0.0f), kParamFlagModSource);
        auto* lfo = new RecordingModule(&engine, "LFO1: Lfo");
        lfo->provideSources({"LFO1"});
        auto* adsr = new RecordingModule(&engine, "ADSR1: Envelope");
        adsr->provideSources({"ADSR1"});
        engine.engageWith({knobs, lfo, adsr});
        // The product name has to be in place before the editor opens, because the main script is
        // looked up as Scripts/Wendelgram.txt.
        std::snprintf(engine.description.productName, ProcessDescription::kNameSize, "Wendelgram");
        std::snprintf(engine.description.componentName, ProcessDescription::kNameSize, "Wendelgram");
        viewMan = std::make_unique<LightsViewMan>(&bridge);
        // Connecting makes the list of the sources from the selector, as every editor connects.
        bridge.connectViewMan(viewMan.get());
        // Read only after the modules are engaged and the manager connected. The number is an
        // index into the bridge's list of modulators, and the test checks that it leads to "LFO1".
        lfoSource = lfo->firstModSource;
        engine.getParameterManager()->changeModSourceUsage(lfoSource, true);
        write("Scripts/Wendelgram.txt",
              std::string(kSmallSkin) + "ALTERNATIVE filename='Wendelgram.txt' name='Default'\n");
        writeImage("Images/knob.png", 4, 4, 10);
        write("Support/Themes/Dark/Scripts/Wendelgram.txt",
              "CONTROL type='Pane' name='DarkTop' bounds='0 0 500 300' parent='root'\n");
        writeImage("Support/Themes/Dark/Images/knob.png", 4, 4, 250);
        viewMan->setPath(AM_ViewMan::kPathScripts, scripts());
        viewMan->setPath(AM_ViewMan::kPathImages, images());
    }
    // The manager refers to the bridge and the bridge to the engine, so the manager is ended first
    // while both still exist.
    ~ModulatorSkinRig() { viewMan.reset(); }

    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<LightsViewMan> viewMan;
    int32_t lfoSource = 0;
};

} // namespace

// The lights show changes of the modulators' activity: a skin opened or switched to shows the activity as
// it is, an active modulator lit from the first tick on.
TEST(SkinLoading, TheModulatorLightsShowTheActivityAtOpeningAndAfterASkinSwitch) {
    ModulatorSkinRig rig;
    const std::vector<AM_Name32>& sources = rig.bridge.getModulatorList();
    // An assertion and not an expectation, because the next line indexes the list with lfoSource.
    ASSERT_GT(sources.size(), static_cast<std::size_t>(rig.lfoSource)) << "the sources, listed by connecting";
    EXPECT_STREQ(sources[static_cast<std::size_t>(rig.lfoSource)].text, "LFO1");
    AM_Rect rect{0, 0, 1200, 600};
    rig.viewMan->initialize(rect);
    rig.viewMan->timerTick();
    // The argument is 1 for a source in use and 0 for an idle one. The idle ADSR1 is reported too,
    // since a freshly opened skin knows no earlier state to compare with.
    const std::vector<std::string> all{"LFO1 1", "ADSR1 0"};
    EXPECT_EQ(rig.viewMan->lights, all) << "at opening";
    EXPECT_TRUE(rig.bridge.isModuleEnabled("LFO1"));
    EXPECT_FALSE(rig.bridge.isModuleEnabled("ADSR1"));

    // Emptied so that the next tick is judged alone: activity is the same as before, so nothing
    // may be sent.
    rig.viewMan->lights.clear();
    rig.viewMan->timerTick();
    EXPECT_TRUE(rig.viewMan->lights.empty()) << "nothing changed";

    std::vector<const PreferenceGUIInfo*> offered;
    rig.viewMan->collectPreferences(offered);
    ASSERT_EQ(rig.viewMan->getNumSkinEntries(), 2);
    rig.viewMan->notifyPreferenceChanged("DefaultSkin", "Dark");
    // A single tick both loads the other skin and sends the lights again. The activity itself did
    // not change, so without starting over for the new controls they would never learn that LFO1
    // is lit.
    rig.viewMan->timerTick();
    ASSERT_NE(rig.viewMan->getRootControl(), nullptr);
    EXPECT_NE(AM_GuiObject::findByName(rig.viewMan->getRootControl(), "DarkTop"), nullptr);
    EXPECT_EQ(rig.viewMan->lights, all) << "after the switch";
}

TEST(SkinLoading, IncludingDefaultFollowsTheDefaultSkinPreference) {
    for (const bool preferred : {true, false}) {
        ThemeRig rig;
        // Replaces the main script before opening, so the whole skin depends on what 'default' is
        // resolved to: the preferred theme Dark, or Wendelgramdefault.txt when there is no
        // preference.
        rig.write("Scripts/Wendelgram.txt", "INCLUDE filename='default'\n");
        if (preferred)
            rig.viewMan->addPreferenceGUIInfo("AllViews", "DefaultSkin", "Dark", 0, kPreferenceEditor, false);
        rig.open();
        // The number is the image set of the skin, 1 for Dark and 0 for the standard images.
        EXPECT_EQ(rig.viewMan->getCurrentSkinIndex(), preferred ? 1 : 0);
        EXPECT_EQ(rig.control("DarkTop") != nullptr, preferred);
        EXPECT_EQ(rig.control("FromDefaultFile") != nullptr, !preferred);
    }
}

TEST(SkinLoading, TheDefaultSkinFileNamesAThemeOrAScriptOfTheScriptsFolder) {
    struct Case {
        const char* firstLine;
        const char* expected; // null: no known skin
    };
    // Only the first line counts, and a carriage return at its end does no harm: in the second
    // case the THEME line below is ignored and Wendelgram.txt leads to the entry Default. A name
    // without an entry, a missing closing quote, another kind of line and an empty file all give
    // no skin.
    const Case cases[] = {
        {"THEME name='Dark'\n", "Dark"},
        {"INCLUDE filename='Wendelgram.txt'\r\nTHEME name='Dark'\n", "Default"},
        {"THEME name='Nowhere'\n", nullptr},
        {"INCLUDE filename='Wendelgram.txt", nullptr},
        {"CONTROL type='Pane' name='Dark'\n", nullptr},
        {"", nullptr},
    };
    ThemeRig rig;
    // Opened first, because the names are matched against the skin entries collected while
    // opening.
    rig.open();
    for (const Case& c : cases) {
        rig.write("Scripts/Wendelgramdefault.txt", c.firstLine);
        // A start value that is no skin name, to show that a failed read leaves the caller's
        // string as it was.
        std::string name = "unchanged";
        EXPECT_EQ(rig.viewMan->getSkinLoader().readDefaultSkinName(name), c.expected != nullptr)
            << c.firstLine;
        EXPECT_EQ(name, c.expected != nullptr ? c.expected : "unchanged") << c.firstLine;
    }
}

TEST(SkinLoading, AThemeLineLoadsTheNamedThemeAndAnUnknownNameIsLogged) {
    ThemeRig rig;
    // The unknown theme comes first: it costs only a log line, and reading goes on to the next
    // line, which loads Dark.
    rig.write("Scripts/Wendelgram.txt", "THEME name='Nowhere'\nTHEME name='Dark'\n");
    LogCapture log;
    rig.open();
    EXPECT_TRUE(log.contains("Script doesn't exist, can't load Theme"));
    EXPECT_EQ(rig.viewMan->getCurrentSkinIndex(), 1);
    EXPECT_NE(rig.control("DarkTop"), nullptr);
}

TEST(SkinLoading, OurSkinOpensAndSavesWithoutLoss) {
    SkinRig rig;
    const std::filesystem::path source = std::filesystem::path(WENDELGRAM_SOURCE_DATA_FOLDER) / "Scripts";
    rig.viewMan->setPath(AM_ViewMan::kPathMainScript, source / "Wendelgram.txt");
    rig.viewMan->setPath(AM_ViewMan::kPathImages, source.parent_path() / "Images");
    AM_Rect window{0, 0, 1200, 600};
    // The rectangle is changed in place to the size of the skin, which the checks below compare
    // with the bounds of the top control.
    rig.viewMan->initialize(window);
    ASSERT_EQ(rig.viewMan->getMissingResourcesLabel(), nullptr);
    AM_ViewControl* skin = rig.control("Wendelgram");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(window.width, skin->getBounds().width);
    EXPECT_EQ(window.height, skin->getBounds().height);
    for (const char* name : {"ProductName", "InfoDisplay", "DelayPanel", "LfoPanel", "EnvPanel",
                             "Delay_Regen_Knob", "Delay_Freeze_Button", "LFO_Wave_0"})
        EXPECT_NE(rig.control(name), nullptr) << name;
    for (const char* image :
         {"LogoMark", "PanelShape", "PillOn", "PillOff", "KnobTrack", "KnobArc", "KnobPointer"})
        EXPECT_NE(rig.viewMan->getGraphic(image), nullptr) << image;

    // Read as the skin editor reads it (editable) over the product's engine, whose parameters the skin
    // names, written, read again into a fresh editor, written again.
    ProductEditor first;
    const std::string script = readFileBytes(source / "Wendelgram.txt");
    // The product's engine matters here: the PARAMETER lines name modules and parameters that it
    // provides, and the saved text must still contain them.
    first.viewMan.readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
    const std::string once = first.writeSetup();
    EXPECT_NE(once.find("PARAMETER control='Delay_Freeze_Button' port='Button Value' module='Delay' "
                        "parameter='Freeze'"),
              std::string::npos);
    EXPECT_NE(once.find("name='labeltext' id='0' value='Regeneration'"), std::string::npos);
    // A second editor starts with no controls or graphics from the first, so the text must hold
    // all that is needed to write it again. The comparison is with the first saved text, not with
    // the source file.
    ProductEditor second;
    second.viewMan.readSetup(once.c_str(), static_cast<int32_t>(once.size()), true);
    EXPECT_EQ(second.writeSetup(), once);
}
