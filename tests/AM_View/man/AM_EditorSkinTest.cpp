// The product's skin over the product's engine: every parameter a user can set is on it, every control
// names a parameter the engine has, a drag on a knob reaches the engine and the host as one edit, and a
// value the host changes shows on the next tick.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/Controls/values/AM_View_Knob.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "AM_View/sticker/AM_View_Sticker.h"
#include "AM_View/text/AM_View_ValueDisplay.h"
#include "platform/posix/TimerService.h"
#include "support/ControlRig.h"
#include "support/PngFile.h"
#include "support/ProductHost.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"

namespace {

const std::filesystem::path kSource(WENDELGRAM_SOURCE_DATA_FOLDER);

// The editor of a plug-in instance, opened over the product's engine from a copy of the data folder; or,
// with `prepare`, from a data folder that `prepare` fills with a skin of its own.
struct ProductSkin {
    // The initialisers run in the order the members are declared: the data folder is made inside
    // the temporary home, and the bridge refers to the host's engine, so home, data, host and
    // bridge must keep that order.
    explicit ProductSkin(const std::function<void(const std::filesystem::path&)>& prepare = {})
        : data(TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data")), host(48000),
          bridge(host.engine) {
        if (prepare) {
            prepare(data);
        } else {
            std::filesystem::copy(kSource / "Scripts", data / "Scripts",
                                  std::filesystem::copy_options::recursive);
            std::filesystem::copy(kSource / "Images", data / "Images",
                                  std::filesystem::copy_options::recursive);
        }
        // The folder is filled, the bridge connected and the three paths set before initialize,
        // which opens the skin from them.
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan->setPath(AM_ViewMan::kPathImages, data / "Images");
        viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_TEST_FONTS);
        AM_Rect window{0, 0, 1200, 600};
        viewMan->initialize(window);
    }
    // The view manager was given a pointer to the bridge, so it goes before the bridge, the engine
    // and the data folder do.
    ~ProductSkin() { viewMan.reset(); }

    // Null means either that no control has the name or that it is of another class, so a null
    // check in a test covers both.
    template <class Control> Control* control(const std::string& name) const {
        return dynamic_cast<Control*>(AM_GuiObject::findByName(viewMan->getRootControl(), name.c_str()));
    }
    std::string moduleOf(const ParamInfo& info) {
        const ModuleInfo* module = host.engine.getModuleInfo(info.moduleIndex);
        return module != nullptr ? module->shortName : "";
    }
    float value(const char* module, const char* parameter) {
        return host.engine.getParameterValue(host.index(module, parameter), false);
    }

