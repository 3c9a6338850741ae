/*
 * Covers what AM_AudioObject does for a tree of modules: names, numbering through host messages,
 * memory layout, parameters, randomisation, event chains, activity and latency. TestObject
 * overrides the hooks and notes calls in a journal that the nodes of a tree can share, so tests
 * check the order of calls as well as their effect. Tree builds the same four nodes for many
 * tests, and FakeEngine supplies parameters, random numbers and a render context where they are
 * needed. Calls that number or size objects come before the calls that use the results. The
 * journals show one recurring walk: children first, then later siblings, then the node itself.
 */
#include "AudioModulesFrame/core/AM_AudioObject.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/core/AM_RandomGenerator.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "support/FakeEngine.h"
#include "support/LogCapture.h"

namespace {

// An audio object with configurable sizes and parameters that journals the hooks it is called through.
class TestObject : public AM_AudioObject {
public:
    // The journal is not owned and may be null, in which case note() does nothing. The sizes are
    // in bytes; the memory tests expect the base class to round them up to multiples of 16.
    TestObject(AM_IAudioEngine* owner, const char* objectName, std::vector<std::string>* journalOut = nullptr,
               int32_t voiceBytes = 0, int32_t dataBytes = 0)
        : AM_AudioObject(owner, objectName), journal(journalOut), voiceSize(voiceBytes),
          dataBytesSize(dataBytes) {}

    int32_t getVoiceStateSize() override { return voiceSize; }
    int32_t getDataSize() override { return dataBytesSize; }

    // Declares a parameter with an int32 or float cell holding `cellValue`.
    void declare(const ParamInfo& info, float cellValue = 0.0f, bool hasCell = true) {
        // infos, cells and numParameters grow together, so a local index means the same in each.
        // Growing the vectors may move their elements, so pointers obtained earlier from
        // getParameterInfo() or getParameterPointer() must not be kept across another call.
        infos.push_back(info);
        Cell cell{};
        cell.present = hasCell;
        // Types 0 and 5 get an int32, cut toward zero, and the rest a float. Bits written through
        // one member read as a different number through the other, so this choice has to agree
        // with the way the cell is read later.
        if (info.type == 0 || info.type == 5)
            cell.integer = static_cast<int32_t>(cellValue);
        else
            cell.real = cellValue;
        cells.push_back(cell);
        // The base class counts parameters by this field. The randomisation tests lower it
        // afterwards to hide the later parameters.
        numParameters = static_cast<int32_t>(infos.size());
    }
    ParamInfo* getParameterInfo(int32_t local) override {
        // missingInfo withholds the description of a declared parameter, which is the state that
        // the failed check for missing descriptions needs.
        return local >= 0 && local < static_cast<int32_t>(infos.size()) && !missingInfo ? &infos[local]
                                                                                        : nullptr;
    }
    void* getParameterPointer(int32_t local) override {
        if (local < 0 || local >= static_cast<int32_t>(cells.size()) || !cells[local].present) return nullptr;
        // The members of a union share one address, so this pointer serves for the float as well
        // as for the integer.
        return &cells[local].integer;
    }

    void handleEvent(int32_t type, int32_t id, float, float, int32_t offset) override {
        note("midi " + std::to_string(type) + "/" + std::to_string(id) + "@" + std::to_string(offset));
    }
    void handleGateEvent(int32_t type, int32_t, float, float, int32_t) override {
        note("gate " + std::to_string(type));
    }
    void receiveCom(const char* message, const char* text) override {
        note(std::string("com ") + message + "+" + text);
    }
    void process(int32_t* first, int32_t* count, ModuleEntry*, RenderContext*) override {
        note("process " + std::to_string(*first) + "+" + std::to_string(*count));
    }
    void initData(RenderContext*) override { note("initData"); }
    void initVoices() override { note("initVoices"); }
    void resetVoices() override { note("resetVoices"); }
    void voicesReplicated() override { note("voicesReplicated"); }
    void randomizeParameters(float amount) override {
        note("randomize");
        // Passing the call on lets the randomisation tests run the real code of the base class,
        // with the journal line as an addition.
        AM_AudioObject::randomizeParameters(amount);
    }

    std::vector<ParamInfo> infos;
    bool missingInfo = false;

private:
    // An int32 or a float value cell, as the parameter's kind wants.
    struct Cell {
        union {
            int32_t integer;
            float real;
        };
        bool present;
    };
    // Lines start with the short name, as in "A initData", which tells the nodes apart when a
    // whole tree writes to one journal.
    void note(const std::string& what) {
        if (journal != nullptr) journal->push_back(std::string(shortName) + " " + what);
    }

