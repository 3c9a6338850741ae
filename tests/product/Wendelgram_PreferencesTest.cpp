/*
 * Runs a whole product engine against a temporary home and checks what the editor, a MIDI
 * controller and the host would see of its preferences, MIDI assignments and published parameters.
 * Settings go in as editor message text, as raw MIDI bytes, or as files written to the Support
 * folder before the engine is built, because the engine takes them up while it is constructed and
 * engaged. Results come back as option and parameter values, latency, recorded host callbacks,
 * editor messages, log text and the files themselves. Tests therefore build the home first and the
 * engine second, and set or clear any state that an earlier engine could have left behind.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/engine/AM_CustomParamTable.h"
#include "AudioModulesFrame/engine/AM_InterCom.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "AudioModulesFrame/prefs/AM_PreferencesAudio.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/LogCapture.h"
#include "support/SilentBlock.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"

namespace {

using Callbacks = std::vector<std::pair<int32_t, int32_t>>;

// A home with the product's data folder beside the plug-in, so that its Support folder exists.
struct ProductHome {
    ProductHome() { TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data"); }
    // Only computes the path. A test that puts a file here before the engine starts calls
    // create_directories on it first.
    std::filesystem::path support() const { return home.userContent() / "Support"; }
    std::filesystem::path prefsFile() const { return support() / "com.zivo.Wendelgram.Preferences.txt"; }
    std::filesystem::path assignFile() const { return support() / "com.zivo.Wendelgram.midiassign.txt"; }

    // Each test declares its ProductHome before its Product, so the home is destroyed last and
    // outlives the engine that uses it.
    TempHome home;
};

// An engaged product engine, its idle timer ticked by the test and its host callbacks recorded.
struct Product {
    Product() : engine(Wendelgram_AudioMan::kPluginID) {
        // Set before engage(), so that idle work waits for tick() and a test can choose the moment
        // at which it happens.
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        engine.setHostName("Test Host");
        // Registered before engage(), so callbacks made during start-up are recorded too; a test
        // that compares the whole list clears it first. The engine keeps this object's address as
        // user data, so a Product must stay where it was built.
        engine.setHostCallback(&Product::record, this);
        engine.engage();
        // The rate is in place before reset() runs. Tests that turn frames into time depend on it:
        // 960 frames are 20 ms at 48000 Hz.
        storeSampleRateDouble(*engine.getRenderContext(), 48000.0);
        engine.reset();
    }

    static int32_t record(int32_t opcode, int32_t value, void* user) {
        static_cast<Product*>(user)->callbacks.emplace_back(opcode, value);
        return 0;
    }
    void tick() { platform::TimerService::instance().tickAll(); }
    int32_t latency() { return engine.getProcessDescription()->latency; }
    int32_t index(const char* module, const char* parameter) {
        return engine.getParameterIndex(module, parameter);
    }
    float value(const char* module, const char* parameter) {
        return engine.getParameterValue(index(module, parameter), false);
    }
    void set(const char* module, const char* parameter, float value) {
        engine.setParameterValue(index(module, parameter), value, false);
    }
    // The channel counts from 0 here, as in the MIDI status byte, but from 1 in the assignment
    // text: controller(0, 74, v) is the one written as "1:74". The channel must be 0 to 15, or it
    // would change the 0xB0 message type, and number and value must be 0 to 127 to be MIDI data
    // bytes.
    void controller(int32_t channel, int32_t number, int32_t value) {
        const uint8_t bytes[] = {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(number),
                                 static_cast<uint8_t>(value)};
        engine.processMidiMessage(bytes, 0);
    }
    void render(int32_t frames) { renderSilentBlock(engine, frames); }
    // Delivers an InterCom message as the editor's "iMSG" does.
    void com(const char* addressee, const char* message, const std::string& data) {
        AM_InterComParts parts;
        // With addressee "AudioMan", message "COM_SET_AUDIO_PREF" and data "SmoothMidiCtrls:LIGHT"
        // the text is \@AudioMan\#COM_SET_AUDIO_PREF\+SmoothMidiCtrls:LIGHT. Splitting it here,
        // instead of filling the parts by hand, puts the message parser under test as well.
        const std::string text = std::string("\\@") + addressee + "\\#" + message + "\\+" + data;
        splitInterComText(text.c_str(), text.size(), parts);
        engine.getInterCom()->deliver(parts);
    }
    // The messages waiting for the editor, oldest first.
    std::vector<std::string> editorMessages() {
        std::vector<std::string> messages;
        // Each call takes the next waiting message, and null ends the loop, so reading empties the
        // queue. Tests also call this and drop the result, to discard start-up messages before the
        // ones they want to check.
        while (const void* next = engine.getInterCom()->getParameterData(AM_InterComObject::kMessageOut))
            messages.emplace_back(static_cast<const char*>(next));
        return messages;
    }
    std::vector<AM_MidiAssign> assigns() {
        MidiAssignMap& map = engine.getAudioPreferences()->getMidiAssignMap();
        // The records are copied while the lock is held, so callers can examine them afterwards
        // without it. The mutex is not recursive: a caller that already holds it must not call
        // assigns().
        std::lock_guard<std::mutex> guard(map.lock());
        std::vector<AM_MidiAssign> all;
        for (int32_t i = 0; i < map.getCount(); ++i)
            all.push_back(map.at(i));
        return all;
    }

    Wendelgram_AudioMan engine;
    Callbacks callbacks;
};

// Looks for the needle anywhere inside a text, so a caller can give just the addressee and message
// name and leave out the data that follows.
bool contains(const std::vector<std::string>& texts, const std::string& needle) {
    for (const std::string& text : texts)
        if (text.find(needle) != std::string::npos) return true;
    return false;
}

// The assignment file without its page lines: the page table is the process's, and an earlier test's
// file may have filled it.
std::string assignmentsOf(const std::filesystem::path& file) {
    std::istringstream lines(readFileBytes(file));
    std::string kept, line;
    // Blank lines are kept and count in the comparison. Every kept line is given a newline, so a
    // file without its final newline compares equal to one that has it.
    while (std::getline(lines, line))
        if (!line.starts_with("Page")) kept += line + "\n";
    return kept;
}

} // namespace

TEST(WendelgramPreferences, TheBaseLatencyPreferenceSwitchesTheCarryOverAndSmoothingSwitchesOption4) {
    ProductHome home;
    Product product;
    // The audio preferences are the process's: an earlier test may have left others than the defaults.
    product.com("AudioMan", "COM_SET_AUDIO_PREF", "BaseLatencyBuffer16:YES");
    product.com("AudioMan", "COM_SET_AUDIO_PREF", "SmoothMidiCtrls:LIGHT");
    // Lets the idle work caused by these two settings finish before the list is cleared, so that
    // callbacks recorded later belong to the changes below.
    product.tick();
    product.callbacks.clear();
    EXPECT_EQ(product.latency(), 16);
    EXPECT_EQ(product.engine.getOption(kOptionBaseLatency), 1);
    EXPECT_EQ(product.engine.getOption(kOptionSmoothing), 1) << "LIGHT";

    product.com("AudioMan", "COM_SET_AUDIO_PREF", "BaseLatencyBuffer16:NO");
    product.com("AudioMan", "COM_SET_AUDIO_PREF", "SmoothMidiCtrls:SMOOTH");
    product.tick();
    EXPECT_EQ(product.latency(), 0);
    // Comparing the whole list shows that the drop from 16 to 0 is reported exactly once, with 0
    // as its value, and that the smoothing change adds no callback.
    EXPECT_EQ(product.callbacks, (Callbacks{{kHostCallbackLatencyChanged, 0}}));
    EXPECT_EQ(product.engine.getOption(kOptionSmoothing), 2);
    product.render(64);
    EXPECT_EQ(product.latency(), 0) << "a block of a multiple of 16 frames renders directly";

    LogCapture log;
    product.com("AudioMan", "COM_SET_AUDIO_PREF", "SmoothMidiCtrls");
    // Preference values are matched by case: "SMOOTH" was accepted above, while "smooth" is logged
    // and leaves the option at 2.
    product.com("AudioMan", "COM_SET_AUDIO_PREF", "SmoothMidiCtrls:smooth");
    EXPECT_EQ(product.engine.getOption(kOptionSmoothing), 2);
    EXPECT_TRUE(log.contains("no delimiter ':' found"));
    EXPECT_TRUE(log.contains("didn't find matching preference value for \"smooth\""));
}

TEST(WendelgramPreferences, EngageAppliesThePreferencesFileAndTheEditorCanAskForValues) {
    ProductHome home;
    std::filesystem::create_directories(home.support());
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the engine below reads the file.
        std::ofstream(home.prefsFile())
            << "V_PROPERTY name='Author' id='0' value=''\n"
               "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:OFF'\n"
               "V_PROPERTY name='Preference' id='0' value='AudioPrefs:BaseLatencyBuffer16:NO'\n";
    }
    Product product;
    EXPECT_EQ(product.engine.getOption(kOptionSmoothing), 0);
    EXPECT_EQ(product.latency(), 0);
    product.editorMessages();
    product.com("AudioMan", "COM_REQUEST_AUDIO_PREF", "SmoothMidiCtrls");
    EXPECT_EQ(product.editorMessages(),
              std::vector<std::string>{"\\@ViewMan\\#COM_AUDIO_PREF_STATE_REPORT\\+SmoothMidiCtrls:OFF"});
}

TEST(WendelgramPreferences, ALearnedControllerMovesItsParameterAndSurvivesANewEngine) {
    ProductHome home;
    {
        Product product;
        product.engine.clearMidiAssigns(); // the map is the process's: an earlier learn may be in it
        product.engine.startMidiLearn(product.index("Delay", "Mix"));
        // This one message does two things: it completes the learn, binding controller 74 on the
        // first channel, and it already moves the parameter to the top of its range.
        product.controller(0, 74, 127);
        EXPECT_FLOAT_EQ(product.value("Delay", "Mix"), 100.0f);
        product.controller(0, 74, 0);
        EXPECT_FLOAT_EQ(product.value("Delay", "Mix"), 0.0f);
        product.controller(1, 74, 127);
        EXPECT_FLOAT_EQ(product.value("Delay", "Mix"), 0.0f) << "the assignment is bound to channel 1";
        EXPECT_EQ(product.engine.getNumMidiLearnTargets(), 0);
        product.tick();
        EXPECT_TRUE(std::filesystem::exists(home.assignFile()));
    }
    // Read after the first engine is gone, so this is the state that a later start finds. The
    // channel that was sent as 0 is written as 1.
    EXPECT_EQ(assignmentsOf(home.assignFile()),
              "// Global MidiCC Map\n\n\n"
              "1:74=Delay:Mix, normal, 0, Continuous7bit, No //Delay:Mix\n");
    Product again;
    // The map outlives an engine, so the learned record may still be in it when the file is read.
    // A count of one shows that loading adds no duplicate.
    ASSERT_EQ(again.assigns().size(), 1u);
    again.controller(0, 74, 63);
    // A 7-bit value counts as value * 128 on a scale whose top is 16128, which is 126 * 128. So 63
    // gives 8064 / 16128, or 50, and 126 already reaches 100; 127 would come to about 100.8 and is
    // expected as 100 above.
    EXPECT_NEAR(again.value("Delay", "Mix"), 63.0f * 128.0f * 100.0f / 16128.0f, 1e-3);
}

TEST(WendelgramPreferences, TheOtherHalfOfA14BitPairWithin10MillisecondsMakesTheAssignment14Bit) {
    // A fine controller is numbered 32 above its coarse one, so 39 completes 7, while 40 belongs
    // to 8 and must leave the assignment at 7 bits. The middle case sends the right partner too
    // late.
    struct Case {
        int32_t second;
        int32_t framesBetween;
        uint8_t type;
        uint8_t controller;
    } cases[] = {{39, 0, kControllerContinuous14, 7},
                 {39, 960, kControllerContinuous7, 7}, // 20 ms at 48 kHz
                 {40, 0, kControllerContinuous7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        ProductHome home;
        Product product;
        product.engine.clearMidiAssigns(); // the map is the process's: the last round's learn is in it
        product.engine.startMidiLearn(product.index("Delay", "Regen"));
        product.controller(0, 7, 64);
        // Time passes for the engine through rendered frames, so the gap between the two
        // controllers is made by rendering and not by waiting.
        if (c.framesBetween > 0) product.render(c.framesBetween);
        product.controller(0, c.second, 0);
        const std::vector<AM_MidiAssign> assigns = product.assigns();
        // The second controller either widens the existing record or is ignored; in no case does
        // it add a record of its own.
        ASSERT_EQ(assigns.size(), 1u);
        EXPECT_EQ(assigns[0].controllerType, c.type);
        EXPECT_EQ(assigns[0].controller, c.controller);
    }
    // A 14-bit assignment combines the coarse and the fine controller into one position.
    ProductHome home;
    Product product;
    product.engine.clearMidiAssigns();
    product.com("Preferences", "ADD_MIDI_ASSIGN", "0:7=Delay:Regen, normal, 0, Continuous14bit, No");
    product.controller(0, 7, 64);
    product.controller(0, 39, 100);
    // (64 * 128 + 100) / 16128 puts the value at about 51.41. The coarse controller alone would
    // give about 50.79, so the tolerance of 0.001 proves that the fine part counts.
    EXPECT_NEAR(product.value("Delay", "Regen"), (64.0f * 128.0f + 100.0f) * 100.0f / 16128.0f, 1e-3);
}

TEST(WendelgramPreferences, RelativeEncodersMoveWholeUnitsEveryQTicks) {
    struct Case {
        const char* parameter;
        const char* type;
        // The two encoder types code a step differently: Encoder64 counts from a centre of 64, so
        // 65 is one up, while for Encoder127 the value 1 is one up.
        int32_t up; // the controller value of one tick up
        int32_t ticksPerUnit;
    } cases[] = {
        {"TimeB", "Encoder64", 65, 6},   // range 0 to 20
        {"Invert", "Encoder64", 65, 10}, // range 0 to 1
        {"Regen", "Encoder127", 1, 1},   // range 0 to 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        ProductHome home;
        Product product;
        product.engine.clearMidiAssigns();
        product.set("Delay", c.parameter, 0.0f);
        product.com("Preferences", "ADD_MIDI_ASSIGN",
                    std::string("1:20=Delay:") + c.parameter + ", normal, 0, " + c.type + ", No");
        // Sends one tick fewer than a unit needs. For "TimeB" five ticks must leave the value at 0
        // and the sixth makes it 1; for "Regen", with one tick per unit, the loop sends nothing.
        for (int32_t tick = 1; tick < c.ticksPerUnit; ++tick)
            product.controller(0, 20, c.up);
        EXPECT_FLOAT_EQ(product.value("Delay", c.parameter), 0.0f);
        product.controller(0, 20, c.up);
        EXPECT_FLOAT_EQ(product.value("Delay", c.parameter), 1.0f);
    }
}

TEST(WendelgramPreferences, AssignmentEditsAreStoredAndAnnouncedAndBadIndicesAreRefused) {
    ProductHome home;
    Product product;
    product.engine.clearMidiAssigns(); // the map is the process's: an earlier learn may be in it
    product.editorMessages();
    product.com("Preferences", "ADD_MIDI_ASSIGN", "1:74=Delay:Mix, normal, 0, Continuous7bit, No");
    // "none" is a valid target: the record is stored with parameter -1 and takes an index like any
    // other, which the edits below rely on.
    product.com("Preferences", "ADD_MIDI_ASSIGN", "0:75=none, fine, 0, Encoder64, Yes");
    ASSERT_EQ(product.assigns().size(), 2u);
    EXPECT_EQ(product.assigns()[1].parameter, -1);
    EXPECT_TRUE(contains(product.editorMessages(), "\\@MidiAssignMenu\\#MIDI_ASSIGN_MAP_CHANGED"));
    EXPECT_NE(std::find(product.callbacks.begin(), product.callbacks.end(),
                        std::make_pair(kHostCallbackControllerAssignChanged, 0)),
              product.callbacks.end());

    LogCapture log;
    // With two records the valid indices are 0 and 1, so -1 and 2 lie just outside, and the long
    // number does not fit 32 bits. The last two have a usable index but an unknown parameter or no
    // "->", and must not half-change record 0.
    for (const char* data : {"-1->1:1=Delay:Mix, normal, 0, Continuous7bit, No",
                             "2->1:1=Delay:Mix, normal, 0, Continuous7bit, No",
                             "99999999999->1:1=Delay:Mix, normal, 0, Continuous7bit, No",
                             "0->1:1=Delay:Nothing, normal, 0, Continuous7bit, No", "0 no delimiter"})
        product.com("Preferences", "SINGLE_MIDI_ASSIGN_CHANGED", data);
    // Text that is no number, or is empty, must not be taken as index 0, which would delete the
    // record of controller 74.
    for (const char* data : {"-3", "2", "x", ""})
        product.com("Preferences", "SINGLE_MIDI_ASSIGN_DELETED", data);
    ASSERT_EQ(product.assigns().size(), 2u);
    EXPECT_EQ(product.assigns()[0].controller, 74);

    product.com("Preferences", "SINGLE_MIDI_ASSIGN_CHANGED", "0->2:10=Delay:Regen, fine, 0, Encoder127, No");
    product.com("Preferences", "SINGLE_MIDI_ASSIGN_DELETED", "1");
    // No tick comes before this read: the edits themselves write the file. The text after // shows
    // the parameter's long name, "Regeneration", while the key before it uses the short name
    // "Regen".
    EXPECT_EQ(assignmentsOf(home.assignFile()),
              "// Global MidiCC Map\n\n\n2:10=Delay:Regen, fine, 0, Encoder127, No //Delay:Regeneration\n");
}

TEST(WendelgramPreferences, HostileAssignFilesNeverCrashAndKeepWhatTheyCan) {
    ProductHome home;
    std::filesystem::create_directories(home.support());
    std::string text = "// Global MidiCC Map\r\n\r\nPage1:" + std::string(40, 'p') + ", 2, 3, 0, 0\r\n";
    text += "1:74=Delay:Mix, page, 0, Continuous7bit, No //the page mode is not read from a file\r\n";
    text += "1:75=Delay:Mix" + std::string(300, 'x') + ", normal, 0, Continuous7bit, No\n";
    // The length is passed because these are raw bytes, eleven with the newline. The lines after
    // them have a channel without a controller, or delimiters with nothing between them.
    text += std::string("\x01\xff\x80garbage\n", 11) + "1:\n=,,,\n:::\n";
    // 1100 well-formed lines, more than the 1024 records the map can hold, so that the limit is
    // reached however many of the odd lines above are kept.
    for (int i = 0; i < 1100; ++i)
        text += "1:" + std::to_string(i % 128) + "=none, normal, 0, Encoder64, No\n";
    { std::ofstream(home.assignFile(), std::ios::binary) << text; }
    // Opened before the engine is built, because the file is read, and the limit logged, during
    // construction.
    LogCapture log;
    Product product;
    const std::vector<AM_MidiAssign> assigns = product.assigns();
    ASSERT_EQ(assigns.size(), static_cast<std::size_t>(MidiAssignMap::kMaxAssigns));
    EXPECT_EQ(assigns[0].controller, 74);
    EXPECT_EQ(assigns[0].stepMode, kStepNone);
    EXPECT_TRUE(log.contains("number of assigns is limited to 1024"));
    MidiAssignMap& map = product.engine.getAudioPreferences()->getMidiAssignMap();
    // Taken only after assigns() has returned, since that call locks the same mutex and would
    // block for good if it were already held here.
    std::lock_guard<std::mutex> guard(map.lock());
    ASSERT_EQ(map.getPageCount(), 1);
    // The 40-letter page name is cut to leave room for the terminating zero.
    EXPECT_EQ(std::strlen(map.pageAt(0).name), AM_MidiAssignPage::kNameSize - 1);
}

// A controller outside 0-127 takes no parameter, on either side of the range: the record keeps none, so
// that the file reads back as it was written (a negative controller once came back as 249 and lost it).
TEST(WendelgramPreferences, AnAssignmentOfAControllerOutsideTheMidiRangeKeepsNoParameter) {
    ProductHome home;
    Product product;
    // A map of the test's own, separate from the one the engine uses; the engine is passed in only
    // to translate between parameter names and indices.
    MidiAssignMap map;
    // Both sides of the range are covered, and 300 matters on its own: cut to eight bits it
    // becomes 44, a valid controller, so a range check made after narrowing would miss it.
    for (const char* controller : {"-7", "128", "300"}) {
        SCOPED_TRACE(controller);
        const std::string line = std::string("3:") + controller + "=Delay:Mix, fine, 1, Encoder64, Yes\n";
        map.parseText(line.data(), line.size(), &product.engine);
        const std::string printed = map.printText(&product.engine);
        map.parseText(printed.data(), printed.size(), &product.engine);
        EXPECT_EQ(map.printText(&product.engine), printed);
        std::lock_guard<std::mutex> guard(map.lock());
        // The map has parsed two texts by now and still holds one record, so parsing replaces the
        // contents and does not append.
        ASSERT_EQ(map.getCount(), 1);
        EXPECT_EQ(map.at(0).parameter, -1);
    }
}

// The inputs that fuzzing found to break the MIDI-assign and published-parameter readers, replayed here so
// that the sanitizer builds of the normal tests check them too: each reads without a fault and keeps every
// published number on a parameter or none.
TEST(WendelgramPreferences, FilesThatOnceBrokeTheReadersAreReadCleanly) {
    ProductHome home;
    Product product;
    const std::filesystem::path fixtures = std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "fuzz";
    MidiAssignMap map;
    // The iterator throws when the folder does not exist, so a wrong fixture path fails the test
    // instead of passing with nothing read. One map serves all the files, so each is also parsed
    // over the remains of the one before.
    for (const auto& entry : std::filesystem::directory_iterator(fixtures / "MidiAssignFuzz")) {
        SCOPED_TRACE(entry.path().string());
        const std::string text = readFileBytes(entry.path());
        map.parseText(text.data(), text.size(), &product.engine);
        // The input may be damaged and need not match what is printed. The first print is the
        // cleaned form, and reading that back must reproduce it exactly.
        const std::string printed = map.printText(&product.engine);
        map.parseText(printed.data(), printed.size(), &product.engine);
        EXPECT_EQ(map.printText(&product.engine), printed);
    }
    for (const auto& entry : std::filesystem::directory_iterator(fixtures / "PublicParamsFuzz")) {
        SCOPED_TRACE(entry.path().string());
        const std::string text = readFileBytes(entry.path());
        CustomParamTable table(product.engine);
        table.crossReference(text.data(), text.size(), product.engine);
        for (int32_t number = 0; number < table.getCount(); ++number)
            EXPECT_GE(table.getInternalIDFromPublished(number), -1);
    }
}

TEST(WendelgramPreferences, ThePublishedParameterFileMovesAndRenamesParametersAndTheRestFollow) {
    std::vector<std::string> defaults;
    std::string movedModule;
    {
        // A first engine, in a home without a parameter file, supplies the default order. It is
        // gone before the second home and engine are made.
        ProductHome home;
        Product product;
        for (int32_t i = 0; i < product.engine.getNumParameters(true); ++i)
            defaults.emplace_back(product.engine.getParameterInfo(i, true)->shortName);
        movedModule =
            product.engine.getModuleInfo(product.engine.getParameterInfo(3, true)->moduleIndex)->shortName;
    }
    // The test moves parameter 3 and needs at least one more behind it, to see that those after
    // the gap keep their places.
    ASSERT_GE(defaults.size(), 5u);
    ProductHome home;
    std::filesystem::create_directories(home.support());
    std::ofstream(home.support() / "com.zivo.Wendelgram.publicparams.txt")
        << "0:" << movedModule << ":" << defaults[3] << "\"A display name longer than 23 characters\"\n"
        << "2:ENV:Meter\"Meter\"\n"
        << "garbage\n";
    LogCapture log;
    Product product;
    ASSERT_EQ(static_cast<std::size_t>(product.engine.getNumParameters(true)), defaults.size());
    std::vector<std::string> published;
    for (int32_t i = 0; i < product.engine.getNumParameters(true); ++i)
        published.emplace_back(product.engine.getParameterInfo(i, true)->shortName);
    // Defaults a, b, c, d, e become d, a, b, c, e: the moved parameter leaves its old place, and
    // the others close up in their old order.
    std::vector<std::string> expected = defaults;
    expected.erase(expected.begin() + 3);
    expected.insert(expected.begin(), defaults[3]);
    EXPECT_EQ(published, expected);
    // The long name is cut after 22 characters, the last of which is the space after "longer"; the
    // short name compared above stays the same.
    EXPECT_STREQ(product.engine.getParameterInfo(0, true)->longName, "A display name longer ");
    EXPECT_TRUE(log.contains("Out Of order: Param 2 after 0"));
    EXPECT_TRUE(log.contains("sorted 4 automatable parameters"));
}