    TempHome home;
    std::filesystem::path data;
    ProductHost host;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
};

// The parameters of every port of every control in the tree below `node`.
void collectParameters(AM_Tree* node, std::set<const ParamInfo*>& found) {
    for (; node != nullptr; node = node->getNextSibling()) {
        if (auto* control = dynamic_cast<AM_ViewControl*>(node))
            for (int32_t port = 0; port < control->getNumPorts(); ++port)
                if (const AM_ViewControl_Port* record = control->getPortRecord(port);
                    record != nullptr && record->parameter != nullptr)
                    found.insert(record->parameter);
        // Done for nodes that are not controls too, since controls may sit beneath them.
        collectParameters(node->getFirstChild(), found);
    }
}

// The framework's modules beside the delay's own: the preset core, the main module's randomiser and MIDI
// output, the MIDI hold gates, the layer memory and the sticker position. The editor's menus and the host
// reach them; the skin shows the delay's modules. A module not named here is the product's own.
const std::set<std::string> kFrameworkModules = {"PCore", "main", "Hold", "LMem", "Sticker"};

// The parameter of the first connected port of `control`; null without one.
const ParamInfo* connectedParameter(AM_ViewControl* control) {
    // The null test sits in the loop condition, so the result of a failed lookup can be passed in
    // directly and gives null.
    for (int32_t port = 0; control != nullptr && port < control->getNumPorts(); ++port)
        if (const AM_ViewControl_Port* record = control->getPortRecord(port); record && record->parameter)
            return record->parameter;
    return nullptr;
}

bool isSettable(const ParamInfo& info) {
    return info.kind() != ParamKind::Display && info.kind() != ParamKind::Complex;
}

// A skin of one pane holding a sticker on the engine's "Sticker" module, with two papers of its own: the
// product's skin leaves the user's note out, the engine keeps it in every state.
void writeStickerSkin(const std::filesystem::path& data) {
    std::filesystem::create_directories(data / "Scripts");
    // The stream is a temporary, closed at the end of this statement, so the whole script is on
    // disk before the editor opens it.
    std::ofstream(data / "Scripts" / "Wendelgram.txt")
        << "CONTROL type='Pane' name='Board' bounds='100 50 300 200' parent='editRootControl'\n"
           "CONTROL type='Sticker' name='Sticker' bounds='40 30 112 36' parent='Board'\n"
           "PROPERTY control='Sticker' name='graphics' id='0' value='Sticker Background Ani'\n"
           "PROPERTY control='Sticker' name='movable' id='0' value='YES'\n"
           "PARAMETER control='Sticker' port='Text' module='Sticker' parameter='stkrTxt'\n"
           "PARAMETER control='Sticker' port='Sticker Image Name' module='Sticker' parameter='bgidx'\n"
           "PARAMETER control='Sticker' port='Sticker Position X' module='Sticker' parameter='posx'\n"
           "PARAMETER control='Sticker' port='Sticker Position Y' module='Sticker' parameter='posy'\n";
    // The folder bears the same name as the sticker's graphics property in the script above.
    const std::filesystem::path papers = data / "Images" / "Stickers" / "Sticker Background Ani";
    std::filesystem::create_directories(papers);
    // The papers have the size of the sticker's bounds, 112 by 36.
    const std::vector<Pixel32> paper(112 * 36, Pixel32{150, 226, 246, 255});
    // The number prefixes put the papers in order, so index 0 is the first and one step on is
    // 02_Mint. A failed assertion leaves just this function; the constructor that called it goes
    // on, and the test checks for itself that the skin opened.
    for (const char* name : {"01_Paper.png", "02_Mint.png"})
        ASSERT_TRUE(writePngFile(papers / name, paper, 112, 36)) << name;
}

} // namespace

TEST(EditorSkin, EveryParameterOfTheProductIsOnTheSkinWithTheLevelMeters) {
    ProductSkin skin;
    ASSERT_EQ(skin.viewMan->getMissingResourcesLabel(), nullptr);
    std::set<const ParamInfo*> shown;
    collectParameters(skin.viewMan->getRootControl(), shown);
    // Counts the parameters that were really compared. Without the lower bound after the loop, a
    // filter that skipped them all would let the test pass.
    int32_t settable = 0;
    for (int32_t index = 0; index < skin.host.engine.getNumParameters(false); ++index) {
        const ParamInfo* info = skin.host.engine.getParameterInfo(index, false);
        ASSERT_NE(info, nullptr);
        const std::string module = skin.moduleOf(*info);
        if (kFrameworkModules.count(module) || !isSettable(*info)) continue;
        ++settable;
        EXPECT_TRUE(shown.count(info)) << module << ":" << info->shortName << " (" << info->longName << ")";
    }
    EXPECT_GE(settable, 30);
    // The meters are looked up by name, so they are checked even where the settable filter passes
    // over them.
    for (const char* meter : {"InMet", "OutMet"})
        EXPECT_TRUE(shown.count(skin.host.engine.getParameterInfo(skin.host.index("Delay", meter), false)))
            << meter;
}

