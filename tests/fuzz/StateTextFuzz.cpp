#include <cstdint>
#include <cstring>
#include <memory>

#include "../support/ParaManInstance.h"

namespace {

// A small instance with every kind of parameter the reader sets: a value list, a float, a smoothed
// float, complex binary and text data, references, a source selector and an instance setting.
struct Instance {
    ParaManInstance instance;
    TestModule* osc = instance.addModule("Osc12: Oscillator");
    TestModule* mod = instance.addModule("Mod: Modulator");

    Instance() {
        osc->declare(ParamInfo("Wave", "Waveform", ParamKind::Integer, 0, 3, 1), 0x4000);
        osc->valueLists[0] = {"Sine", "Saw", "Square", "Noise"};
        osc->declare(ParamInfo("Tune", "Fine Tune", ParamKind::Continuous, -12, 12, 0.126f));
        osc->declare(ParamInfo("Level", "Level", ParamKind::Continuous, 0, 1, 0.5f), kParamFlagSmoothed);
        osc->declareComplex(ParamInfo("Table", "Wave Table", kParamTypeComplexBinary, 0, 24, 0), 0, true);
        osc->declareComplex(ParamInfo("Label", "Label", kParamTypeComplexText, 0, 16, 0), 0, true);
        osc->declare(ParamInfo("Dest", "Destination", ParamKind::ParameterReference, -1, 0, -1));
        mod->provideSources({kSourceSelectable, kSourceSelectable | kSourceVoiceModulator});
        mod->declare(ParamInfo("Src", "Source", ParamKind::Integer, 0, 0, 0), kParamFlagModSource);
        mod->declare(ParamInfo("Rate", "Rate", ParamKind::Continuous, 0, 20, 1), kParamFlagInstanceSetting);
        instance.engage();
    }

    // The fakes journal every call; one run's journal is all a run needs.
    void forgetJournals() {
        instance.engine.callbacks.clear();
        instance.engine.journal.clear();
        for (TestModule* module : {instance.root, osc, mod}) {
            module->sets.clear();
            module->complexSets.clear();
            module->messages.clear();
        }
    }
};

} // namespace

// The first byte chooses the mode and whether the oscillator is selected; the rest is the text, read from
// an exact-size copy so that the sanitizers see any read past its length. The instance must still write
// its state afterwards.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    static Instance instance;
    const int32_t mode = data[0] % 3;
    AM_ParaMan& manager = *instance.instance.manager;
    const int32_t selected = (data[0] & 0x4) != 0 ? instance.osc->moduleIndex : 0;
    manager.setParam(instance.instance.fixed(AM_ParaMan::Fixed::SelectModule), static_cast<float>(selected),
                     44100, true);
    const auto copy = std::make_unique<char[]>(size - 1);
    std::memcpy(copy.get(), data + 1, size - 1);
    manager.setStateInfo(copy.get(), static_cast<int32_t>(size - 1), mode);
    int32_t written = 0;
    manager.setParam(instance.instance.fixed(AM_ParaMan::Fixed::SelectModule), 0, 44100, true);
    if (manager.getStateInfo(&written, 0, nullptr) == nullptr || written <= 0) __builtin_trap();
    instance.forgetJournals();
    return 0;
}
