/*
 * Plays the host's part for an AAX plug-in inside the test process. The descriptors write what the
 * plug-in declares into plain records, each copied into the next level up when it is added:
 * component into effect, effect into collection. Instance is built from an effect and a component
 * record; it creates the parameters object, acts as its controller and lays out the context of
 * pointers by the declared fields. A render points that context at the caller's buffers, and the
 * caller then finds the audio there and the MIDI in the nodes' `posted` lists.
 */
#pragma once

// A small AAX host for the tests: it records what the plug-in describes (effects, components with their
// context fields, properties, meters, create functions), instantiates an effect's component in-process
// as a host would (create function, Initialize, private data through ResetFieldData, the algorithm
// context built from the declared fields), and drives it: parameter updates by id followed by
// GenerateCoefficients, render calls with audio, MIDI and transport, chunks and custom data. Posted
// packets reach the context at the next render, as a host's data-in port delivers them.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/aax/AAX_CEffectParameters.h"
#include "platform/aax/AAX_Descriptions.h"
#include "platform/aax/AAX_HostServices.h"
#include "platform/aax/AAX_Types.h"
#include "platform/posix/TimerService.h"

namespace aax_test {

enum class FieldKind {
    None,
    AudioIn,
    AudioOut,
    BufferLength,
    SideChain,
    Meters,
    DataIn,
    MidiNode,
    PrivateData
};

struct MidiNodeRecord {
    AAX_EMIDINodeType type;
    std::string name;
    uint32_t channelMask;
};

struct ComponentRecord {
    std::map<AAX_CFieldIndex, FieldKind> fields;
    std::vector<AAX_CTypeID> meterIds;
    uint32_t dataInSize = 0;
    uint32_t dataInType = 0;
    int32_t privateDataSize = 0;
    std::map<AAX_CFieldIndex, MidiNodeRecord> midiNodes;
    std::map<int32_t, int32_t> properties;
    AAX_CProcessProc process = nullptr;

    // Gives the lowest index declared for the kind, or -1 if there is none. render turns the audio
    // results straight into slot numbers, so a component it runs must declare both an audio input
    // and an audio output.
    AAX_CFieldIndex fieldOf(FieldKind kind) const {
        for (const auto& [field, fieldKind] : fields)
            if (fieldKind == kind) return field;
        return -1;
    }
};

struct MeterRecord {
    AAX_CTypeID id;
    std::string name;
    std::map<int32_t, int32_t> properties;
};

struct EffectRecord {
    std::string name;
    std::vector<uint32_t> categories;
    std::vector<ComponentRecord> components;
    std::map<AAX_CProcPtrID, AAX_ProcPtr> procs;
    std::vector<MeterRecord> meters;
};

class PropertyMap final : public AAX_IPropertyMap {
public:
    AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) override {
        values[property] = value;
        return AAX_SUCCESS;
    }
    std::map<int32_t, int32_t> values;
};

class ComponentDescriptor final : public AAX_IComponentDescriptor {
public:
    AAX_Result Clear() override {
        record = ComponentRecord();
        return AAX_SUCCESS;
    }
    AAX_Result AddAudioIn(AAX_CFieldIndex field) override { return add(field, FieldKind::AudioIn); }
    AAX_Result AddAudioOut(AAX_CFieldIndex field) override { return add(field, FieldKind::AudioOut); }
    AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override {
        return add(field, FieldKind::BufferLength);
    }
    AAX_Result AddSideChainIn(AAX_CFieldIndex field) override { return add(field, FieldKind::SideChain); }
    AAX_Result AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* ids, uint32_t count) override {
        record.meterIds.assign(ids, ids + count);
        return add(field, FieldKind::Meters);
    }
    AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t size, uint32_t type) override {
        record.dataInSize = size;
        record.dataInType = type;
        return add(field, FieldKind::DataIn);
    }
    AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name,
                           uint32_t mask) override {
        record.midiNodes[field] = {type, name, mask};
        return add(field, FieldKind::MidiNode);
    }
    AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t size, int32_t) override {
        record.privateDataSize = size;
        return add(field, FieldKind::PrivateData);
    }
    // The descriptor keeps ownership and the caller gets a bare pointer. Each map has its own heap
    // allocation, so the pointer stays good when the vector grows.
    AAX_IPropertyMap* NewPropertyMap() override { return maps.emplace_back(new PropertyMap).get(); }
    AAX_Result AddProcessProc_Native(AAX_CProcessProc process, AAX_IPropertyMap* properties) override {
        record.process = process;
        // Takes a copy of the values as they are now, so properties have to be added to the map
        // before this call. A null map is allowed and leaves the record's properties as they were.
        if (properties != nullptr) record.properties = static_cast<PropertyMap*>(properties)->values;
        return AAX_SUCCESS;
    }

    ComponentRecord record;

