/*
 * Builds a small parameter-manager setup in memory, so that tests can see both what the manager
 * asks of its engine and what it tells its modules. Modules are added and their parameters and
 * sources declared first; engaging then numbers everything by broadcast and lays out one memory
 * block that the context, the rows and the objects share. From then on the manager reaches a
 * module through its parameter pointers and set calls, and a chunk run drives the manager's
 * process function on that same context. Engine calls, set calls and messages land in public
 * vectors, in the order they arrived.
 */
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_MemoryRecord.h"
#include "AudioModulesFrame/core/AM_Object.h"
#include "AudioModulesFrame/core/AM_RandomGenerator.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "AudioModulesFrame/params/AM_IParaManEngine.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"

// Stands in for the engine around a parameter manager: the parameter interface forwards to the manager as
// the engine does, and the services the manager calls are journaled.
class TestParaManEngine : public AM_IParaManEngine {
public:
    TestParaManEngine() {
        std::strcpy(description.productName, "TestProduct");
        description.channelsPerBus = 2;
        description.hasModSources = 1;
    }
    virtual ~TestParaManEngine() = default;

    // A published index is range-checked here and translated through the manager's table, so the
    // lookup below works on an internal index in both cases. An internal index goes to the manager
    // as it came.
    ParamInfo* getParameterInfo(int32_t index, bool published) override {
        if (manager == nullptr) return nullptr;
        // The check has to come before the table access: with 5 published parameters, index 5
        // gives null instead of reading past the last entry.
        if (published) {
            if (index < 0 || index >= manager->getNumPublished()) return nullptr;
            index = manager->getPublishedToInternalTable()[index];
        }
        return manager->getParamInfo(index);
    }
    int32_t getNumParameters(bool published) override {
        if (manager == nullptr) return 0;
        return published ? manager->getNumPublished() : manager->getNumParams();
    }
    int32_t getNumInternalParameters() override { return manager != nullptr ? manager->getNumParams() : 0; }
    int32_t getNumModules() override { return static_cast<int32_t>(modules.size()); }
    ModuleInfo* findModuleInfo(const char* name) override {
        for (ModuleInfo& info : modules)
            if (info.matchesName(name)) return &info;
        return nullptr;
    }
    // The pointer leads into `modules`, which engage fills anew, so one taken earlier must not be
    // kept across it.
    ModuleInfo* getModuleInfo(int32_t index) override {
        return index >= 0 && index < getNumModules() ? &modules[index] : nullptr;
    }
    bool hasBypassParameter() override { return false; }
    float getParameterValue(int32_t index, bool published) override {
        return manager != nullptr ? manager->getParam(index, published) : 0.0f;
    }
    void setParameterValue(int32_t index, float value, bool) override {
        if (manager != nullptr) manager->setParam(index, value, 44100.0f, false);
    }
    // Searches all internal parameters for the pair of module and local index. Without a manager
    // the count is 0, so the loop never touches the null pointer, and the result is -1 as for an
    // unknown pair.
    int32_t findParameterIndex(int32_t module, int32_t local) override {
        for (int32_t i = 0; i < getNumInternalParameters(); ++i) {
            const ParamInfo* info = manager->getParamInfo(i);
            if (info->moduleIndex == module && info->localIndex == local) return i;
        }
        return -1;
    }
    // Nothing is carried out; the pair is kept for the test to look at, and the caller gets 0 for
    // every opcode.
    int32_t callHostCallback(int32_t opcode, int32_t value) override {
        callbacks.emplace_back(opcode, value);
        return 0;
    }
    RenderContext* getRenderContext() override { return context; }
    AM_RandomGenerator& getRandomGenerator() override { return random; }

    ProcessDescription* getProcessDescription() override { return &description; }
    const char* getHostName() override { return hostName.c_str(); }
    const char* getPluginAPI() override { return pluginApi.c_str(); }
    bool isEditorEngine() override { return editorEngine; }
    int32_t getNumModSources() override { return modSourceNumbers; }
    // The journal entry is made before the test's function runs, so whatever that function causes
    // to be journaled stands after "extras".
    void setupParameterExtras() override {
        journal.push_back("extras");
        if (extras) extras();
    }
    void invalidateModAssignments() override { journal.push_back("invalidate"); }
    void removeMidiAssigns(int32_t index) override { journal.push_back("remove " + std::to_string(index)); }
    void startMidiLearn(int32_t index) override { journal.push_back("learn " + std::to_string(index)); }
    void addMidiLearnTarget(int32_t index) override { journal.push_back("add " + std::to_string(index)); }
    void clearMidiAssigns() override { journal.push_back("clear"); }
    AM_EngineMeters* getEngineMeters() override { return &meters; }
    // Returns `type` even when it is out of range and nothing was stored; getOption answers 0 for
    // such a type.
    int32_t setOption(int32_t type, int32_t value) override {
        if (type >= 0 && type < kNumOptions) options[type] = value;
        return type;
    }
    uint32_t getPluginID() override { return pluginId; }
    int32_t getOption(int32_t type) override { return type >= 0 && type < kNumOptions ? options[type] : 0; }
    // A key that is not in `preferences` returns false and leaves `*value` as the caller had it.
    bool getIntPreference(const char* key, int32_t* value) override {
        const auto found = preferences.find(key);
        if (found == preferences.end()) return false;
        *value = found->second;
        return true;
    }

