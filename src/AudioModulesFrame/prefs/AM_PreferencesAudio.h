#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AudioModulesFrame/base/AM_SmartEnum.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"

class AM_IParameterProvider;
class MidiAssignMap;

// One value of an audio preference: a display name, an integer code, the preference's key and the engine
// option it drives (-1: none). Every preference is a class of its own, so that find looks only among the
// values of that preference. [any thread]
class AudioPrefEnum : public SmartEnum {
public:
    AudioPrefEnum(std::string name, int32_t valueCode) : SmartEnum(std::move(name)), code(valueCode) {}

    int32_t getCode() const { return code; }
    // The preference's key; a constant text, so that the audio thread may compare it without allocating.
    virtual const char* getKey() const = 0;
    virtual int32_t getOptionType() const { return -1; }

private:
    int32_t code;
};

// The values of the preference that `Family` describes: its key, its engine option and its (name, code)
// list, built once on first use and kept until the process ends.
template <class Family> class AudioPrefValue final : public AudioPrefEnum {
public:
    using AudioPrefEnum::AudioPrefEnum;

    const char* getKey() const override { return Family::kKey; }
    int32_t getOptionType() const override { return Family::kOption; }

    // Every value of the preference, in list order.
    static const std::vector<std::unique_ptr<AudioPrefValue>>& all() {
        static const std::vector<std::unique_ptr<AudioPrefValue>> values = [] {
            std::vector<std::unique_ptr<AudioPrefValue>> built;
            for (auto& [name, code] : Family::entries())
                built.push_back(std::make_unique<AudioPrefValue>(name, code));
            return built;
        }();
        return values;
    }
    // The value with `code`, or the first value when none has it.
    static AudioPrefValue* withCode(int32_t code) {
        for (const auto& value : all())
            if (value->getCode() == code) return value.get();
        return all().front().get();
    }

protected:
    void fillValues(std::vector<SmartEnum*>& values) override {
        for (const auto& value : all())
            values.push_back(value.get());
    }
};

using AudioPrefEntries = std::vector<std::pair<std::string, int32_t>>;

// The preferences, one family each (key as the preferences file names it).
#define AM_AUDIO_PREF_FAMILY(Name, key, option)                                                              \
    struct Name##Family {                                                                                    \
        static constexpr const char* kKey = key;                                                             \
        static constexpr int32_t kOption = option;                                                           \
        static AudioPrefEntries entries();                                                                   \
    };                                                                                                       \
    using Name = AudioPrefValue<Name##Family>;

AM_AUDIO_PREF_FAMILY(MidiControlSmoothing, "SmoothMidiCtrls", 4)
AM_AUDIO_PREF_FAMILY(BaseLatency, "BaseLatencyBuffer16", 1)
AM_AUDIO_PREF_FAMILY(ControlADefaultCC, "Control A Default", -1)
AM_AUDIO_PREF_FAMILY(ControlBDefaultCC, "Control B Default", -1)
AM_AUDIO_PREF_FAMILY(XY_AutoSetup, "XY Auto Setup", -1)
AM_AUDIO_PREF_FAMILY(NKS_AutoMap, "NKS Auto Map", -1)
AM_AUDIO_PREF_FAMILY(NKS_ColourFit, "NKS Colour Fit", -1)
AM_AUDIO_PREF_FAMILY(AutoTag_Features, "Auto Tag Features", -1)
AM_AUDIO_PREF_FAMILY(RT_LatencyCompensation, "RT Latency Compensation", -1)
AM_AUDIO_PREF_FAMILY(Sequencer_AutoRootNote, "SequencerAutoRoot", -1)
AM_AUDIO_PREF_FAMILY(Multicore_NumberOfThreads, "Number Of Threads", -1)
AM_AUDIO_PREF_FAMILY(HQ_On_By_Default, "HQ Default", -1)
AM_AUDIO_PREF_FAMILY(Sleepy_On_By_Default, "Sleepy Default", -1)