private:
    // All field declarations end here. A negative index or one already taken is refused and the
    // first declaration stands, so a context slot can't have two meanings.
    AAX_Result add(AAX_CFieldIndex field, FieldKind kind) {
        if (field < 0 || record.fields.count(field) != 0) return AAX_ERROR_INVALID_FIELD_INDEX;
        record.fields[field] = kind;
        return AAX_SUCCESS;
    }
    std::vector<std::unique_ptr<PropertyMap>> maps;
};

class EffectDescriptor : public AAX_IEffectDescriptor {
public:
    virtual ~EffectDescriptor() = default;
    AAX_IComponentDescriptor* NewComponentDescriptor() override {
        return components.emplace_back(new ComponentDescriptor).get();
    }
    AAX_Result AddComponent(AAX_IComponentDescriptor* component) override {
        // The record is copied at this moment, so a component must be fully described before it is
        // added; later calls on its descriptor don't reach the effect.
        record.components.push_back(static_cast<ComponentDescriptor*>(component)->record);
        return AAX_SUCCESS;
    }
    AAX_Result AddName(const char* name) override {
        record.name = name;
        return AAX_SUCCESS;
    }
    AAX_Result AddCategory(uint32_t category) override {
        record.categories.push_back(category);
        return AAX_SUCCESS;
    }
    AAX_Result AddProcPtr(AAX_ProcPtr proc, AAX_CProcPtrID kind) override {
        record.procs[kind] = proc;
        return AAX_SUCCESS;
    }
    AAX_IPropertyMap* NewPropertyMap() override { return maps.emplace_back(new PropertyMap).get(); }
    AAX_Result AddMeterDescription(AAX_CTypeID id, const char* name, AAX_IPropertyMap* properties) override {
        record.meters.push_back({id, name, static_cast<PropertyMap*>(properties)->values});
        return AAX_SUCCESS;
    }

    EffectRecord record;

private:
    std::vector<std::unique_ptr<ComponentDescriptor>> components;
    std::vector<std::unique_ptr<PropertyMap>> maps;
};

class Collection final : public AAX_ICollection {
public:
    AAX_IEffectDescriptor* NewDescriptor() override {
        return descriptors.emplace_back(new EffectDescriptor).get();
    }
    AAX_Result AddEffect(const char* id, AAX_IEffectDescriptor* effect) override {
        // Also a snapshot: components, procs and meters added to the descriptor after this don't
        // reach the collection. A repeated id replaces the earlier effect.
        effects[id] = static_cast<EffectDescriptor*>(effect)->record;
        return AAX_SUCCESS;
    }
    AAX_Result SetManufacturerName(const char* name) override {
        manufacturer = name;
        return AAX_SUCCESS;
    }
    AAX_Result AddPackageName(const char* name) override {
        packageNames.emplace_back(name);
        return AAX_SUCCESS;
    }
    AAX_Result SetPackageVersion(uint32_t version) override {
        packageVersion = version;
        return AAX_SUCCESS;
    }

    std::map<std::string, EffectRecord> effects;
    std::string manufacturer;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;

private:
    std::vector<std::unique_ptr<EffectDescriptor>> descriptors;
};

// The host transport a render reads: stopped at the session start, 120 BPM, 4/4, unless a test says else.
class Transport final : public AAX_ITransport {
public:
    AAX_Result GetCurrentTempo(double* value) const override { return give(value, tempo); }
    AAX_Result GetCurrentTickPosition(int64_t* value) const override { return give(value, ticks); }
    AAX_Result GetTicksPerQuarter(uint32_t* value) const override { return give(value, ticksPerQuarter); }
    AAX_Result IsTransportPlaying(bool* value) const override { return give(value, playing); }
    AAX_Result GetCurrentNativeSampleLocation(int64_t* value) const override { return give(value, location); }
    // Answers with the set fields whatever location is asked for. Null outputs are skipped, and
    // the result tells only about the last one.
    AAX_Result GetBarBeatPosition(int32_t* barOut, int32_t* beatOut, int64_t* ticksOut,
                                  int64_t) const override {
        give(barOut, bar);
        give(beatOut, beat);
        return give(ticksOut, displayTicks);
    }
    AAX_Result GetCurrentMeter(int32_t* num, int32_t* den) const override {
        give(num, numerator);
        return give(den, denominator);
    }
    AAX_Result GetCurrentLoopPosition(bool* loop, int64_t* start, int64_t* end) const override {
        give(loop, looping);
        give(start, loopStart);
        return give(end, loopEnd);
    }