    // Not owned. It stays null while the manager is being constructed, so parameter queries made
    // from there get the empty answers.
    AM_ParaMan* manager = nullptr;
    // Null until engage has built the block; it then points into that block.
    RenderContext* context = nullptr;
    std::vector<ModuleInfo> modules;
    ProcessDescription description{};
    std::string hostName = "unknown";
    std::string pluginApi = "VST3";
    bool editorEngine = false;
    int32_t modSourceNumbers = 1;
    AM_EngineMeters meters;
    std::map<std::string, int32_t> preferences;
    int32_t options[kNumOptions] = {};
    uint32_t pluginId = 0;
    // Optional; an empty function is skipped.
    std::function<void()> extras;
    std::vector<std::pair<int32_t, int32_t>> callbacks;
    std::vector<std::string> journal;
    AM_RandomGenerator random;
};

// A module of a test circuit: declared parameters with int32 or float cells (or none), optional
// modulation sources with chosen descriptors, and a journal of what the manager tells it.
class TestModule : public AM_AudioObject {
public:
    // One call of setParameter, with the value as it arrived, before any replacement.
    struct Set {
        int32_t local;
        float value;
        float extra;
    };

    TestModule(AM_IAudioEngine* owner, const char* objectName) : AM_AudioObject(owner, objectName) {}

    int32_t getVoiceStateSize() override { return 0; }
    int32_t getDataSize() override { return 16; }

    // Declares a parameter; returns its local index.
    int32_t declare(const ParamInfo& info, uint32_t flagBits = 0, bool hasCell = true) {
        // The flags are added to a copy, so one ParamInfo can serve several declarations with
        // different flags.
        ParamInfo record = info;
        record.flags |= flagBits;
        // `infos` and `cells` grow together and share the local index. Growing may move their
        // elements, so pointers handed out by getParameterInfo and getParameterPointer hold only
        // until the next declaration.
        infos.push_back(record);
        cells.push_back(Cell{hasCell, {0}});
        numParameters = static_cast<int32_t>(infos.size());
        return numParameters - 1;
    }
    // Declares a complex parameter, with a data block of its size when `hasStorage`.
    int32_t declareComplex(const ParamInfo& info, uint32_t flagBits, bool hasStorage) {
        const int32_t local = declare(info, flagBits, false);
        // The maximum value serves as the block's length in bytes: 64 gives 64 zero bytes. Without
        // a block the parameter has no pointer at all, since it was declared without a cell.
        if (hasStorage) complexStorage[local].assign(static_cast<std::size_t>(info.maxValue), '\0');
        return local;
    }
    // Adds sources with these descriptor words (reserved at engage).
    void provideSources(std::vector<int32_t> descriptors) {
        sourceDescriptors = std::move(descriptors);
        numModSources = static_cast<int32_t>(sourceDescriptors.size());
        // One row per source: three descriptors make three sources and three rows.
        numModRows = numModSources;
    }