    std::vector<Cell> cells;
    std::vector<std::string>* journal;
    int32_t voiceSize;
    int32_t dataBytesSize;
};

// A small tree: R (circuit) with children A (child a1) and B.
struct Tree {
    // The order of the add() calls produces the depth-first order R, A, a1, B on which the
    // numbering and parameter tests rest.
    explicit Tree(AM_IAudioEngine* engine, std::vector<std::string>* journal = nullptr)
        : root(new TestObject(engine, "R: Root", journal)), a(new TestObject(engine, "A: Alpha", journal)),
          a1(new TestObject(engine, "a1: Alpha One", journal)),
          b(new TestObject(engine, "B: Beta", journal)) {
        root->flags |= kTypeAudioCircuit;
        root->add(a);
        a->add(a1);
        root->add(b);
    }
    // Only the root is deleted; the children go with it, so a test must not delete a node of the
    // tree itself.
    ~Tree() { delete root; }
    TestObject* root;
    TestObject* a;
    TestObject* a1;
    TestObject* b;
};

ParamInfo param(const char* shortName, ParamKind kind, float minimum = 0.0f, float maximum = 1.0f,
                float defaultValue = 0.0f) {
    return ParamInfo(shortName, shortName, kind, minimum, maximum, defaultValue);
}

float usageWord(uint32_t bits) {
    // 0x3F800000 is 1.0f, and bits below bit 23 fall into its mantissa, so the result is an
    // ordinary float from 1 up to but not including 2. A higher bit would reach the exponent. With
    // no bits the word is 1.0f, not 0.
    return std::bit_cast<float>(0x3F800000u | bits);
}

// The InterCom object as its receivers see it during a delivery.
class FakeInterCom : public AM_Object, public AM_IInterComDelivery {
public:
    const char* getCurrentMessage() const override { return "COM_TEST"; }
    const char* getCurrentData() const override { return "payload"; }
};

// ---------------------------------------------------------------------------------------------------------
// Names and construction

TEST(AudioObject, ShortNameIsThePartBeforeTheColonCutToSeven) {
    // The name is cut to seven characters first and trailing spaces are dropped afterwards: the
    // eight characters of "Mod    X" become "Mod" and four spaces, then "Mod", while the seven of
    // "Mod   X" stay whole. Without a colon the full name is used. Full names keep at most 31
    // characters, and a null name becomes "untitled".
    const struct {
        const char* name;
        const char* fullName;
        const char* shortName;
    } cases[] = {
        {"Delay: Delay", "Delay: Delay", "Delay"},
        {"Hold: MIDI Hold", "Hold: MIDI Hold", "Hold"},
        {"Sticker: Sticker", "Sticker: Sticker", "Sticker"},
        {"Ab  : Padded", "Ab  : Padded", "Ab"},
        {"Modulator: Long", "Modulator: Long", "Modulat"},
        {"Mod    X: Cut", "Mod    X: Cut", "Mod"},
        {"Mod   X: Kept", "Mod   X: Kept", "Mod   X"},
        {"ENV", "ENV", "ENV"},
        {nullptr, "untitled", "untitle"},
        {"0123456789012345678901234567890123456789", "0123456789012345678901234567890", "0123456"},
    };
    for (const auto& c : cases) {
        TestObject object(nullptr, c.name);
        EXPECT_STREQ(object.getName(), c.fullName);
        EXPECT_STREQ(object.name, c.fullName);
        EXPECT_STREQ(object.shortName, c.shortName) << (c.name ? c.name : "null");
    }
}

TEST(AudioObject, ConstructorDefaults) {
    FakeEngine engine;
    TestObject object(&engine, "LFO: LFO");
    EXPECT_EQ(object.flags, kTypeAudioObject);
    EXPECT_EQ(object.engine, &engine);
    EXPECT_EQ(object.group, -1);
    EXPECT_EQ(object.circuitIndex, -1);
    EXPECT_EQ(object.attachKey[0], -1);
    EXPECT_EQ(object.attachKey[1], 0);
    EXPECT_EQ(object.voiceCount, 1);
    EXPECT_EQ(object.replicatedCount, 1);
    EXPECT_EQ(object.channelInstances, 1);
    EXPECT_EQ(object.getNumChannels(), 1);
    EXPECT_EQ(object.numParameters, 0);
    EXPECT_EQ(object.latency, 0);
    EXPECT_FALSE(object.hasModSources());
    EXPECT_TRUE(object.allowsParameterCopy());
    EXPECT_FALSE(object.resetParameterComplex(0));
    EXPECT_EQ(object.createMethod("go", 1), nullptr);
    // The pointer starts out non-null, so the null below has to be written by getLinkedModules().
    AM_AudioObject* list[1] = {&object};
    AM_AudioObject** linked = list;
    EXPECT_EQ(object.getLinkedModules(&linked), 0);
    EXPECT_EQ(linked, nullptr);
}

TEST(AudioObject, MatchesShortNamePrefixes) {
    TestObject object(nullptr, "ENV2: Envelope");
    // The text must match from the first character and in the same case. ENV1 is accepted for ENV2
    // although the digits differ, but ENV22, which is longer than the name, is not.
    const struct {
        const char* text;
        bool matches;
    } cases[] = {{"ENV2", true},  {"ENV1", true},  {"ENV", true},    {"E", true},  {"", true},
                 {"ENX2", false}, {"env2", false}, {"ENV22", false}, {"NV", false}};
    for (const auto& c : cases)
        EXPECT_EQ(object.matchesShortName(c.text), c.matches) << c.text;
}

TEST(AudioObject, AddingAConflictingShortNameIsLoggedAndStillAdded) {
    LogCapture log;
    TestObject root(nullptr, "main: Main Output");
    root.add(new TestObject(nullptr, "Delay: Delay"));
    auto* nested = new TestObject(nullptr, "Inner: Inner");
    root.getFirstChild()->add(nested);
    EXPECT_EQ(log.text(), "");

    // The conflicting Delay is the grandparent of the new item, so the search has to look beyond
    // the direct parent.
    nested->add(new TestObject(nullptr, "Delay: Second"));
    EXPECT_TRUE(log.contains(
        "AM_AudioObject::add: new item \"Delay: Second\" is conflicting with module \"Delay: Delay"));
    EXPECT_EQ(nested->getNumChildren(), 1);
}

TEST(AudioObject, AddedChildTakesTheGroupWithItsSubtreeButNotItsSiblings) {
    TestObject root(nullptr, "R: Root");
    root.group = 7;
    auto* child = new TestObject(nullptr, "C: Child");
    auto* grandChild = new TestObject(nullptr, "G: Grand");
    auto* childSibling = new TestObject(nullptr, "S: Sibling");
    child->add(grandChild);
    // The sibling is linked before the child joins the root, so root.add() receives a chain and
    // has to hand the group to the child and its subtree alone.
    child->addSibling(childSibling);
    root.add(child);
    EXPECT_EQ(child->group, 7);
    EXPECT_EQ(grandChild->group, 7);
    EXPECT_EQ(childSibling->group, -1); // joined together with the child, but as its sibling

    auto* late = new TestObject(nullptr, "L: Late");
    root.add(late);
    root.group = 3;
    // With these arguments the call leaves the child's subtree at 7 but runs along its later
    // siblings. That includes late, which was added to the root and so is linked behind
    // childSibling.
    child->setGroup(3, false, true);
    EXPECT_EQ(child->group, 3);
    EXPECT_EQ(grandChild->group, 7);
    EXPECT_EQ(childSibling->group, 3);
    EXPECT_EQ(late->group, 3);
}

// ---------------------------------------------------------------------------------------------------------
// Messages

TEST(AudioObject, EngageMessagesNumberModulesSourcesRowsAndCircuits) {
    FakeEngine engine;
    AM_ObjectHost host(256);
    AM_Object sender;
    sender.setHost(&host);
    Tree tree(&engine);
    tree.a->numModSources = tree.a->numModRows = 2;
    tree.b->numModSources = tree.b->numModRows = 1;
    tree.a1->flags |= kTypeAudioCircuit;
    tree.a->group = 4;
    // The host is set after the tree is built, which registers the four nodes in one go, starting
    // at the root.
    tree.root->setHost(&host);

    // Rows and sources start at 1, so 0 can stand for none: R has no sources and keeps
    // firstModSource 0. A receiver takes its block and moves the shared counter on, so A gets 1
    // and 2, B gets 3, and the counter ends at 4.
    int32_t rows = 1, sources = 1, circuits = 0, modules = 0;
    sender.sendMessage(kTypeAudioObject, kMessageReserveModRows, 0, &rows);
    sender.sendMessage(kTypeAudioObject, kMessageReserveModSources, 0, &sources);
    sender.sendMessage(kTypeAudioObject, kMessageNumberCircuits, 0, &circuits);
    sender.sendMessage(kTypeAudioObject, kMessageNumberModules, 0, &modules);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(sources, 4);
    EXPECT_EQ(circuits, 2);
    EXPECT_EQ(modules, 4);

    EXPECT_EQ(tree.a->firstModSource, 1);
    EXPECT_EQ(tree.a->firstModRow, 1);
    // Source n uses bit n - 1, so sources 1 and 2 of A give 0x3 and source 3 of B gives 0x4.
    EXPECT_EQ(tree.a->modUsageBits[0], 0x3u);
    EXPECT_EQ(tree.b->firstModSource, 3);
    EXPECT_EQ(tree.b->firstModRow, 3);
    EXPECT_EQ(tree.b->modUsageBits[0], 0x4u);
    EXPECT_EQ(tree.root->modUsageBits[0], 0u);
    EXPECT_EQ(tree.root->firstModSource, 0);

    const TestObject* order[] = {tree.root, tree.a, tree.a1, tree.b}; // registration order
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(order[i]->moduleIndex, i);
    EXPECT_EQ(tree.root->circuitIndex, 0);
    EXPECT_EQ(tree.a1->circuitIndex, 1);
    EXPECT_EQ(tree.a->circuitIndex, -1);

    // Receivers of this message and of the circuit and info messages write at their own module or
    // circuit index. The numbering messages must therefore have run, and the array must have room
    // for as many entries as were counted.
    AM_AudioObject* table[4] = {};
    sender.sendMessage(kTypeAudioObject, kMessageModuleTable, 0, table);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(table[i], order[i]);

    // The array is indexed by circuit number and holds module numbers: circuit 1 is a1, which is
    // module 2.
    int32_t circuitModules[2] = {-1, -1};
    sender.sendMessage(kTypeAudioObject, kMessageCircuitIndices, 0, circuitModules);
    EXPECT_EQ(circuitModules[0], 0);
    EXPECT_EQ(circuitModules[1], 2);

    ModuleInfo infos[4] = {};
    sender.sendMessage(kTypeAudioObject, kMessageModuleInfo, 0, infos);
    EXPECT_STREQ(infos[1].shortName, "A");
    // The long name is the part behind the colon and its space.
    EXPECT_STREQ(infos[1].longName, "Alpha");
    EXPECT_EQ(infos[1].moduleIndex, 1);
    EXPECT_EQ(infos[1].group, 4);
    EXPECT_STREQ(infos[2].longName, "Alpha One");
    EXPECT_EQ(infos[2].hasAliases, 0);

    // Entry 0 stays empty because sources start at 1. A has two sources, so a number is added to
    // its long name; the single source of B goes without one.
    ModSourceName names[4] = {};
    sender.sendMessage(kTypeAudioObject, kMessageModSourceNames, 0, names);
    EXPECT_STREQ(names[0].name, "");
    EXPECT_STREQ(names[1].name, "Alpha 0");
    EXPECT_STREQ(names[2].name, "Alpha 1");
    EXPECT_STREQ(names[3].name, "Beta");
    for (int32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(names[i].descriptor, 0x000A0000);
        EXPECT_EQ(names[i].size, 1);
    }
}

TEST(AudioObject, ModuleInfoCopiesTheWholeShortNameFieldAndCutsTheLongName) {
    TestObject object(nullptr, "Xy: An Overly Long Module Title");
    // The ten bytes hold a second text behind the first zero byte. A string copy would stop at
    // that zero, so the comparison below covers the ten bytes, not just "Xy".
    std::memcpy(object.shortName, "Xy\0Alias\0", 10);
    object.hasAliases = 1;
    object.moduleIndex = 1;
    ModuleInfo infos[2] = {};
    object.receiveMessage(nullptr, kMessageModuleInfo, 0, infos);
    EXPECT_EQ(std::memcmp(infos[1].shortName, "Xy\0Alias\0", 10), 0);
    EXPECT_EQ(infos[1].hasAliases, 1);
    // The title is cut to its first 23 characters.
    EXPECT_STREQ(infos[1].longName, "An Overly Long Module T");

    // This object was never numbered and writes to entry 0, which shows that the module index
    // starts at 0. With no colon in the name, the whole of it becomes the long name.
    TestObject plain(nullptr, "NoColon");
    plain.receiveMessage(nullptr, kMessageModuleInfo, 0, infos);
    EXPECT_STREQ(infos[0].longName, "NoColon");
}

TEST(AudioObject, SourceNumbersFillBothUsageWords) {
    TestObject object(nullptr, "M: Many");
    object.numModSources = 30;
    int32_t counter = 1;
    object.receiveMessage(nullptr, kMessageReserveModSources, 0, &counter);
    // Sources 1 to 30 were taken. The first 23 fill the first word, and the remaining seven give
    // 0x7F in the second.
    EXPECT_EQ(counter, 31);
    EXPECT_EQ(object.modUsageBits[0], 0x7FFFFFu);
    EXPECT_EQ(object.modUsageBits[1], 0x7Fu);

    TestObject last(nullptr, "L: Last");
    last.numModSources = 1;
    // Source 46 has bit 45, which is bit 22 of the second word, the last place that two words of
    // 23 bits offer.
    counter = 46;
    last.receiveMessage(nullptr, kMessageReserveModSources, 0, &counter);
    EXPECT_EQ(last.modUsageBits[1], 1u << 22);
}

TEST(AudioObject, MoreThanFortySixSourcesFailTheCheck) {
    LogCapture log;
    TestObject object(nullptr, "M: Many");
    object.numModSources = 10;
    // Ten sources from 40 on would reach 49, beyond the 46 that fit the two usage words.
    int32_t counter = 40;
    // A failed check throws a C string, so the handler takes const char* and searches it for the
    // source path and the quoted message. The same failure also reaches the log.
    try {
        object.receiveMessage(nullptr, kMessageReserveModSources, 0, &counter);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_NE(std::string(text).find("AudioModulesFrame/core/AM_AudioObject.cpp"), std::string::npos);
        EXPECT_NE(std::string(text).find("\"Modulators exceed 46, need to increse ModUsageBits\""),
                  std::string::npos);
    }
    EXPECT_TRUE(log.contains("Assert failed at "));
}

TEST(AudioObject, TextMessagesRowMapDiagnosticsAndInterCom) {
    LogCapture log;
    std::vector<std::string> journal;
    TestObject object(nullptr, "Dly: Delay", &journal);

    // The second text replaces the first instead of being appended.
    object.receiveMessage(nullptr, kMessageComText, 0, const_cast<char*>("first"));
    object.receiveMessage(nullptr, kMessageComText, 0, const_cast<char*>("second"));
    EXPECT_STREQ(object.comText, "second");
    const std::string longText(300, 'x');
    // Of the 300 characters messageText keeps the first 127.
    object.receiveMessage(nullptr, kMessageText, 0, const_cast<char*>(longText.c_str()));
    EXPECT_EQ(std::string(object.messageText), longText.substr(0, 127));

    int32_t rows[32];
    for (int32_t i = 0; i < 32; ++i)
        rows[i] = i * 3;
    object.receiveMessage(nullptr, kMessageRowMap, 0, rows);
    EXPECT_EQ(std::memcmp(object.rowMap, rows, sizeof rows), 0);

    object.receiveMessage(nullptr, kMessageDataDiagnostics, 0, nullptr);
    EXPECT_TRUE(log.contains("DataDiagnostics Object Dly: Delay:\n"));
    EXPECT_TRUE(log.contains("--------"));

    FakeInterCom intercom;
    // The payload travels as a void pointer, which forgets its type. FakeInterCom has two base
    // classes at different places in the object, so it is converted to AM_Object* first, the same
    // type that the object without the interface is passed as below.
    object.receiveMessage(&intercom, kMessageInterCom, 0, static_cast<AM_Object*>(&intercom));
    EXPECT_EQ(journal, std::vector<std::string>{"Dly com COM_TEST+payload"});

    AM_Object notAnInterCom;
    // An object that lacks the delivery interface is ignored, and so is a null text: the journal
    // keeps its single line and comText its last value.
    object.receiveMessage(nullptr, kMessageInterCom, 0, &notAnInterCom);
    object.receiveMessage(nullptr, kMessageComText, 0, nullptr);
    EXPECT_EQ(journal.size(), 1u);
    EXPECT_STREQ(object.comText, "second");
}

// ---------------------------------------------------------------------------------------------------------
// Memory

TEST(AudioObject, MemoryIsSizedPerNodeAndAssignedInTreeOrder) {
    std::vector<std::string> journal;
    TestObject root(nullptr, "R: Root", &journal, 20, 8);
    auto* a = new TestObject(nullptr, "A: Alpha", &journal, 16, 100);
    auto* a1 = new TestObject(nullptr, "a1: Alpha One", &journal, 4, 0);
    auto* b = new TestObject(nullptr, "B: Beta", &journal, 0, 4);
    root.add(a);
    a->add(a1);
    root.add(b);

    // The size of each node is rounded up to 16 bytes on its own before adding: 20 becomes 32, 4
    // becomes 16, 100 becomes 112, and 0 stays 0. Rounding just the total would give different
    // offsets.
    EXPECT_EQ(root.sizeVoiceMemory(), 32 + 16 + 16 + 0);
    EXPECT_EQ(root.sizeDataMemory(), 16 + 112 + 0 + 16);
    // voiceStride and dataSize count floats, not bytes: 32 / 4 = 8 and 112 / 4 = 28.
    EXPECT_EQ(root.voiceStride, 8);
    EXPECT_EQ(a->dataSize, 28);

    alignas(16) float voices[64] = {};
    alignas(16) float dataArea[64] = {};
    float* voice = voices;
    float* dataPointer = dataArea;
    RenderContext ctx{};
    root.assignMemory(&voice, &dataPointer, &ctx);
    // Blocks are handed out in the order R, A, a1, B, and both pointers end behind the last one:
    // 64 bytes of voice state are 16 floats, 144 bytes of data are 36. B has no voice state, so
    // its pointer equals the end of the area.
    EXPECT_EQ(voice, voices + 16);
    EXPECT_EQ(dataPointer, dataArea + 36);
    EXPECT_EQ(root.voiceState, voices);
    EXPECT_EQ(a->voiceState, voices + 8);
    EXPECT_EQ(a1->voiceState, voices + 12);
    EXPECT_EQ(b->voiceState, voices + 16);
    EXPECT_EQ(a->getData(), dataArea + 4);
    EXPECT_EQ(b->getData(), dataArea + 32);
    // The hooks run in a different order from the layout: children, later siblings, then the node.
    // A parent can thus rely on its children's data being set up when its own initData() is
    // called.
    EXPECT_EQ(journal, (std::vector<std::string>{"a1 initData", "B initData", "A initData", "R initData"}));
}

TEST(AudioObject, ChannelInstancesShareTheVoiceStride) {
    TestObject object(nullptr, "S: Split", nullptr, 10, 0);
    object.channelInstances = 2;
    // Ten bytes round up to 16 for one instance, and two instances take 32. Instance 1 therefore
    // starts four floats behind instance 0. channelInstances has to be set before sizing.
    EXPECT_EQ(object.sizeVoiceMemory(), 32);
    float voices[8] = {};
    float dataArea[4] = {};
    float* voice = voices;
    float* dataPointer = dataArea;
    object.assignMemory(&voice, &dataPointer, nullptr);
    EXPECT_EQ(object.getVoiceState(0), voices);
    EXPECT_EQ(object.getVoiceState(1), voices + 4);
}

TEST(AudioObject, VoicesAreReplicatedBelowAPolyphonicNode) {
    std::vector<std::string> journal;
    TestObject parent(nullptr, "P: Poly", &journal, 16, 0);
    parent.voiceCount = 3;
    auto* c = new TestObject(nullptr, "C: Child", &journal, 8, 0);
    auto* d = new TestObject(nullptr, "D: Next", &journal, 32, 0);
    parent.add(c);
    parent.add(d);
    // The parent's own state is stored once, while the blocks of its children, 16 and 32 bytes,
    // are repeated for its three voices. That makes 160 bytes, exactly the 40 floats below.
    EXPECT_EQ(parent.sizeVoiceMemory(), 16 + 3 * (16 + 32));

    float voices[40] = {};
    for (int32_t i = 0; i < 12; ++i)
        voices[4 + i] = static_cast<float>(i + 1); // the first voice of C and D
    float dataArea[4] = {};
    float* voice = voices;
    float* dataPointer = dataArea;
    parent.assignMemory(&voice, &dataPointer, nullptr);
    EXPECT_EQ(voice, voices + 40);
    // The first copy occupies floats 4 to 15. The second and third must repeat it at 16 to 27 and
    // at 28 to 39, so contents present in the first voice reach the others.
    for (int32_t copy = 1; copy < 3; ++copy)
        for (int32_t i = 0; i < 12; ++i)
            EXPECT_EQ(voices[4 + copy * 12 + i], static_cast<float>(i + 1)) << copy << "/" << i;
    EXPECT_EQ(c->replicatedCount, 3);
    // Unlike voiceStride this one is in bytes: 48 is 16 + 32, the distance from one copy of the
    // children to the next, and so the same for C and D.
    EXPECT_EQ(c->replicatedStride, 48);
    EXPECT_EQ(d->replicatedStride, 48);
    EXPECT_EQ(parent.replicatedCount, 1);
    // The hook runs once for each child, not once for each copy.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "C voicesReplicated"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "D voicesReplicated"), 1);
}

TEST(AudioObject, SharedMemoryIsCountedAndFreedWithItsLastUser) {
    LogCapture log;
    auto* owner = new TestObject(nullptr, "O: Owner");
    auto* buffer = static_cast<unsigned char*>(owner->allocSharedMemory(64));
    ASSERT_NE(buffer, nullptr);
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_EQ(buffer[i], 0);
    buffer[0] = 9;
    // A request that fits the present size returns the same block and adds no user.
    EXPECT_EQ(owner->allocSharedMemory(32), buffer);
    SharedMemoryRecord* record = owner->sharedMemory;
    EXPECT_EQ(record->owner, owner);
    EXPECT_EQ(record->users, 1);

    auto* user = new TestObject(nullptr, "U: User");
    user->setSharedMemory(record);
    EXPECT_EQ(record->users, 2);
    TestObject other(nullptr, "X: Other");
    other.allocSharedMemory(16);
    // This object already has a record of its own from the line above. The second one is refused
    // with a log line, and the user count of that record stays at 2.
    other.setSharedMemory(record);
    EXPECT_TRUE(log.contains("Duplicate Shared Memory Pointer ERROR in X: Other"));
    EXPECT_EQ(record->users, 2);
    EXPECT_NE(other.sharedMemory, record);

    // A larger request grows the record that both users share, and the contents start again from
    // zero: the 9 written above is gone. The block may have moved, so the old buffer pointer must
    // not be used from here on.
    auto* grown = static_cast<unsigned char*>(user->allocSharedMemory(128));
    EXPECT_EQ(grown[0], 0);
    EXPECT_EQ(record->size, 128);
    // Deleting the object that allocated the memory leaves the record alive, because its lifetime
    // follows the user count and not the owner field. The last user frees it, after which the
    // record pointer must not be used.
    delete owner;
    EXPECT_FALSE(log.contains("deletes sharedMemoryRec"));
    delete user;
    EXPECT_TRUE(log.contains("U: User deletes sharedMemoryRec of size 128"));
}

// ---------------------------------------------------------------------------------------------------------
// Parameters

TEST(AudioObject, ParametersAreCountedAndFoundOverTheTree) {
    Tree tree(nullptr);
    tree.root->declare(param("R0", ParamKind::Continuous));
    tree.root->declare(param("R1", ParamKind::Continuous));
    tree.a->declare(param("A0", ParamKind::Integer), 3.0f);
    tree.a1->declare(param("a10", ParamKind::Continuous), 0.25f);
    tree.a1->declare(param("a11", ParamKind::Continuous), 0.0f, false);
    for (const char* name : {"B0", "B1", "B2"})
        tree.b->declare(param(name, ParamKind::Continuous));
    // An index unlike the position in the tree, so the copied description below shows that the
    // value comes from the owning object.
    tree.a1->moduleIndex = 6;

    // With true the count runs on from the node through its children and later siblings. From A
    // that is 1 + 2 + 3 = 6; the root has no siblings, so it gives the whole tree.
    EXPECT_EQ(tree.root->getNumParameters(false), 2);
    EXPECT_EQ(tree.root->getNumParameters(true), 8);
    EXPECT_EQ(tree.a->getNumParameters(true), 6); // its subtree and its next sibling

    const char* expected[] = {"R0", "R1", "A0", "a10", "a11", "B0", "B1", "B2"};
    // Tree indices run depth first: 0 and 1 lie in R, 2 in A, 3 and 4 in a1, 5 to 7 in B. Index 4
    // is therefore local index 1 of a1, as the copy below confirms.
    for (int32_t i = 0; i < 8; ++i) {
        ASSERT_NE(tree.root->getParameterInfoInTree(i), nullptr) << i;
        EXPECT_STREQ(tree.root->getParameterInfoInTree(i)->shortName, expected[i]);
    }
    EXPECT_EQ(tree.root->getParameterInfoInTree(8), nullptr);
    EXPECT_EQ(tree.root->getParameterInfoInTree(-1), nullptr);

    ParamInfo copy;
    ASSERT_TRUE(tree.root->copyParameterInfo(4, &copy));
    EXPECT_STREQ(copy.shortName, "a11");
    EXPECT_EQ(copy.moduleIndex, 6);
    EXPECT_EQ(copy.localIndex, 1);
    EXPECT_FALSE(tree.root->copyParameterInfo(8, &copy));

    EXPECT_EQ(tree.root->getParameterPointerInTree(3), tree.a1->getParameterPointer(0));
    // a11 was declared without a cell, so a valid index can still give a null pointer and callers
    // have to test for it.
    EXPECT_EQ(tree.root->getParameterPointerInTree(4), nullptr);
    EXPECT_EQ(tree.root->getParameterPointerInTree(-1), nullptr);
}

TEST(AudioObject, DeclaredParameterWithoutDescriptionFailsTheCheck) {
    LogCapture log;
    Tree tree(nullptr);
    tree.b->declare(param("B0", ParamKind::Continuous));
    tree.b->missingInfo = true;
    // R, A and a1 declare no parameters, so tree index 0 falls to B, whose description is
    // withheld. This is treated as a failed check, unlike an index out of range, which returns
    // null.
    try {
        tree.root->getParameterInfoInTree(0);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_NE(std::string(text).find(
                      "\"Object does not return ParameterInfo for declared numer of parameters\""),
                  std::string::npos);
    }
    EXPECT_TRUE(log.contains("getParameterInfo ( 0 ) is NULL in B: Beta"));
}

TEST(AudioObject, ParameterCellsReadAsFloats) {
    TestObject object(nullptr, "C: Cells");
    object.declare(param("Int", ParamKind::Integer, -5.0f, 5.0f), -3.0f);
    object.declare(param("Flt", ParamKind::Continuous), 0.75f);
    object.declare(param("Ref", ParamKind::ParameterReference, -1.0f, 99.0f), 42.0f);
    object.declare(param("None", ParamKind::Continuous), 1.0f, false);
    // The result is a float whichever member the cell uses, and a parameter without a cell reads
    // as 0 instead of its value of 1.
    EXPECT_EQ(object.getParameterFloat(0), -3.0f);
    EXPECT_EQ(object.getParameterFloat(1), 0.75f);
    EXPECT_EQ(object.getParameterFloat(2), 42.0f);
    EXPECT_EQ(object.getParameterFloat(3), 0.0f);
}

TEST(AudioObject, ModuleParametersGoThroughTheEngine) {
    FakeEngine engine;
    for (int32_t i = 0; i < 4; ++i)
        engine.addParameter(param("P", ParamKind::Continuous), 1, i, 0.5f * static_cast<float>(i));
    TestObject object(&engine, "M: Module");
    // Local index n of the module now means engine index 1 + n, so the two writes below land in
    // values[3] and values[2], and reading 0 returns values[1], which was set to 0.5.
    object.setFirstParameterIndex(1);
    EXPECT_EQ(object.getFirstParameterIndex(), 1);

    object.setModuleParameter(2, 0.9f, false);
    object.setModuleParameter(1, 0.1f, true);
    EXPECT_EQ(engine.values[3], 0.9f);
    EXPECT_EQ(engine.values[2], 0.1f);
    // Just the write with true as its last argument is reported, with the numbers 1 and 2 under
    // which engine index 2 was registered.
    EXPECT_EQ(engine.callbacks, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
    EXPECT_EQ(object.getModuleParameter(0), 0.5f);

    TestObject detached(nullptr, "D: Detached");
    // Without an engine there is nowhere to store the value: setting does nothing and reading
    // gives 0.
    detached.setModuleParameter(0, 1.0f, true);
    EXPECT_EQ(detached.getModuleParameter(0), 0.0f);
}

// ---------------------------------------------------------------------------------------------------------
// Randomisation

TEST(RandomGenerator, FollowsTheMultiplyWithCarryPair) {
    AM_RandomGenerator random;
    // The floats are compared exactly, so a change in the scaling or rounding of the result shows
    // up as well as a change in the sequence.
    EXPECT_EQ(random.next(), 0.5582047700881958f);
    EXPECT_EQ(random.z, 1913848247);
    EXPECT_EQ(random.w, 537948993);
    EXPECT_EQ(random.next(), 0.5774650573730469f);
    // Two draws came before and the loop makes 997 more, so the check behind it looks at the
    // thousandth.
    for (int32_t i = 2; i < 999; ++i)
        random.next();
    EXPECT_EQ(random.next(), 0.874154806137085f); // the sequence passes through negative states
    EXPECT_EQ(random.z, 242714764);
    EXPECT_EQ(random.w, 551806030);
}

TEST(RandomGenerator, NegativeStatesShiftArithmetically) {
    AM_RandomGenerator random;
    // Shifting a negative int32 right copies the sign bit in from the left. An unsigned state
    // would bring in zeros instead and lead to other numbers from these two seeds.
    random.z = -123456789;
    random.w = -987654321;
    EXPECT_EQ(random.next(), 0.1691838502883911f);
    EXPECT_EQ(random.z, 481889031);
    EXPECT_EQ(random.w, 697214929);
}

// One module (index 2) with a parameter of each behaviour, registered in a fake engine.
struct RandomizeFixture : ::testing::Test {
    void SetUp() override {
        // The engine entries below are registered under the same number 2. Because the entry of
        // another module comes first at index 0, local parameter i of the object has engine index
        // i + 1.
        object.moduleIndex = 2;
        const ParamInfo declared[] = {
            param("Cont", ParamKind::Continuous, -1.0f, 1.0f, 0.0f),
            param("Step", ParamKind::Integer, 0.0f, 10.0f, 7.0f),
            param("Meter", ParamKind::Display, 0.0f, 1.0f, 0.0f),
            param("Kept", ParamKind::Continuous, 0.0f, 1.0f, 0.0f),
            param("Hidden", ParamKind::Integer, 0.0f, 10.0f, 0.0f),
        };
        for (const ParamInfo& info : declared)
            object.declare(info);
        engine.addParameter(param("Other", ParamKind::Continuous), 1, 0, 0.3f);
        const float values[] = {0.2f, 3.0f, 0.5f, 0.4f, 2.0f};
        for (int32_t i = 0; i < 5; ++i)
            engine.addParameter(declared[i], 2, i, values[i]);
        // The flags go to the engine's entries and not to the object's own descriptions. Index 4
        // is Kept and index 5 is Hidden.
        engine.params[4].flags |= kParamFlagNotInPreset;
        engine.params[5].flags |= kParamFlagNotInState;
    }

    // The engine is declared first because the object keeps a pointer to it: members are built in
    // this order and destroyed in reverse.
    FakeEngine engine;
    TestObject object{&engine, "Rnd: Random"};
};

TEST_F(RandomizeFixture, ContinuousMovesTowardsARandomPointByTheAmount) {
    const float r = 0.5582047700881958f; // first draw of a fresh generator
    // The random point is the minimum plus r times the range, -1 + 0.5582 x 2 = 0.1164. The amount
    // is the percentage of the way toward it, so 50 moves the value from 0.2 to about 0.158, and 0
    // leaves it as it is.
    const struct {
        float amount, expected;
    } cases[] = {{0.0f, 0.2f}, {100.0f, -1.0f + r * 2.0f}, {50.0f, 0.2f + 0.5f * (-1.0f + r * 2.0f - 0.2f)}};
    for (const auto& c : cases) {
        engine.random = AM_RandomGenerator();
        engine.values[1] = 0.2f;
        // One parameter confines the call to Cont, so the fresh generator's first draw is the one
        // it uses.
        object.numParameters = 1;
        object.randomizeParameters(c.amount);
        EXPECT_FLOAT_EQ(engine.values[1], c.expected) << c.amount;
    }
}

TEST_F(RandomizeFixture, SteppedKeepsReturnsToDefaultOrJumps) {
    // A fresh generator draws 0.558 (g = 83.7), then 0.577; after five draws it draws 0.858 (g = 128.7),
    // then 0.0597.
    const AM_RandomGenerator fresh;
    AM_RandomGenerator afterFive;
    afterFive.z = 912920127;
    afterFive.w = 214553085;
    // g is 150 times the first draw. If the amount exceeds g, a second draw picks a new step;
    // otherwise g above 100 gives the default and the rest keeps the current value. Even an amount
    // of 0 therefore returns a stepped parameter to its default when the draw is above two thirds.
    const struct {
        AM_RandomGenerator state;
        float amount, expected;
    } cases[] = {
        {fresh, 0.0f, 3.0f},       // g <= 100: the current value
        {fresh, 90.0f, 6.0f},      // amount > g: round(0 + 0.577 x 10)
        {afterFive, 0.0f, 7.0f},   // g > 100: the default
        {afterFive, 100.0f, 7.0f}, // amount below g keeps the default
        {afterFive, 150.0f, 1.0f}, // amount > g: round(0 + 0.0597 x 10)
    };
    engine.params[1].type = static_cast<int32_t>(ParamKind::Display); // the continuous one draws nothing
    for (const auto& c : cases) {
        // Generator, value and count are set anew for each case, since the call advances the
        // generator and may change the value.
        engine.random = c.state;
        engine.values[2] = 3.0f;
        object.numParameters = 2;
        object.randomizeParameters(c.amount);
        EXPECT_EQ(engine.values[2], c.expected) << c.amount;
    }
}

TEST_F(RandomizeFixture, KeptParametersAndOtherKindsAreLeftAlone) {
    object.randomizeParameters(100.0f);
    EXPECT_EQ(engine.values[0], 0.3f); // another module's parameter
    EXPECT_EQ(engine.values[3], 0.5f);
    EXPECT_EQ(engine.values[4], 0.4f);
    EXPECT_EQ(engine.values[5], 2.0f);
    // The recorded writes start with the engine index, and 1 and 2 are Cont and Step. The meter
    // and the two flagged parameters must not be written at all, not even with their old values.
    for (const auto& set : engine.sets)
        EXPECT_TRUE(set.first == 1 || set.first == 2) << set.first;
}

TEST(AudioObject, RandomizeAllVisitsChildrenThenSiblingsThenItself) {
    std::vector<std::string> journal;
    FakeEngine engine;
    Tree tree(&engine, &journal);
    tree.root->randomizeAll(10.0f);
    // B comes before A because a node visits its later siblings before it handles itself.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"a1 randomize", "B randomize", "A randomize", "R randomize"}));
}

// ---------------------------------------------------------------------------------------------------------
// Event chains and process function

TEST(AudioObject, EventChainsLinkTheTakersInTreeOrder) {
    std::vector<std::string> journal;
    Tree tree(nullptr, &journal);
    tree.root->flags |= kFlagTakesMidi;
    tree.a1->flags |= kFlagTakesMidi | kFlagTakesGates;
    tree.b->flags |= kFlagTakesMidi;
    tree.a->flags |= kFlagTakesGates;

    AM_MidiEventChain midiHead;
    AM_GateEventChain gateHead;
    // Linking returns the last taker in tree order, B for MIDI and a1 for gates. An object can be
    // in both chains at once, because each chain has its own base class and with it its own link;
    // the casts select the matching base.
    EXPECT_EQ(tree.root->linkMidiEventChain(&midiHead), static_cast<AM_MidiEventChain*>(tree.b));
    EXPECT_EQ(tree.root->linkGateEventChain(&gateHead), static_cast<AM_GateEventChain*>(tree.a1));

    midiHead.receiveEvent(0, 60, 60.0f, 100.0f, 5);
    gateHead.receiveGateEvent(3, 0, 1.0f, 0.0f, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"R midi 0/60@5", "a1 midi 0/60@5", "B midi 0/60@5",
                                                 "A gate 3", "a1 gate 3"}));