#undef AM_AUDIO_PREF_FAMILY

// The audio preferences of one product, shared by every instance of it in the process: the current value
// of each preference it holds (smoothing, base latency, and, with modulation sources, the default
// controllers of Control A and B; an effect also holds RT latency compensation), and the product's MIDI
// assignments. Values come from the preferences file's "AudioPrefs" lines at every engage and from the
// editor's messages; readers see either the old or the new value object of a preference.
//
// Threads: the current values may be read and set from any thread (single atomic words). The assignment
// map guards itself.
class AM_PreferencesAudio {
public:
    static constexpr int32_t kMaxProducts = 32;
    static constexpr int32_t kMaxPreferences = 5;

    explicit AM_PreferencesAudio(const ProcessDescription& identity);
    ~AM_PreferencesAudio();
    AM_PreferencesAudio(const AM_PreferencesAudio&) = delete;
    AM_PreferencesAudio& operator=(const AM_PreferencesAudio&) = delete;

    // The object of the description's product, created on first use; null (logged) when 32 other products
    // hold one already. [any thread]
    static AM_PreferencesAudio* forProduct(const ProcessDescription& identity);

    // The current value of the preference `key`, or null when the product does not hold it.
    AudioPrefEnum* findPreference(const char* key) const;
    int32_t getNumPreferences() const { return numPreferences; }
    AudioPrefEnum* getPreference(int32_t i) const;
    // Makes `value` the current value of its own preference; false when the product does not hold it.
    bool setCurrent(AudioPrefEnum* value);

    // The product's assignments, created on first use. [any thread]
    MidiAssignMap& getMidiAssignMap();
    bool hasMidiAssignMap() const { return midiAssignMap.load() != nullptr; }

    // The editor's assignment edits: "SINGLE_MIDI_ASSIGN_CHANGED" ("<index>-><line>"),
    // "ADD_MIDI_ASSIGN" ("<line>") and "SINGLE_MIDI_ASSIGN_DELETED" ("<index>"). A change is stored in
    // the map and written to the MIDI-assign file. Indices outside the map are refused. Returns true when
    // the map changed, which the caller announces.
    // [not the audio thread] The thread that delivers InterCom messages; touches the disk.
    bool receiveCom(const char* message, const char* data, AM_IParameterProvider* provider);

    const char* getMakerName() const { return makerName; }
    const char* getComponentName() const { return componentName; }
    const char* getProductName() const { return productName; }
    const ProcessDescription& getIdentity() const { return identity; }

private:
    bool writeAssignFile(AM_IParameterProvider* provider);
    bool changeAssign(const char* data, AM_IParameterProvider* provider);
    bool addAssign(const char* data, AM_IParameterProvider* provider);
    bool deleteAssign(const char* data, AM_IParameterProvider* provider);

    char componentName[ProcessDescription::kNameSize] = {};
    char makerName[ProcessDescription::kNameSize] = {};
    char productName[ProcessDescription::kNameSize] = {};
    ProcessDescription identity{};
    std::atomic<MidiAssignMap*> midiAssignMap{nullptr};
    std::array<std::atomic<AudioPrefEnum*>, kMaxPreferences> preferences{};
    int32_t numPreferences = 0;
};

// Reads the "AudioPrefs" lines of a preferences file into an object's current values. Unknown keys and
// value texts change nothing and log a warning.
class AudioPreferenceExtractor : public AM_IPreferencesStorage {
public:
    explicit AudioPreferenceExtractor(AM_PreferencesAudio& target) : preferences(target) {}

    void setPreference(const char* name, const char* subName, const char* value, int32_t id, int32_t type,
                       bool store) override;
    const char* getPreference(const char*, const char*, int32_t) override { return nullptr; }
    void setAuthor(const char*) override {}

private:
    AM_PreferencesAudio& preferences;
};