    ParamInfo* getParameterInfo(int32_t local) override {
        return local >= 0 && local < numParameters ? &infos[local] : nullptr;
    }
    // Complex blocks are looked up first because their parameters have no cell and would otherwise
    // come out as null. Null is also the answer for a local index out of range.
    void* getParameterPointer(int32_t local) override {
        const auto block = complexStorage.find(local);
        if (block != complexStorage.end()) return block->second.data();
        if (local < 0 || local >= numParameters || !cells[local].present) return nullptr;
        return &cells[local].value;
    }
    void setParameter(int32_t local, float& value, float extra) override {
        sets.push_back({local, value, extra});
        // Writes back through the reference, so the caller goes on with the replacement: for 0.7
        // with a replacement of 0.5, `sets` holds 0.7 and the caller sees 0.5.
        if (replaceReference) value = *replaceReference;
    }
    void setParameterComplex(int32_t local, const void* bytes, int32_t length) override {
        // The explicit length keeps zero bytes within the data, which a plain C string would cut
        // off.
        complexSets.emplace_back(
            local, std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(length)));
    }
    int32_t getValueStrings(int32_t local, const AM_Name32** list) override {
        const auto found = valueLists.find(local);
        if (found == valueLists.end()) return AM_AudioObject::getValueStrings(local, list);
        *list = found->second.data();
        return static_cast<int32_t>(found->second.size());
    }
    // Clearing `active` forces the answer to false; while it is set, the base class decides.
    bool isActiveFor(int32_t module) override { return active && AM_AudioObject::isActiveFor(module); }
    void getModSourceName(int32_t index, ModSourceName* out) override {
        // Names count from 1, so index 0 ends in "1". The index must lie below the number of
        // descriptors given to provideSources, which is not checked here.
        const std::string name = shortName + std::to_string(index + 1);
        std::snprintf(out->name, sizeof out->name, "%.23s", name.c_str());
        out->descriptor = sourceDescriptors[index];
        out->size = 1;
    }
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* payload) override {
        // Only recorded on the way: the base class still gets the message, as the numbering in
        // engage depends on the objects' handling of it.
        messages.emplace_back(message, argument);
        AM_AudioObject::receiveMessage(sender, message, argument, payload);
    }

    // Both readers look at the same storage, so the one that fits the parameter's kind has to be
    // chosen. An untouched cell reads as 0 either way.
    float floatCell(int32_t local) const { return cells[local].value.real; }
    int32_t intCell(int32_t local) const { return cells[local].value.integer; }

    std::vector<ParamInfo> infos;
    std::vector<Set> sets;
    std::vector<std::pair<int32_t, std::string>> complexSets;
    bool active = true;
    std::map<int32_t, std::vector<char>> complexStorage;
    std::map<int32_t, std::vector<AM_Name32>> valueLists; // value texts by local index
    std::vector<std::pair<int32_t, int32_t>> messages;
    std::vector<int32_t> sourceDescriptors;
    // Not owned; while set, it must point to a live float.
    const float* replaceReference = nullptr;

private:
    struct Cell {
        bool present;
        union {
            int32_t integer;
            float real;
        } value;
    };
    std::vector<Cell> cells;
};

// A small instance as the engine's engage builds it: a root circuit whose first module is the parameter
// manager, then the test modules; sources, modules and module information are numbered by the engine's
// messages, one tracked memory block holds the render context, the rows, the matrix records and every
// object's areas, and the manager is set up on it.
class ParaManInstance {
public:
    // `configure` adjusts the engine before the manager is built, as a host adapter does before engage.
    explicit ParaManInstance(int32_t xyControllers = 0, int32_t targetsPerController = 0,
                             int32_t matrixSlots = 0,
                             const std::function<void(TestParaManEngine&)>& configure = {})
        : slots(matrixSlots) {
        // Runs while `engine.manager` is still null, and before the manager's constructor can ask
        // the engine anything.
        if (configure) configure(engine);
        root = new TestModule(&engine, "Root: Root");
        root->flags |= kTypeAudioCircuit;
        root->setHost(&host);
        manager = new AM_ParaMan(engine, xyControllers, targetsPerController, matrixSlots);
        // Added before any test module, which makes the manager the first module of the circuit.
        root->add(manager);
        engine.manager = manager;
    }
    ~ParaManInstance() {
        // The objects go before the block because their voice and data areas lie in it. The engine
        // and the host are members and so outlive both.
        delete root;
        if (block != nullptr) AM_MEM_FREE(block);
    }
    // A copy would delete the same root and block a second time.
    ParaManInstance(const ParaManInstance&) = delete;
    ParaManInstance& operator=(const ParaManInstance&) = delete;

    // Belongs before engage, which counts the modules and sizes their memory. The module hangs in
    // the root circuit, and the returned pointer is for declaring and inspecting.
    TestModule* addModule(const char* name) {
        auto* module = new TestModule(&engine, name);
        root->add(module);
        return module;
    }