    // Relinking after a change leaves no stale link behind.
    journal.clear();
    tree.b->flags &= ~kFlagTakesMidi;
    // a1 used to point on to B. As the new last taker it must have that link cleared, or B would
    // still receive the next event.
    EXPECT_EQ(tree.root->linkMidiEventChain(&midiHead), static_cast<AM_MidiEventChain*>(tree.a1));
    midiHead.receiveEvent(0, 61, 61.0f, 0.0f, 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"R midi 0/61@0", "a1 midi 0/61@0"}));
}

TEST(AudioObject, DefaultProcessFunctionCallsProcess) {
    std::vector<std::string> journal;
    TestObject object(nullptr, "P: Proc", &journal);
    RenderContext ctx{};
    ModuleEntry entry{};
    entry.object = &object;
    // The object is not passed to the returned function directly; it is found through the module
    // entry, so entry.object has to be set before the call.
    ProcessFunction function = object.getProcessFunction(&ctx);
    ASSERT_NE(function, nullptr);
    int32_t first = 1, count = 3;
    function(&first, &count, &entry, &ctx);
    EXPECT_EQ(journal, std::vector<std::string>{"P process 1+3"});
}

TEST(AudioObject, InitAndResetVoicesWalkTheTree) {
    std::vector<std::string> journal;
    FakeEngine engine;
    Tree tree(&engine, &journal);
    tree.root->initVoicesAll();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"a1 initVoices", "B initVoices", "A initVoices", "R initVoices"}));

    journal.clear();
    tree.root->resetVoicesAll();
    EXPECT_EQ(journal, (std::vector<std::string>{"a1 resetVoices", "B resetVoices", "A resetVoices",
                                                 "R resetVoices"}));

    journal.clear();
    tree.a->flags |= kFlagModulationDependent; // no source of A is in use: A's children are not reset
    tree.root->resetVoicesAll();
    // A itself and its sibling B are still reset; just the step down from A to a1 is left out.
    EXPECT_EQ(journal, (std::vector<std::string>{"B resetVoices", "A resetVoices", "R resetVoices"}));
}

