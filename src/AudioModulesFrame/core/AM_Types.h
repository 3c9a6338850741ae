#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>

// The framework's fixed 32-byte name field: at most 31 characters and a terminating zero. Name and option
// lists are arrays of these slots, each list with its entry count beside it.
struct AM_Name32 {
    static constexpr std::size_t kCapacity = 32;

    constexpr AM_Name32() = default;
    // Copies `name`, cut silently at 31 characters; null gives an empty name.
    // Implicit, so that lists read as plain tables of texts.
    constexpr AM_Name32(const char* name) {
        for (std::size_t i = 0; name != nullptr && i + 1 < kCapacity && name[i] != '\0'; ++i)
            text[i] = name[i];
    }

    char text[kCapacity] = {};
};

// The kind of a parameter: the low byte of `ParamInfo::type`.
enum class ParamKind : int32_t {
    Integer = 0,            // whole numbers from minimum to maximum, stepped
    Continuous = 1,         // floating-point value
    XYCoordinate = 2,       // a coordinate of an XY pad, kept by the parameter manager
    Display = 3,            // read-only value written by the signal processing (meters, lights)
    Complex = 4,            // a block of `maxValue` bytes kept by the owning module
    ParameterReference = 5, // the ParamID of another parameter, -1 for none
};

// Complete `type` values of complex parameters: the kind in the low byte, the sub-kind in the second.
constexpr int32_t kParamTypeComplexBinary = 0x104; // binary arrays
constexpr int32_t kParamTypeComplexGrid = 0x504;   // grid structure
constexpr int32_t kParamTypeComplexText = 0x604;   // zero-terminated text shorter than `maxValue`

// Behaviour bits of `ParamInfo::flags`. Bits without a name here are carried exactly as declared.
constexpr uint32_t kParamFlagSmoothed = 0x2;      // ramped by the parameter manager; needs a value address
constexpr uint32_t kParamFlagAutomatable = 0x4;   // published to the host
constexpr uint32_t kParamFlagAssignable = 0x8;    // modulation and meta target, MIDI-learnable
constexpr uint32_t kParamFlagModSource = 0x10;    // the value selects a modulation source; integer kind only
constexpr uint32_t kParamFlagNotifyOwner = 0x80;  // the owner's setParameter runs also after a direct write
constexpr uint32_t kParamFlagNotInPreset = 0x100; // not saved, not reset by a preset load
constexpr uint32_t kParamFlagNotInState = 0x400;  // not saved, not reset by a preset load
constexpr uint32_t kParamFlagLocked = 0x800;      // locked at run time by the parameter manager
constexpr uint32_t kParamFlagInstanceSetting = 0x8000;    // an instance setting, kept out of presets
constexpr uint32_t kParamFlagDefaultSourceMask = 0xF0000; // code 1-15 of the default modulation source
constexpr uint32_t kParamFlagSecondSourceList = 0x400000; // a source selector ranging over the second list
constexpr uint32_t kParamFlagPendingMark = 0x4000000;     // transient mark of preset reading and writing
constexpr uint32_t kParamFlagSkipOnRefresh = 0x10000000;  // skipped when the editor refreshes all controls
constexpr uint32_t kParamFlagNoGestureUndo = 0x20000000;  // a gesture on its control makes no undo record

// Flag bits that no code of this framework acts on. Declarations keep them so that the records handed to
// hosts carry the flag words those hosts have always seen.
constexpr uint32_t kParamFlagCarriedBit0 = 0x1;
constexpr uint32_t kParamFlagCarriedBit12 = 0x1000;
// Kept out of MIDI learn; AM_AudioMan::hideParameterFromMIDILearn sets it and clears kParamFlagAssignable.
constexpr uint32_t kParamFlagNotLearnable = 0x1000000;
// Complex data that is text, which a reader of a chunk in the other byte order must not swap. The preset
// reader decides that by the type (kParamTypeComplexText), so this bit only travels with the record.
constexpr uint32_t kParamFlagTextChunk = 0x8000000;

