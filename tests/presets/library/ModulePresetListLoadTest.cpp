// What a module's preset list and the tuning list hand to their editor when they load a file, and what
// lists of other kinds do.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presets/library/ModulePresetList.h"
#include "presets/library/RecordingListOwner.h"
#include "support/LogCapture.h"

namespace {

namespace fs = std::filesystem;

// WENDELGRAM_TEST_FIXTURES has to be defined as a string by the build. All files loaded below are
// resolved against this folder, so the tests do not depend on the working directory.
const fs::path kLoadFormats = fs::path(WENDELGRAM_TEST_FIXTURES) / "presets" / "formats";

// An editor that records the states and tuning tables it is handed.
struct LoadRecordingOwner : RecordingListOwner {
    // The bytes are kept as a string built from the iterator range, so embedded zero bytes survive
    // and the entry compares directly with what wholeFixture returns.
    void setPresetListState(const char* listName, const std::vector<uint8_t>& state) override {
        states.push_back({listName, std::string(state.begin(), state.end())});
    }
    // The values are copied because the pointer is only known to be valid during the call.
    // Returning true tells the list that the table was accepted.
    bool setParameterTable(int32_t parameter, const float* values, std::size_t count) override {
        tables.push_back({parameter, std::vector<float>(values, values + count)});
        return true;
    }
    // Nothing is loaded here. The count lets a test show that a list did not take the route
    // through the engine.
    bool loadPresetIntoEngine(const fs::path&, std::string&) override {
        ++engineLoads;
        return true;
    }
    // Only the name is kept, since the tests ask whether a text was written at all and not what it
    // said.
    bool setCoreText(const char* name, const std::string&) override {
        coreTextsWritten.emplace_back(name);
        return true;
    }

    std::vector<std::pair<std::string, std::string>> states;
    std::vector<std::pair<int32_t, std::vector<float>>> tables;
    std::vector<std::string> coreTextsWritten;
    int engineLoads = 0;
};

// Binary mode prevents newline translation, which would make the comparison with the handed-on
// bytes fail on some platforms. A file that cannot be opened gives an empty string, not an error.
std::string wholeFixture(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ModulePresetListLoad, AModuleListHandsItsModuleTheWholeFileWhateverItsExtension) {
    for (const char* file : {"Echo.h2p", "vstpreset/Echo.vstpreset"}) {
        SCOPED_TRACE(file);
        LoadRecordingOwner owner;
        // The third argument, "Delay", is the name that comes back with the state below. The short
        // name "Dly" does not.
        ModulePresetList list(&owner, "Wendelgram", "Delay", "Dly", PresetListKind::module);
        EXPECT_TRUE(list.loadFile(kLoadFormats / file));
        // This has to be an ASSERT, because the next lines index the first entry and must not run
        // on an empty list.
        ASSERT_EQ(owner.states.size(), 1u);
        EXPECT_EQ(owner.states[0].first, "Delay");
        EXPECT_EQ(owner.states[0].second, wholeFixture(kLoadFormats / file));
        EXPECT_EQ(owner.engineLoads, 0);
        EXPECT_TRUE(owner.coreTextsWritten.empty()) << "only the plug-in's lists name the file in the engine";
    }
}

TEST(ModulePresetListLoad, TuningLinesWithANegativeNoteOrAValueThatIsNoNumberAreIgnored) {
    LoadRecordingOwner owner;
    ModulePresetList list(&owner, "Wendelgram", "Tuning", "Tuning", PresetListKind::tuning);
    // The 7 is only a marker: the same number must come back as the parameter of the table.
    list.setTuneParameter(7);
    ASSERT_TRUE(list.loadFile(kLoadFormats / "tuning" / "hostile.tun"));
    ASSERT_EQ(owner.tables.size(), 1u);
    EXPECT_EQ(owner.tables[0].first, 7);
    const std::vector<float>& table = owner.tables[0].second;
    ASSERT_EQ(table.size(), 128u);
    for (std::size_t note = 0; note < table.size(); ++note) {
        // Only note 69 is retuned, to 69.5. Any other note is expected at its own number, for
        // example 60 at 60.0, so an ignored line that took effect after all would show as an entry
        // off its number.
        const float expected = note == 69 ? 69.5f : static_cast<float>(note);
        EXPECT_FLOAT_EQ(table[note], expected) << "note " << note;
    }
}

TEST(ModulePresetListLoad, ATuningListWithoutTuneParameterLoadsNothing) {
    LoadRecordingOwner owner;
    ModulePresetList list(&owner, "Wendelgram", "Tuning", "Tuning", PresetListKind::tuning);
    // The capture is created before the load, so that the message falls within its lifetime.
    LogCapture log;
    EXPECT_FALSE(list.loadFile(kLoadFormats / "tuning" / "both-sections.tun"));
    EXPECT_TRUE(log.contains("Error can't load tuning: Tune Parameter ID not set."));
    EXPECT_TRUE(owner.tables.empty());
}

// A path that exists but cannot be read as a file (a folder) is logged with the reason; nothing is handed
// on. A list of a kind that loads nothing does not look at the file at all.
TEST(ModulePresetListLoad, WhatCannotBeReadOrHasNoLoaderLoadsNothing) {
    struct Case {
        PresetListKind kind;
        fs::path file;
        const char* logged;
    };
    // The first two cases pass a folder as the file. The third passes an existing preset file with
    // a kind made from the bare number 3, so there the refusal comes from the kind and not from
    // the path.
    const Case cases[] = {
        {PresetListKind::module, kLoadFormats / "tuning", "Error while loading '"},
        {PresetListKind::tuning, kLoadFormats / "tuning", "Error while loading '"},
        {static_cast<PresetListKind>(3), kLoadFormats / "Echo.h2p", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        LoadRecordingOwner owner;
        ModulePresetList list(&owner, "Wendelgram", "Tuning", "Tuning", c.kind);
        // With the parameter set, the tuning case gets past the check for a missing ID and fails
        // on the file itself.
        list.setTuneParameter(7);
        LogCapture log;
        EXPECT_FALSE(list.loadFile(c.file));
        EXPECT_TRUE(log.contains(c.logged)) << log.messages();
        EXPECT_TRUE(owner.states.empty());
        EXPECT_TRUE(owner.tables.empty());
        EXPECT_EQ(owner.engineLoads, 0);
        EXPECT_TRUE(owner.boxes.empty());
    }
}

} // namespace
