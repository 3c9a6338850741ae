/*
 * Fixes the contract through which a host configures an effect, streams audio blocks through it
 * and keeps its parameters in step. The host queries and sets up buses and sample format through
 * the component and processor interfaces, then passes one ProcessData per block, whose pointers
 * lead to the buffers, parameter queues, events and transport. The edit controller describes the
 * same parameters by ParamID and reports user edits back through IComponentHandler. The interfaces
 * have only pure virtual functions besides their destructors, so declaration order and field order
 * are the whole agreement: reordering either breaks calls into already built hosts.
 */
#pragma once

#include <cstddef>

#include "platform/vst3/Vst3Base.h"

// The VST3 interfaces of an audio effect on Linux x86-64: component, audio processor, edit controller, unit
// information, MIDI mapping, connection point, process-context requirements, and what the host hands over
// per block (process data, bus buffers, context, parameter changes, events). Binary facts only: record
// layouts (checked by static_assert), enumeration values, identifiers and vtable order.
namespace vst3 {

// Declared ahead because ProcessData, IEditController and IConnectionPoint use them by pointer
// before a definition is seen. IPlugView and IMessage stay incomplete in this header, so code that
// calls into them needs their definitions first.
class IParamValueQueue;
class IParameterChanges;
class IEventList;
class IPlugView;
class IMessage;

// These enums are unscoped with an int32_t base, so their values convert implicitly to the int32_t
// aliases and fields that the interfaces use.
enum MediaTypes : int32_t { kAudio = 0, kEvent = 1 };
enum BusDirections : int32_t { kInput = 0, kOutput = 1 };
enum BusTypes : int32_t { kMain = 0, kAux = 1 };
enum SymbolicSampleSizes : int32_t { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32_t { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

// Speaker arrangements: one bit per speaker.
constexpr SpeakerArrangement kSpeakerArrMono = 1 << 19; // centre
// The channel count is the number of set bits: 0x3 has bits 0 and 1 set, so two channels, while
// mono's single bit 19 gives one.
constexpr SpeakerArrangement kSpeakerArrStereo = 0x3;   // left and right

// IComponentHandler::restartComponent flags.
enum RestartFlags : int32_t {
    // The values are single bits and may be combined in one call: kLatencyChanged |
    // kParamTitlesChanged is 8 + 16 = 24.
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
};

struct BusInfo {
    static constexpr uint32_t kDefaultActive = 1;
    MediaType mediaType;
    BusDirection direction;
    int32_t channelCount;
    String128 name;
    BusType busType;
    uint32_t flags;
};
// Three 4-byte fields, 256 bytes of UTF-16 name and two more 4-byte fields make 276, with no
// padding.
static_assert(sizeof(BusInfo) == 276);

struct RoutingInfo {
    MediaType mediaType;
    int32_t busIndex;
    int32_t channel;
};

struct ProcessSetup {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t maxSamplesPerBlock;
    double sampleRate;
};
// The three integers take 12 bytes and 4 bytes of padding align the double at 16, giving 24.
static_assert(sizeof(ProcessSetup) == 24);

struct AudioBusBuffers {
    int32_t numChannels;
    // One bit per channel, bit 0 for the first. A set bit marks a silent channel, but its buffer
    // must still hold zeros.
    uint64_t silenceFlags;
    // Both members share one pointer. ProcessData::symbolicSampleSize tells which to read:
    // channelBuffers32 for kSample32, channelBuffers64 for kSample64.
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};
static_assert(sizeof(AudioBusBuffers) == 24);

struct ProcessContext {
    static constexpr uint32_t kPlaying = 1 << 1;
    static constexpr uint32_t kCycleActive = 1 << 2;
    // A bit mask to be tested with &, not compared: playing with the cycle on sets 2 and 4, so at
    // least 6, and other bits may be set too.
    uint32_t state;
    double sampleRate;
    int64_t projectTimeSamples;
    int64_t systemTime;
    int64_t continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    uint8_t chordKeyNote;
    uint8_t chordRootNote;
    int16_t chordMask;
    int32_t smpteOffsetSubframes;
    uint32_t framesPerSecond;
    uint32_t frameRateFlags;
    int32_t samplesToNextClock;
};
// The last field ends at byte 108; the 8-byte alignment of the doubles rounds the record up to
// 112.
static_assert(sizeof(ProcessContext) == 112);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);

struct ProcessData {
    int32_t processMode;
    int32_t symbolicSampleSize;
    // May be 0 when the host only wants parameter changes delivered; the audio buffers are then
    // not to be touched.
    int32_t numSamples;
    int32_t numInputs;
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    // This pointer, both event lists and the process context are optional, so each needs a null
    // check before use.
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
static_assert(sizeof(ProcessData) == 80);
// Five integers end at byte 20, so 4 bytes of padding precede the first pointer; seven pointers
// from 24 on end at 80.
static_assert(offsetof(ProcessData, inputs) == 24);

struct NoteOnEvent {
    int16_t channel;
    int16_t pitch;
    float tuning; // cents
    float velocity;
    int32_t length;
    int32_t noteId;
};

// The field order differs from NoteOnEvent: the float after the pitch is the velocity here but the
// tuning there, so neither record can be read through the other.
struct NoteOffEvent {
    int16_t channel;
    int16_t pitch;
    float velocity;
    int32_t noteId;
    float tuning;
};

struct PolyPressureEvent {
    int16_t channel;
    int16_t pitch;
    float pressure;
    int32_t noteId;
};

struct Event {
    enum Types : uint16_t { kNoteOnEvent = 0, kNoteOffEvent = 1, kDataEvent = 2, kPolyPressureEvent = 3 };
    int32_t busIndex;
    int32_t sampleOffset;
    double ppqPosition;
    uint16_t flags;
    // Selects the valid union member, so check it before reading one. kDataEvent has no member of
    // its own in this union.
    uint16_t type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        PolyPressureEvent polyPressure;
        // The largest member of the host's union (a note-expression text event) is 24 bytes, 8-aligned.
        struct {
            // The 64-bit words also set the union's alignment. Without them it would start at byte
            // 20, right after `type`, and the record would shrink to 40 bytes, so a list of host
            // events would be misread.
            uint64_t words[3];
        } reserved;
    };
};
static_assert(sizeof(Event) == 48);
static_assert(offsetof(Event, noteOn) == 24);

struct ParameterInfo {
    static constexpr int32_t kCanAutomate = 1 << 0;
    static constexpr int32_t kIsReadOnly = 1 << 1;
    static constexpr int32_t kIsProgramChange = 1 << 15;
    static constexpr int32_t kIsBypass = 1 << 16;
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // Counts steps, not states: 0 means continuous, 1 a switch with two states, and 3 four states
    // at the normalised values 0, 1/3, 2/3 and 1.
    int32_t stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32_t flags;
};
static_assert(sizeof(ParameterInfo) == 792);
// The id and three 256-byte strings end at 772, and stepCount fills 772 to 776, so the double is
// aligned without padding.
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);

struct UnitInfo {
    UnitID id;
    // Links the units into a tree by id. The root unit has id 0 and the parent -1.
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};
static_assert(sizeof(UnitInfo) == 268);

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32_t programCount;
};
static_assert(sizeof(ProgramListInfo) == 264);