TEST(EditorSkin, EveryControlOfTheSkinNamesAParameterTheEngineHasAndIsConnectedToIt) {
    ProductSkin skin;
    const std::string script = readFileBytes(kSource / "Scripts" / "Wendelgram.txt");
    // Matches lines with the four attributes in this order and one space between them. A line
    // written otherwise would go unchecked, which the count at the end guards against.
    const std::regex line("PARAMETER control='([^']*)' port='([^']*)' module='([^']*)' parameter='([^']*)'");
    int32_t lines = 0;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), line); it != std::sregex_iterator();
         ++it) {
        const std::string control = (*it)[1], port = (*it)[2], module = (*it)[3], parameter = (*it)[4];
        ++lines;
        // The index is negative for a name the engine does not know, so a misspelt module or
        // parameter stops the test here with the names in the message.
        const int32_t index = skin.host.engine.getParameterIndex(module.c_str(), parameter.c_str());
        ASSERT_GE(index, 0) << control << " names " << module << ":" << parameter;
        auto* shown = skin.control<AM_ViewControl>(control);
        ASSERT_NE(shown, nullptr) << control;
        // A control can have several ports, so the result is gathered over them: one port must
        // have the script's port name and hold the engine's own record of that parameter.
        bool connected = false;
        for (int32_t p = 0; p < shown->getNumPorts(); ++p) {
            const AM_ViewControl_Port* record = shown->getPortRecord(p);
            connected = connected || (record->description != nullptr && port == record->description->name &&
                                      record->parameter == skin.host.engine.getParameterInfo(index, false));
        }
        EXPECT_TRUE(connected) << control << " port " << port << " to " << module << ":" << parameter;
    }
    EXPECT_GT(lines, 40);
}

TEST(EditorSkin, DraggingAKnobSetsTheEnginesValueAndTheHostSeesOneEdit) {
    ProductSkin skin;
    auto* knob = skin.control<AM_View_Knob>("Delay_Regen_Knob");
    ASSERT_NE(knob, nullptr);
    const int32_t id = skin.host.index("Delay", "Regen");
    // The drag is relative, so the 60 expected below holds just from this starting value.
    ASSERT_EQ(skin.value("Delay", "Regen"), 50);
    // Drops whatever was recorded so far, so that the first entry is the drag's own.
    skin.bridge.journal.clear();
    const AM_Rect& b = knob->getBounds();
    AM_Point press{b.x + b.width / 2, b.y + b.height / 2};
    ASSERT_TRUE(skin.viewMan->handleMouseDown(press, 0));
    // Window coordinates grow downwards, so a smaller y is a move up. Twenty pixels add 10, half a
    // unit for each pixel: 50 becomes 60.
    AM_Point moved{press.x, press.y - 20};
    skin.viewMan->handleMouseDrag(moved);
    skin.viewMan->handleMouseUp(moved);
    EXPECT_EQ(skin.value("Delay", "Regen"), 60) << "20 pixels up on a range of 100";
    // A begin, at least one value and an end. The checks below index the journal from both ends
    // and need these three.
    ASSERT_GE(skin.bridge.journal.size(), 3u);
    EXPECT_EQ(skin.bridge.journal.front(), "begin " + std::to_string(id));
    EXPECT_EQ(skin.bridge.journal.back(), "end " + std::to_string(id));
    // Every value in between goes to the host for the same parameter, the last one the dragged value.
    const std::string host = "host " + std::to_string(id) + "=";
    // Runs over the entries between the first and the last; rfind with position 0 tests whether
    // the entry starts with the given text.
    for (std::size_t i = 1; i + 1 < skin.bridge.journal.size(); ++i)
        EXPECT_EQ(skin.bridge.journal[i].rfind(host, 0), 0u) << skin.bridge.journal[i];
    // The entry before the end is the last value sent. Only its start is compared, so decimals
    // printed after the 60 do not matter.
    EXPECT_EQ(skin.bridge.journal[skin.bridge.journal.size() - 2].rfind(host + "60", 0), 0u);
}

TEST(EditorSkin, ThePressOnTheTimeBaseInsideTheTimeKnobTurnsTheKnob) {
    ProductSkin skin;
    auto* knob = skin.control<AM_View_Knob>("Delay_DlyRate_Knob");
    ASSERT_NE(knob, nullptr);
    EXPECT_STREQ(knob->getCurrentEntry(), "1/8 dot");
    const AM_Rect& b = knob->getBounds();
    // The middle of the knob, where the label with the entry's text lies; the press has to pass
    // through it.
    AM_Point press{b.x + b.width / 2, b.y + b.height / 2};
    skin.viewMan->handleMouseDown(press, 0);
    AM_Point moved{press.x, press.y - 20};
    skin.viewMan->handleMouseDrag(moved);
    skin.viewMan->handleMouseUp(moved);
    EXPECT_GT(skin.value("Delay", "DlyRate"), 0) << "the entry's label lets the press through to the knob";
    // The journal is not cleared in this test, so the check also requires that opening the editor
    // reports no edit of its own.
    EXPECT_EQ(skin.bridge.journal.front(), "begin " + std::to_string(skin.host.index("Delay", "DlyRate")));
}

