#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_Types.h"

// "LMem: LayerMem": N stepped parameters that only hold a value for the editor and the presets ("LayMem1"
// ... "LayMem9", then "LyMe10" ...; -1 to 100, default -1, instance settings kept out of the host's
// lists). A product gives a layer its meaning with setCharacteristics. The values live in the object, as
// 32-bit integers the parameter manager writes; the object has no data area, no voices and no processing.
// Set-up on the engaging thread; the manager writes the values from any thread.
template <int32_t N> class AM_LayerMemory : public AM_AudioObject {
public:
    static_assert(N > 0);
    static constexpr uint32_t kLayerFlags = 0x1008000;

    explicit AM_LayerMemory(AM_IAudioEngine* owner) : AM_AudioObject(owner, "LMem: LayerMem") {
        numParameters = N;
        numChannels = 0;
        for (int32_t i = 0; i < N; ++i) {
            char shortName[ParamInfo::kShortNameSize];
            char longName[ParamInfo::kLongNameSize];
            std::snprintf(shortName, sizeof shortName, i + 1 < 10 ? "LayMem%d" : "LyMe%d", i + 1);
            std::snprintf(longName, sizeof longName, "Layer Memory %d", i + 1);
            declareParameter(infos[i],
                             ParamInfo(shortName, longName, ParamKind::Integer, -1.0f, 100.0f, -1.0f),
                             kLayerFlags);
            values[i] = -1;
        }
    }

    int32_t getVoiceStateSize() override { return 0; }
    int32_t getDataSize() override { return 0; }

    ParamInfo* getParameterInfo(int32_t local) override { return inRange(local) ? &infos[local] : nullptr; }

    // The layer's value texts; 0 without any.
    int32_t getValueStrings(int32_t local, const AM_Name32** list) override {
        if (!inRange(local) || valueTexts[local].empty()) return 0;
        *list = valueTexts[local].data();
        return static_cast<int32_t>(valueTexts[local].size());
    }

    // The layer's value cell. Asked before setCharacteristics, it logs and answers all the same.
    void* getParameterPointer(int32_t local) override {
        if (!characteristicsSet)
            AM_STD::debugPrint("AM_LayerMemory::getParameterPointer: please call setCharacteristics! See "
                               "note in this method");
        if (inRange(local)) return &values[local];
        AM_STD::debugPrintf("AM_LayerMemory::getParameterPointer index out of bounds %d!!", local);
        return nullptr;
    }

    // Gives layer `local` its long name, its range (the default stays -1) and its value texts; the object
    // counts as set up from then on. Before engage.
    void setCharacteristics(int32_t local, const char* longName, float minimum, float maximum,
                            std::initializer_list<AM_Name32> texts) {
        if (!inRange(local)) return;
        std::snprintf(infos[local].longName, sizeof infos[local].longName, "%s", longName);
        infos[local].minValue = minimum;
        infos[local].maxValue = maximum;
        valueTexts[local].assign(texts);
        characteristicsSet = true;
    }

    bool hasCharacteristics() const { return characteristicsSet; }
    int32_t value(int32_t local) const { return inRange(local) ? values[local] : -1; }

private:
    static bool inRange(int32_t local) { return local >= 0 && local < N; }

    ParamInfo infos[N];
    int32_t values[N];
    std::vector<AM_Name32> valueTexts[N];
    bool characteristicsSet = false;
};
