#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "product/Wendelgram_Meters.h"
#include "product/Wendelgram_SourceReader.h"

// Parameter block of the LFO.
struct LfoParamBlock {
    float rate;                // "Rate", 0 ... 100: 0.05 Hz ... 20 Hz, 1 Hz at 50
    float stereo;              // "Stereo", 0 ... 180 degrees between the two outputs
    float frequencyModulation; // "FMod", -100 ... 100 percent of the envelope added to the rate
    int32_t wave;              // "Wave", 0 "Sine", 1 "Triangle"
};

// Voice record of the LFO.
struct LfoVoice {
    double phase = 0.0;        // 0 ... 1; double so that slow rates keep their exact frequency
    float stereoOffset = 0.0f; // phase units between the right and the left output
    bool firstBlock = true;    // the ramps jump to their targets on the next block
    Wendelgram_Ramp rate;      // toward Rate / 100
    Wendelgram_Ramp stereo;    // toward Stereo / 360
};

// "LFO: LFO": a stereo low-frequency oscillator at control rate (one value per four frames) whose rate can
// follow the envelope follower; it publishes the modulation sources "LFO L" and "LFO R", -1 ... 1. Its phase
// runs freely: neither transport nor notes reset it.
// Threads: set-up on the engaging thread; the process function on the audio thread.
class Wendelgram_LFO : public AM_AudioObject, public Wendelgram_SourceReader {
public:
    static constexpr int32_t kNumParameters = 4;

    explicit Wendelgram_LFO(AM_IAudioEngine* owner);

    int32_t getVoiceStateSize() override;
    int32_t getDataSize() override;
    void initVoices() override;
    ParamInfo* getParameterInfo(int32_t local) override;
    int32_t getValueStrings(int32_t local, const AM_Name32** list) override;
    void* getParameterPointer(int32_t local) override;
    ProcessFunction getProcessFunction(RenderContext* ctx) override;
    void resetVoices() override;
    void getModSourceName(int32_t index, ModSourceName* out) override;
    // Runs while a source selector uses one of its sources or one of its readers reads them.
    bool isModulationActive(RenderContext* ctx) override;
    // It reads the envelope follower's row while it runs and "FMod" is not 0.
    bool readsSource(const AM_AudioObject* source, RenderContext* ctx) override;

    // Frequency in Hz for a rate control w (Rate / 100 plus the envelope's share): 10^(w * 2.60206 -
    // 1.30103) with w clamped to 0 ... 1, so 0.05 Hz at 0, 1 Hz at 0.5 and 20 Hz at 1.
    static float frequencyOf(float w);

    // Source number of the envelope follower whose row drives "FMod"; 0 (a row never written) until the
    // product engine wires it.
    int32_t envSourceIndex = 0;
    // The modules that read its rows directly.
    Wendelgram_SourceReaders readers;

private:
    LfoVoice* lfoVoice() { return reinterpret_cast<LfoVoice*>(voiceState); }
};