// ---------------------------------------------------------------------------------------------------------
// Activity, latency and use

TEST(AudioObject, ModulationDependentObjectsRunWhileASourceIsInUse) {
    FakeEngine engine;
    TestObject object(&engine, "E: Env");
    // The object owns one bit in each word, and a match in either is enough. The case with 0x3 and
    // 0x1 has other bits set in both words and must stay inactive. Context words hold the bits of
    // 1.0f as well, and those must not count as a source in use.
    object.modUsageBits[0] = 0x4;
    object.modUsageBits[1] = 0x2;
    const struct {
        int32_t flags;
        uint32_t context0, context1;
        bool active;
    } cases[] = {
        {0, 0, 0, true},
        {kFlagModulationDependent, 0, 0, false},
        {kFlagModulationDependent, 0x4, 0, true},
        {kFlagModulationDependent, 0x3, 0x1, false},
        {kFlagModulationDependent, 0, 0x2, true},
        {kFlagModulationDependent | kFlagForcedActive, 0, 0, true},
    };
    for (const auto& c : cases) {
        object.flags = kTypeAudioObject | c.flags;
        engine.context.modUsageBits[0] = usageWord(c.context0);
        engine.context.modUsageBits[1] = usageWord(c.context1);
        // The first call is given the context, while isActive() has to obtain it through the
        // engine; for a lone object both must agree.
        EXPECT_EQ(object.isModulationActive(&engine.context), c.active) << c.flags << " " << c.context0;
        EXPECT_EQ(object.isActive(), c.active) << c.flags << " " << c.context0;
    }
    object.flags = kTypeAudioObject | kFlagModulationDependent;
    engine.engaged = false;
    EXPECT_FALSE(object.isActive());
    // Forcing outweighs the modulation test and holds while the engine is not engaged.
    object.setForcedActive(true);
    EXPECT_TRUE(object.isActive());
    object.setForcedActive(false);
    EXPECT_EQ(object.flags & kFlagForcedActive, 0);
}

