#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "product/Wendelgram_Meters.h"
#include "product/Wendelgram_SourceReader.h"

// Parameter block of the envelope follower.
struct EnvParamBlock {
    float amplitude; // "Ampl", -100 ... 100 percent; its sign picks the half-wave that is measured
};

// Voice record of the envelope follower. The level is in dB above -60 (0 ... 60).
struct EnvVoice {
    Wendelgram_LevelFollower level;
    float meterCoefficient = 0.0f;
    float meterSmoothed = 0.0f; // dB, -60 ... 0
};

// "ENV: ENV": measures the input level once per four frames and publishes it, 0 ... 1 over 60 dB, as the
// modulation source "Env" that the LFO and the delay read. The attack reaches 99 % in 0.2 s, the release
// in 2 s; the "Meter" parameter shows the level in dB, smoothed at 10 Hz.
// Threads: set-up on the engaging thread; the process function on the audio thread.
class Wendelgram_EnvFollower : public AM_AudioObject {
public:
    static constexpr int32_t kNumParameters = 2;

    explicit Wendelgram_EnvFollower(AM_IAudioEngine* owner);

    int32_t getVoiceStateSize() override;
    int32_t getDataSize() override;
    void initVoices() override;
    ParamInfo* getParameterInfo(int32_t local) override;
    void* getParameterPointer(int32_t local) override;
    ProcessFunction getProcessFunction(RenderContext* ctx) override;
    void resetVoices() override;
    void getModSourceName(int32_t index, ModSourceName* out) override;
    // Runs while a source selector uses its source or one of its readers reads it.
    bool isModulationActive(RenderContext* ctx) override;

    // The modules that read its row directly.
    Wendelgram_SourceReaders readers;
    // The "Meter" value in dB, written by the process function.
    float meter = 0.0f;

private:
    EnvVoice* envVoice() { return reinterpret_cast<EnvVoice*>(voiceState); }
};