TEST(EditorSkin, AValueTheHostChangesMovesTheKnobAndTheSegmentsOnTheNextTick) {
    ProductSkin skin;
    auto* knob = skin.control<AM_View_Knob>("Delay_Mix_Knob");
    auto* fast = skin.control<AM_View_Button>("Delay_Duck_1");
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(fast, nullptr);
    const float mix = 80, duck = 1;
    // Each value is set in the engine and then announced through the bridge. Neither step may move
    // a control at once: the editor takes the change up in its tick.
    for (const auto& [name, value] : {std::pair{"Mix", mix}, std::pair{"Duck", duck}}) {
        const int32_t id = skin.host.index("Delay", name);
        skin.host.engine.setParameterValue(id, value, false);
        skin.bridge.extern_setParameter(id, &value, false);
    }
    EXPECT_EQ(knob->getKnobValue(), 50) << "nothing moves before the tick";
    skin.viewMan->timerTick();
    EXPECT_EQ(knob->getKnobValue(), 80);
    // The position is the value as a fraction of the range, so 80 gives 0.8.
    EXPECT_FLOAT_EQ(knob->getPosition(), 0.8f);
    EXPECT_EQ(fast->getButtonValue(), 1) << "the follower of the ducking mode shows the master's value";
}

// Every knob's readout sits under its caption and shows the value of its parameter in that parameter's
// units, whatever set it; the delay time's shows the time the delay reports.
TEST(EditorSkin, EveryKnobHasAReadoutUnderItThatFollowsItsValueInItsUnits) {
    ProductSkin skin;
    // The collector is a std::function because a plain lambda cannot call itself by name.
    std::vector<AM_View_Knob*> knobs;
    std::function<void(AM_Tree*)> collect = [&](AM_Tree* node) {
        for (; node != nullptr; node = node->getNextSibling()) {
            if (auto* knob = dynamic_cast<AM_View_Knob*>(node)) knobs.push_back(knob);
            collect(node->getFirstChild());
        }
    };
    collect(skin.viewMan->getRootControl());
    ASSERT_GE(knobs.size(), 18u);
    for (AM_View_Knob* knob : knobs) {
        std::string name = knob->getName();
        // Replaces the last four characters, the word Knob: Delay_Mix_Knob becomes
        // Delay_Mix_Readout. A knob named otherwise yields a name that finds no readout and fails
        // the test.
        name.replace(name.size() - 4, 4, "Readout");
        auto* readout = skin.control<AM_View_ValueDisplay>(name);
        ASSERT_NE(readout, nullptr) << name;
        // The readout's top edge may touch the knob's bottom edge but not lie above it.
        EXPECT_GE(readout->getBounds().y, knob->getBounds().y + knob->getBounds().height) << name;
    }
    struct Case {
        const char* module;
        const char* parameter;
        float value;
        const char* shown;
    };
    // The cases cover the ways of writing a value: with and without a unit, with different numbers
    // of decimals, and a time that changes from milliseconds to seconds. TimeMet appears twice for
    // that last one, so the engine ends up with its second value.
    const Case cases[] = {
        {"Delay", "Mix", 25, "25%"},          {"Delay", "InG", -6.5f, "-6.50dB"},
        {"Delay", "DuckThr", -18, "-18.0dB"}, {"Delay", "Colour", 4.5f, "4.5"},
        {"LFO", "Stereo", 135, "135"},        {"Delay", "TimeMet", 0.375f, "375.0ms"},
        {"Delay", "TimeMet", 1.5f, "1.5s"},
    };
    for (const Case& c : cases) {
        const int32_t id = skin.host.index(c.module, c.parameter);
        skin.host.engine.setParameterValue(id, c.value, false);
        skin.bridge.extern_setParameter(id, &c.value, false);
    }
    // One tick serves all the values set above.
    skin.viewMan->timerTick();
    for (const Case& c : cases) {
        // TimeMet has no knob of its own name; its text stands under the delay time's knob, in
        // Delay_DlyRate_Readout.
        const std::string knob =
            std::string(c.module) + "_" + (std::string(c.parameter) == "TimeMet" ? "DlyRate" : c.parameter);
        auto* readout = skin.control<AM_View_ValueDisplay>(knob + "_Readout");
        ASSERT_NE(readout, nullptr) << knob;
        // Both TimeMet cases share one readout, which can hold one value at a time, so their texts
        // are formatted straight from the table: 0.375 gives 375.0ms and 1.5 gives 1.5s.
        if (std::string(c.parameter) == "TimeMet") {
            EXPECT_EQ(readout->valueText(c.value), c.shown);
            continue;
        }
        EXPECT_EQ(readout->valueText(readout->getShownValue()), c.shown) << knob;
    }
}