class IComponent : public IPluginBase {
public:
    // The array parameter decays to a plain pointer, so the compiler checks no size; the
    // implementation writes exactly 16 bytes.
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32_t getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;

protected:
    // Protected and non-virtual: a virtual destructor would add vtable entries the host does not
    // expect. Objects are therefore not deleted through an interface pointer; release() ends their
    // use.
    ~IComponent() = default;
};
// Stored most significant byte first, so the bytes begin E8 31 FF 31; uidEquals compares them with
// what queryInterface receives.
inline constexpr Uid kIComponentIid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

// Derives from FUnknown separately from IComponent. An object implementing both has two FUnknown
// bases at different addresses, so queryInterface must cast to the requested interface before
// storing the void pointer.
class IAudioProcessor : public FUnknown {
public:
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns,
                                       SpeakerArrangement* outputs, int32_t numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arrangement) = 0;
    virtual tresult canProcessSampleSize(int32_t symbolicSampleSize) = 0;
    virtual uint32_t getLatencySamples() = 0;
    // Called while the component is inactive, before setActive(true); buffers sized from
    // maxSamplesPerBlock can thus be allocated outside process().
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    // getTailSamples: no tail, and a tail that never ends.
    static constexpr uint32_t kNoTail = 0;
    // A reserved value, not a length: adding samples to it wraps around in 32 bits.
    static constexpr uint32_t kInfiniteTail = 0xFFFFFFFF;
    virtual uint32_t getTailSamples() = 0;

