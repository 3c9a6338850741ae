#pragma once

#include <cstdint>
#include <vector>

#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "AudioModulesFrame/engine/AM_PlugInDefinition.h"
#include "ObjectLibrary/AM_LayerMemory.h"

class AM_MIDI_Hold;
class AM_StickerData;
class Wendelgram_Delay;
class Wendelgram_EnvFollower;
class Wendelgram_LFO;

// The product's engine. Created for the plug-in id Qmvk it names the product ("Wendelgram 1.0.1", maker
// "zivo", patch version 0x00010001), builds the circuit MIDI hold, envelope follower, LFO, delay, layer
// memory ("Input Makeup") and sticker after the parameter manager, hides a few framework parameters from
// the host and from MIDI learn, wires the modulation sources of the envelope follower and the LFO into the
// LFO and the delay, reports the delay's resampling latency from the idle tick and describes the NKS
// controller pages. Created for any other id it is the framework engine with its own modules only.
//
// Threads: as AM_AudioMan. The module accessors answer null before engage.
class Wendelgram_AudioMan : public AM_AudioMan {
public:
    static constexpr uint32_t kPluginID = fourCharCode("Qmvk");
    static constexpr int32_t kPatchVersion = 0x00010001;
    static constexpr int32_t kVersionMajor = 1;
    static constexpr int32_t kVersionMinor = 0;
    static constexpr int32_t kVersionRevision = 1;

    // Registers `pluginID` in the instance registry and takes its definition's bus layout.
    explicit Wendelgram_AudioMan(uint32_t pluginID);
    // Stops the idle timer before the product's part goes, then the engine frees the modules.
    ~Wendelgram_AudioMan() override;

    // The product's modules, in processing order after the parameter manager (only for Qmvk).
    void createModules() override;
    // Hides "main:CcOp", "ENV:Ampl" and "ENV:Meter"; keeps "CcOp", "PCore:SBase", "PCore:Swing" and the
    // sticker's position out of MIDI learn; wires the envelope follower's source into the LFO and the delay
    // and the LFO's first source into the delay (only for Qmvk).
    void setupParameterExtras() override;
    // The pages "Main", "Routing", "Colour" and "Modulation" (only for Qmvk; `kind` is not used).
    void createControllerLayout(int32_t kind, int32_t maxControls,
                                std::vector<AM_ControllerLayoutPage>& pages) override;

    // The echoes' tail: infinity while "Freeze" is on or the feedback can hold the echoes up ("Regeneration"
    // with the colour stage's largest boost reaches 1), else the delay time for every pass until the echoes
    // fall by 60 dB, plus the first pass. Before the first block has measured the delay time, a pass of four
    // seconds stands in. [any thread]
    double getTailSeconds() override;

    // Rendering offline, first prepares the delay's tape rings for settings changed since the last block,
    // so that a change that needs longer rings takes effect at the block it would at once, not whenever the
    // idle timer next ticks (the output of an offline render must not depend on timing); then renders.
    // [audio thread]
    void render() override;

    AM_MIDI_Hold* getMidiHold() const { return midiHold; }
    Wendelgram_EnvFollower* getEnvFollower() const { return envFollower; }
    Wendelgram_LFO* getLFO() const { return lfo; }
    Wendelgram_Delay* getDelay() const { return delay; }
    AM_LayerMemory<1>* getLayerMemory() const { return layerMemory; }
    AM_StickerData* getSticker() const { return sticker; }

protected:
    // Prepares the delay's larger tape rings when its settings need them, shows the delay time its
    // settings give until the first block has run, and reports the latency of the delay's oversampling
    // ("Quality" at the context's sample rate) when it differs from what was reported last; the first tick
    // always reports. [not the audio thread] The idle tick calls it.
    void onIdle(double milliseconds) override;

private:
    bool isProduct() { return getPluginID() == kPluginID; }

    AM_MIDI_Hold* midiHold = nullptr;
    Wendelgram_LFO* lfo = nullptr;
    Wendelgram_EnvFollower* envFollower = nullptr;
    Wendelgram_Delay* delay = nullptr;
    AM_LayerMemory<1>* layerMemory = nullptr;
    AM_StickerData* sticker = nullptr;
};

// The product's version text, "1.0.1", formatted on first use. [any thread]
const char* wendelgramVersionText();
