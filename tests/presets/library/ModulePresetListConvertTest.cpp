// Converting a selection of presets to the editor's save format through the list "Presets" of a real
// library: the one question about existing targets, loads that fail, the NKS message, and the plug-in's
// state put back; every case checked on disk.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetLibraryRig.h"
#include "support/ScriptedDialogProvider.h"

namespace module_preset_list_convert {

namespace fs = std::filesystem;

// Reads the file in binary, so line ends stay as they are and comparisons are exact to the byte. A
// file that cannot be opened gives an empty string.
std::string convertedText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An editor whose engine takes a loaded file's bytes as its state (and refuses the files named in
// `refused`), and whose host format writes ".fxp" files that hold the state.
struct ConvertRig : PresetLibraryRig {
    // The attempt is noted before the refusal, so a refused file still counts as a load. A refusal
    // leaves engineState as it was, which is the state a careless save would then write.
    bool loadPresetIntoEngine(const fs::path& file, std::string&) override {
        journal.push_back("load " + file.filename().string());
        if (refused.count(file.stem().string()) != 0) return false;
        const std::string text = convertedText(file);
        engineState.assign(text.begin(), text.end());
        return true;
    }
    int32_t getPresetSaveFormat() override { return format; }
    std::string getNativePresetExtension() override { return nativeExtension; }
    // The "fxp:" in front tells a converted file from a plain copy, and the rest shows which
    // preset's state was in the engine when it was saved.
    std::vector<uint8_t> getNativePresetData() override {
        const std::string data = "fxp:" + std::string(engineState.begin(), engineState.end());
        return {data.begin(), data.end()};
    }
    uint32_t getPresetPluginId() override { return 0x516D766B; }
    std::vector<AM_ControllerLayoutPage> getControllerLayout(int32_t, int32_t maxControls) override {
        std::vector<AM_ControllerLayoutPage> pages{AM_ControllerLayoutPage("Main", maxControls)};
        pages.back().addSection(AM_ControllerLayoutPageSection("Main"));
        return pages;
    }

    // The tests use three values: 0 saves in the host's own format, 3 writes ".nksfx" files into
    // the NKS folder, and 45 is refused.
    int32_t format = 0;
    std::string nativeExtension = ".fxp";
    // File names without their extension, as "B" for "B.h2p".
    std::set<std::string> refused;
};

// "Local/Pads" holds the presets A to E, each a text of its own; "Soft" is the current preset.
struct ConvertLibrary {
    // The preset files are written before the list is created, so the library finds them when it
    // starts. "Soft" is then made the current preset while its own folder is shown, and only after
    // that does the list move to "Pads".
    ConvertLibrary() {
        for (const char* name : {"A", "B", "C", "D", "E"}) {
            fs::create_directories(pads());
            std::ofstream(pads() / (std::string(name) + ".h2p")) << "#AM=Wendelgram\npreset=" << name << "\n";
        }
        rig.writePreset("Presets/Wendelgram/Bass/Soft.h2p");
        list = rig.create("Presets", "main");
        ready = PresetLibraryRig::tickUntilReady(*list);
        list->showFolder(list->getRootFolder()->findFolderByPath("\\Local\\Bass", false), false);
        list->setCurrentPreset("Soft", ".h2p");
        // No preset file holds this text, so finding "before" after a conversion means the state
        // was put back and not loaded from a file.
        rig.engineState = {'b', 'e', 'f', 'o', 'r', 'e'};
        // The converted presets are thus listed in another folder than the current preset's, so a
        // conversion that loses track of "Soft" is noticed.
        list->showFolder(list->getRootFolder()->findFolderByPath("\\Local\\Pads", false), false);
    }
    fs::path pads() const { return rig.data / "Presets/Wendelgram/Pads"; }
    // The list shows "Pads" once the constructor is done, so the names are looked up there; the
    // result keeps their order.
    std::vector<PresetListItem*> items(const std::vector<std::string>& names) {
        std::vector<PresetListItem*> found;
        for (const std::string& name : names)
            found.push_back(list->findPresetItem(pads() / (name + ".h2p")));
        return found;
    }
    // Counts attempts, refused ones included, because the rig notes a load before it decides on
    // it.
    int loads() const {
        return static_cast<int>(
            std::count_if(rig.journal.begin(), rig.journal.end(),
                          [](const std::string& line) { return line.starts_with("load "); }));
    }

