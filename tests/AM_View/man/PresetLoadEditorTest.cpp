// Preset, module and tuning files loaded by a preset list through the editor into a real engine: every
// format that holds the same sound gives the engine the state the engine's own preset reader gives it (the
// one the render tool uses), and damaged files leave the engine as it was.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/man/AM_AGG_ViewMan.h"
#include "presets/library/ModulePresetList.h"
#include "support/ControlRig.h"
#include "support/LogCapture.h"
#include "support/ProductHost.h"
#include "support/TestAudioMan.h"
#include "support/ViewManRig.h"

namespace {

namespace fs = std::filesystem;

// Loads fixture files through a ModulePresetList and checks what arrives in a real engine. The
// list works on a headless view manager, which a bridge connects to the engine; the results are
// read back as the engine's state text or tuning table, the "PFile" text, the queued boxes and the
// log. PresetLoadEditor serves the preset cases on the product's engine, TuningEditor the tuning
// cases on an engine with one hand-declared module. The cases that run over a table of files build
// a new editor for each file, so no load can profit from the one before.
const fs::path kPresetFormats = fs::path(WENDELGRAM_TEST_FIXTURES) / "presets" / "formats";

// A view manager that notes the message boxes the preset lists queue.
class BoxNotingViewMan : public AM_AGG_ViewMan {
public:
    using AM_AGG_ViewMan::AM_AGG_ViewMan;
    // The box is noted as one string, title and text joined by "|", so a test compares both at
    // once. The base class still gets the call and goes on as it would without the recording.
    void showPresetListMessageBox(const char* title, const char* text) override {
        boxes.push_back(std::string(title) + "|" + text);
        AM_AGG_ViewMan::showPresetListMessageBox(title, text);
    }
    std::vector<std::string> boxes;
};

// The product's engine with an editor open and the plug-in's preset list "Presets" of that editor.
struct PresetLoadEditor {
    // The order matters: the view manager takes the bridge's address, is connected and has its
    // scripts set up before the list is built on its raw pointer.
    PresetLoadEditor() : host(48000), bridge(host.engine) {
        viewMan = std::make_unique<BoxNotingViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        list = std::make_unique<ModulePresetList>(viewMan.get(), "Wendelgram", "Presets", "main",
                                                  PresetListKind::plugin);
    }
    // The list goes first because it was given a raw pointer to the view manager. The view manager
    // goes next, while the bridge and the host it was built on still exist; these two follow as
    // members.
    ~PresetLoadEditor() {
        list.reset();
        viewMan.reset();
    }

    // The engine's state with the preset's name made equal: the name is the file's, which differs.
    std::string state() {
        // This writes to the engine: after state() the preset's name is "same". Two state texts
        // can be compared only if both come from here, or the file names would make them differ.
        host.engine.setPresetName("same");
        return host.engine.copyStateInfo(0, nullptr);
    }
    // A text that was never set reads as "(none)", so a comparison fails with a readable value.
    std::string coreText(const char* name) { return viewMan->getCoreText(name).value_or("(none)"); }

