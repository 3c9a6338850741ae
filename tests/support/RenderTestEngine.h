#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_MainLoopCircuit.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "platform/posix/DenormalMode.h"
#include "platform/posix/TimerService.h"

// What output buffers hold before a render: must never survive it.
constexpr float kStaleSample = 7.0f;

// A stereo audio object that passes its input rows to its output rows unchanged (nothing to do when they
// are the same rows), counts the sub-blocks it processed and notes whether denormals were off meanwhile.
class PassThroughModule : public AM_AudioObject {
public:
    explicit PassThroughModule(AM_IAudioEngine* owner, const char* objectName = "Pass: Through")
        : AM_AudioObject(owner, objectName) {
        numChannels = 2;
    }

    int32_t getVoiceStateSize() override { return 16; }
    int32_t getDataSize() override { return 16; }

    void process(int32_t* first, int32_t* count, ModuleEntry* entry, RenderContext* ctx) override {
        subBlocks += *count;
        denormalsWereOff = platform::denormalsAreOff();
        const int32_t begin = *first * AM_SIZE_CHUNK;
        const int32_t frames = *count * AM_SIZE_CHUNK;
        for (int32_t channel = 0; channel < numChannels; ++channel) {
            float* in = audioRow(*ctx, entry->inputRow + channel) + begin;
            float* out = audioRow(*ctx, entry->outputRow + channel) + begin;
            for (int32_t i = 0; i < frames; ++i)
                out[i] = transform(in[i], channel);
        }
    }

    // What the module makes of one sample; unchanged here.
    virtual float transform(float sample, int32_t) { return sample; }

    int64_t subBlocks = 0;
    bool denormalsWereOff = false;
};

// An engine of the render tests: the plain engine engaged with the given modules after the parameter
// manager, a sample rate and one reset, as a host adapter leaves it before its first block. The idle timers
// of the process are driven by hand, so no tick runs beside the test. It records the preferences and InterCom
// messages the render sends.
class RenderTestEngine : public AM_AudioMan {
public:
    using AM_AudioMan::numMatrixSlots;
    using AM_AudioMan::options;

    RenderTestEngine() { platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven); }
    ~RenderTestEngine() override { shutdown(); }

    // Engages with `modules` (a pass-through module when none is given) and makes the engine ready to render.
    void build(std::initializer_list<AM_AudioObject*> modules, float sampleRate = 48000.0f) {
        pending.assign(modules.begin(), modules.end());
        if (pending.empty()) pending.push_back(new PassThroughModule(this));
        engage();
        storeSampleRateSingle(*getRenderContext(), sampleRate);
        setLatency(getRootCircuit()->getLatency());
        reset();
    }

    void createModules() override {
        for (AM_AudioObject* module : pending)
            addModule(module);
        pending.clear();
    }

    // Renders one block of `frames` frames from the given channel buffers (null entries are absent).
    void renderBlock(std::vector<float*> inputs, std::vector<float*> outputs, int32_t frames) {
        HostBlock block;
        block.numSamples = frames;
        block.inputs = inputs.data();
        block.numInputs = static_cast<int32_t>(inputs.size());
        block.outputs = outputs.data();
        block.numOutputs = static_cast<int32_t>(outputs.size());
        storeHostBlock(*getRenderContext(), block);
        render();
    }

    void setPreference(const char* key, const char* value) override {
        preferences.push_back(std::string(key) + "=" + value);
        AM_AudioMan::setPreference(key, value);
    }
    void messageToInterCom(const char* addressees, const char* message, const char* data) override {
        messages.push_back(std::string(addressees) + "#" + message + "+" + data);
        AM_AudioMan::messageToInterCom(addressees, message, data);
    }

    std::vector<std::string> preferences;
    std::vector<std::string> messages;

private:
    std::vector<AM_AudioObject*> pending;
};