// The flags word of a parameter record. The parameter manager's records are shared between threads: preset
// and state loads set and clear the pending mark and the lock bit while the render, the host adapters and the
// editor read the same records. The word is the plain 32 bits the record always held (records are copied as
// bytes to hosts and live in zeroed memory), and every access goes through std::atomic_ref: reads and writes
// are relaxed loads and stores, `|=` and `&=` one fetch_or or fetch_and, so bit changes on different threads
// never undo each other. Relaxed is enough: no other data is handed over with a bit. A copy reads the word
// once. [any thread]
class ParamFlags {
public:
    ParamFlags(uint32_t bits = 0) : word(bits) {}
    ParamFlags(const ParamFlags& other) : word(other.load()) {}
    ParamFlags& operator=(const ParamFlags& other) {
        store(other.load());
        return *this;
    }
    ParamFlags& operator=(uint32_t bits) {
        store(bits);
        return *this;
    }
    operator uint32_t() const { return load(); }
    // Set and clear bits in one atomic step; both answer the new word, as std::atomic does.
    uint32_t operator|=(uint32_t bits) { return cell().fetch_or(bits, std::memory_order_relaxed) | bits; }
    uint32_t operator&=(uint32_t bits) { return cell().fetch_and(bits, std::memory_order_relaxed) & bits; }

    uint32_t load() const { return cell().load(std::memory_order_relaxed); }
    void store(uint32_t bits) { cell().store(bits, std::memory_order_relaxed); }

private:
    std::atomic_ref<uint32_t> cell() const { return std::atomic_ref<uint32_t>(word); }

    mutable uint32_t word; // mutable: a const record is still read through an atomic reference
};

static_assert(sizeof(ParamFlags) == sizeof(uint32_t) && alignof(ParamFlags) == alignof(uint32_t));

// One cell of a module's parameter block, read as the word the parameter manager stores: a setter on any
// thread may write a cell (one relaxed atomic store) while a block renders and reads it. [any thread]
template <class T> T loadCell(const T& cell) {
    return std::atomic_ref<T>(const_cast<T&>(cell)).load(std::memory_order_relaxed);
}
// Writes one such cell as the single word its readers load. [any thread]
template <class T> void storeCell(T& cell, T value) {
    std::atomic_ref<T>(cell).store(value, std::memory_order_relaxed);
}
static_assert(alignof(uint32_t) >= std::atomic_ref<uint32_t>::required_alignment);

// The fixed record that declares one parameter. An audio object answers the question for the description of
// its parameter n with a pointer into its declaration table; the parameter manager copies all declarations
// into its own table and fills in the registration fields (ParamID, owner, published index, revision).
struct ParamInfo {
    static constexpr std::size_t kShortNameSize = 32;
    static constexpr std::size_t kMaxShortNameLength = 7;
    static constexpr std::size_t kLongNameSize = 60;
    static constexpr std::size_t kPartnerNameSize = 8;
    static constexpr std::size_t kUnitSize = 32;

    // An empty record for tables that are filled later.
    ParamInfo() = default;
    // A declaration. A short name longer than 7 characters logs "Error! short name is too long!" and keeps
    // its first 8 characters; a long name of 60 characters or more logs "Error! long name is too long!" and
    // keeps its first 59. `type` is a ParamKind value or one of the complete complex types.
    ParamInfo(const char* shortName, const char* longName, int32_t type, float minimum, float maximum,
              float defaultValue);
    ParamInfo(const char* shortName, const char* longName, ParamKind kind, float minimum, float maximum,
              float defaultValue)
        : ParamInfo(shortName, longName, static_cast<int32_t>(kind), minimum, maximum, defaultValue) {}

    ParamKind kind() const { return static_cast<ParamKind>(type & 0xFF); }
    int32_t subKind() const { return (type >> 8) & 0xFF; }

    // The one definition of a parameter's value conversions, which every host adapter and the engine use, so
    // that a host's normalised value gives the same plain value whatever the plug-in format. [any thread]
    //
    // Whether the parameter holds whole numbers only: the integer kind and parameter references.
    bool isStepped() const { return kind() == ParamKind::Integer || kind() == ParamKind::ParameterReference; }
    // A plain value as the parameter holds it: a stepped one rounds to the nearest whole number (halves up),
    // any other is returned unchanged.
    float snapToStep(float plain) const;
    // The plain value of a host's normalised value: minimum + (maximum - minimum) * normalized in single
    // precision, as the engine keeps its values (the minimum when both are equal), snapped to a step; the
    // range is read as one publication (readRange), as in toNormalized. The
    // normalised value is clamped to [0, 1] first; one that is not a number counts as 0, so no host value
    // ever gives a plain value that is not a number.
    float toPlain(double normalized) const;
    // The normalised value of a plain one, in double precision: clamp((plain - minimum) / (maximum -
    // minimum), 0, 1); 0 when `plain` is not a number or the maximum is not above the minimum.
    double toNormalized(double plain) const;

