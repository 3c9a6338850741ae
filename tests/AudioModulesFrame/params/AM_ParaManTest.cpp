/*
 * Checks the parameter manager from its first declared records to the stored states and host
 * numbering built on them. Tests that construct a manager directly read its records as declared;
 * those using an engaged instance see ranges, defaults and indexes after set-up has adjusted them.
 * Expectations live in tables, and most failures print the name of the row concerned. Engine
 * settings such as bus width, preferences and the editor switch are changed before set-up, because
 * the results depend on them. Later tests cover the text and binary states, published numbering,
 * set-up repairs and finally look-up by module and parameter name.
 */
#include "AudioModulesFrame/params/AM_ParaMan.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/ParaManInstance.h"

namespace {

using Fixed = AM_ParaMan::Fixed;

// One expected record, written as raw numbers rather than through the production enums and flag
// names, so renumbering a kind or a flag bit makes a row fail instead of moving both sides
// together.
struct CoreRow {
    const char* shortName;
    const char* longName;
    int32_t type;
    float minimum;
    float maximum;
    float defaultValue;
    // The whole word is compared, so adding one extra flag to a core parameter fails its row.
    uint32_t flags;
};

// The fixed core parameters as the host, presets and skins know them.
const CoreRow kExpectedFixed[] = {
    {"SBase", "SwingBase", 0, 0, 23, 4, 0},
    {"Swing", "Swing", 1, 0, 100, 0, 0x3},
    {"SLite", "Swing Light", 3, 0, 1, 0, 0},
    {"STrig", "SwingTrigger", 0, 0, 1, 1, 0x1000000},
    {"SelMod", "SelectModule", 0, 0, 1000, 0, 0x1000100},
    {"PForm", "PatchFormat", 0, 0, 3, 1, 0x21000100},
    {"PComp", "PatchCompression", 0, 0, 1, 0, 0x21000100},
    {"PName", "PatchNamed", 0, 0, 1, 1, 0x1000100},
    {"PFold", "PatchFolder", 1540, 0, 256, 0, 0x8000000},
    {"PFile", "PatchFileName", 1540, 0, 64, 0, 0x8000080},
    {"GFile", "GUI FileName", 1540, 0, 64, 0, 0x28008000},
    {"GScale", "GUI Scale", 0, -3, 10, 0, 0x21008000},
    {"MetaA", "MetaA", 1540, 0, 128, 0, 0x100},
    {"MetaD", "MetaD", 1540, 0, 512, 0, 0x100},
    {"MetaH", "MetaH", 1540, 0, 512, 0, 0x100},
    {"ChLay", "Channel Layout", 0, 0, 8, 0, 0x1008000},
    {"SurrO", "Surround Options", 0, 0, 2, 1, 0x1008000},
    {"Levels", "Levels", 260, 0, 16, 1, 0x400},
    {"MidiLed", "Midi Activity", 3, 0, 1, 0, 0},
    {"ChanMet", "ChanMet", 3, 0, 9, 0, 0},
    {"Rev", "Revision", 0, 12092, 12092, 12092, 0},
    {"LED", "LED Colour", 1, 0, 1, 0, 0x1000001},
    {"PAGE", "PAGE", 0, 0, 128, 0, 0x1008080},
    {"MidiL", "MIDI Learn", 0, 0, 7, 1, 0x1000100},
    {"MidiT", "MIDI Type", 0, 0, 3, 2, 0x1000100},
    {"MidiC", "MIDI Learn Cmd", 4, 0, 8, 1, 0x1001180},
    {"PagesOn", "Display PAGES", 0, 0, 1, 0, 0x1008000},
    {"UI_op", "GUI opens", 0, 0, 100, 0, 0x1009000},
    {"inVU", "input VU", 3, -100, 6, 0, 0},
    {"inPeak", "input Peak", 3, -100, 6, 0, 0},
    {"outVU", "output VU", 3, -100, 6, 0, 0},
    {"outPeak", "output Peak", 3, -100, 6, 0, 0},
    {"MidiA", "Midi A param", 1540, 0, 256, 0, 0},
    {"MidiP", "Midi P param", 1540, 0, 128, 0, 0},
    {"updCplx", "update complex", 4, 0, sizeof(void*), 0, 0x100},
    {"CPU", "CPU Load", 3, 0, 100, 0, 0},
    {"MetaCat", "MetaCatebories", 1540, 0, 512, 0, 0x100},
    {"MetaF", "MetaFeatures", 1540, 0, 512, 0, 0x100},
    {"MetaCha", "MetaCharacter", 1540, 0, 512, 0, 0x100},
    {"0Instnc", "Do Not Save Instance", 0, 0, 1, 0, 0x1000100},
    {"outDtd", "outDated", 3, 0, 1, 0, 0},
    {"DFold", "Display Folder", 1540, 0, 256, 0, 0x8000000},
    {"API", "Plugin API", 0, 0, 0, 0, 0x100},
    {"Arch", "Architecture", 0, 0, 0, 0, 0x100},
    {"CtrlA", "Control A", 0, 0, 128, 2, 0x1008080},
    {"CtrlB", "Control B", 0, 0, 128, 11, 0x1008080},
    {"MetaB", "MetaBank", 1540, 0, 128, 0, 0x100},
};

// Floats are compared exactly, which works because the records should hold these same constants
// unrounded.
void expectRow(const ParamInfo* info, const CoreRow& row) {
    // A fatal assertion leaves only this helper, not the calling test. A null record is therefore
    // reported once, and a loop in the caller goes on to the next row.
    ASSERT_NE(info, nullptr) << row.shortName;
    EXPECT_STREQ(info->shortName, row.shortName);
    EXPECT_STREQ(info->longName, row.longName) << row.shortName;
    EXPECT_EQ(info->type, row.type) << row.shortName;
    EXPECT_EQ(info->minValue, row.minimum) << row.shortName;
    EXPECT_EQ(info->maxValue, row.maximum) << row.shortName;
    EXPECT_EQ(info->defaultValue, row.defaultValue) << row.shortName;
    EXPECT_EQ(info->flags, row.flags) << row.shortName;
}

TEST(ParaManCore, ProductManagerDeclaresUsageMetersAndFixedParameters) {
    TestParaManEngine engine;
    // Must be set before the manager is constructed. The expected table gives "ChLay" a maximum of
    // 8 and "SurrO" a maximum of 2, while a bus of two channels yields 0 for both.
    engine.description.channelsPerBus = 4;
    AM_ParaMan manager(engine, 0, 0, 0);
    // No controllers or matrix rows are requested, which leaves 2 usage meters and 47 fixed
    // records: 2 + 47 = 49.
    ASSERT_EQ(manager.getNumParameters(false), 49);
    expectRow(manager.getParameterInfo(0), {"ModU1", "Mod usage1", 3, 1, 2, 1, 0});
    expectRow(manager.getParameterInfo(1), {"ModU2", "Mod usage2", 3, 1, 2, 1, 0});
    // The two meters hold indexes 0 and 1, so fixed parameter k sits at 2 + k. The table order
    // must match the order of the Fixed enum, since other tests turn an enum value into an index
    // in the same way.
    for (int32_t k = 0; k < AM_ParaMan::kNumFixedParameters; ++k)
        expectRow(manager.getParameterInfo(2 + k), kExpectedFixed[k]);
    // Valid indexes run from 0 to 48. One past the end and a negative index both give null instead
    // of a record.
    EXPECT_EQ(manager.getParameterInfo(49), nullptr);
    EXPECT_EQ(manager.getParameterInfo(-1), nullptr);
    EXPECT_STREQ(manager.getName(), "PCore: Core");
    EXPECT_STREQ(manager.shortName, "PCore");
    EXPECT_NE(manager.flags & kTypeAudioMetaProcess, 0);
    EXPECT_STREQ(manager.getPresetFileName(), "initialize.h2p");
}

TEST(ParaManCore, XYAndMatrixRecordsFollowInOrder) {
    TestParaManEngine engine;
    // The total is 73 records. The groups start at 0 (controllers), 2 (targets), 14 (meters), 16
    // (matrix) and 26 (fixed), and the index numbers below follow from these starts.
    AM_ParaMan manager(engine, 2, 2, 2);
    // 2 controllers, 2 x 2 x 3 target records, 2 meters, 2 x 5 matrix records, 47 fixed.
    ASSERT_EQ(manager.getNumParameters(false), 2 + 12 + 2 + 10 + 47);
    expectRow(manager.getParameterInfo(0), {"X_1", "X1", 2, -100, 100, 0, 0x7});
    expectRow(manager.getParameterInfo(1), {"Y_1", "Y1", 2, -100, 100, 0, 0x7});
    // Three records per target: the target itself and its two end amounts. The X axis lists all
    // its targets before the Y axis starts, and the names change from Right/Left to Up/Down with
    // the axis.
    const CoreRow targets[] = {
        {"MT11", "XY1 TargetX1", 5, -1, 0, -1, 0x10080},
        {"ML11", "XY1 Right1", 1, -100, 100, 50, 0x1000081},
        {"MR11", "XY1 Left1", 1, -100, 100, -50, 0x1000081},
        {"MT12", "XY1 TargetX2", 5, -1, 0, -1, 0x10080},
        {"ML12", "XY1 Right2", 1, -100, 100, 50, 0x1000081},
        {"MR12", "XY1 Left2", 1, -100, 100, -50, 0x1000081},
        {"MT21", "XY1 TargetY1", 5, -1, 0, -1, 0x10080},
        {"ML21", "XY1 Up1", 1, -100, 100, 50, 0x1000081},
        {"MR21", "XY1 Down1", 1, -100, 100, -50, 0x1000081},
        {"MT22", "XY1 TargetY2", 5, -1, 0, -1, 0x10080},
        {"ML22", "XY1 Up2", 1, -100, 100, 50, 0x1000081},
        {"MR22", "XY1 Down2", 1, -100, 100, -50, 0x1000081},
    };
    for (int32_t k = 0; k < 12; ++k)
        expectRow(manager.getParameterInfo(2 + k), targets[k]);
    // 2 controllers + 12 target records = 14, the first meter.
    expectRow(manager.getParameterInfo(14), {"ModU1", "Mod usage1", 3, 1, 2, 1, 0});
    // Only the second matrix row is listed, which also proves that the row number reaches both the
    // short and the long names.
    const CoreRow matrix[] = {
        {"MMT2", "Matrix2 Target", 5, -1, 0, -1, 0x10080}, {"MMS2", "Matrix2 Source", 0, 0, 0, 0, 0x14},
        {"MMD2", "Matrix2 Depth", 1, -100, 100, 0, 0x7},   {"MMVS2", "Matrix2 ViaSrc", 0, 0, 0, 0, 0x14},
        {"MMVD2", "Matrix2 Via", 1, -100, 100, 0, 0x7},
    };
    // The first matrix row fills 16 to 20, so the second starts at 16 + 5 = 21.
    for (int32_t k = 0; k < 5; ++k)
        expectRow(manager.getParameterInfo(21 + k), matrix[k]);
    // Each source names the depth that belongs to it: 22 is "MMS2" and 24 is "MMVS2". The link
    // goes one way, so the depth at 23 has an empty partner name.
    EXPECT_STREQ(manager.getParameterInfo(22)->partnerName, "MMD2");
    EXPECT_STREQ(manager.getParameterInfo(24)->partnerName, "MMVD2");
    EXPECT_STREQ(manager.getParameterInfo(23)->partnerName, "");
    // 21 + 5 = 26, so the fixed block follows directly after the last matrix record.
    expectRow(manager.getParameterInfo(26), kExpectedFixed[0]);
}

TEST(ParaManCore, ChannelLayoutRecordsFollowHostAndBusWidth) {
    struct Case {
        const char* host;
        int32_t channels;
        float layoutMaximum;
        float layoutDefault;
        float surroundMaximum;
        float surroundDefault;
    };
    // The wide bus opens up both choices, and the host then alters only the layout default: 2 for
    // "Live" against 0 for "Cubase". On two channels the ranges collapse to 0..0 and the host no
    // longer matters.
    const Case cases[] = {
        {"Cubase", 6, 8, 0, 2, 1},
        {"Live", 6, 8, 2, 2, 1},
        {"Live", 2, 0, 0, 0, 0},
        {"Reaper", 2, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TestParaManEngine engine;
        engine.hostName = c.host;
        engine.description.channelsPerBus = c.channels;
        AM_ParaMan manager(engine, 0, 0, 0);
        // The offset of 2 skips the usage meters, as no controllers or matrix rows are requested.
        // The record is copied, and an index without a record would dereference null here.
        const ParamInfo layout = *manager.getParameterInfo(2 + static_cast<int32_t>(Fixed::ChannelLayout));
        const ParamInfo surround =
            *manager.getParameterInfo(2 + static_cast<int32_t>(Fixed::SurroundOptions));
        EXPECT_EQ(layout.maxValue, c.layoutMaximum) << c.host << c.channels;
        EXPECT_EQ(layout.defaultValue, c.layoutDefault) << c.host << c.channels;
        EXPECT_EQ(surround.maxValue, c.surroundMaximum) << c.host << c.channels;
        EXPECT_EQ(surround.defaultValue, c.surroundDefault) << c.host << c.channels;
    }
}

TEST(ParaManCore, ValueListsOfCoreParameters) {
    // The engine is configured through the constructor's callback here, whereas other tests change
    // engine fields between construction and engage().
    ParaManInstance instance(0, 0, 0, [](TestParaManEngine& engine) { engine.pluginApi = "AUv2"; });
    instance.engage();
    AM_ParaMan& manager = *instance.manager;
    struct Case {
        Fixed which;
        int32_t count;
        int32_t row;
        // Null marks a parameter without a value list; its expected count is then 0 and no row is
        // read.
        const char* text;
    };
    const Case cases[] = {
        {Fixed::SwingBase, 24, 4, "1/4"},
        {Fixed::SwingBase, 24, 23, "8/1"},
        {Fixed::PatchFormat, 4, 2, "h2p extended"},
        {Fixed::PatchCompression, 2, 1, "active only"},
        {Fixed::ChannelLayout, 9, 8, "mono-surround"},
        {Fixed::SurroundOptions, 3, 2, "dry c + lfe"},
        {Fixed::MidiLearn, 8, 7, "fineSelected"},
        {Fixed::Architecture, 1, 0, "Linux x86-64"},
        {Fixed::ControlA, 120, 0, "None"},
        {Fixed::ControlA, 120, 1, "CC 1 Mod Wheel"},
        {Fixed::ControlB, 120, 119, "CC 119"},
        {Fixed::Swing, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        const AM_Name32* list = nullptr;
        // The count must be fatal when wrong, because the row index below relies on the list being
        // at least that long.
        ASSERT_EQ(manager.getValueStrings(instance.fixed(c.which), &list), c.count) << c.text;
        if (c.text != nullptr) {
            EXPECT_STREQ(list[c.row].text, c.text);
        }
    }
    const AM_Name32* api = nullptr;
    // The list has a single entry that depends on the engine: "AUv2" is shown as "AU".
    ASSERT_EQ(manager.getValueStrings(instance.fixed(Fixed::PluginApi), &api), 1);
    EXPECT_STREQ(api[0].text, "AU");
    // Both controls are declared with a maximum of 128. Set-up lowers this to the last list row:
    // 120 entries, "None" at 0 and "CC 119" at 119.
    EXPECT_EQ(manager.getParamInfo(instance.fixed(Fixed::ControlA))->maxValue, 119.0f);
    EXPECT_EQ(manager.getParamInfo(instance.fixed(Fixed::ControlB))->maxValue, 119.0f);
}

TEST(ParaManCore, ControlDefaultsComeFromThePreferences) {
    ParaManInstance instance;
    // Has to precede engage(), which reads the preference. Only Control B gets an entry, so
    // Control A shows what happens without one: it keeps its declared 2.
    instance.engine.preferences["Control B Default"] = 64;
    instance.engage();
    EXPECT_EQ(instance.value(instance.fixed(Fixed::ControlA)), 2.0f);
    EXPECT_EQ(instance.value(instance.fixed(Fixed::ControlB)), 64.0f);
    // The record's default moves from 11 to 64 as well, not just the current value.
    EXPECT_EQ(instance.manager->getParamInfo(instance.fixed(Fixed::ControlB))->defaultValue, 64.0f);
}

TEST(ParaManCore, ChannelLayoutStartsAtStereoUnlessEditorEngine) {
    for (const bool editor : {false, true}) {
        ParaManInstance instance;
        instance.engine.editorEngine = editor;
        // On two channels the layout range is 0..0, so a start value of 2 needs the wider bus.
        instance.engine.description.channelsPerBus = 6;
        instance.engage();
        // The shared context must agree with the parameter's value, so both are checked.
        EXPECT_EQ(instance.ctx->channelLayout, editor ? 0 : 2);
        EXPECT_EQ(instance.value(instance.fixed(Fixed::ChannelLayout)), editor ? 0.0f : 2.0f);
    }
}

// ---------------------------------------------------------------------------------------------------------
// What stored states, preset files and hosts rely on in the core parameters, checked through what the
// manager writes, publishes and lists rather than through its records' flag words.

// How a core parameter travels with the instance's state.
enum class Saved {
    Always,      // in the state text and in the binary state
    WithInstance // in the state text unless "Do Not Save Instance" is on; never in the binary state
};

struct SavedFact {
    const char* shortName;
    float minimum;
    float maximum;
    float defaultValue;
    Saved saved;
};

// The core parameters that states hold, with the ranges and defaults (after set-up, on a bus of six
// channels) that stored values are read against. Every other core parameter stays out of every state.
const SavedFact kSavedCoreFacts[] = {
    {"SBase", 0, 23, 4, Saved::Always},
    {"Swing", 0, 100, 0, Saved::Always},
    {"STrig", 0, 1, 1, Saved::Always},
    {"PFold", 0, 256, 0, Saved::Always},
    {"PFile", 0, 64, 0, Saved::Always},
    {"GFile", 0, 64, 0, Saved::WithInstance},
    {"GScale", -3, 10, 0, Saved::WithInstance},
    {"ChLay", 0, 8, 0, Saved::WithInstance},
    {"SurrO", 0, 2, 1, Saved::WithInstance},
    {"Rev", 12092, 12092, 12092, Saved::Always},
    {"LED", 0, 1, 0, Saved::Always},
    {"PAGE", 0, 128, 0, Saved::WithInstance},
    {"PagesOn", 0, 1, 0, Saved::WithInstance},
    {"UI_op", 0, 100, 0, Saved::WithInstance},
    {"MidiA", 0, 256, 0, Saved::Always},
    {"MidiP", 0, 128, 0, Saved::Always},
    {"DFold", 0, 256, 0, Saved::Always},
    {"CtrlA", 0, 119, 2, Saved::WithInstance},
    {"CtrlB", 0, 119, 11, Saved::WithInstance},
};

// An engaged instance on a bus of six channels, so that the channel-layout parameters have their choices.
// The editor's engine keeps "Channel Layout" at its declared default.
struct SixChannelInstance {
    ParaManInstance instance;
    // Binds to the manager that already exists once the instance is constructed. It must stay
    // declared after the instance, since members are initialised in declaration order.
    AM_ParaMan& manager = *instance.manager;

    SixChannelInstance() {
        instance.engine.editorEngine = true;
        instance.engine.description.channelsPerBus = 6;
        instance.engage();
    }

    // Goes through the enum and the real index of each record, so it works wherever the core
    // module starts. Returns null when no fixed parameter has that name; the usage meters are not
    // searched.
    const ParamInfo* core(const char* shortName) {
        for (int32_t k = 0; k < AM_ParaMan::kNumFixedParameters; ++k) {
            const ParamInfo* info = manager.getParamInfo(instance.fixed(static_cast<Fixed>(k)));
            if (std::strcmp(info->shortName, shortName) == 0) return info;
        }
        return nullptr;
    }

    // The "name=value" lines of module "PCore" in the state text.
    std::map<std::string, std::string> stateTextLines() {
        int32_t size = 0;
        const std::string text = manager.getStateInfo(&size, 0, nullptr);
        std::map<std::string, std::string> lines;
        // The newline in the search text keeps a module whose name merely begins with "PCore" from
        // matching.
        std::size_t at = text.find("#cm=PCore\n");
        if (at == std::string::npos) return lines;
        // Starts after the header line and stops at the next line beginning with '#', at an empty
        // line or at the end of the text.
        for (at = text.find('\n', at) + 1; at < text.size() && text[at] != '#' && text[at] != '\n';) {
            // A last line without a newline makes find() return npos, the largest size_t, so the
            // minimum becomes the text size. Stepping to end + 1 then ends the loop.
            const std::size_t end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            const std::size_t equals = line.find('=');
            // "Swing=0" becomes key "Swing" with value "0". A line without '=' is kept whole as a
            // key with an empty value, so it still shows up as unexpected in the caller's check.
            lines[line.substr(0, equals)] = equals == std::string::npos ? "" : line.substr(equals + 1);
            at = end + 1;
        }
        return lines;
    }

    // The short names of the core parameters in the binary state.
    std::set<std::string> binaryStateNames() {
        int32_t size = 0;
        const uint8_t* data = manager.getBinaryState(&size);
        std::set<std::string> names;
        // Each entry is a two-byte payload length, a two-byte parameter index and the payload. The
        // bound ensures that a complete header is left before it is read.
        for (int32_t at = 0; at + 4 <= size;) {
            uint16_t length = 0;
            uint16_t id = 0;
            // Copied with memcpy, so the data pointer needs no particular alignment; the bytes are
            // read in the machine's own order.
            std::memcpy(&length, data + at, 2);
            std::memcpy(&id, data + at + 2, 2);
            // A zero length marks the end of the entries, even if bytes remain.
            if (length == 0) break;
            const ParamInfo* info = manager.getParamInfo(id);
            // The state covers other modules too, so only entries belonging to the manager's own
            // module are collected.
            if (info != nullptr && info->moduleIndex == manager.moduleIndex) names.insert(info->shortName);
            // Payloads are padded to a multiple of four, while the length field holds the unpadded
            // size. A length of 5 takes 8 bytes, so the step is 4 + 8 = 12.
            at += 4 + ((length + 3) & ~3);
        }
        return names;
    }
};

// Looks at records after set-up, which is why "CtrlA" and "CtrlB" end at 119 here and at 128 in
// the table of declared records.
TEST(ParaManCoreFacts, SavedCoreParametersKeepTheirRangesAndDefaults) {
    SixChannelInstance instance;
    for (const SavedFact& fact : kSavedCoreFacts) {
        const ParamInfo* info = instance.core(fact.shortName);
        ASSERT_NE(info, nullptr) << fact.shortName;
        EXPECT_EQ(info->minValue, fact.minimum) << fact.shortName;
        EXPECT_EQ(info->maxValue, fact.maximum) << fact.shortName;
        EXPECT_EQ(info->defaultValue, fact.defaultValue) << fact.shortName;
    }
}

TEST(ParaManCoreFacts, TheStateTextHoldsExactlyTheSavedCoreParametersAtTheirDefaults) {
    for (const bool withoutInstance : {false, true}) {
        // A fresh instance for each setting, so nothing carries over from the pass before.
        SixChannelInstance instance;
        // Must come before the state text is requested, because the switch decides which lines are
        // written.
        instance.manager.setParam(instance.instance.fixed(Fixed::DoNotSaveInstance), withoutInstance ? 1 : 0,
                                  44100, true);
        std::map<std::string, std::string> lines = instance.stateTextLines();
        for (const SavedFact& fact : kSavedCoreFacts) {
            // With the switch on, "GScale" must be absent while "Swing" must still be present;
            // with it off, both are expected.
            const bool expected = fact.saved == Saved::Always || !withoutInstance;
            const auto line = lines.find(fact.shortName);
            ASSERT_EQ(line != lines.end(), expected)
                << fact.shortName << " without instance " << withoutInstance;
            if (!expected) continue;
            // Text parameters write the number of their chunk; the others their value.
            if (instance.core(fact.shortName)->kind() != ParamKind::Complex) {
                EXPECT_EQ(std::stof(line->second), fact.defaultValue) << fact.shortName;
            }
            // Removing each accounted line leaves only those that no table row explains. The loop
            // below reports them by name, which makes the check exact in both directions.
            lines.erase(line);
        }
        for (const auto& [name, value] : lines)
            ADD_FAILURE() << name << "=" << value << " is written, but states never hold it";
    }
}

TEST(ParaManCoreFacts, TheBinaryStateHoldsTheAlwaysSavedCoreParameters) {
    SixChannelInstance instance;
    std::set<std::string> expected;
    for (const SavedFact& fact : kSavedCoreFacts)
        if (fact.saved == Saved::Always) expected.insert(fact.shortName);
    // Comparing whole sets catches a missing parameter as well as one that should not be there.
    EXPECT_EQ(instance.binaryStateNames(), expected);
}

TEST(ParaManCoreFacts, HostsSeeTheXYControllersAndMatrixSourcesAndDepthsOnly) {
    ParaManInstance instance(2, 1, 1);
    instance.engage();
    AM_ParaMan& manager = *instance.manager;
    // Order matters, as the position is the number a host uses. The XY target records and "MMT1"
    // exist in this manager too, but must not be published.
    const std::vector<std::string> expected = {"X_1", "Y_1", "MMS1", "MMD1", "MMVS1", "MMVD1"};
    std::vector<std::string> published;
    for (int32_t n = 0; n < manager.getNumPublished(); ++n)
        published.emplace_back(manager.getParamInfo(manager.getPublishedToInternalTable()[n])->shortName);
    EXPECT_EQ(published, expected);
}

TEST(ParaManCoreFacts, EveryNamedCoreValueHasOneNamePerStep) {
    SixChannelInstance instance;
    // "MidiT" has the range 0..3 but is deliberately not in this set: a range alone does not imply
    // a list of names.
    const std::set<std::string> named = {"SBase", "PForm", "PComp", "ChLay", "SurrO",
                                         "MidiL", "API",   "Arch",  "CtrlA", "CtrlB"};
    std::set<std::string> found;
    for (int32_t k = 0; k < AM_ParaMan::kNumFixedParameters; ++k) {
        const int32_t index = instance.instance.fixed(static_cast<Fixed>(k));
        const ParamInfo* info = instance.manager.getParamInfo(index);
        const AM_Name32* names = nullptr;
        const int32_t count = instance.manager.getValueStrings(index, &names);
        // Parameters without names are skipped here; the set comparison at the end notices if one
        // of the expected lists has vanished.
        if (count == 0) continue;
        found.insert(info->shortName);
        ASSERT_NE(names, nullptr) << info->shortName;
        // Both ends of the range count: "SBase" with 0..23 needs 24 names, and "API" with 0..0
        // needs one.
        EXPECT_EQ(count, static_cast<int32_t>(info->maxValue - info->minValue) + 1) << info->shortName;
        for (int32_t n = 0; n < count; ++n)
            EXPECT_NE(names[n].text[0], '\0') << info->shortName << " value " << n;
    }
    EXPECT_EQ(found, named);
}

// ---------------------------------------------------------------------------------------------------------
// Set-up and numbering

TEST(ParaManSetup, CopiesEveryDescriptionAndNumbersThePublishedOnes) {
    ParaManInstance instance;
    // Bit 0x4 separates the published parameters here: 0x7, 0xF and 0x4 contain it, while "Mode"
    // with 0 does not.
    instance.root->declare(ParamInfo("Out", "Output", ParamKind::Continuous, 0, 200, 100), 0x7);
    TestModule* delay = instance.addModule("Delay: Delay");
    TestModule* lfo = instance.addModule("LFO: LFO");
    ParamInfo time("Time", "Delay Time", ParamKind::Continuous, 0, 2000, 250);
    time.revision = 2000;
    delay->declare(time, 0xF);
    delay->declare(ParamInfo("Mode", "Mode", ParamKind::Integer, 0, 3, 1), 0);
    ParamInfo mix("Mix", "Mix", ParamKind::Continuous, 0, 100, 50);
    mix.revision = 1500;
    delay->declare(mix, 0x4);
    lfo->declare(ParamInfo("Rate", "LFO Rate", ParamKind::Continuous, 0, 10, 1), 0x4);
    instance.engage();
    AM_ParaMan& manager = *instance.manager;

    // The 2 usage meters plus the 47 fixed parameters.
    const int32_t core = 49;
    // Root, manager, "Delay" and "LFO" follow one another, giving 1 + 49 + 3 + 1 = 54 parameters.
    // "Delay" starts at 50 and "LFO" at 53.
    ASSERT_EQ(manager.getNumParams(), 1 + core + 3 + 1);
    EXPECT_EQ(instance.root->firstParameterIndex, 0);
    EXPECT_EQ(manager.firstParameterIndex, 1);
    EXPECT_EQ(delay->firstParameterIndex, 1 + core);
    EXPECT_EQ(lfo->firstParameterIndex, 1 + core + 3);
    for (int32_t i = 0; i < manager.getNumParams(); ++i)
        EXPECT_EQ(manager.getParamInfo(i)->ParamID, i);

    const ParamInfo* timeRecord = manager.getParamInfo(delay->firstParameterIndex);
    EXPECT_STREQ(timeRecord->longName, "Delay Time");
    EXPECT_EQ(timeRecord->moduleIndex, delay->moduleIndex);
    EXPECT_EQ(timeRecord->localIndex, 0);
    // The manager must write straight to the module's own storage, not to a copy.
    EXPECT_EQ(manager.getParameterDestination(delay->firstParameterIndex), delay->getParameterPointer(0));

    // Revision 0 ("Output", "LFO Rate") first in table order, then 1500 ("Mix"), then 2000 ("Delay Time").
    const int32_t expected[] = {0, lfo->firstParameterIndex, delay->firstParameterIndex + 2,
                                delay->firstParameterIndex};
    ASSERT_EQ(manager.getNumPublished(), 4);
    for (int32_t published = 0; published < 4; ++published) {
        EXPECT_EQ(manager.getPublishedToInternalTable()[published], expected[published]);
        EXPECT_EQ(manager.getParamInfo(expected[published])->publishedIndex, published);
    }
    EXPECT_EQ(manager.getParamInfo(delay->firstParameterIndex + 1)->publishedIndex, -1);
    EXPECT_EQ(manager.getParamInfo(manager.firstParameterIndex)->publishedIndex, -1);
    // With true, the index is a published number: 2 is "Mix" at its default of 50. Number 4 lies
    // beyond the four published parameters and reads as 0.
    EXPECT_EQ(manager.getParam(2, true), 50.0f);
    EXPECT_EQ(manager.getParam(4, true), 0.0f);
}

TEST(ParaManSetup, EveryValueStartsAtItsDefault) {
    ParaManInstance instance;
    TestModule* module = instance.addModule("Mod: Module");
    module->declare(ParamInfo("F", "Float", ParamKind::Continuous, -10, 10, -2.5f));
    module->declare(ParamInfo("I", "Int", ParamKind::Integer, 0, 9, 7));
    // Declared with a maximum of 0, which set-up raises to the last parameter index, so a
    // reference can name any parameter; -1 remains below the indexes.
    module->declare(ParamInfo("R", "Ref", ParamKind::ParameterReference, -1, 0, -1));
    instance.engage();
    EXPECT_EQ(module->floatCell(0), -2.5f);
    // Integers and references are stored in int cells, continuous values in float cells, so each
    // must be read through the matching accessor.
    EXPECT_EQ(module->intCell(1), 7);
    EXPECT_EQ(module->intCell(2), -1);
    EXPECT_EQ(instance.manager->getParamInfo(instance.indexOf(module, 2))->maxValue,
              static_cast<float>(instance.manager->getNumParams() - 1));
    EXPECT_EQ(instance.value(instance.fixed(Fixed::SwingBase)), 4.0f);
    EXPECT_EQ(instance.ctx->swingBase, 4);
    EXPECT_EQ(instance.ctx->swingReferenceSet, 1);
    EXPECT_EQ(instance.value(instance.fixed(Fixed::Revision)), 12092.0f);
    EXPECT_EQ(instance.engine.journal.front(), "extras");
}

TEST(ParaManSetup, SetupFaultsAreLoggedAndRepaired) {
    ParaManInstance instance;
    TestModule* module = instance.addModule("Mod: Module");
    // The final false leaves the parameter without a destination pointer, while 0x2 asks for
    // smoothing, which needs one.
    module->declare(ParamInfo("Smooth", "Smooth", ParamKind::Continuous, 0, 1, 0), 0x2, false);
    module->declare(ParamInfo("Plain", "Plain", ParamKind::Continuous, 0, 1, 0));
    // Must exist before engage(), as the message is logged during set-up.
    LogCapture log;
    instance.engage();
    const int32_t smooth = instance.indexOf(module, 0);
    EXPECT_TRUE(log.contains("ALERT! Can't smooth " + std::to_string(smooth) + "/Smooth with NULL pointer"));
    // The parameter stays in the table and only loses its smoothing flag.
    EXPECT_EQ(instance.manager->getParamInfo(smooth)->flags & kParamFlagSmoothed, 0u);
}

TEST(ParaManSetup, ExtrasRunBeforeTheNumberingAndCustomTablesRenumber) {
    ParaManInstance instance;
    TestModule* module = instance.addModule("Mod: Module");
    module->declare(ParamInfo("A", "Alpha", ParamKind::Continuous, 0, 1, 0), 0x4);
    module->declare(ParamInfo("B", "Beta", ParamKind::Continuous, 0, 1, 0));
    // Runs inside engage(). "Beta" has no automatable flag until this point, so a published count
    // of 2 shows that numbering happens afterwards.
    instance.engine.extras = [&] {
        instance.manager->getParamInfo(instance.indexOf(module, 1))->flags |= kParamFlagAutomatable;
    };
    instance.engage();
    AM_ParaMan& manager = *instance.manager;
    ASSERT_EQ(manager.getNumPublished(), 2);

    struct Swap : AM_IPublishedParamTable {
        int32_t first;
        int32_t internal[2];
        int32_t getInternalIDFromPublished(int32_t published) override { return internal[published]; }
        // Null means the table offers no name; the parameter then keeps its own long name, as
        // "Alpha" does.
        const char* getPublishedName(int32_t published) override {
            return published == 0 ? "A very long published name that is cut" : nullptr;
        }
    } swap;
    swap.internal[0] = instance.indexOf(module, 1);
    swap.internal[1] = instance.indexOf(module, 0);
    // Despite its name, this call installs the table: it rewrites the published order, the
    // records' published indexes and their long names.
    manager.getInternalIDFromPublished(swap);
    EXPECT_EQ(manager.getPublishedToInternalTable()[0], instance.indexOf(module, 1));
    EXPECT_EQ(manager.getParamInfo(instance.indexOf(module, 1))->publishedIndex, 0);
    // The name is cut to 22 characters, and the trailing space stays.
    EXPECT_STREQ(manager.getParamInfo(instance.indexOf(module, 1))->longName, "A very long published ");
    EXPECT_STREQ(manager.getParamInfo(instance.indexOf(module, 0))->longName, "Alpha");
}

// ---------------------------------------------------------------------------------------------------------
// Look-up by name

TEST(ParaManLookup, ModulesByLongNameExactlyThenLoosely) {
    ParaManInstance instance;
    instance.addModule("Env: Env Follower");
    instance.addModule("Dly: Delay");
    instance.addModule("Dly2: Delay Line");
    instance.engage();
    AM_ParaMan& manager = *instance.manager;
    const auto index = [&](const char* name) {
        for (int32_t i = 0; i < instance.engine.getNumModules(); ++i)
            if (std::strcmp(instance.engine.modules[i].longName, name) == 0) return i;
        // Differs from the -1 that means "not found", so a misspelt name in the cases cannot pass
        // by accident.
        return -2;
    };
    struct Case {
        const char* text;
        int32_t expected;
    };
    // Exact names win first, then spaces and underscores are ignored and extra text at the end is
    // tolerated. "DelayLine" must still find "Delay Line" rather than "Delay", and "Env", only the
    // start of a long name, finds nothing.
    const Case cases[] = {
        {"Delay", index("Delay")},
        {"Delay Line", index("Delay Line")},
        {"DelayLine", index("Delay Line")},
        {"Env_Follower", index("Env Follower")},
        {"EnvFollower", index("Env Follower")},
        {"Env Follower Extra", index("Env Follower")},
        {"Core", index("Core")},
        {"Reverb", -1},
        {"Env", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.resolveModuleName(c.text), c.expected) << c.text;
    EXPECT_EQ(manager.resolveModuleName("Current"), -1);
    EXPECT_EQ(manager.resolveModuleName("Selected"), -1);
    // "Selected" follows this parameter's value directly as a module index; before it is set, the
    // result is -1.
    manager.setParam(instance.fixed(Fixed::SelectModule), 3, 0, true);
    EXPECT_EQ(manager.resolveModuleName("Selected"), 3);
}

TEST(ParaManLookup, ParametersWithinTheirModuleWrappingRound) {
    ParaManInstance instance;
    TestModule* module = instance.addModule("Mod: Module");
    module->declare(ParamInfo("Lo", "Low Gain", ParamKind::Continuous, 0, 1, 0));
    module->declare(ParamInfo("Hi", "High Gain", ParamKind::Continuous, 0, 1, 0));
    module->declare(ParamInfo("Lo2", "Low Gain", ParamKind::Continuous, 0, 1, 0));
    TestModule* other = instance.addModule("Oth: Other");
    other->declare(ParamInfo("Q", "Quality", ParamKind::Integer, 0, 1, 0));
    instance.engage();
    AM_ParaMan& manager = *instance.manager;
    const int32_t m = module->moduleIndex;
    // The calls below depend on their order, because each find moves the place where the next
    // search starts.
    EXPECT_EQ(manager.findParameterInModule(m, "High Gain"), instance.indexOf(module, 1));
    // The search starts at the last find, so the second "Low Gain" comes before the first.
    EXPECT_EQ(manager.findParameterInModule(m, "Low Gain"), instance.indexOf(module, 2));
    // The starting position is itself searched, so repeating a name returns the same parameter
    // instead of moving to the next duplicate.
    EXPECT_EQ(manager.findParameterInModule(m, "Low Gain"), instance.indexOf(module, 2));
    // The search starts at entry 2 and wraps round to reach entry 1; the underscore matches the
    // space.
    EXPECT_EQ(manager.findParameterInModule(m, "High_Gain"), instance.indexOf(module, 1));
    // The wrapping stays inside the given module, so a name that exists only in another one is not
    // found.
    EXPECT_EQ(manager.findParameterInModule(m, "Quality"), -1);
    EXPECT_EQ(manager.findParameterInModule(other->moduleIndex, "Quality"), instance.indexOf(other, 0));
    EXPECT_EQ(manager.findParameterInModule(99, "Quality"), -1);
    EXPECT_EQ(manager.findParameterInModule(manager.moduleIndex, "Revision"),
              instance.fixed(Fixed::Revision));
}

TEST(ParaManLookup, CompareTextN) {
    EXPECT_EQ(compareTextN("Delay", "Delay Time", 5), 0);
    EXPECT_EQ(compareTextN("Delay", "Delay", 10), 0);
    // The sixth character is the terminator in one text and a space in the other. The result is 1
    // for a difference, not a signed order as with strncmp.
    EXPECT_EQ(compareTextN("Delay", "Delay Time", 6), 1);
    EXPECT_EQ(compareTextN("Mix", "Max", 3), 1);
}

} // namespace
