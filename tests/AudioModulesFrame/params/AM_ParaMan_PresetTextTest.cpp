/*
 * Tests how a parameter manager saves its state as preset text and as binary entries, and how it
 * reads both back. TestTree builds a small two-module instance, and its prepare() moves values
 * away from their defaults so that a lost value shows. Output taken through writeState() or
 * binaryState() is split by readChunks() or entriesOf(), and input goes in through readState() or
 * setBinaryState(), often into a fresh tree whose own output is then compared with the first.
 * Modules and parameters are declared before engage(), and indexes are looked up after it. The
 * dump folder and its lookup function outlive a single tree, so the test that sets them clears
 * them again.
 */
#include "AudioModulesFrame/params/AM_ParaMan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/base/BinaryText.h"
#include "support/GoldenFile.h"
#include "support/LogCapture.h"
#include "support/ParaManInstance.h"
#include "support/TempFolder.h"

namespace {

using Fixed = AM_ParaMan::Fixed;

// One chunk of a decoded binary section.
struct Chunk {
    std::string magic;
    // Payload bytes only, without the 16 header bytes. It is signed, as in the section, so a
    // negative length can be recognised.
    int32_t size;
    float minimum;
    float defaultValue;
    std::string data;
};

// The text and size of one getStateInfo call.
struct State {
    std::string text; // up to the terminating zero
    int32_t size;
    std::string bytes; // all `size` bytes
};

// Copies the result twice, so a State does not depend on how long the returned pointer stays
// valid. The size starts at -1: if the call left it unset, building the second string with that
// huge length would throw instead of passing unnoticed.
State writeState(AM_ParaMan& manager, const char* firstLine = nullptr) {
    int32_t size = -1;
    const char* text = manager.getStateInfo(&size, 0, firstLine);
    return {text, size, std::string(text, static_cast<std::size_t>(size))};
}

// Decodes the binary section of `text` and splits it into chunks; fails the test when it cannot.
std::vector<Chunk> readChunks(const std::string& text) {
    // The section starts with the four dollar signs, then the decimal byte count of the decoded
    // data, a line feed, and the encoded characters.
    const std::size_t marker = text.find("$$$$");
    EXPECT_NE(marker, std::string::npos);
    if (marker == std::string::npos) return {};
    // Stays 0 when no number follows the marker, which gives an empty byte vector and no chunks on
    // top of the failed check.
    int32_t count = 0;
    EXPECT_EQ(std::sscanf(text.c_str() + marker + 4, "%d", &count), 1);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(count));
    const std::size_t encoded = text.find('\n', marker) + 1;
    EXPECT_TRUE(decodeBinaryText(bytes.data(), text.c_str() + encoded, count));
    std::vector<Chunk> chunks;
    // A header takes 16 bytes: magic, size, minimum and default, four bytes apiece. The loop stops
    // once fewer than 16 bytes are left.
    for (std::size_t at = 0; at + 16 <= bytes.size();) {
        Chunk chunk;
        chunk.magic.assign(reinterpret_cast<const char*>(&bytes[at]), 4);
        // Copied byte by byte because a chunk may start at an offset that is not aligned for an
        // int32_t or a float. The values are taken in the byte order of the machine running the
        // test.
        std::memcpy(&chunk.size, &bytes[at + 4], 4);
        std::memcpy(&chunk.minimum, &bytes[at + 8], 4);
        std::memcpy(&chunk.defaultValue, &bytes[at + 12], 4);
        // The sign is tested before the cast. A size of -1 would become the largest std::size_t,
        // the sum would wrap round to at + 15, and the second test would let it through.
        if (chunk.size < 0 || at + 16 + static_cast<std::size_t>(chunk.size) > bytes.size()) {
            ADD_FAILURE() << "chunk at " << at << " runs past the section";
            break;
        }
        chunk.data.assign(reinterpret_cast<const char*>(&bytes[at + 16]),
                          static_cast<std::size_t>(chunk.size));
        // Chunks follow one another without padding: the 24-byte table occupies 16 + 24 = 40
        // bytes, and the next header starts right there.
        at += 16 + static_cast<std::size_t>(chunk.size);
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

// The manager's own text parameters written as chunks 0 to 5: "PFold", "PFile", "GFile", "MidiA",
// "MidiP", "DFold".
constexpr int32_t kCoreChunks = 6;

// A small instance: an oscillator module with every kind of saved and unsaved parameter, and a modulator
// module with two sources (the second a voice modulator), a source selector and an instance setting.
struct TestTree {
    // Local indexes in the order of the declare calls in the constructor. They also index
    // valueLists and complexStorage, so a parameter inserted in one place must be inserted at the
    // same position in the other.
    enum OscParameter { Wave, Octave, Tune, Level, Meter, Hidden, Table, Label, Destination, Follow };
    enum ModParameter { Source, Rate };

    // Must stay above osc and mod: members are initialised in declaration order, and the
    // initialisers of both pointers call addModule() on it.
    ParaManInstance instance;
    TestModule* osc = instance.addModule("Osc12: Oscillator");
    TestModule* mod = instance.addModule("Mod: Modulator");

    TestTree() {
        // The arguments are the key used in the text, the longer name that format 2 puts in its
        // line comments, the kind, the minimum, the maximum and the default. Wave runs from 0 to 3
        // and starts at 1.
        osc->declare(ParamInfo("Wave", "Waveform", ParamKind::Integer, 0, 3, 1), 0x4000);
        // One name for each value from 0 to 3. The text holds the name instead of the number, so
        // value 2 is written as 'Square'.
        osc->valueLists[Wave] = {"Sine", "Saw", "Square", "Noise"};
        osc->declare(ParamInfo("Oct", "Octave", ParamKind::Integer, -2, 2, 0));
        // Three decimals on purpose: the text rounds the default to 0.13 while the binary state
        // keeps 0.126, so the tests can tell which path a value took.
        osc->declare(ParamInfo("Tune", "Fine Tune", ParamKind::Continuous, -12, 12, 0.126f));
        osc->declare(ParamInfo("Level", "Level", ParamKind::Continuous, 0, 1, 0.5f), kParamFlagSmoothed);
        osc->declare(ParamInfo("Meter", "Meter", ParamKind::Display, 0, 1, 0));
        osc->declare(ParamInfo("Hidden", "Hidden", ParamKind::Integer, 0, 1, 0), kParamFlagNotInPreset);
        // For a complex parameter the maximum is its size in bytes, which becomes the chunk's
        // size. The last argument says whether there is storage behind it; a test further down
        // passes false to get a parameter without data.
        osc->declareComplex(ParamInfo("Table", "Wave Table", kParamTypeComplexBinary, 0, 24, 0), 0, true);
        osc->declareComplex(ParamInfo("Label", "Label", kParamTypeComplexText, 0, 16, 0), 0, true);
        // A reference holds the manager-wide index of another parameter, or -1 for no target. Dest
        // is left at -1 and is written as none:assigned.
        osc->declare(ParamInfo("Dest", "Destination", ParamKind::ParameterReference, -1, 0, -1));
        osc->declare(ParamInfo("Follow", "Follow", ParamKind::ParameterReference, -1, 0, -1));
        // Gives the instance the sources Mod1 and Mod2. A selector value of 0 means none, 1 means
        // Mod1 and 2 means Mod2; the second also appears in the list of voice modulators.
        mod->provideSources({kSourceSelectable, kSourceSelectable | kSourceVoiceModulator});
        mod->declare(ParamInfo("Src", "Source", ParamKind::Integer, 0, 0, 0), kParamFlagModSource);
        // An instance setting behaves differently on each path: the text carries it until
        // DoNotSaveInstance is set, a text that does not name it leaves it as it was, and the
        // binary state omits it.
        mod->declare(ParamInfo("Rate", "Rate", ParamKind::Continuous, 0, 20, 1), kParamFlagInstanceSetting);
        instance.engage();
    }

    AM_ParaMan& manager() { return *instance.manager; }
    // Turns a local enum value into the manager-wide index that getParam() and setParam() take.
    // The two must not be mixed: complexStorage still needs the local one.
    int32_t oscIndex(int32_t local) const { return instance.indexOf(osc, local); }
    int32_t modIndex(int32_t local) const { return instance.indexOf(mod, local); }
    void set(int32_t index, float value) { manager().setParam(index, value, 44100, true); }
    void setFixed(Fixed which, float value) { set(instance.fixed(which), value); }
    void setText(Fixed which, const char* text) {
        manager().setParameterValueComplex(instance.fixed(which), text, 0);
    }
    // Reads the parameter's storage as zero-terminated text and returns a copy, so use it for the
    // text parameters only.
    std::string fixedText(Fixed which) {
        return static_cast<const char*>(manager().getParameterDestination(instance.fixed(which)));
    }

    // Values away from the defaults, a lock, complex data, meta texts and a patch version.
    void prepare() {
        set(oscIndex(Wave), 2);
        set(oscIndex(Octave), -1);
        set(oscIndex(Level), 0.75f);
        set(oscIndex(Follow), static_cast<float>(oscIndex(Tune)));
        set(modIndex(Source), 1);
        set(modIndex(Rate), 3.5f);
        // The command takes the manager-wide index as decimal text. Tune itself is not set here,
        // so it stays at 0.126 and the lock shows as a line of its own after Tune=0.13.
        manager().receiveCom("lock Parameter", std::to_string(oscIndex(Tune)).c_str());
        std::vector<char>& table = osc->complexStorage[Table];
        // The bytes run from 0 to 23 * 7 = 161. The first is zero and those from i = 19 (133) on
        // have the top bit set, so code that stops at a zero or mishandles the sign of a char is
        // caught.
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<char>(i * 7);
        // Fills 6 of the 16 bytes, terminator included; the chunk still carries the full 16.
        std::strcpy(osc->complexStorage[Label].data(), "hello");
        setText(Fixed::MetaAuthor, "Ann \"Q\"");
        setText(Fixed::MetaDescription, "one\ntwo");
        setText(Fixed::MetaCategories, "Delay'Tape");
        // The binary state test finds this number again in the first entry.
        manager().setPatchVersion(0x2A, false);
    }
};

TEST(PresetTextWriter, StateOfTheTestTreeMatchesItsGoldenText) {
    TestTree tree;
    tree.prepare();
    const State state = writeState(tree.manager(), "// Wendelgram test state");
    // Compares the text up to its terminating zero; the bytes behind it are checked at the end of
    // the test.
    expectMatchesGolden("ParaManTestTree.state.h2p", state.text);

    // The section header starts where the next offset is a multiple of 4; line feeds fill the gap after
    // the last parameter line.
    const std::size_t section = state.text.find("\n\n// Section for ugly compressed binary Data\n");
    // The searched line is 11 characters long with both line feeds, so textEnd is the offset just
    // behind the last parameter line.
    const std::size_t textEnd = state.text.find("\nRate=3.50\n") + 11;
    ASSERT_NE(section, std::string::npos);
    // The match begins one line feed before the header's own, hence the -1. With textEnd at 101
    // the sum 105 is masked to 104 and the match is at 103, after two filling line feeds; with
    // textEnd at 103 it is also at 103, with no filling.
    EXPECT_EQ(section, ((textEnd + 1 + 3) & ~std::size_t{3}) - 1);
    EXPECT_EQ(state.text.substr(textEnd, section - textEnd), std::string(section - textEnd, '\n'));
    // "\n" after the encoded data, then the terminating zero and one more zero byte.
    EXPECT_EQ(static_cast<std::size_t>(state.size), state.text.size() + 2);
    EXPECT_EQ(state.text.back(), '\n');
    EXPECT_EQ(state.bytes.substr(state.text.size()), std::string(2, '\0'));
}

TEST(PresetTextWriter, BinarySectionHoldsOneChunkPerComplexLineInLineOrder) {
    TestTree tree;
    tree.prepare();
    const State state = writeState(tree.manager());
    // The number after a complex parameter's key is the position of its chunk in the section. The
    // manager's own texts take 0 to 5, so the module's first one is 6.
    EXPECT_NE(state.text.find("\nTable=6\nLabel=7\n"), std::string::npos);
    const std::vector<Chunk> chunks = readChunks(state.text);
    ASSERT_EQ(chunks.size(), static_cast<std::size_t>(kCoreChunks + 2));
    int32_t total = 0;
    for (const Chunk& chunk : chunks) {
        EXPECT_EQ(chunk.magic, "cbMA");
        total += 16 + chunk.size;
    }
    // The count in the marker line covers headers as well as payloads. The oscillator's share is
    // 16 + 24 for the table and 16 + 16 for the label, 72 bytes together.
    EXPECT_NE(state.text.find("$$$$" + std::to_string(total) + "\n"), std::string::npos);

    const Chunk& table = chunks[kCoreChunks];
    EXPECT_EQ(table.size, 24);
    // The length is given explicitly because the table's first byte is zero, and a string built
    // from the bare pointer would be empty.
    EXPECT_EQ(table.data, std::string(tree.osc->complexStorage[TestTree::Table].data(), 24));
    const Chunk& label = chunks[kCoreChunks + 1];
    EXPECT_EQ(label.size, 16);
    EXPECT_STREQ(label.data.c_str(), "hello");
    // A text parameter's chunk is its declared size, not its buffer's: "PFile" is 64 bytes of 128.
    EXPECT_EQ(chunks[1].size, 64);
    EXPECT_STREQ(chunks[1].data.c_str(), "initialize.h2p");
    // The author set by prepare() went into MetaAuthor, but chunk 3 is MidiA: writing the state
    // copied the text over before the chunks were made.
    EXPECT_STREQ(chunks[3].data.c_str(), "Ann \"Q\"");
    // The writing marks are gone once the chunks are written.
    for (int32_t i = 0; i < tree.manager().getNumParams(); ++i)
        EXPECT_EQ(tree.manager().getParamInfo(i)->flags & kParamFlagPendingMark, 0u) << i;
}

TEST(PresetTextWriter, EveryPatchFormatWritesItsLines) {
    // An entry in lines is a piece of text that must appear unbroken, often several lines in a
    // row, so it also fixes their order and the absence of anything between them.
    struct Case {
        int32_t format;
        std::vector<std::string> lines;
    };
    // In formats 0, 1 and 3 a parameter line ends right after its value. Format 2 pads it with
    // tabs and adds a comment with the longer name, followed by the value's display text where
    // there is one: Wave='Square' gets Waveform=Square and SBase=4 gets SwingBase=1/4. Format 2
    // also puts block comments above the source table and the modules.
    const Case cases[] = {
        {0,
         {"\n#cm=Osc12\nWave='Square'\nOct=-1\nTune=0.13\n#lock=Osc12:Tune\nLevel=0.75\nTable=6\nLabel=7\n"
          "Dest=none:assigned\nFollow=Osc12:Tune\n#cm=Mod\nSrc=1\nRate=3.50\n"}},
        {1,
         {"\n#cm=Osc12\nWave='Square'\nOct=-1\n", "#Endian=little\n#nm=3\n#ms=none\n#ms=Mod1\n#ms=Mod2\n"}},
        {3, {"\n#cm=Osc12\nWave='Square'\nOct=-1\n"}},
        {2,
         {"#Endian=little\n\n/*\n\n\tModulator Reference Table\n\n*/\n\n#nm=3\n",
          "\n/*\n\n\tOscillator\n\n*/\n\n#cm=Osc12\n", "Wave='Square'\t\t\t\t// Waveform=Square\n",
          "Oct=-1\t\t\t\t// Octave\n", "Tune=0.13\t\t\t// Fine Tune\n#lock=Osc12:Tune\n",
          "Table=6\t\t\t\t// binary data for Wave Table\n", "Dest=none:assigned\t// Destination\n",
          "Follow=Osc12:Tune\t// Follow\n", "Src=1\t\t\t\t// Source=Mod1\n", "Rate=3.50\t\t\t// Rate\n",
          "SBase=4\t\t\t\t// SwingBase=1/4\n"}},
    };
    for (const Case& c : cases) {
        // A new tree for each format, because writing changes the manager: it can fill MidiAuthor
        // and MidiPreset, which are themselves part of the output.
        TestTree tree;
        tree.prepare();
        tree.setFixed(Fixed::PatchFormat, static_cast<float>(c.format));
        const State state = writeState(tree.manager());
        for (const std::string& line : c.lines)
            EXPECT_NE(state.text.find(line), std::string::npos) << "format " << c.format << ": " << line;
        // The voice modulator list does not depend on the format. It names just Mod2, since the
        // first source lacks the voice flag.
        EXPECT_EQ(state.text.find("#nv=1\n#mv=Mod2\n") != std::string::npos, true) << c.format;
        EXPECT_EQ(readChunks(state.text).size(), static_cast<std::size_t>(kCoreChunks + 2)) << c.format;
    }
}

TEST(PresetTextWriter, MetersHiddenParametersInstanceSettingsAndInactiveModulesAreLeftOut) {
    TestTree tree;
    tree.prepare();
    std::string text = writeState(tree.manager()).text;
    // Meter is a display and Hidden carries the not-in-preset flag; the remaining keys belong to
    // the manager's own parameters. None may appear even with the settings at their defaults.
    for (const char* absent :
         {"Meter=", "Hidden=", "SLite=", "ModU1=", "SelMod=", "Levels=", "MidiC=", "MetaA="})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    EXPECT_NE(text.find("\n#cm=Mod\nSrc=1\nRate=3.50\n"), std::string::npos);
    EXPECT_NE(text.find("\nGFile="), std::string::npos);

    // Drops the instance settings, which are Rate in the module and GFile among the manager's
    // texts. GFile takes its chunk with it, so 6 - 1 + 2 = 7 chunks remain.
    tree.setFixed(Fixed::DoNotSaveInstance, 1);
    text = writeState(tree.manager()).text;
    EXPECT_NE(text.find("\n#cm=Mod\nSrc=1\n"), std::string::npos);
    EXPECT_EQ(text.find("Rate="), std::string::npos);
    EXPECT_EQ(text.find("GFile="), std::string::npos);
    EXPECT_EQ(readChunks(text).size(), static_cast<std::size_t>(kCoreChunks - 1 + 2));

    // "active only" leaves an inactive module out together with its "#cm" line.
    tree.mod->active = false;
    // Being inactive is not enough: with PatchCompression at its default the module's header line
    // is still written. The switch to 1 below is what removes it.
    EXPECT_NE(writeState(tree.manager()).text.find("#cm=Mod\n"), std::string::npos);
    tree.setFixed(Fixed::PatchCompression, 1);
    text = writeState(tree.manager()).text;
    EXPECT_EQ(text.find("#cm=Mod"), std::string::npos);
    EXPECT_EQ(text.find("Src="), std::string::npos);
    EXPECT_NE(text.find("\n#cm=Osc12\n"), std::string::npos);
}

TEST(PresetTextWriter, MetaBlockEscapesItsFirstFourTextsAndKeepsTheFirstAuthor) {
    TestTree tree;
    // Without a first line and without meta texts there is no meta block, and the text begins with
    // a line feed followed by the header line.
    EXPECT_EQ(writeState(tree.manager()).text.substr(0, 6), "\n#AM=T");

    tree.setText(Fixed::MetaBank, "B1");
    tree.setText(Fixed::MetaAuthor, "Ann \"Q\"");
    tree.setText(Fixed::MetaDescription, "one\ntwo");
    tree.setText(Fixed::MetaUsage, "use\\it");
    tree.setText(Fixed::MetaCategories, "Delay'Tape");
    tree.setText(Fixed::MetaCharacter, "Warm\tDark");
    const std::string text = writeState(tree.manager(), "first").text;
    // In the output the quotes in Author have a backslash before them, the line feed in
    // Description is the two characters backslash and n, and the backslash in Usage is doubled.
    // Categories and Character go out raw, so the quote and the tab stay single characters.
    EXPECT_EQ(text.substr(0, text.find("#AM=")),
              "first\n/*@Meta\n\nBank:\n'B1'\n\nAuthor:\n'Ann \\\"Q\\\"'\n\nDescription:\n'one\\ntwo'\n\n"
              "Usage:\n'use\\\\it'\n\nCategories:\n'Delay'Tape'\n\nCharacter:\n'Warm\tDark'\n\n*/\n\n");
    // The first write with an author copies it to MidiAuthor and leaves MidiPreset empty.
    EXPECT_EQ(tree.fixedText(Fixed::MidiAuthor), "Ann \"Q\"");
    EXPECT_EQ(tree.fixedText(Fixed::MidiPreset), "");

    // MidiAuthor is already filled, so a later author does not replace it. This write puts the
    // patch file name into MidiPreset instead.
    tree.setText(Fixed::MetaAuthor, "Bob");
    writeState(tree.manager());
    EXPECT_EQ(tree.fixedText(Fixed::MidiAuthor), "Ann \"Q\"");
    EXPECT_EQ(tree.fixedText(Fixed::MidiPreset), "initialize.h2p");
}

TEST(PresetTextWriter, ModuleTextHoldsTheSelectedModuleAndTheModulesInsideIt) {
    ParaManInstance instance;
    TestModule* box = instance.addModule("Box12: Box");
    box->flags |= kTypeAudioCircuit;
    auto* inner = new TestModule(&instance.engine, "Inner: Inner");
    // The inner module hangs below the box and not directly below the instance, which is what
    // makes it part of the box's text.
    box->add(inner);
    TestModule* other = instance.addModule("Other: Other");
    box->declare(ParamInfo("Knob", "Knob", ParamKind::Integer, 0, 5, 3));
    inner->declare(ParamInfo("Gain", "Gain", ParamKind::Continuous, 0, 1, 0.5f));
    other->declare(ParamInfo("Pan", "Pan", ParamKind::Continuous, 0, 1, 0.5f));
    instance.engage();
    instance.manager->setParameterValueComplex(instance.fixed(Fixed::MetaAuthor), "Ann", 0);
    // Asks for active modules only while inner is inactive, yet the expected text contains inner:
    // a module text ignores this setting. It also leaves out the meta block, although an author is
    // set.
    instance.manager->setParam(instance.fixed(Fixed::PatchCompression), 1, 44100, true);
    inner->active = false;
    // Choosing a module changes what getStateInfo() writes: from here on it gives the text of that
    // module instead of the whole state. The selection has to be made after engage(), once the
    // module has its index.
    instance.manager->setParam(instance.fixed(Fixed::SelectModule), static_cast<float>(box->moduleIndex),
                               44100, true);

    LogCapture log;
    const State state = writeState(*instance.manager);
    // The module was added as Box12, but its header line reads Box. Without the digits the text is
    // not tied to one particular instance of the module. The source list is empty except for none,
    // because nothing here provides a source.
    const std::string expected = "\n#AM=TestProduct\n#Vers=0\n#Endian=little\n#nm=1\n#ms=none\n#nv=0\n"
                                 "#cm=Box\nKnob=3\n#cm=Inner\nGain=0.50\n";
    EXPECT_EQ(state.text, expected);
    // No binary section: the size is the text of 96 characters with its zero, rounded up to a multiple
    // of 4.
    EXPECT_EQ(state.size, 100);
    // The 96 characters and their zero make 97 bytes, which round up to 100; the four bytes behind
    // the text must be zero.
    EXPECT_EQ(state.bytes, expected + std::string(100 - expected.size(), '\0'));
    EXPECT_TRUE(log.contains("ParaMan selectedModule: " + std::to_string(box->moduleIndex)));
    // Modules outside the selection are skipped with a log line, the manager's own PCore among
    // them.
    EXPECT_TRUE(log.contains("Other: Other not part of save"));
    EXPECT_TRUE(log.contains("PCore: Core not part of save"));
}

TEST(PresetTextWriter, ComplexParameterWithoutDataGetsNoLineAndLaterChunksKeepTheirNumbers) {
    ParaManInstance instance;
    TestModule* module = instance.addModule("Mod: Module");
    // The final false leaves the parameter without storage, the case in which the writer has no
    // pointer to copy from.
    module->declareComplex(ParamInfo("Ghost", "Ghost", kParamTypeComplexBinary, 0, 8, 0), 0, false);
    module->declareComplex(ParamInfo("Name", "Name", kParamTypeComplexText, 0, 8, 0), 0, true);
    instance.engage();
    // Storage goes by local index, so Name is 1 here, although its chunk is number 6 in the text.
    std::strcpy(module->complexStorage[1].data(), "kept");

    LogCapture log;
    const std::string text = writeState(*instance.manager).text;
    EXPECT_TRUE(log.contains("dataPtr == NULL"));
    EXPECT_EQ(text.find("Ghost="), std::string::npos);
    // Ghost uses up no chunk number. Had it taken 6 without writing a chunk, Name would say 7 and
    // a reader would look past the end of the section.
    EXPECT_NE(text.find("\n#cm=Mod\nName=6\n"), std::string::npos);
    const std::vector<Chunk> chunks = readChunks(text);
    ASSERT_EQ(chunks.size(), static_cast<std::size_t>(kCoreChunks + 1));
    EXPECT_STREQ(chunks[kCoreChunks].data.c_str(), "kept");
}

// The buffer is sized from the encoded length: incompressible data, which encodes to almost two
// characters per byte (more than the text plus the chunk bytes), fits in every patch format.
TEST(PresetTextWriter, IncompressibleDataFitsInTheBufferInEveryFormat) {
    ParaManInstance instance;
    TestModule* module = instance.addModule("Mod: Module");
    module->declareComplex(ParamInfo("Blob", "Blob", kParamTypeComplexBinary, 0, 30000, 0), 0, true);
    instance.engage();
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& byte : module->complexStorage[0])
        byte = static_cast<char>(random());
    const std::string blob(module->complexStorage[0].begin(), module->complexStorage[0].end());

    // One manager writes all three formats in turn, so its output must be right whatever format
    // came before.
    for (const int32_t format : {0, 2, 1}) {
        instance.manager->setParam(instance.fixed(Fixed::PatchFormat), static_cast<float>(format), 44100,
                                   true);
        const State state = writeState(*instance.manager, "x");
        // Makes sure the data really expands: more than 45000 characters for 30000 bytes. If it
        // compressed well, the buffer would not be put under pressure and the test would prove
        // little.
        EXPECT_GT(state.text.size(), 3 * blob.size() / 2);
        EXPECT_EQ(static_cast<std::size_t>(state.size), state.text.size() + 2);
        const std::vector<Chunk> chunks = readChunks(state.text);
        ASSERT_EQ(chunks.size(), static_cast<std::size_t>(kCoreChunks + 1)) << format;
        EXPECT_EQ(chunks[kCoreChunks].data, blob) << format;
    }
}

TEST(PresetTextWriter, StateTextIsAnnouncedAndANullReportIsRefused) {
    TestTree tree;
    writeState(tree.manager());
    std::vector<std::pair<int32_t, int32_t>> announced;
    // The module receives other messages too, so the ones about writing are picked out first.
    // Their second number is 0 for the start and 1 for the end of a write.
    for (const auto& message : tree.osc->messages)
        if (message.first == kMessageWritingState) announced.push_back(message);
    EXPECT_EQ(announced, (std::vector<std::pair<int32_t, int32_t>>{{88, 0}, {88, 1}}));

    LogCapture log;
    // Without a report function the call gives up, returns 0 and logs the reason.
    EXPECT_EQ(tree.manager().createSetting(nullptr, nullptr), 0);
    EXPECT_TRUE(log.contains("AM_ParaMan::createSetting: inParamReportProc is NULL!"));
}

// ---- Reading

// Reads `text` into `tree` in `mode`.
void readState(TestTree& tree, const std::string& text, int32_t mode = 1) {
    tree.manager().setStateInfo(text.c_str(), static_cast<int32_t>(text.size()), mode);
}

// The state text of a prepared tree, with every core parameter the text carries away from its default.
std::string preparedState() {
    TestTree tree;
    tree.prepare();
    // Values such as 0.37 have no more than two decimals, so they survive the text unchanged and a
    // later comparison can be exact.
    tree.setFixed(Fixed::SwingBase, 2);
    tree.setFixed(Fixed::Swing, 0.37f);
    tree.setFixed(Fixed::GuiScale, 1);
    tree.setText(Fixed::PatchFileName, "mine.h2p");
    // Meta texts that read back as they were written: a line feed comes back as CR LF, and a quote in
    // an unescaped text ends it.
    tree.setText(Fixed::MetaDescription, "one two");
    tree.setText(Fixed::MetaCategories, "Delay");
    tree.setText(Fixed::MetaUsage, "use \\ \"it\"");
    // Returns the bytes instead of the text, so the closing zeros take part in the round trip as
    // well.
    return writeState(tree.manager(), "// first").bytes;
}

TEST(PresetTextReader, StateReadIntoAFreshInstanceIsWrittenAgainByteForByte) {
    const std::string written = preparedState();
    TestTree fresh;
    readState(fresh, written);
    // The strictest check on the reader: a parameter that is lost, reset or rounded differently
    // changes the second text. Tune shows why it can hold: 0.126 is written as 0.13, read as 0.13
    // and written as 0.13 again.
    EXPECT_EQ(writeState(fresh.manager(), "// first").bytes, written);
    // Floats keep the two decimals of the text; the lock and the complex data came back.
    EXPECT_FLOAT_EQ(fresh.manager().getParam(fresh.oscIndex(TestTree::Tune), false), 0.13f);
    EXPECT_NE(fresh.manager().getParamInfo(fresh.oscIndex(TestTree::Tune))->flags & kParamFlagLocked, 0u);
    EXPECT_STREQ(fresh.osc->complexStorage[TestTree::Label].data(), "hello");
    EXPECT_EQ(fresh.fixedText(Fixed::MetaUsage), "use \\ \"it\"");
}

// The golden text has a Description with a line feed, which reads back as CR LF, and a Categories text
// with a quote, which ends it there; everything from the header lines on comes back as it was.
TEST(PresetTextReader, ReadingTheGoldenTextGivesItBack) {
    const std::string golden = readGolden("ParaManTestTree.state.h2p");
    TestTree fresh;
    readState(fresh, golden);
    const std::string again = writeState(fresh.manager(), "// Wendelgram test state").text;
    // Cuts out the lines between the header and the binary section. The line feeds at the end are
    // removed because their number depends on the offset, and the two meta blocks differ in
    // length.
    auto lines = [](const std::string& text) {
        const std::size_t header = text.find("#AM=");
        std::string lines = text.substr(header, text.find("// Section") - header);
        return lines.substr(0, lines.find_last_not_of('\n') + 1);
    };
    EXPECT_EQ(lines(again), lines(golden));
    // The encoded data must match exactly. It can be compared from the marker on because the
    // marker and its count do not depend on where the section starts.
    EXPECT_EQ(again.substr(again.find("$$$$")), golden.substr(golden.find("$$$$")));
    EXPECT_EQ(fresh.fixedText(Fixed::MetaDescription), "one\r\ntwo");
    EXPECT_EQ(fresh.fixedText(Fixed::MetaCategories), "Delay");
    EXPECT_EQ(fresh.fixedText(Fixed::MetaAuthor), "Ann \"Q\"");
}

TEST(PresetTextReader, ParametersTheTextDoesNotNameGoBackToTheirDefaultsUnlessKept) {
    TestTree tree;
    tree.prepare();
    // Rate keeps its 3.5 although the text does not name it: going back to defaults skips instance
    // settings. Source is no such setting and returns to 0.
    readState(tree, "#AM=TestProduct\n#cm=Osc12\nOct=2\n", 0);
    EXPECT_EQ(tree.manager().getParam(tree.oscIndex(TestTree::Octave), false), 2.0f);
    EXPECT_EQ(tree.manager().getParam(tree.oscIndex(TestTree::Wave), false), 1.0f) << "back to default";
    EXPECT_EQ(tree.manager().getParam(tree.modIndex(TestTree::Source), false), 0.0f);
    EXPECT_EQ(tree.manager().getParam(tree.modIndex(TestTree::Rate), false), 3.5f) << "instance setting";

    TestTree keep;
    keep.prepare();
    // This line turns the return to defaults off, so Wave keeps the 2 from prepare().
    readState(keep, "#defaults=no\n#cm=Osc12\nOct=2\n", 0);
    EXPECT_EQ(keep.manager().getParam(keep.oscIndex(TestTree::Wave), false), 2.0f);
    // The marks used while reading must be cleared on this path too; one left behind would affect
    // the next read or write.
    for (int32_t i = 0; i < keep.manager().getNumParams(); ++i)
        EXPECT_EQ(keep.manager().getParamInfo(i)->flags & kParamFlagPendingMark, 0u) << i;
}

TEST(PresetTextReader, OldAndForeignTextsAreReadAsTheyWereMeant) {
    struct Case {
        const char* what;
        std::string text;
        std::function<void(TestTree&)> check;
    };
    // Source numbers count within the text's own list and are matched by name: Src=2 is the third
    // entry, Mod 2, which finds Mod2 despite the space, while Src=1 with the entry Gone ends at 0.
    // The spelling of the meta marker decides the encoding: with @meta the byte E9 is converted to
    // C3 A9, with @Meta it is kept. A quoted value is looked up in the value list, so 'Noise'
    // becomes 3, and a comment behind it is ignored.
    const Case cases[] = {
        {"no #Vers: the patch version stays", "#AM=TestProduct\n#cm=Osc12\nOct=1\n",
         [](TestTree& t) { EXPECT_EQ(t.manager().getParam(t.oscIndex(TestTree::Octave), false), 1.0f); }},
        {"Windows-1252 meta", "/*@meta\n\nAuthor:\n'Ren\xE9 \x80'\n\n*/\n\n#cm=Osc12\nOct=1\n",
         [](TestTree& t) { EXPECT_EQ(t.fixedText(Fixed::MetaAuthor), "Ren\xC3\xA9 \xE2\x82\xAC"); }},
        {"UTF-8 meta keeps its bytes", "/*@Meta\n\nAuthor:\n'Ren\xE9'\n\n*/\n\n#cm=Osc12\nOct=1\n",
         [](TestTree& t) { EXPECT_EQ(t.fixedText(Fixed::MetaAuthor), "Ren\xE9"); }},
        {"renamed and unknown sources", "#nm=3\n#ms=none\n#ms=Gone\n#ms=Mod 2\n#cm=Mod\nSrc=2\n",
         [](TestTree& t) { EXPECT_EQ(t.manager().getParam(t.modIndex(TestTree::Source), false), 2.0f); }},
        {"unknown source maps to none", "#nm=3\n#ms=none\n#ms=Gone\n#ms=Mod2\n#cm=Mod\nSrc=1\n",
         [](TestTree& t) { EXPECT_EQ(t.manager().getParam(t.modIndex(TestTree::Source), false), 0.0f); }},
        {"value list entry in quotes, comment cut", "#cm=Osc12\nWave = 'Noise' // four\n",
         [](TestTree& t) { EXPECT_EQ(t.manager().getParam(t.oscIndex(TestTree::Wave), false), 3.0f); }},
        {"reference by module and name", "#cm=Osc12\nDest=Osc12:Oct\n",
         [](TestTree& t) {
             EXPECT_EQ(t.manager().getParam(t.oscIndex(TestTree::Destination), false),
                       static_cast<float>(t.oscIndex(TestTree::Octave)));
         }},
        {"unknown lock is skipped, later lines still apply", "#cm=Osc12\n#lock=Osc12:Nope\nOct=-2\n",
         [](TestTree& t) { EXPECT_EQ(t.manager().getParam(t.oscIndex(TestTree::Octave), false), -2.0f); }},
        {"newer revision marks the preset outdated", "#cm=PCore\nRev=12300\n",
         [](TestTree& t) {
             EXPECT_EQ(t.manager().getParam(t.instance.fixed(Fixed::OutDated), false), 1.0f);
         }},
        {"script blocks are not taken for lines", "#cm=Osc12\n<? Oct = 2; ?>\nLevel=0.25\n",
         [](TestTree& t) {
             EXPECT_FLOAT_EQ(t.manager().getParam(t.oscIndex(TestTree::Level), false), 0.25f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree for each case, so that no case depends on what an earlier text left behind.
        TestTree tree;
        readState(tree, c.text);
        c.check(tree);
    }
}

// A Windows-1252 meta text grows when it becomes UTF-8; the reader cuts it below its limit (128 bytes for
// the author, 512 for the description) and never inside a character, which would leave broken UTF-8.
TEST(PresetTextReader, ConvertedMetaTextsAreCutBelowTheirLimitBetweenCharacters) {
    struct Case {
        const char* what;
        const char* key;
        Fixed which;
        std::string value; // as the file holds it, Windows-1252
        std::string expected;
    };
    // The terminating zero counts towards the limit. 125 letters and two bytes make 127, which
    // fits in 128; 126 letters and two bytes make 128, so the whole character goes. In the
    // description 510 + 3 = 513 exceeds 512, and keeping one byte of the three would fit but leave
    // a broken character.
    const Case cases[] = {
        {"a two-byte character that just fits", "Author:", Fixed::MetaAuthor, std::string(125, 'a') + "\xE9",
         std::string(125, 'a') + "\xC3\xA9"},
        {"a two-byte character across the limit", "Author:", Fixed::MetaAuthor,
         std::string(126, 'a') + "\xE9", std::string(126, 'a')},
        {"a three-byte character across the limit", "Description:", Fixed::MetaDescription,
         std::string(510, 'a') + "\x80", std::string(510, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTree tree;
        readState(tree,
                  std::string("/*@meta\n\n") + c.key + "\n'" + c.value + "'\n\n*/\n\n#cm=Osc12\nOct=1\n");
        EXPECT_EQ(tree.fixedText(c.which), c.expected);
        // The line behind the meta block still takes effect, so cutting a text does not make the
        // reader lose its place.
        EXPECT_EQ(tree.manager().getParam(tree.oscIndex(TestTree::Octave), false), 1.0f);
    }
}

// A chunk section as a big-endian machine writes it: header words and data words swapped, text data not.
TEST(PresetTextReader, BigEndianChunksAreSwappedExceptForTexts) {
    // Appends the most significant byte first, whatever the byte order of the machine running the
    // test.
    auto word = [](std::string& out, uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((value >> shift) & 0xFF);
    };
    std::string chunks;
    // The magic in the opposite order: stored with the high byte first it reads AMbc in memory,
    // where a chunk from the writer reads cbMA. The text below has no line naming the byte order,
    // so the chunks themselves have to reveal it.
    word(chunks, 0x414D6263);
    word(chunks, 24);
    word(chunks, 0);
    word(chunks, 0);
    // The four bytes of a word differ, and even at k = 5 (0x060C1218) none carries into its
    // neighbour, so a missing or doubled swap cannot go unnoticed.
    for (uint32_t k = 0; k < 6; ++k)
        word(chunks, 0x01020304u * (k + 1));
    word(chunks, 0x414D6263);
    word(chunks, 16);
    word(chunks, 0);
    word(chunks, 0);
    // The length is explicit because the literal contains zeros. It matches the 16 in the header
    // and the declared size of Label.
    chunks += std::string("big\0\0\0\0\0\0\0\0\0\0\0\0\0", 16);
    std::string encoded(binaryTextMaxLength(static_cast<int32_t>(chunks.size())), '\0');
    // The buffer starts at the largest length the encoder can need and is then cut to the length
    // it returns.
    encoded.resize(static_cast<std::size_t>(encodeBinaryText(encoded.data(),
                                                             reinterpret_cast<const uint8_t*>(chunks.data()),
                                                             static_cast<int32_t>(chunks.size()))));
    // This section holds just two chunks, so the lines say 0 and 1, not the 6 and 7 of a full
    // state. Chunks are found by the number in the line.
    const std::string text =
        "#cm=Osc12\nTable=0\nLabel=1\n\n$$$$" + std::to_string(chunks.size()) + "\n" + encoded + "\n";
    TestTree tree;
    readState(tree, text);
    const std::vector<char>& table = tree.osc->complexStorage[TestTree::Table];
    for (uint32_t k = 0; k < 6; ++k) {
        uint32_t value;
        std::memcpy(&value, table.data() + 4 * k, 4);
        EXPECT_EQ(value, 0x01020304u * (k + 1)) << k;
    }
    // Swapping these bytes as a word would turn the first four into a zero followed by gib, and
    // the label would read as empty.
    EXPECT_STREQ(tree.osc->complexStorage[TestTree::Label].data(), "big");
}

TEST(PresetTextReader, ModuleTextChangesOnlyTheSelectedModule) {
    TestTree tree;
    tree.prepare();
    // Osc without its digits still addresses Osc12, matching the form in which a module text is
    // written.
    const std::string text = "#cm=Osc\nOct=2\n#cm=Mod\nSrc=0\n";
    // The target module travels as the message's number and the text as its pointer. The cast only
    // suits the parameter's type; the string is const, so the receiver must not write to it.
    tree.manager().receiveMessage(nullptr, kMessageModulePreset, tree.osc->moduleIndex,
                                  const_cast<char*>(text.c_str()));
    EXPECT_EQ(tree.manager().getParam(tree.oscIndex(TestTree::Octave), false), 2.0f);
    EXPECT_EQ(tree.manager().getParam(tree.oscIndex(TestTree::Wave), false), 2.0f) << "kept";
    // Mod's lines are in the text but do not belong to the selected module, so Source stays at 1
    // instead of dropping to 0.
    EXPECT_EQ(tree.manager().getParam(tree.modIndex(TestTree::Source), false), 1.0f) << "other module";
}

TEST(PresetTextReader, TruncatedAndCorruptedTextsNeverCrashAndTheInstanceStillSaves) {
    const std::string written = preparedState();
    // Steps of 7 keep the run short while still cutting inside keys, values, the meta block and
    // the encoded data. Length 0 is included, where the vector's pointer may be null.
    for (std::size_t length = 0; length <= written.size(); length += 7) {
        TestTree tree;
        // An exact-size copy: a read past `length` is caught by the sanitizers.
        std::vector<char> copy(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(length));
        tree.manager().setStateInfo(copy.data(), static_cast<int32_t>(length), 1);
        EXPECT_GT(writeState(tree.manager()).size, 0) << length;
    }
    std::mt19937 random(18);
    for (int round = 0; round < 200; ++round) {
        std::string broken = written;
        // Overwrites up to four bytes at random positions with random values; positions may
        // coincide. The fixed seed makes a failing round repeatable.
        for (int flip = 0; flip < 4; ++flip)
            broken[random() % broken.size()] = static_cast<char>(random());
        TestTree tree;
        std::vector<char> copy(broken.begin(), broken.end());
        // The rounds go through the modes 0, 1 and 2 in turn.
        tree.manager().setStateInfo(copy.data(), static_cast<int32_t>(copy.size()), round % 3);
        writeState(tree.manager());
        // Reads the intact text into the same tree that took the broken one. The result must equal
        // the original bytes, so nothing the broken text set may survive a proper read.
        readState(tree, written);
        const std::string again = writeState(tree.manager(), "// first").bytes;
        EXPECT_EQ(again, written) << round;
    }
}

TEST(PresetTextReader, HugeCountsAndBrokenChunksAreRefusedWithALogLine) {
    TestTree tree;
    LogCapture log;
    // The marker promises 2000000 bytes but a few characters follow. The section is dropped with
    // the first message, and Table=0 then has no chunk to refer to, which gives the second.
    readState(tree, "#nm=2000000000\n#nv=-5\n#cm=Osc12\nTable=0\n\n$$$$2000000\n?abc=1\n");
    EXPECT_TRUE(log.contains("Horribly big number for binary chunk"));
    EXPECT_TRUE(log.contains("CHUNK IS NULL"));
    // A count of 0 is refused on a path of its own, with a different message. The same tree is
    // used, so the refusal above must have left it able to read.
    readState(tree, "#cm=Osc12\nTable=0\n\n$$$$0\n");
    EXPECT_TRUE(log.contains("couldn't determine max size of compressed binary chunk"));
}

TEST(PresetTextReader, ReadIsAnnouncedWithTheRevisionItFound) {
    TestTree tree;
    readState(tree, "#cm=PCore\nRev=12300\n");
    readState(tree, "#cm=Osc12\nOct=1\n");
    std::vector<std::pair<int32_t, int32_t>> announced;
    for (const auto& message : tree.osc->messages)
        if (message.first == kMessageReadingState) announced.push_back(message);
    // Each read sends a 0 at the start and the revision at the end. A text without a Rev line
    // reports 12092 and not the 12300 of the read before it.
    EXPECT_EQ(announced,
              (std::vector<std::pair<int32_t, int32_t>>{{89, 0}, {89, 12300}, {89, 0}, {89, 12092}}));
}

// ---- Binary state

std::vector<uint8_t> binaryState(TestTree& tree) {
    int32_t size = 0;
    const uint8_t* data = tree.manager().getBinaryState(&size);
    return {data, data + size};
}

// The entries of a binary state: identifier and payload, until the length 0.
std::vector<std::pair<uint16_t, std::string>> entriesOf(const std::vector<uint8_t>& state) {
    std::vector<std::pair<uint16_t, std::string>> entries;
    // An entry is a 16-bit length, a 16-bit identifier and the payload. The callers pass states
    // the manager wrote itself, so the lengths are taken as they stand.
    for (std::size_t at = 0; at + 4 <= state.size();) {
        uint16_t n;
        uint16_t id;
        std::memcpy(&n, &state[at], 2);
        std::memcpy(&id, &state[at + 2], 2);
        if (n == 0) break;
        entries.emplace_back(id, std::string(reinterpret_cast<const char*>(&state[at + 4]), n));
        // The length field gives the unpadded size, while the next entry starts at a multiple of
        // 4. For 5 bytes, (5 + 3) & ~3 is 8, so the step is 12.
        at += 4 + ((n + 3u) & ~3u);
    }
    return entries;
}

TEST(BinaryState, EntriesCarryThePatchVersionAndEverySavedParameterOfActiveModules) {
    TestTree tree;
    tree.prepare();
    const std::vector<uint8_t> state = binaryState(tree);
    const auto entries = entriesOf(state);
    ASSERT_FALSE(entries.empty());
    // The identifier 0xFFFF stands for the patch version instead of a parameter index. Its payload
    // is the 0x2A from prepare() as four bytes, lowest first.
    EXPECT_EQ(entries[0].first, 0xFFFF);
    EXPECT_EQ(entries[0].second, std::string("\x2A\0\0\0", 4));
    // Skips the version entry, so the keys left are parameter indexes.
    std::map<int32_t, std::string> byIndex(entries.begin() + 1, entries.end());
    auto floatOf = [&](int32_t index) {
        // Returned when there is no such entry. It lies outside the ranges of the parameters asked
        // for, so a missing entry fails the comparison.
        float value = -99;
        if (byIndex.count(index) != 0) std::memcpy(&value, byIndex[index].data(), 4);
        return value;
    };
    EXPECT_EQ(floatOf(tree.oscIndex(TestTree::Wave)), 2.0f);
    // The float is stored as it is, without the rounding to two decimals that the text applies.
    EXPECT_FLOAT_EQ(floatOf(tree.oscIndex(TestTree::Tune)), 0.126f) << "locked parameters are written";
    EXPECT_EQ(byIndex[tree.oscIndex(TestTree::Table)].size(), 24u);
    EXPECT_EQ(byIndex.count(tree.oscIndex(TestTree::Meter)), 0u);
    EXPECT_EQ(byIndex.count(tree.oscIndex(TestTree::Hidden)), 0u);
    EXPECT_EQ(byIndex.count(tree.modIndex(TestTree::Rate)), 0u) << "instance setting";
    // Every entry keeps the written length a multiple of 4; the size adds 20 bytes after them.
    std::size_t written = 0;
    for (const auto& entry : entries)
        written += 4 + ((entry.second.size() + 3) & ~std::size_t{3});
    EXPECT_EQ(state.size(), written + 20);

    // PatchCompression is not set here: the binary state leaves an inactive module out by itself,
    // while the text keeps it until told otherwise.
    tree.mod->active = false;
    const auto inactive = entriesOf(binaryState(tree));
    EXPECT_TRUE(std::none_of(inactive.begin(), inactive.end(),
                             [&](const auto& e) { return e.first == tree.modIndex(TestTree::Source); }));
}

TEST(BinaryState, AStateReadIntoAFreshInstanceGivesTheSameStateAndLeavesLockedParametersAlone) {
    TestTree tree;
    tree.prepare();
    tree.set(tree.oscIndex(TestTree::Tune), 3.25f);
    const std::vector<uint8_t> state = binaryState(tree);
    TestTree fresh;
    // The state holds -1 for Octave, so the 0 checked after the first read proves that the lock
    // held it back.
    fresh.manager().receiveCom("lock Parameter", std::to_string(fresh.oscIndex(TestTree::Octave)).c_str());
    fresh.manager().setBinaryState(state.data(), static_cast<int32_t>(state.size()));
    EXPECT_EQ(fresh.manager().getParam(fresh.oscIndex(TestTree::Octave), false), 0.0f) << "locked";
    // With the lock gone the same state is read again, and now Octave takes its -1. Without this
    // step the states compared below would differ.
    fresh.manager().receiveCom("unlock Parameter", std::to_string(fresh.oscIndex(TestTree::Octave)).c_str());
    fresh.manager().setBinaryState(state.data(), static_cast<int32_t>(state.size()));
    EXPECT_EQ(binaryState(fresh), state);
    EXPECT_EQ(fresh.osc->complexStorage[TestTree::Table], tree.osc->complexStorage[TestTree::Table]);
}

TEST(BinaryState, ShortAndLyingStatesAreReadOnlyWithinTheirLength) {
    TestTree tree;
    tree.prepare();
    const std::vector<uint8_t> state = binaryState(tree);
    // Tries each length down to nothing, so the end falls inside the lengths, identifiers,
    // payloads and padding. After each read the instance must still be able to write its text.
    for (std::size_t length = 0; length <= state.size(); ++length) {
        TestTree fresh;
        std::vector<uint8_t> copy(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(length));
        fresh.manager().setBinaryState(copy.data(), static_cast<int32_t>(length));
        EXPECT_GT(writeState(fresh.manager()).size, 0);
    }
    // An entry longer than its parameter fills only the parameter; the next entry is still read.
    TestTree fresh;
    const auto table = static_cast<uint16_t>(fresh.oscIndex(TestTree::Table));
    const auto octave = static_cast<uint16_t>(fresh.oscIndex(TestTree::Octave));
    // 48 bytes in all: a header at 0 with 32 bytes behind it, a second header at 36 with its float
    // at 40, and the closing zero length at 44.
    std::vector<uint8_t> lying(4 + 32 + 8 + 4, 0x11);
    // Claims 32 bytes for a table that holds 24. The surplus 8 must not be written behind the
    // table.
    const uint16_t header[2] = {32, table};
    std::memcpy(lying.data(), header, 4);
    const uint16_t next[2] = {4, octave};
    std::memcpy(&lying[36], next, 4);
    const float two = 2.0f;
    std::memcpy(&lying[40], &two, 4);
    std::memset(&lying[44], 0, 4);
    fresh.manager().setBinaryState(lying.data(), static_cast<int32_t>(lying.size()));
    EXPECT_EQ(fresh.osc->complexStorage[TestTree::Table], std::vector<char>(24, 0x11));
    // Shows that the reader moved on by the 32 bytes the entry claimed. A step of 24 would land
    // inside the 0x11 filling and miss this entry.
    EXPECT_EQ(fresh.manager().getParam(octave, false), 2.0f);
}

} // namespace

namespace {

// The "!" lines of a preset set engine options only while the debug switches are on.
std::string withSwitches(const std::string& lines) {
    return "#AM=TestProduct\n" + lines;
}

// Points to a path owned by the running test, or is null when there is no Support folder. It is
// global because the lookup is registered as a plain function and cannot carry the path itself.
std::filesystem::path* dumpFolder = nullptr;

std::optional<std::filesystem::path> testSupportFolder(const ProcessDescription*) {
    if (dumpFolder == nullptr) return std::nullopt;
    return *dumpFolder;
}

} // namespace

TEST(PresetTextReader, DebugSwitchLinesSetTheEngineOptionsOnlyWhileEnabled) {
    // Two rows expect the 7 set beforehand: NO does not switch the print option off, it leaves it
    // alone, and FAST is not one of the words for smoothing, which are OFF for 0, LIGHT for 1 and
    // SMOOTH for 2.
    const struct {
        const char* line;
        int32_t option;
        int32_t expected;
    } cases[] = {
        {"!EDITOR=YES", kOptionEditor, 1},
        {"!DEBUG_SOME_MIDI_NOTE_CASES=YES", kOptionDebugMidiNotes, 1},
        {"!PRINT_PUBLIC_PARAMS=YES", kOptionParameterDump, 1},
        {"!PRINT_BINARY_STATE=YES", kOptionPrintBinaryState, 1},
        {"!PRINT_BINARY_STATE=NO", kOptionPrintBinaryState, 7},
        {"!SMOOTH_MIDI_CTRLS=OFF", kOptionSmoothing, 0},
        {"!SMOOTH_MIDI_CTRLS=LIGHT", kOptionSmoothing, 1},
        {"!SMOOTH_MIDI_CTRLS=SMOOTH", kOptionSmoothing, 2},
        {"!SMOOTH_MIDI_CTRLS=FAST", kOptionSmoothing, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TestTree enabled;
        enabled.instance.engine.options[c.option] =
            7; // a value no switch sets: 7 after the read means "untouched"
        // Comes before the read, because the lines are judged while the text is being read.
        enabled.manager().enableDebugSwitches(true);
        readState(enabled, withSwitches(std::string(c.line) + "\n"));
        EXPECT_EQ(enabled.instance.engine.options[c.option], c.expected);

        TestTree disabled;
        disabled.instance.engine.options[c.option] = 7;
        readState(disabled, withSwitches(std::string(c.line) + "\n"));
        EXPECT_EQ(disabled.instance.engine.options[c.option], 7) << "the switches are off by default";
    }
}

// With the print option on, every state written is also dumped as a C fragment into the Support folder:
// its size, then each byte as a signed decimal, 32 to a line.
TEST(PresetTextWriter, PrintOptionDumpsTheStateAsACFragmentIntoTheSupportFolder) {
    TempFolder folder("state-dump");
    std::filesystem::path path = folder.path;
    // The path has to outlive this use, so the pointer is cleared further down, before the local
    // goes out of scope.
    dumpFolder = &path;
    AM_ParaMan::setSupportFolderLookup(&testSupportFolder);
    TestTree tree;
    std::snprintf(tree.instance.engine.description.productName, ProcessDescription::kNameSize, "Wendelgram");
    // Becomes part of the dump's file name as eight uppercase hexadecimal digits, after the
    // product name.
    tree.instance.engine.pluginId = 0x516d766b;

    writeState(tree.manager());
    EXPECT_FALSE(std::filesystem::exists(folder / "Wendelgram.516D766B.state.h")) << "option off: no dump";

    tree.instance.engine.options[kOptionPrintBinaryState] = 1;
    const LogCapture log;
    // The first line brings in the bytes C3 and A9. As signed values they are 195 - 256 = -61 and
    // 169 - 256 = -87, which the check on the expected text looks for.
    const State state = writeState(tree.manager(), "// \xC3\xA9");
    std::string expected =
        "int initStateSize = " + std::to_string(state.size) + ";\n\nchar init_state[] = {\n";
    for (std::size_t i = 0; i < state.bytes.size(); ++i) {
        // True for the first byte too, so the values begin after an empty line.
        if (i % 32 == 0) expected += "\n";
        // Goes through signed char because plain char is unsigned on some platforms, where the
        // same byte would print as 195.
        expected += std::to_string(static_cast<int>(static_cast<signed char>(state.bytes[i]))) + ",";
    }
    expected += "\n};\n\n";
    // Opened in binary mode so that line ends are compared as they are on disk.
    std::ifstream dump(folder / "Wendelgram.516D766B.state.h", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(dump), std::istreambuf_iterator<char>()), expected);
    EXPECT_TRUE(log.contains("kAM_Override_PrintBinaryState"));
    EXPECT_NE(expected.find("-61,-87,"), std::string::npos) << "bytes above 127 print as signed";

    // Without a Support folder nothing is written and the state is still returned.
    dumpFolder = nullptr;
    EXPECT_GT(writeState(tree.manager()).size, 0);
    // The lookup is set on the class and not on one manager, so it would stay in place for the
    // tests that run afterwards.
    AM_ParaMan::setSupportFolderLookup(nullptr);
}