TEST(AudioObject, AnInactiveParentMakesItsChildrenInactive) {
    FakeEngine engine;
    Tree tree(&engine);
    EXPECT_TRUE(tree.a1->isActive());
    tree.a->flags |= kFlagModulationDependent;
    // a1 has no modulation flag of its own; it is inactive because A above it is. Its own forced
    // flag then overrides the parent.
    EXPECT_FALSE(tree.a1->isActive());
    tree.a1->setForcedActive(true);
    EXPECT_TRUE(tree.a1->isActive());
}

TEST(AudioObject, LatencyCountsActiveObjectsAndCircuitChildren) {
    FakeEngine engine;
    Tree tree(&engine);
    tree.a->latency = 16;
    tree.b->latency = 3;
    tree.a1->latency = 100; // below a non-circuit: not counted
    // Latencies are added up, 16 + 3 for A and B. An object's children join the sum just when it
    // is a circuit, which the root is and A is not yet.
    EXPECT_EQ(tree.root->getLatency(), 19);
    tree.a->flags |= kFlagModulationDependent;
    EXPECT_EQ(tree.root->getLatency(), 3);
    tree.a->flags |= kTypeAudioCircuit;
    tree.b->latency = 0;
    EXPECT_EQ(tree.root->getLatency(), 0); // a1 lies below the inactive A
    tree.a->flags &= ~kFlagModulationDependent;
    // A is now an active circuit, so its own 16 and the 100 of a1 both count, while B was set to 0
    // above.
    EXPECT_EQ(tree.root->getLatency(), 116);
}