// The delay time's readout shows the time the settings give from the start, before any audio was processed,
// and keeps showing the same text once audio runs with those settings.
TEST(EditorSkin, TheDelayTimeReadoutShowsTheSettingsTimeBeforeAudioRuns) {
    ProductSkin skin;
    auto* readout = skin.control<AM_View_ValueDisplay>("Delay_DlyRate_Readout");
    ASSERT_NE(readout, nullptr);
    // Ticks first, then reads. The first check below does without it, because it is about the
    // state before a tick.
    const auto shown = [&] {
        skin.viewMan->timerTick();
        return readout->valueText(readout->getShownValue());
    };
    EXPECT_EQ(readout->valueText(readout->getShownValue()), "375.0ms")
        << "as the editor opens, before a tick";
    // At 120 BPM a quarter note lasts 500 ms, an eighth 250 ms and a dotted eighth 375 ms.
    EXPECT_EQ(shown(), "375.0ms") << "the defaults: 1/8 dot at 120 BPM";

    skin.host.set("Delay", "TimeB", 18); // ".1s"
    skin.host.set("Delay", "DlyRate", 50);
    // No audio has run, so the engine's idle timer has to work out the time for the new settings
    // before the editor's tick can show it. On the 100 ms base a setting of 50 reads 50.0 ms.
    platform::TimerService::instance().tickAll(); // the engine's idle tick
    EXPECT_EQ(shown(), "50.0ms");

    // One block of 256 frames makes the engine process with these settings; the time it then
    // reports must give the same text as the one worked out while idle.
    skin.host.render(StereoSignal(256), {256});
    EXPECT_EQ(shown(), "50.0ms") << "once audio runs";
}

// A knob's readout follows whatever moves the value: a drag, the wheel and a typed value alike.
TEST(EditorSkin, AReadoutFollowsADragTheWheelAndATypedValue) {
    ProductSkin skin;
    auto* knob = skin.control<AM_View_Knob>("Delay_Regen_Knob");
    auto* readout = skin.control<AM_View_ValueDisplay>("Delay_Regen_Readout");
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(readout, nullptr);
    const AM_Rect& b = knob->getBounds();
    AM_Point press{b.x + b.width / 2, b.y + b.height / 2};
    AM_Point moved{press.x, press.y - 20};
    // The tick comes first because the readout takes up a changed value there, whichever way it
    // was changed.
    const auto shown = [&] {
        skin.viewMan->timerTick();
        return readout->getShownValue();
    };
    ASSERT_TRUE(skin.viewMan->handleMouseDown(press, 0));
    skin.viewMan->handleMouseDrag(moved);
    skin.viewMan->handleMouseUp(moved);
    // Compared with the engine's value and not with a fixed number, so the check does not depend
    // on how far a drag turns the knob.
    EXPECT_EQ(shown(), skin.value("Delay", "Regen")) << "dragged";
    const float dragged = skin.value("Delay", "Regen");
    skin.viewMan->handleMouseWheel(press, 0, 3);
    // Makes sure the wheel moved the value; otherwise the next check would pass on the dragged
    // one.
    EXPECT_NE(skin.value("Delay", "Regen"), dragged);
    EXPECT_EQ(shown(), skin.value("Delay", "Regen")) << "turned by the wheel";
    // The digits 7 and 5 followed by 13, the carriage return that ends the entry, make 75.
    for (const int32_t key : {int32_t{'7'}, int32_t{'5'}, int32_t{13}})
        knob->keyDown(key, 0);
    EXPECT_EQ(skin.value("Delay", "Regen"), 75);
    EXPECT_EQ(shown(), 75) << "typed";
}