    // Members are destroyed in reverse order: the list goes first, then the rig it was created
    // from, and the dialogs last. Keep this order when adding members.
    ScriptedDialogProvider dialogs;
    ConvertRig rig;
    std::unique_ptr<ModulePresetList> list;
    bool ready = false;
};

TEST(ModulePresetListConvert, OneExistingTargetOffersReplaceOrCancelAndCancelLoadsNothing) {
    ConvertLibrary library;
    ASSERT_TRUE(library.ready);
    std::ofstream(library.pads() / "A.fxp") << "old";
    // Answers are positions in the options offered, counted from 0. Here 1 is "Cancel"; in the
    // question with three options the same 1 is "Skip".
    library.dialogs.optionAnswers.push_back(1);
    EXPECT_FALSE(library.list->conversion().convertPresets(library.items({"A"})));
    ASSERT_EQ(library.dialogs.questions.size(), 1u);
    EXPECT_EQ(library.dialogs.questions[0].title, "A.fxp already exists.");
    EXPECT_EQ(library.dialogs.questions[0].text,
              "preset 'A.fxp' already exists at '" + library.pads().string() + "'.\nWhat to do?");
    EXPECT_EQ(library.dialogs.questions[0].options, (std::vector<std::string>{"Replace", "Cancel"}));
    EXPECT_EQ(convertedText(library.pads() / "A.fxp"), "old");
    // The question comes before the first load, so a cancel leaves the engine untouched.
    EXPECT_EQ(library.loads(), 0);
}

// Two of five targets exist, so a single question covers both, and "Skip" leaves three presets to
// convert.
TEST(ModulePresetListConvert, SkipConvertsTheOthersAndTheStateAndNameFromBeforeComeBack) {
    ConvertLibrary library;
    ASSERT_TRUE(library.ready);
    std::ofstream(library.pads() / "B.fxp") << "old B";
    std::ofstream(library.pads() / "D.fxp") << "old D";
    library.dialogs.optionAnswers.push_back(1);
    EXPECT_TRUE(library.list->conversion().convertPresets(library.items({"A", "B", "C", "D", "E"})));
    ASSERT_EQ(library.dialogs.questions.size(), 1u);
    EXPECT_EQ(library.dialogs.questions[0].title, "2 presets already exists.");
    EXPECT_EQ(library.dialogs.questions[0].text, "2 of 5 presets already exists.\nWhat to do?");
    EXPECT_EQ(library.dialogs.questions[0].options, (std::vector<std::string>{"Replace", "Skip", "Cancel"}));
    // For A the file must be "fxp:" followed by the text of A.h2p. As each source names its own
    // preset, a file saved from another preset's state would differ.
    for (const char* name : {"A", "C", "E"})
        EXPECT_EQ(convertedText(library.pads() / (std::string(name) + ".fxp")),
                  "fxp:" + convertedText(library.pads() / (std::string(name) + ".h2p")))
            << name;
    EXPECT_EQ(convertedText(library.pads() / "B.fxp"), "old B");
    EXPECT_EQ(convertedText(library.pads() / "D.fxp"), "old D");
    // Five chosen less two skipped makes three. Putting the old state back afterwards is not a
    // load from a file.
    EXPECT_EQ(library.loads(), 3);
    // Without the restore, the engine would still hold the text of the last converted preset.
    EXPECT_EQ(std::string(library.rig.engineState.begin(), library.rig.engineState.end()), "before");
    EXPECT_EQ(library.list->getCurrentPresetName(), "Soft");
    EXPECT_EQ(library.list->getCurrentPresetExtension(), ".h2p");
}

// The conversion goes on past a preset that fails: C is still written, and the call returns true.
TEST(ModulePresetListConvert, APresetThatDoesNotLoadIsNotSavedAndTheNksMessageCountsTheSaves) {
    ConvertLibrary library;
    ASSERT_TRUE(library.ready);
    library.rig.format = 3;
    // B stands in the middle on purpose, since A's state is still in the engine when B's load
    // fails.
    library.rig.refused = {"B"};
    EXPECT_TRUE(library.list->conversion().convertPresets(library.items({"A", "B", "C"})));
    const fs::path nks = library.rig.data / "NKS/Wendelgram";
    EXPECT_TRUE(fs::exists(nks / "A.nksfx"));
    EXPECT_FALSE(fs::exists(nks / "B.nksfx")) << "it would hold A's sound under B's name";
    EXPECT_TRUE(fs::exists(nks / "C.nksfx"));
    // Comparing the whole vector also rules out a box for the failed B. The number is that of the
    // files saved, 2, not of the 3 presets chosen.
    EXPECT_EQ(library.rig.boxes,
              std::vector<std::string>{
                  "Preset Conversion|2 presets saved as .nksfx. Please go to preferences in your "
                  "NKS host and Rescan the Wendelgram preset directory."});
    EXPECT_EQ(std::string(library.rig.engineState.begin(), library.rig.engineState.end()), "before");
    EXPECT_EQ(library.list->getCurrentPresetName(), "Soft");
}

TEST(ModulePresetListConvert, WithoutAnNksFolderNothingIsLoadedOrWritten) {
    ConvertLibrary library;
    ASSERT_TRUE(library.ready);
    library.rig.format = 3;
    const fs::path nks = library.rig.data / "NKS/Wendelgram";
    fs::create_directories(nks.parent_path());
    // A plain file takes the folder's name, so the path can neither be used as a directory nor
    // created as one.
    std::ofstream(nks) << "not a folder";
    EXPECT_FALSE(library.list->conversion().convertPresets(library.items({"A", "B"})));
    // This error arrives through the dialog provider, unlike the refusals in the next test, which
    // use the rig's boxes.
    ASSERT_EQ(library.dialogs.questions.size(), 1u);
    EXPECT_EQ(library.dialogs.questions[0].title, "Error");
    EXPECT_EQ(library.dialogs.questions[0].text, "Can't access NKS directory");
    // The target folder is tried before the first load, so there is no state to put back.
    EXPECT_EQ(library.loads(), 0);
    EXPECT_EQ(std::string(library.rig.engineState.begin(), library.rig.engineState.end()), "before");
}

// A format no file is written in is refused as a save refuses it: one box, nothing loaded or written.
TEST(ModulePresetListConvert, AFormatNoFileIsWrittenInIsRefusedInTheSaveBox) {
    struct Case {
        int32_t format;
        std::string nativeExtension;
        std::string box;
    };
    // In the first case the host's extension is a usable one, so the format alone causes the
    // refusal. In the second the format is 0, which converts well with ".fxp" above, so the empty
    // extension causes it.
    const Case cases[] = {
        {45, ".fxp",
         "Saving preset failed|Presets can't be saved as \".repatch\" files.\nChoose another format in the "
         "save "
         "menu."},
        {0, "",
         "Saving preset failed|This host has no preset file format of its own.\nChoose another format in the "
         "save menu."},
    };
    for (const Case& c : cases) {
        // A new library for each case starts with no boxes, no loads and only ".h2p" files in
        // "Pads".
        ConvertLibrary library;
        ASSERT_TRUE(library.ready);
        library.rig.format = c.format;
        library.rig.nativeExtension = c.nativeExtension;
        EXPECT_FALSE(library.list->conversion().convertPresets(library.items({"A", "B"}))) << c.format;
        EXPECT_EQ(library.rig.boxes, std::vector<std::string>{c.box}) << c.format;
        EXPECT_EQ(library.loads(), 0) << c.format;
        // Any other extension would be a file the refused conversion had written.
        for (const fs::directory_entry& entry : fs::directory_iterator(library.pads()))
            EXPECT_EQ(entry.path().extension(), ".h2p") << entry.path();
    }
}

} // namespace module_preset_list_convert