    double tempo = 120.0;
    int64_t ticks = 0;
    uint32_t ticksPerQuarter = 960000;
    bool playing = false;
    int64_t location = 0;
    int32_t bar = 1;
    int32_t beat = 1;
    int64_t displayTicks = 0;
    int32_t numerator = 4;
    int32_t denominator = 4;
    bool looping = false;
    int64_t loopStart = 0;
    int64_t loopEnd = 0;

private:
    // Both arguments deduce T, so the output pointer and the field must have exactly the same type
    // or the call won't compile.
    template <class T> static AAX_Result give(T* out, T value) {
        if (out == nullptr) return AAX_ERROR_NULL_OBJECT;
        *out = value;
        return AAX_SUCCESS;
    }
};

class MidiNode final : public AAX_IMIDINode {
public:
    explicit MidiNode(AAX_EMIDINodeType nodeType, Transport* hostTransport)
        : type(nodeType), transport(hostTransport) {}
    AAX_CMidiStream* GetNodeBuffer() override {
        // Rebuilt on each call. The stream points into `incoming`, so it holds only until that
        // vector changes; render clears it after the process call.
        stream = {static_cast<uint32_t>(incoming.size()), incoming.data()};
        return &stream;
    }
    AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) override {
        // Only a local output node takes packets; posting to another node fails with the same code
        // as a null packet.
        if (type != AAX_eMIDINodeType_LocalOutput || packet == nullptr) return AAX_ERROR_NULL_OBJECT;
        posted.push_back(*packet);
        return AAX_SUCCESS;
    }
    AAX_ITransport* GetTransport() override {
        // Only a node declared as a transport node leads to the transport, so a plug-in that asks
        // a MIDI input node gets null.
        return type == AAX_eMIDINodeType_Transport ? transport : nullptr;
    }

    AAX_EMIDINodeType type;
    std::vector<AAX_CMidiPacket> incoming;
    std::vector<AAX_CMidiPacket> posted;

private:
    Transport* transport;
    AAX_CMidiStream stream{};
};

// The host's automation: the plug-in's own edits as "touch <id>", "set <id>" and "release <id>".
class Automation final : public AAX_IAutomationDelegate {
public:
    AAX_Result PostTouchRequest(AAX_CParamID id) override { return note("touch ", id); }
    // The value isn't kept: the journal shows the order of the edits, not their amounts.
    AAX_Result PostSetValueRequest(AAX_CParamID id, double) override { return note("set ", id); }
    AAX_Result PostReleaseRequest(AAX_CParamID id) override { return note("release ", id); }
    std::vector<std::string> journal;

private:
    AAX_Result note(const char* what, AAX_CParamID id) {
        journal.push_back(what + std::string(id != nullptr ? id : "(null)"));
        return AAX_SUCCESS;
    }
};

// One running instance of a component: the effect-parameters object, its controller and its algorithm
// context.
class Instance final : public AAX_IController {
public:
    Instance(const EffectRecord& effect, const ComponentRecord& componentRecord, float rate)
        : component(componentRecord), sampleRate(rate) {
        // The timer service is shared by the process, so the mode is set before the plug-in is
        // created and any timer it starts in its constructor already meets it.
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        // Procs are stored as a generic function pointer and must be cast back to their real type
        // before the call. `at` throws if the effect never described a create function.
        const auto create = reinterpret_cast<AAX_CreateEffectParametersProc>(
            effect.procs.at(kAAX_ProcPtrID_Create_EffectParameters));
        parameters.reset(create());
        // The plug-in may call back into this controller from here on. That works because all
        // members are constructed before the constructor's body runs, including `component`, which
        // PostPacket checks against. Results are stored for the caller to check, as the
        // constructor goes on after a failure.
        initResult = parameters->Initialize(this);
        // Both buffers get their final size before buildContext, which stores their addresses.
        dataIn.assign(component.dataInSize, 0);
        privateData.assign(static_cast<std::size_t>(component.privateDataSize), 0);
        resetResult =
            parameters->ResetFieldData(component.fieldOf(FieldKind::PrivateData), privateData.data(),
                                       static_cast<uint32_t>(privateData.size()));
        buildContext();
    }
    // Runs while the members still exist, so the plug-in can use the controller during its
    // shutdown.
    ~Instance() { parameters->Uninitialize(); }

