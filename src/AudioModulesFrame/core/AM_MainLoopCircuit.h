#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_Circuit.h"

// The four global modulation sources of the main loop, in source order.
enum class GlobalSource : int32_t { ModWheel, PitchBend, ControlA, ControlB };
constexpr int32_t kNumGlobalSources = 4;

// MIDI event types that set a global source's target.
constexpr int32_t kEventPitchBend = 2;
constexpr int32_t kEventModWheel = 3;
constexpr int32_t kEventControlA = 16;
constexpr int32_t kEventControlB = 17;

// How the global sources move towards their targets (RenderContext::smoothingMode).
constexpr int32_t kSmoothingLinear = 0;   // the whole way over the range
constexpr int32_t kSmoothingLinear30 = 1; // 30 % of the way per range
constexpr int32_t kSmoothingAdaptive = 2; // a step that grows with the jump and never shrinks on the way
constexpr float kGlobalSourceSnap = 6.1039e-05f; // closer than this, a source lands on its target at once

// Where each global source stands: its MIDI target, its current value and its step per modulation value.
struct GlobalSourceBlock {
    float targets[kNumGlobalSources];
    float currents[kNumGlobalSources];
    float steps[kNumGlobalSources];
};

// The main loop's voice state: the circuit's, then the sources.
struct MainLoopVoiceState {
    CircuitVoiceState circuit;
    GlobalSourceBlock sources;
};

// The 32 bytes the main loop adds after the circuit's tables in its data area.
struct MainLoopExtension {
    float random; // "Random": amount of a randomisation in percent
    int32_t reserved[5];
    int32_t randomize;   // "Randomize": randomises the whole tree when set
    int32_t firstModRow; // the row of the first global source
};
static_assert(sizeof(MainLoopExtension) == 32);

// The root circuit of every instance. Besides running its modules (from the run list the render rebuilds
// regularly) it owns the four global modulation sources that MIDI drives, "ModWhl", "PitchW", "CtrlA" and
// "CtrlB": it moves each towards its target with the context's smoothing mode and writes the ramp into its
// modulation row before any module runs. It also holds the instance's output level and the randomize
// function.
// Processed on the audio thread; MIDI events reach handleEvent on the audio thread between two ranges.
class AM_MainLoopCircuit : public AM_CircuitObject {
public:
    static constexpr int32_t kNumOwnParameters = 3; // "CcOp", "RnDm", "RnDmB" before the circuit's

    AM_MainLoopCircuit(AM_IAudioEngine* owner, int32_t channels);

    int32_t getVoiceStateSize() override;
    int32_t getDataSize() override;
    ParamInfo* getParameterInfo(int32_t local) override;
    int32_t getValueStrings(int32_t local, const AM_Name32** list) override;
    void* getParameterPointer(int32_t local) override;
    // "Randomize" set to a non-zero value randomises every object of the tree by "Random" percent.
    void setParameter(int32_t local, float& value, float extra) override;
    ProcessFunction getProcessFunction(RenderContext* ctx) override;
    void getModSourceName(int32_t index, ModSourceName* out) override;
    void initData(RenderContext* ctx) override;
    // Mod wheel, pitch bend, Control A and Control B events set their source's target to the event's value
    // (the second value field, where the events carry it). [audio thread]
    void handleEvent(int32_t type, int32_t id, float value1, float value2, int32_t offset) override;

    virtual int32_t getNumOwnParameters();
    // Selects the full process function (true, the default) or the simple one.
    virtual void setFullProcess(bool full);
    // The "Output" level in percent.
    virtual float getOutputLevel();

    GlobalSourceBlock* sourceBlock() const;
    MainLoopExtension* extension() const;

    float outputLevel = 0.0f; // "Output"; 0 until the parameter manager sets it
    bool fullProcess = true;

private:
    static void processFull(int32_t* first, int32_t* count, ModuleEntry* entry, RenderContext* ctx);
    static void processSimple(int32_t* first, int32_t* count, ModuleEntry* entry, RenderContext* ctx);
    void runFull(int32_t first, int32_t count, ModuleEntry* entry, RenderContext* ctx);
    void runSimple(int32_t first, int32_t count, ModuleEntry* entry, RenderContext* ctx);
    void rampSources(GlobalSourceBlock& block, int32_t first, int32_t count, RenderContext* ctx, bool simple);
    void writeRamp(GlobalSourceBlock& block, int32_t source, int32_t first, int32_t count,
                   RenderContext* ctx);

    ParamInfo ownInfos[kNumOwnParameters];
};
