#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_IParameterProvider.h"

class AM_RandomGenerator;
struct RenderContext;

// Opcodes of AM_IAudioEngine::callHostCallback, which the host adapter translates into its host's calls.
constexpr int32_t kHostCallbackPageChanged = 0;             // value: the page
constexpr int32_t kHostCallbackParameterChanged = 1;        // value: the internal index
constexpr int32_t kHostCallbackAllValuesChanged = 2;        // every value may have changed
constexpr int32_t kHostCallbackLatencyChanged = 3;          // value: the latency in frames
constexpr int32_t kHostCallbackControllerAssignChanged = 8; // the MIDI controller assignments changed

// The engine as its audio objects see it. The engine (AM_AudioMan) implements it; an audio object reaches
// its parameters' values, the host and the render context only through it.
class AM_IAudioEngine : public AM_IParameterProvider {
public:
    // Internal index of a module's parameter, or -1.
    virtual int32_t findParameterIndex(int32_t moduleIndex, int32_t localIndex) = 0;
    // Calls the host adapter's callback (opcode 1: the parameter with internal index `value` changed) when
    // one is set and the engine is engaged.
    virtual int32_t callHostCallback(int32_t opcode, int32_t value) = 0;
    // The instance's render context; null before engage.
    virtual RenderContext* getRenderContext() = 0;
    // The generator that parameter randomisation draws from.
    virtual AM_RandomGenerator& getRandomGenerator() = 0;
    // Number of the modulation source named `name` (its row in the render context), or 0 ("none") when
    // there is no such source. An engine without a source table finds none.
    virtual int32_t findModSource(const char* /*name*/) { return 0; }

protected:
    ~AM_IAudioEngine() = default;
};