    // The minimum, maximum and default as one publication left them. [any thread]
    struct Range {
        float minimum = 0;
        float maximum = 0;
        float defaultValue = 0;
    };
    // Never mixes the fields of two publications, also while `publishRange` runs on another thread: the
    // reader retries while a publication is being written (three stores), and never waits otherwise.
    // [any thread]
    Range readRange() const;
    // Replaces minimum, maximum and default as one publication, for a range that changes while other
    // threads convert the parameter's values (an XY controller's depths follow their target's span).
    // Publications of all parameters take turns. [any thread]
    void publishRange(float minimum, float maximum, float defaultValue);

    // Whether `name` is this parameter's short name, or any name of its alias list when `hasAliases` is set.
    bool matchesName(const char* name) const;

    // The unit a host shows beside the value, the same in every plug-in format: the record's unit text, else
    // "%" for the ranges 0 to 100 and -100 to 100, else empty. [any thread]
    const char* hostUnitLabel() const;

    int32_t ParamID = 0;                     // index in the parameter manager's table; 0 in a declaration
    char shortName[kShortNameSize] = {};     // or a list of zero-terminated names ended by an empty one
    char longName[kLongNameSize] = {};       // display name
    char partnerName[kPartnerNameSize] = {}; // short name of the depth a matrix source drives, else empty
    char unit[kUnitSize] = {};
    int32_t type = 0; // low byte: ParamKind; second byte: sub-kind of complex parameters
    float minValue = 0.0f;
    float maxValue = 0.0f; // for complex parameters the size of the data in bytes
    float defaultValue = 0.0f;
    float curve = 0.0f;         // skew of the editor's value mapping: 0.5 linear, negative mirrored
    ParamFlags flags = 0;       // read and changed atomically, see ParamFlags
    int32_t moduleIndex = 0;    // owning audio object; -1 in a declaration
    int32_t localIndex = 0;     // number of the parameter within its owner
    int32_t publishedIndex = 0; // host number; -1 when not automatable
    int32_t revision = 0;
    uint32_t options = 0;        // bit 0x8: a source selector's range counts the owner's additional sources
    uint32_t sourceMask[4] = {}; // allowed modulation sources, bit n of word n / 32
    uint8_t hasSourceMask = 0;
    uint8_t hasAliases = 0;
    int32_t reserved[3] = {};
};

// The record is handed to hosts as bytes: the flags word keeps its place and the record its size.
static_assert(offsetof(ParamInfo, flags) == 156 && sizeof(ParamInfo) == 212);

// Declares one parameter: `declaration` with `flags` or-ed in, copied into `slot` of an object's declaration
// table. A record flagged as a modulation source must have the integer kind; otherwise the assertion
// "ModSources must be integers!" fails (logged and thrown) and `slot` is left as it was.
void declareParameter(ParamInfo& slot, const ParamInfo& declaration, uint32_t flags);

// Whether `name` equals the name in a short-name field of `fieldSize` bytes, or with `hasAliases` any name of
// the zero-separated list the field holds (ended by an empty name or the end of the field).
bool matchesShortNameField(const char* field, std::size_t fieldSize, bool hasAliases, const char* name);

// Value lists of the parameter manager's own integer parameters.
inline constexpr AM_Name32 kTempoDivisionNames[] = {
    "1/64",     "1/32",    "1/16",    "1/8",     "1/4",       "1/2",      "1/1",      "1/32 dot",
    "1/16 dot", "1/8 dot", "1/4 dot", "1/2 dot", "1/16 trip", "1/8 trip", "1/4 trip", "1/2 trip",
    "1/1 trip", "2/1",     "3/1",     "4/1",     "5/1",       "6/1",      "7/1",      "8/1",
};
inline constexpr int32_t kNumTempoDivisionNames = std::size(kTempoDivisionNames);

inline constexpr AM_Name32 kPatchFormatNames[] = {"native", "h2p", "h2p extended", "nksfx"};
inline constexpr int32_t kNumPatchFormatNames = std::size(kPatchFormatNames);

inline constexpr AM_Name32 kPatchContentNames[] = {"all modules", "active only"};
inline constexpr int32_t kNumPatchContentNames = std::size(kPatchContentNames);

inline constexpr AM_Name32 kChannelLayoutNames[] = {
    "auto/surround", "multichannel", "stereo 1+2",      "stereo 3+4",    "stereo 5+6",
    "stereo 7+8",    "mono",         "stereo-surround", "mono-surround",
};
inline constexpr int32_t kNumChannelLayoutNames = std::size(kChannelLayoutNames);

inline constexpr AM_Name32 kSurroundOptionNames[] = {"all channels", "no lfe", "dry c + lfe"};
inline constexpr int32_t kNumSurroundOptionNames = std::size(kSurroundOptionNames);