TEST(AudioObject, UseCountsOfLeavesNodesAndCircuits) {
    Tree tree(nullptr);
    // The root has to lose its circuit flag first, because a circuit reports its own use count
    // alone and would not see that a1 is in use.
    tree.root->flags &= ~kTypeAudioCircuit;
    EXPECT_FALSE(tree.root->isInUse());
    tree.a1->changeUseCount(true);
    EXPECT_TRUE(tree.a1->isInUse());
    EXPECT_TRUE(tree.a->isInUse()); // a node with a child in use
    EXPECT_TRUE(tree.root->isInUse());
    tree.a->flags |= kTypeAudioCircuit; // a circuit answers for itself only
    EXPECT_FALSE(tree.a->isInUse());
    tree.a1->changeUseCount(false);
    EXPECT_FALSE(tree.a1->isInUse());
    tree.b->changeUseCount(true);
    EXPECT_TRUE(tree.b->isInUse());
}

TEST(AudioObject, AttachReturnsThePreviousAttachmentForTheSameKey) {
    Tree tree(nullptr);
    int first = 0, second = 0, third = 0;
    // The two numbers form the key. Under the same key the earlier attachment is returned and
    // stays the answer of getAttachment(), while getLatestAttachment() moves on. A new key starts
    // over: the call returns null and the new pointer becomes the attachment.
    EXPECT_EQ(tree.a->attach(&first, 1, 2), nullptr);
    EXPECT_EQ(tree.a->getAttachment(), &first);
    EXPECT_EQ(tree.a->attach(&second, 1, 2), &first);
    EXPECT_EQ(tree.a->getAttachment(), &first);
    EXPECT_EQ(tree.a->getLatestAttachment(), &second);
    EXPECT_EQ(tree.a->attach(&third, 1, 3), nullptr);
    EXPECT_EQ(tree.a->getAttachment(), &third);

    // With this flag the attachment is handed to the parent. The call returns what A held under
    // that key, A's latest attachment changes, and a1 itself keeps none.
    tree.a1->flags |= kFlagAttachToParent;
    EXPECT_EQ(tree.a1->attach(&second, 1, 3), &third);
    EXPECT_EQ(tree.a1->getAttachment(), nullptr);
    EXPECT_EQ(tree.a->getLatestAttachment(), &second);
}