    // [AAX_IController]
    AAX_Result GetSampleRate(AAX_CSampleRate* rate) const override {
        *rate = sampleRate;
        return AAX_SUCCESS;
    }
    AAX_Result SetSignalLatency(int32_t frames) override {
        latency = frames;
        ++latencyReports;
        return AAX_SUCCESS;
    }
    AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) override {
        // A packet has to match the declared port and its exact size. `failPosts` lets a test play
        // a host that refuses; a refused packet leaves `pending` as it was.
        if (field != component.fieldOf(FieldKind::DataIn) || size != component.dataInSize || failPosts)
            return AAX_ERROR_INVALID_ARGUMENT;
        // A newer packet overwrites one not yet rendered, so only the last before a render
        // arrives.
        pending.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        return AAX_SUCCESS;
    }

    AAX_IAutomationDelegate* GetAutomationDelegate() override { return &automation; }

    // A host parameter change: the update, then the coefficients.
    AAX_Result setParameter(const char* id, double normalized) {
        const AAX_Result result = parameters->SetParameterNormalizedValue(id, normalized);
        if (result != AAX_SUCCESS) return result;
        return parameters->GenerateCoefficients();
    }
    double parameter(const char* id) const {
        // Lies outside the normalised range of 0 to 1, so a lookup that wrote nothing can be told
        // from a real value.
        double value = -1.0;
        parameters->GetParameterNormalizedValue(id, &value);
        return value;
    }

    // Renders one block of `frames` frames over `channels` (the component's channel count): their samples
    // are the input, in buffers of the host's own, and the output replaces them.
    void render(const std::vector<float*>& channels, int32_t frames) {
        // Copied, not moved: the context slot points into dataIn's storage. PostPacket lets in
        // only packets of that size, so the assignment doesn't need to grow it and the pointer
        // stays good. Without a new packet the last one stays in force.
        if (!pending.empty()) dataIn = pending;
        pending.clear();
        // Unused entries are null, and the channels plus a side chain must fit in 16.
        inputs.assign(16, nullptr);
        outputs.assign(16, nullptr);
        inputCopies.resize(channels.size());
        for (std::size_t c = 0; c < channels.size(); ++c) {
            // The input copy and the output buffer are separate memory, so the algorithm doesn't
            // run in place, and writing an output can't spoil input still to be read.
            inputCopies[c].assign(channels[c], channels[c] + frames);
            inputs[c] = inputCopies[c].data();
            outputs[c] = channels[c];
        }
        if (sideChainBuffer != nullptr) {
            // The side chain comes right after the main inputs: index 2 for a stereo block, 1 for
            // mono. The buffer must hold at least `frames` samples.
            inputs[channels.size()] = sideChainBuffer;
            sideChainIndex = static_cast<int32_t>(channels.size());
        }
        fields[static_cast<std::size_t>(component.fieldOf(FieldKind::AudioIn))] = inputs.data();
        fields[static_cast<std::size_t>(component.fieldOf(FieldKind::AudioOut))] = outputs.data();
        bufferLength = frames;
        // Posted packets are cleared before processing and incoming ones after it, so a test can
        // queue MIDI ahead of the call and read the output afterwards.
        for (auto& [field, node] : nodes)
            node->posted.clear();
        // The algorithm takes a range of context pointers by begin and end; this one holds a
        // single instance.
        void* const instances[1] = {fields.data()};
        component.process(instances, instances + 1);
        for (auto& [field, node] : nodes)
            node->incoming.clear();
    }

    MidiNode* node(AAX_EMIDINodeType type) {
        for (auto& [field, node] : nodes)
            if (node->type == type) return node.get();
        return nullptr;
    }

    // GetChunkSize, then GetChunk into a record of exactly that size followed by guard bytes, which must
    // stay untouched. Returns the chunk's data; `record` receives the header.
    std::vector<char> getChunk(AAX_CTypeID id, AAX_SPlugInChunk* header = nullptr,
                               bool* guardIntact = nullptr) {
        uint32_t size = 0;
        if (parameters->GetChunkSize(id, &size) != AAX_SUCCESS) return {};
        constexpr std::size_t kGuard = 64;
        // The guard bytes hold a known pattern, so a GetChunk that writes past the size
        // GetChunkSize announced shows up as a changed byte.
        std::vector<char> bytes(AAX_chunkRecordSize(size) + kGuard, '\x5A');
        auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(bytes.data());
        if (parameters->GetChunk(id, chunk) != AAX_SUCCESS) return {};
        if (header != nullptr) std::memcpy(header, chunk, offsetof(AAX_SPlugInChunk, fData));
        // Set only once a chunk was obtained; on an earlier failure the caller's flag keeps its
        // value and the returned data is empty.
        if (guardIntact != nullptr) {
            *guardIntact = true;
            for (std::size_t i = AAX_chunkRecordSize(size); i < bytes.size(); ++i)
                *guardIntact = *guardIntact && bytes[i] == '\x5A';
        }
        return {chunk->fData, chunk->fData + chunk->fSize};
    }

    // A chunk record holding `data`, as the host stores it.
    static std::vector<char> chunkRecord(AAX_CTypeID id, const std::vector<char>& data) {
        std::vector<char> bytes(AAX_chunkRecordSize(data.size()) + 1, '\0');
        auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(bytes.data());
        chunk->fSize = static_cast<int32_t>(data.size());
        chunk->fChunkID = id;
        // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
        if (!data.empty()) std::memcpy(chunk->fData, data.data(), data.size());
        return bytes;
    }
    AAX_Result setChunk(AAX_CTypeID id, const std::vector<char>& data) {
        // The record lives only for this call, so the plug-in has to copy what it wants to keep.
        const std::vector<char> bytes = chunkRecord(id, data);
        return parameters->SetChunk(id, reinterpret_cast<const AAX_SPlugInChunk*>(bytes.data()));
    }

    const ComponentRecord component;
    std::unique_ptr<AAX_CEffectParameters> parameters;
    AAX_Result initResult = AAX_SUCCESS;
    AAX_Result resetResult = AAX_SUCCESS;
    float sampleRate;
    // -1 means no report yet, since 0 is a latency a plug-in can report.
    int32_t latency = -1;
    int32_t latencyReports = 0;
    bool failPosts = false;
    Transport transport;
    Automation automation;
    float* sideChainBuffer = nullptr;
    std::vector<uint8_t> dataIn;
    std::vector<uint8_t> privateData;