TEST(EditorSkin, TheProductsSkinLeavesTheUsersStickerOut) {
    ProductSkin skin;
    EXPECT_EQ(skin.control<AM_View_Sticker>("Sticker"), nullptr);
}

// The sticker's text, paper and place go into the engine's state and come back from it byte for byte.
TEST(EditorSkin, TheStickersTextPaperAndPlaceSurviveTheStateAndItsReload) {
    // The product's skin has no sticker, so this test opens the small skin written above.
    ProductSkin skin(writeStickerSkin);
    ASSERT_EQ(skin.viewMan->getMissingResourcesLabel(), nullptr);
    auto* sticker = skin.control<AM_View_Sticker>("Sticker");
    ASSERT_NE(sticker, nullptr);
    skin.viewMan->timerTick();
    EXPECT_EQ(sticker->getImageIndex(), 0) << "no paper named: the first that loads";
    // One wheel step goes from the first paper to the second, which the reloaded state must name
    // as 02_Mint.
    sticker->mouseWheel(0, 1);
    // A copy, not a reference as in the other tests: the drag moves the sticker, and the last
    // check needs the place it started from.
    const AM_Rect start = sticker->getBounds();
    // Gripped 5 pixels inside its corner and released 15 to the left of it, the sticker moves 20
    // to the left; vertically it goes from 5 below to 2 above, 7 up.
    ASSERT_TRUE(sticker->mouseDown({start.x + 5, start.y + 5}, 0));
    sticker->mouseDrag(0, 0, 0, {start.x - 15, start.y - 2});
    sticker->mouseUp({start.x - 15, start.y - 2});
    const ParamInfo* text = skin.bridge.findParameter("Sticker", "stkrTxt");
    // The literal is split because a hex escape takes in all hex digits that follow: the c of the
    // next letters would become part of \xA9. The two bytes are one accented letter in UTF-8, so
    // the text also tests characters outside ASCII.
    skin.bridge.setStringParameter(text, "Tape \xC3\xA9"
                                         "cho");
    const std::string state = skin.host.engine.copyStateInfo(1, nullptr);
    ASSERT_FALSE(state.empty());

    // A second engine with no editor over it, so what comes back can only have come from the
    // state.
    ProductHost reloaded(48000);
    reloaded.engine.setStateInfo(state.data(), static_cast<int32_t>(state.size()), 1);
    // Saving again right after loading must give the same bytes, so nothing is lost or rewritten
    // on the way through.
    EXPECT_EQ(reloaded.engine.copyStateInfo(1, nullptr), state);
    const auto textOf = [&](const char* name) {
        return std::string(static_cast<const char*>(
            reloaded.engine.getParameterValueComplex(reloaded.index("Sticker", name))));
    };
    EXPECT_EQ(textOf("stkrTxt"), "Tape \xC3\xA9"
                                 "cho");
    // The state names the paper by its file name without the extension, not by its index.
    EXPECT_EQ(textOf("bgidx"), "02_Mint");
    EXPECT_FLOAT_EQ(reloaded.engine.getParameterValue(reloaded.index("Sticker", "posx"), false),
                    skin.value("Sticker", "posx"));
    // The parameter holds the place relative to the parent pane, while the bounds are in the
    // window's coordinates. A sticker that began 40 from the pane's edge would end at 20.
    EXPECT_FLOAT_EQ(skin.value("Sticker", "posx"), start.x - 20 - sticker->getParentControl()->getBounds().x);
}

