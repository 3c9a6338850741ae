#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AM_View/base/AM_View_Interface.h"

class AM_VST_base;

// The VST 2.4 editor's bridge, made anew each time the editor opens: the effect's engine, and the user's
// edits told to the host as audioMasterBeginEdit, audioMasterAutomate (normalised, clamped to 0 ... 1,
// 0 when minimum equals maximum) and audioMasterEndEdit; a host with the quirk NoEditGestures hears the
// audioMasterAutomate calls alone. [GUI thread]
class AM_VST_View_Interface : public AM_View_Interface {
public:
    explicit AM_VST_View_Interface(AM_VST_base& effect) : effect(effect) {}

    // The effect's engine. [any thread]
    AM_AudioMan* getAudioMan() const override;
    // The host format's own preset file: a VST program file (".fxp") of the whole plug-in's state, named
    // after the current preset.
    std::string getNativePresetExtension() const override { return ".fxp"; }
    std::vector<uint8_t> getNativePresetData() override;
    // NKS files are a save format of the VST 2.4 editor.
    bool supportsNKS() const override { return true; }
    // Makes the preset that the engine's state names ("PCore" "PFile") the current preset of the list
    // "Presets" at once; false, changing nothing, without either or when the state names no preset.
    bool presentPresetChanged();
    // Makes `name` (a program name of the host's) the current preset of the list "Presets" unless it is
    // already.
    void externSetPresetName(const char* name);

protected:
    void tellHost(int32_t index, const float* value) override;
    void beginHostEdit(int32_t index) override;
    void endHostEdit(int32_t index) override;

private:
    int32_t hostIndexOf(int32_t index);
    bool hostTakesGestures() const;

    AM_VST_base& effect;
};
