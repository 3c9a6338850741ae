#pragma once

#include <cstdint>
#include <memory>

#include "AudioModulesFrame/core/AM_IAudioEngine.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/script/AM_KeyWordMan.h"

// Meter values the engine's render keeps and the parameter manager reports: the cells are the destinations
// of the manager's meter parameters, so they must live as long as the engine. [audio thread] writes them.
struct AM_EngineMeters {
    float midiActivity = 0.0f;         // "Midi Activity", 0 to 1
    float channelMeter = 0.0f;         // "ChanMet", 0 to 9
    float inputVU = -100.0f;           // dB, -100 to 6
    float inputPeak = -100.0f;         // dB
    float outputVU = -100.0f;          // dB
    float outputPeak = -100.0f;        // dB
    float inputLevels[16] = {};        // per host channel, linear; negative: the channel is absent
    float outputLevels[16] = {};       // per host channel, linear; negative: the channel is absent
    int32_t channelMeterKeepAlive = 0; // the render meters channels while this counts down
};

// Engine option types (AM_IParaManEngine::setOption).
constexpr int32_t kOptionEditor = 0;           // the instance runs inside the editor's own engine
constexpr int32_t kOptionBaseLatency = 1;      // non-zero: every block runs through the 16-frame carry-over
constexpr int32_t kOptionParameterDump = 2;    // setting it logs the parameter list
constexpr int32_t kOptionPrintBinaryState = 3; // every state text written is also dumped as a C fragment
constexpr int32_t kOptionSmoothing = 4;        // the global sources' smoothing mode
constexpr int32_t kOptionDebugMidiNotes = 5;   // extra log lines about MIDI note cases
constexpr int32_t kNumOptions = 16;

// The engine as the parameter manager sees it: what every audio object uses, plus the engine services
// that the manager's set-up and its own parameters reach. The engine (AM_AudioMan) implements it.
class AM_IParaManEngine : public AM_IAudioEngine {
public:
    virtual ProcessDescription* getProcessDescription() = 0;
    // The host's name as the adapter reported it ("unknown" until then).
    virtual const char* getHostName() = 0;
    // The plug-in interface text ("VST2", "VST3", "AAX", ...).
    virtual const char* getPluginAPI() = 0;
    // Whether the channel-layout default is kept: true for the editor's own small engine and for every host
    // but "Bitwig Studio", whose instances have a "ChLay" value of 0 changed to 2 by the manager's set-up.
    virtual bool isEditorEngine() = 0;
    // Modulation source numbers collected at engage, "none" (number 0) included. Asked while the
    // instance's memory block is sized, before the render context exists.
    virtual int32_t getNumModSources() = 0;
    // Lets the product adjust the parameter records; called once from the manager's set-up, after the
    // records were copied and before the published numbering is built.
    virtual void setupParameterExtras() = 0;
    // The modulation matrix changed: the next render rebuilds the modulation routing.
    virtual void invalidateModAssignments() = 0;
    // MIDI learn and assignments (the "MIDI Learn Cmd" parameter): remove the assignments of a
    // parameter; make it the only learn target (-1 ends learning); add a learn target; clear all.
    virtual void removeMidiAssigns(int32_t index) = 0;
    virtual void startMidiLearn(int32_t index) = 0;
    virtual void addMidiLearnTarget(int32_t index) = 0;
    virtual void clearMidiAssigns() = 0;
    // The engine's meter cells; never null.
    virtual AM_EngineMeters* getEngineMeters() = 0;
    // An integer audio preference by key; false (and `value` untouched) when it is not set.
    virtual bool getIntPreference(const char* key, int32_t* value) = 0;
    // Engine options by type (kOption...); a type outside 0..kNumOptions - 1 is ignored (get: 0).
    // [any thread]
    virtual int32_t setOption(int32_t type, int32_t value) = 0;
    virtual int32_t getOption(int32_t type) = 0;
    // The plug-in identifier the instance was made for.
    virtual uint32_t getPluginID() = 0;
    // The keywords a preset's script block addresses the instance's parameters by; null when this engine
    // has no parameters a script could change (the preset reader then skips the block).
    virtual std::unique_ptr<KeyWordMan> createScriptKeyWords() { return nullptr; }

protected:
    ~AM_IParaManEngine() = default;
};