TEST(AudioObject, SharedPointerGoesDownTheFirstChildLine) {
    Tree tree(nullptr);
    int shared = 0;
    tree.root->setSharedPointer(&shared);
    // The pointer passes from the root to A and on to a1, the first child at each level. B is a
    // second child and gets nothing.
    EXPECT_EQ(tree.a->getSharedPointer(), &shared);
    EXPECT_EQ(tree.a1->getSharedPointer(), &shared);
    EXPECT_EQ(tree.b->getSharedPointer(), nullptr);
}

TEST(AudioObject, DiagnosticLines) {
    LogCapture log;
    TestObject object(nullptr, "T: Test");
    object.testPrint("start");
    // With no watched value set, the line is printed with NULL in its place.
    EXPECT_TRUE(log.contains("#TEST# NULL @ start - (T: Test)\n"));
    float watched = 0.0f;
    // The object keeps the address, so the assignment to watched further down is seen without
    // another call.
    object.setTestValue(&watched);
    log.clear();
    object.testPrint("zero");
    // A watched value of zero prints nothing, which keeps quiet until the value becomes non-zero.
    EXPECT_EQ(log.text(), "");
    watched = 1.5f;
    object.testPrint("one");
    EXPECT_TRUE(log.contains("#TEST# 1.5"));
    EXPECT_TRUE(log.contains(" @ one - (T: Test)\n"));

    // The base class merely reports this call, with the object's full name and the number it was
    // given.
    object.setSideChainBuffer(2);
    EXPECT_TRUE(
        log.contains("ALERT! AM_AudioObject::setSideChainBuffer called on side chain agnostic module T: Test "
                     "SideChain: 2\n"));
}

TEST(AudioObject, AudioRowsAndSingleSourceName) {
    TestObject object(nullptr, "LFO: LFO");
    object.setAudioRows(2, 4);
    EXPECT_EQ(object.getInputRow(), 2);
    EXPECT_EQ(object.getOutputRow(), 4);
    // With one source the name stands alone; with two it would end in a number, as "Alpha 0" does
    // above.
    object.numModSources = 1;
    ModSourceName out{};
    object.getModSourceName(0, &out);
    EXPECT_STREQ(out.name, "LFO");
}

} // namespace