private:
    void buildContext() {
        // One slot for each index up to the highest: fields 0, 1 and 4 give five slots, with 2 and
        // 3 left null. At least one field must be declared.
        fields.assign(static_cast<std::size_t>(component.fields.rbegin()->first + 1), nullptr);
        for (const auto& [field, kind] : component.fields) {
            void*& slot = fields[static_cast<std::size_t>(field)];
            switch (kind) {
            case FieldKind::BufferLength:
                // The slot holds the variable's address, so render only has to change the value.
                slot = &bufferLength;
                break;
            case FieldKind::SideChain:
                slot = &sideChainIndex;
                break;
            case FieldKind::Meters:
                // The array exists, but its entries are null: this host offers no storage for
                // meter values.
                meters.assign(component.meterIds.size(), nullptr);
                slot = meters.data();
                break;
            case FieldKind::DataIn:
                slot = dataIn.data();
                break;
            case FieldKind::PrivateData:
                slot = privateData.data();
                break;
            case FieldKind::MidiNode: {
                auto& made = nodes[field];
                made = std::make_unique<MidiNode>(component.midiNodes.at(field).type, &transport);
                // Converted to the interface first, because the algorithm reads the slot as an
                // AAX_IMIDINode pointer and a void pointer can't adjust for a base class.
                slot = static_cast<AAX_IMIDINode*>(made.get());
                break;
            }
            default:
                break;
            }
        }
    }

    std::vector<void*> fields;
    std::vector<std::vector<float>> inputCopies;
    std::vector<float*> inputs;
    std::vector<float*> outputs;
    std::vector<float*> meters;
    std::vector<uint8_t> pending;
    std::map<AAX_CFieldIndex, std::unique_ptr<MidiNode>> nodes;
    int32_t bufferLength = 0;
    int32_t sideChainIndex = 0;
};

} // namespace aax_test