    // Members are built in the order of declaration. The bridge's initializer uses host.engine, so
    // the host has to stay above it.
    ProductHost host;
    RecordingBridge bridge;
    std::unique_ptr<BoxNotingViewMan> viewMan;
    std::unique_ptr<ModulePresetList> list;
};

// The state the engine's own reader gives for the ".h2p" that holds the sound of every fixture.
std::string referenceState() {
    // The list takes no part here: the engine reads the file itself, which gives a result that
    // does not depend on the code under test.
    PresetLoadEditor reference;
    std::string failure;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_TRUE(reference.host.engine.loadPreset(kPresetFormats / "Echo.h2p", &failure)) << failure;
    return reference.state();
}

TEST(PresetLoadEditor, EveryFormatHandsTheEngineTheStateItsOwnReaderGivesForTheSameSound) {
    const std::string expected = referenceState();
    PresetLoadEditor fresh;
    // Without this check a load that does nothing could pass, as an untouched engine would already
    // match.
    ASSERT_NE(fresh.state(), expected) << "the fixture's sound is not the engine's default";
    for (const char* file : {"Echo.h2p", "Echo.fxp", "Echo.nksf", "vstpreset/Echo.vstpreset",
                             "vstpreset/Wrapped.vstpreset", "tfx/Echo.tfx"}) {
        SCOPED_TRACE(file);
        PresetLoadEditor editor;
        EXPECT_TRUE(editor.list->loadFile(kPresetFormats / file));
        // The text is the bare file name without its folder: "vstpreset/Wrapped.vstpreset" has to
        // show "Wrapped.vstpreset".
        EXPECT_EQ(editor.coreText("PFile"), fs::path(file).filename().string());
        EXPECT_EQ(editor.state(), expected);
        EXPECT_TRUE(editor.viewMan->boxes.empty());
    }
}

// Files that load nothing: the result, the log line that says why, and the engine's state unchanged;
// "PFile" names the file all the same.
TEST(PresetLoadEditor, FilesThatDoNotLoadLeaveTheEngineAsItWasAndSayWhy) {
    struct Case {
        const char* file;
        // What loadFile returns, which is not the same as whether the engine changed:
        // NoComponent.vstpreset returns true and still leaves the state alone.
        bool result;
        const char* logged;
    };
    // The two size cases stand one byte to either side of the real 1388, so a header that is too
    // large and one that is too small are both refused. The five header field cases all find
    // 707406378, and product and plug-in ID even expect the same number, so it is the field's name
    // in the message that tells which check refused the file.
    const Case cases[] = {
        {"Echo.aupreset", false, ""},
        {"Echo.H2P", false, ""},
        {"vstpreset/NoComponent.vstpreset", true, "loading Steinberg::Vst::kControllerState..."},
        {"vstpreset/short-header.vstpreset", false, "loading failed obviously."},
        {"vstpreset/not-vst3.vstpreset", false, "loading failed obviously."},
        {"vstpreset/list-outside.vstpreset", false, "loading failed obviously."},
        {"vstpreset/list-id-wrong.vstpreset", false, "loading failed obviously."},
        {"vstpreset/count-too-large.vstpreset", false, "loading failed obviously."},
        {"vstpreset/count-negative.vstpreset", false, "loading failed obviously."},
        {"vstpreset/entry-outside.vstpreset", false, "loading failed obviously."},
        {"vstpreset/entry-offset-huge.vstpreset", false, "loading failed obviously."},
        {"vstpreset/component-short.vstpreset", false,
         "exception while trying to load VST3/vstpreset file: Its component state is shorter"},
        {"vstpreset/wrapped-short.vstpreset", false,
         "exception while trying to load VST3/vstpreset file: Its component state is shorter"},
        {"tfx/size-plus-one.tfx", false, "filesize mismatch. file: 1388 header: 1389."},
        {"tfx/size-minus-one.tfx", false, "filesize mismatch. file: 1388 header: 1387."},
        {"tfx/version-wrong.tfx", false, "version mismatch. expected: 1 header: 707406378."},
        {"tfx/manufacturer-wrong.tfx", false,
         "manufacturer mismatch. expected: 1514759768 header: 707406378."},
        {"tfx/product-wrong.tfx", false, "product mismatch. expected: 1366128235 header: 707406378."},
        {"tfx/plugin-wrong.tfx", false, "pluginID mismatch. expected: 1366128235 header: 707406378."},
        {"tfx/chunk-wrong.tfx", false, "chunk ID mismatch. expected: 2053731951 header: 707406378."},
        {"tfx/short.tfx", false, "shorter than its header. header: 56 file: 40."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PresetLoadEditor editor;
        const std::string before = editor.state();
        // Capturing starts after the editor is built and ends with this pass, so neither set-up
        // messages nor those of an earlier file can satisfy the checks.
        LogCapture log;
        EXPECT_EQ(editor.list->loadFile(kPresetFormats / c.file), c.result);
        EXPECT_TRUE(log.contains(c.logged)) << log.messages();
        // The .tfx failures must also name the full path in front of the reason; the reason itself
        // was checked above.
        if (std::string_view(c.file).ends_with(".tfx")) {
            EXPECT_TRUE(log.contains("Error reading " + (kPresetFormats / c.file).string() + ": "));
        }
        EXPECT_EQ(editor.coreText("PFile"), fs::path(c.file).filename().string());
        EXPECT_EQ(editor.state(), before);
    }
}

TEST(PresetLoadEditor, APresetOfANewerVersionLoadsAndTheUserIsToldSo) {
    PresetLoadEditor editor;
    EXPECT_TRUE(editor.list->loadFile(kPresetFormats / "Newer.h2p"));
    ASSERT_EQ(editor.viewMan->boxes.size(), 1u);
    EXPECT_EQ(editor.viewMan->boxes[0],
              "Plug-In too old for Preset!|This preset was created with a much newer software version. It "
              "may not sound as intended.\n\nPlease download the latest updates from https://zivo.example!");
    // The same editor is used again on purpose: the count staying at 1 shows that the second load
    // queued no further box.
    EXPECT_TRUE(editor.list->loadFile(kPresetFormats / "Echo.h2p"));
    EXPECT_EQ(editor.viewMan->boxes.size(), 1u) << "a preset of this version clears the mark";
}

TEST(PresetLoadEditor, AMissingFileIsReportedAndNotLoaded) {
    PresetLoadEditor editor;
    const fs::path missing = kPresetFormats / "Gone.h2p";
    EXPECT_FALSE(editor.list->loadFile(missing));
    // A single missing file also sets the list's mark for a missing folder, and the box names the
    // full path.
    EXPECT_TRUE(editor.list->isFolderMissing());
    ASSERT_EQ(editor.viewMan->boxes.size(), 1u);
    EXPECT_EQ(editor.viewMan->boxes[0], "Files/Folder Changed Error|File at " + missing.string() +
                                            " could not be found. Will refresh now.");
}

// An engine with a tuning table parameter: a block of `bytes` bytes.
struct TuningEditor {
    // The size is in bytes, so 128 notes need 128 * 4 = 512. The module is declared and engaged
    // before the list is made, because setTuneParameter needs the index that the engine finds by
    // module and parameter name.
    explicit TuningEditor(float bytes) : bridge(engine) {
        auto* module = new RecordingModule(&engine, "Tuning: Tuning");
        module->declare(ParamInfo("Tune", "Tune", ParamKind::Complex, 0, bytes, 0));
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        list = std::make_unique<ModulePresetList>(viewMan.get(), "Wendelgram", "Tuning", "Tuning",
                                                  PresetListKind::tuning);
        list->setTuneParameter(engine.getParameterIndex("Tuning", "Tune"));
    }
    ~TuningEditor() {
        list.reset();
        viewMan.reset();
    }
    // A raw copy out of the parameter's block with no check of its size: count * sizeof(float)
    // must not exceed the bytes given to the constructor.
    std::vector<float> table(std::size_t count) {
        std::vector<float> values(count);
        std::memcpy(values.data(),
                    engine.getParameterValueComplex(engine.getParameterIndex("Tuning", "Tune")),
                    count * sizeof(float));
        return values;
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    std::unique_ptr<ModulePresetList> list;
};

TEST(PresetLoadEditor, ATuningFileSetsTheEnginesTuningTable) {
    TuningEditor editor(128 * sizeof(float));
    ASSERT_TRUE(editor.list->loadFile(kPresetFormats / "tuning" / "both-sections.tun"));
    const std::vector<float> table = editor.table(128);
    // Entries 0, 59 and 127 hold their own note number, while 60 to 62 carry values that differ
    // from theirs. 61.505 has no exact float form, hence the comparison with tolerance.
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[59], 59.0f);
    EXPECT_EQ(table[60], 150.0f);
    EXPECT_FLOAT_EQ(table[61], 62.5f);
    EXPECT_FLOAT_EQ(table[62], 61.505f);
    EXPECT_EQ(table[127], 127.0f);
}

TEST(PresetLoadEditor, ATuningTableIsCutToASmallerParameterBlock) {
    // 16 * 4 = 64 bytes hold notes 0 to 15. The same file that fills 128 entries above must still
    // load with success, and the last entry that fits keeps its value.
    TuningEditor editor(16 * sizeof(float));
    ASSERT_TRUE(editor.list->loadFile(kPresetFormats / "tuning" / "both-sections.tun"));
    const std::vector<float> table = editor.table(16);
    EXPECT_EQ(table[15], 15.0f);
}

} // namespace