    void engage() {
        // Both counters start at 1, which keeps row 0 and number 0 out of the modules' hands.
        // After the broadcasts they are the totals that the sizes below build on.
        int32_t rows = 1;
        int32_t numbers = 1;
        host.broadcast(nullptr, 0, kMessageReserveModRows, 0, &rows);
        host.broadcast(nullptr, 0, kMessageReserveModSources, 0, &numbers);
        engine.modSourceNumbers = numbers;
        int32_t modules = 0;
        host.broadcast(nullptr, 0, kMessageNumberModules, 0, &modules);

        const int32_t dataBytes = root->sizeDataMemory();
        const int32_t voiceBytes = root->sizeVoiceMemory();
        // The two 16s cover the roundings of the cursor below, each of which skips at most 15
        // bytes. Any new area needs its term here as well as its step of the cursor.
        const std::size_t bytes = sizeof(RenderContext) + 16 + sizeof(float) * kModRowValues * rows +
                                  sizeof(ModAssignment) * slots + sizeof(AM_AudioObject*) * modules + 16 +
                                  dataBytes + voiceBytes + 256;
        block = AM_MEM_ALLOC(static_cast<unsigned>(bytes));
        // Clears the rows, matrix records, module table and object areas. It must precede the
        // construction of the context, which it would otherwise wipe.
        std::memset(block, 0, bytes);
        auto* cursor = static_cast<std::byte*>(block);
        ctx = new (cursor) RenderContext{};
        // Rounds up to a multiple of 16: a size of 100 becomes 115 and, with the low four bits
        // cleared, 112.
        cursor += (sizeof(RenderContext) + 15) & ~std::size_t{15};
        ctx->sampleRate = 44100.0f;
        ctx->numModSources = rows;
        ctx->numModSourceNumbers = numbers;
        ctx->modSourceRows = reinterpret_cast<float*>(cursor);
        cursor += sizeof(float) * kModRowValues * rows;
        ctx->numModAssignments = slots;
        // Without slots the pointer is null, as the cursor would already be at the module table.
        ctx->modAssignments = slots > 0 ? reinterpret_cast<ModAssignment*>(cursor) : nullptr;
        cursor += sizeof(ModAssignment) * slots;
        ctx->moduleTable = reinterpret_cast<AM_AudioObject**>(cursor);
        ctx->numModules = modules;
        cursor += sizeof(AM_AudioObject*) * modules;
        // The pointer table can end off a 16-byte boundary: three 8-byte pointers from an aligned
        // start end at 24, which becomes 32. This time the address itself is rounded, not a size.
        cursor = reinterpret_cast<std::byte*>((reinterpret_cast<std::uintptr_t>(cursor) + 15) &
                                              ~std::uintptr_t{15});
        auto* data = reinterpret_cast<float*>(cursor);
        // Data areas lie first in the block and voice areas behind them, while assignMemory takes
        // the voice pointer first.
        auto* voice = reinterpret_cast<float*>(cursor + dataBytes);
        root->assignMemory(&voice, &data, ctx);
        host.broadcast(nullptr, 0, kMessageModuleTable, 0, ctx->moduleTable);
        // The array needs its full length before the broadcast, which is handed only a bare
        // pointer to write through.
        engine.modules.assign(static_cast<std::size_t>(modules), ModuleInfo{});
        host.broadcast(nullptr, 0, kMessageModuleInfo, 0, engine.modules.data());
        engine.context = ctx;
        // Comes last, when the engine can already answer with the context, the module information
        // and the source count.
        manager->setupModSources(ctx);
    }

    // One run of the manager's process function, as the root circuit runs it once per chunk.
    void runChunk() {
        // Only the object is filled in; the entry's other fields stay zero. Needs a preceding
        // engage, since `ctx` is null until then.
        ModuleEntry entry{};
        entry.object = manager;
        int32_t first = 0;
        int32_t count = kMaxSubBlocksPerChunk;
        manager->getProcessFunction(ctx)(&first, &count, &entry, ctx);
    }

    // Internal index of `module`'s parameter `local`.
    int32_t indexOf(const AM_AudioObject* module, int32_t local) const {
        // Counts on a module's parameters being numbered in one run: with a first index of 40,
        // local 2 is 42.
        return module->firstParameterIndex + local;
    }
    int32_t fixed(AM_ParaMan::Fixed which) const { return manager->fixedIndex(which); }
    // Takes an internal index, such as indexOf and fixed return, not a published one.
    float value(int32_t index) { return manager->getParam(index, false); }

    TestParaManEngine engine;
    AM_ObjectHost host{64};
    TestModule* root = nullptr;
    AM_ParaMan* manager = nullptr;
    RenderContext* ctx = nullptr;

private:
    int32_t slots;
    // Owned here and released as raw memory; `ctx` points to its start and is never freed by
    // itself.
    void* block = nullptr;
};