protected:
    ~IAudioProcessor() = default;
};
inline constexpr Uid kIAudioProcessorIid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

class IProcessContextRequirements : public FUnknown {
public:
    // The flags of getProcessContextRequirements: the context fields the plug-in reads.
    static constexpr uint32_t kNeedProjectTimeMusic = 1 << 2;
    static constexpr uint32_t kNeedBarPositionMusic = 1 << 3;
    static constexpr uint32_t kNeedCycleMusic = 1 << 4;
    static constexpr uint32_t kNeedTempo = 1 << 6;
    static constexpr uint32_t kNeedTimeSignature = 1 << 7;
    static constexpr uint32_t kNeedTransportState = 1 << 10;
    // Answers the flags combined with |: tempo and transport state give 64 + 1024 = 1088. These
    // bits are numbered independently of those in ProcessContext::state.
    virtual uint32_t getProcessContextRequirements() = 0;

protected:
    ~IProcessContextRequirements() = default;
};
inline constexpr Uid kIProcessContextRequirementsIid =
    makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

class IComponentHandler : public FUnknown {
public:
    // Opens a gesture for one parameter; performEdit calls follow and endEdit with the same id
    // closes it, letting the host record them as one edit.
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32_t flags) = 0;

protected:
    ~IComponentHandler() = default;
};
inline constexpr Uid kIComponentHandlerIid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

class IEditController : public IPluginBase {
public:
    // Receives the stream written by IComponent::getState, so the controller must parse the
    // component's format. The setState below reads the controller's own data instead.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32_t getParameterCount() = 0;
    virtual tresult getParameterInfo(int32_t paramIndex, ParameterInfo& info) = 0;
    // The caller's buffer holds 128 UTF-16 units including the terminating zero, so longer text
    // must be cut to 127.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* createView(FIDString name) = 0;

protected:
    ~IEditController() = default;
};
inline constexpr Uid kIEditControllerIid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

class IUnitInfo : public FUnknown {
public:
    virtual int32_t getUnitCount() = 0;
    // Takes a position from 0 to getUnitCount() - 1, not a UnitID; the id comes back in `info`.
    virtual tresult getUnitInfo(int32_t unitIndex, UnitInfo& info) = 0;
    virtual int32_t getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32_t listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32_t programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32_t programIndex, const char* attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32_t programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32_t programIndex, int16_t midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32_t busIndex, int32_t channel,
                                 UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex, IBStream* data) = 0;

protected:
    ~IUnitInfo() = default;
};
inline constexpr Uid kIUnitInfoIid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

class IMidiMapping : public FUnknown {
public:
    // Controllers do not arrive as note events: the host asks here for a parameter and sends later
    // movements as its parameter changes. A changed assignment must be announced with
    // kMidiCCAssignmentChanged.
    virtual tresult getMidiControllerAssignment(int32_t busIndex, int16_t channel, CtrlNumber controller,
                                                ParamID& id) = 0;

protected:
    ~IMidiMapping() = default;
};
inline constexpr Uid kIMidiMappingIid = makeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

class IConnectionPoint : public FUnknown {
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;

protected:
    ~IConnectionPoint() = default;
};
inline constexpr Uid kIConnectionPointIid = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32_t getPointCount() = 0;
    // Points are in ascending sampleOffset order with normalised values, so the point at
    // getPointCount() - 1 holds the value at the end of the block.
    virtual tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) = 0;

protected:
    ~IParamValueQueue() = default;
};
inline constexpr Uid kIParamValueQueueIid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

class IParameterChanges : public FUnknown {
public:
    virtual int32_t getParameterCount() = 0;
    // The index is a position in this block's list, not a ParamID; the queue itself names its
    // parameter through getParameterId().
    virtual IParamValueQueue* getParameterData(int32_t index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) = 0;

protected:
    ~IParameterChanges() = default;
};
inline constexpr Uid kIParameterChangesIid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

class IEventList : public FUnknown {
public:
    virtual int32_t getEventCount() = 0;
    virtual tresult getEvent(int32_t index, Event& event) = 0;
    virtual tresult addEvent(Event& event) = 0;

protected:
    ~IEventList() = default;
};
inline constexpr Uid kIEventListIid = makeUid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);

} // namespace vst3