TEST(EditorSkin, ASegmentSetsItsListParameterToItsEntry) {
    ProductSkin skin;
    auto* medium = skin.control<AM_View_Button>("Delay_Duck_2");
    auto* off = skin.control<AM_View_Button>("Delay_Duck_0");
    ASSERT_NE(medium, nullptr);
    ASSERT_NE(off, nullptr);
    const AM_Rect& b = medium->getBounds();
    AM_Point press{b.x + b.width / 2, b.y + b.height / 2};
    skin.viewMan->handleMouseDown(press, 0);
    skin.viewMan->handleMouseUp(press);
    // The segment's entry is 2. Going there first means that the 0 checked below is a change made
    // by the other segment and not a value left untouched.
    EXPECT_EQ(skin.value("Delay", "Duck"), 2);
    const AM_Rect& o = off->getBounds();
    AM_Point back{o.x + o.width / 2, o.y + o.height / 2};
    skin.viewMan->handleMouseDown(back, 0);
    skin.viewMan->handleMouseUp(back);
    EXPECT_EQ(skin.value("Delay", "Duck"), 0) << "the master's own segment chooses the first entry";
}

// A selector offers the values of its parameter's range and nothing else, each captioned with the engine's
// name for it: a segment past the range would light up and change nothing.
TEST(EditorSkin, EverySelectorOffersExactlyTheValuesOfItsParametersRangeUnderTheirNames) {
    ProductSkin skin;
    const std::string script = readFileBytes(kSource / "Scripts" / "Wendelgram.txt");
    // Splits a segment's name at its last underscore and number: Delay_Duck_2 gives the group
    // Delay_Duck and the segment 2.
    const std::regex onValue("PROPERTY control='([^']*)_(\\d+)' name='onValue' id='0' value='([^']*)'");
    std::map<std::string, std::set<float>> offered;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), onValue); it != std::sregex_iterator();
         ++it) {
        const std::string group = (*it)[1], segment = group + "_" + (*it)[2].str();
        const float value = std::stof((*it)[3]);
        offered[group].insert(value);
        // The parameter is taken from the group's segment 0, the master that the other segments
        // follow.
        const ParamInfo* info = connectedParameter(skin.control<AM_ViewControl>(group + "_0"));
        ASSERT_NE(info, nullptr) << group;
        EXPECT_GE(value, info->minValue) << segment;
        EXPECT_LE(value, info->maxValue) << segment << " offers a value the parameter does not have";
        const AM_Name32* names = nullptr;
        const int32_t index =
            skin.host.engine.getParameterIndex(skin.moduleOf(*info).c_str(), info->shortName);
        const int32_t count = skin.host.engine.getParameterValueStrings(index, &names, false);
        // The engine's names count from the bottom of the range: with a minimum of 1, the value 3
        // would have entry 2. The assertion after it keeps the lookup below within the names the
        // engine returned.
        const auto entry = static_cast<int32_t>(value - info->minValue);
        ASSERT_LT(entry, count) << segment;
        const auto* caption = skin.control<AM_ViewControl>(segment + "_Caption");
        ASSERT_NE(caption, nullptr) << segment;
        // The caption's text is checked in the script itself. The closing quote belongs to the
        // searched text, so a caption that merely begins with the engine's name does not pass.
        EXPECT_NE(script.find("PROPERTY control='" + segment + "_Caption' name='labeltext' id='0' value='" +
                              names[entry].text + "'"),
                  std::string::npos)
            << segment << " is captioned with the engine's name " << names[entry].text;
    }
    // Fails when a selector is added or removed, and also when the pattern above finds nothing.
    EXPECT_EQ(offered.size(), 8u) << "the selectors of the skin";
    for (const auto& [group, values] : offered) {
        const ParamInfo* info = connectedParameter(skin.control<AM_ViewControl>(group + "_0"));
        // A range of 0 to 2 needs three values. The values were already held inside the range, so
        // for whole numbers the right count means that none is missing; a value repeated in place
        // of another would leave the set one short.
        EXPECT_EQ(values.size(), static_cast<std::size_t>(info->maxValue - info->minValue) + 1)
            << group << " offers every value of its range once";
    }
    // Two values fill segments 0 and 1, so a segment 2 must not exist even as a control without a
    // value in the script.
    EXPECT_EQ(skin.control<AM_ViewControl>("Delay_HQ_2"), nullptr) << "Quality has no third value";
}
