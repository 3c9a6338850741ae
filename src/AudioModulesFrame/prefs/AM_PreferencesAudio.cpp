/*
 * Keeps the audio preference values in force for each product in the process and applies the
 * editor's changes to its MIDI assignments. forProduct hands out one shared object per product
 * name; that object holds atomic pointers to the chosen values, which setCurrent swaps and readers
 * load without a lock. Records from the preferences file arrive through AudioPreferenceExtractor,
 * which looks a value up by its text and makes it current. Assignment edits come in as messages
 * through receiveCom, change the map, and are followed by a rewrite of the assignment file.
 */
#include "AudioModulesFrame/prefs/AM_PreferencesAudio.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"
#include "AudioModulesFrame/midi/AM_MidiControllerNames.h"
#include "AudioModulesFrame/params/AM_IParaManEngine.h"

namespace {

constexpr std::size_t kMaxAssignText = 499;

// Each entry pairs a text with its code. The texts have to match the choices in
// AM_Preferences.cpp, since the extractor looks a saved value up by its text.
const AudioPrefEntries kAudioNoYes{{"NO", 0}, {"YES", 1}};
const AudioPrefEntries kAudioWhenToRun{{"never", 0}, {"on load", 1}, {"if empty", 2}};

AudioPrefEntries controllerEntries() {
    AudioPrefEntries entries{{"None", 0}};
    for (const MidiControllerName& controller : midiControllerNames())
        entries.emplace_back(controller.name, controller.number);
    return entries;
}

// A slot is free as long as its preferences pointer is null; the name counts only once that is
// set. No slot is given back, so a pointer from forProduct stays valid until the table is
// destroyed at process exit.
struct ProductSlot {
    char name[ProcessDescription::kNameSize] = {};
    std::unique_ptr<AM_PreferencesAudio> preferences;
};

struct ProductTable {
    std::mutex mutex;
    ProductSlot slots[AM_PreferencesAudio::kMaxProducts];
};

ProductTable& productTable() {
    static ProductTable table;
    return table;
}

std::atomic<int32_t> liveObjects{0};

template <std::size_t N> void copyName(char (&target)[N], const char* text) {
    std::snprintf(target, N, "%s", text);
}

} // namespace

AudioPrefEntries MidiControlSmoothingFamily::entries() {
    return {{"OFF", 0}, {"LIGHT", 1}, {"SMOOTH", 2}};
}
AudioPrefEntries BaseLatencyFamily::entries() {
    return kAudioNoYes;
}
AudioPrefEntries ControlADefaultCCFamily::entries() {
    return controllerEntries();
}
AudioPrefEntries ControlBDefaultCCFamily::entries() {
    return controllerEntries();
}
AudioPrefEntries XY_AutoSetupFamily::entries() {
    return kAudioWhenToRun;
}
AudioPrefEntries NKS_AutoMapFamily::entries() {
    return kAudioNoYes;
}
AudioPrefEntries NKS_ColourFitFamily::entries() {
    return kAudioNoYes;
}
AudioPrefEntries AutoTag_FeaturesFamily::entries() {
    return kAudioWhenToRun;
}
AudioPrefEntries RT_LatencyCompensationFamily::entries() {
    return kAudioNoYes;
}
AudioPrefEntries Sequencer_AutoRootNoteFamily::entries() {
    return kAudioNoYes;
}
AudioPrefEntries Multicore_NumberOfThreadsFamily::entries() {
    AudioPrefEntries entries;
    for (int32_t threads = 2; threads <= 8; ++threads)
        entries.emplace_back(std::to_string(threads), threads);
    return entries;
}
AudioPrefEntries HQ_On_By_DefaultFamily::entries() {
    return kAudioNoYes;
}
AudioPrefEntries Sleepy_On_By_DefaultFamily::entries() {
    return kAudioNoYes;
}

// ---------------------------------------------------------------------------------------------------------

AM_PreferencesAudio::AM_PreferencesAudio(const ProcessDescription& description) : identity(description) {
    copyName(componentName, description.componentName);
    copyName(makerName, description.makerName);
    copyName(productName, description.productName);
    AM_STD::debugPrintf("new instance of  AM_PreferencesAudio created for %s # %d", productName,
                        ++liveObjects);
    // The order of the calls fixes the index under which getPreference finds each value. Two
    // values are always added, two more when hasModSources is set and one when isInstrument is 0,
    // so a product with neither flag set holds three, at indices 0 to 2.
    auto add = [this](AudioPrefEnum* value) {
        preferences[static_cast<std::size_t>(numPreferences++)] = value;
    };
    // These codes stand until a record replaces them: 1 is LIGHT for the smoothing and YES for the
    // base latency. They agree with the defaults in knownEntries and should be changed together
    // with them.
    add(MidiControlSmoothing::withCode(1));
    add(BaseLatency::withCode(1));
    if (description.hasModSources != 0) {
        add(ControlADefaultCC::withCode(2));
        add(ControlBDefaultCC::withCode(11));
    }
    if (description.isInstrument == 0) add(RT_LatencyCompensation::withCode(0));
    // Every value's list is filled now, so that a later find (the render switching the base latency on)
    // never allocates.
    for (int32_t i = 0; i < numPreferences; ++i)
        for (SmartEnum* value : getPreference(i)->getValues())
            value->getValues();
}

AM_PreferencesAudio::~AM_PreferencesAudio() {
    AM_STD::debugPrintf("AM_PreferencesAudio::~AM_PreferencesAudio(), instanceCount after destruction: %d",
                        --liveObjects);
    // The map belongs to this object, and deleting null is harmless when no map was created. The
    // preference values are not deleted, as the object only points to them.
    delete midiAssignMap.load();
}

AM_PreferencesAudio* AM_PreferencesAudio::forProduct(const ProcessDescription& description) {
    ProductTable& table = productTable();
    // Held over both the search and the creation; otherwise two threads asking for the same new
    // product could each fill a slot.
    std::lock_guard<std::mutex> guard(table.mutex);
    char name[ProcessDescription::kNameSize];
    copyName(name, description.productName);
    for (ProductSlot& slot : table.slots)
        if (slot.preferences != nullptr && std::strcmp(slot.name, name) == 0) return slot.preferences.get();
    for (ProductSlot& slot : table.slots) {
        if (slot.preferences != nullptr) continue;
        copyName(slot.name, name);
        slot.preferences = std::make_unique<AM_PreferencesAudio>(description);
        return slot.preferences.get();
    }
    AM_STD::debugPrintf("ERROR more than %d %s AM_PreferencesAudio instances!", kMaxProducts, name);
    return nullptr;
}

AudioPrefEnum* AM_PreferencesAudio::findPreference(const char* key) const {
    if (key == nullptr) return nullptr;
    for (int32_t i = 0; i < numPreferences; ++i) {
        AudioPrefEnum* value = getPreference(i);
        if (std::strcmp(value->getKey(), key) == 0) return value;
    }
    return nullptr;
}

AudioPrefEnum* AM_PreferencesAudio::getPreference(int32_t i) const {
    return i >= 0 && i < numPreferences ? preferences[static_cast<std::size_t>(i)].load() : nullptr;
}

// Puts the value into the slot with the same key, in place of the old one. The pointer is stored
// without ownership, so the value must outlive this object. False when the product has no such
// preference, as for ControlADefaultCC when hasModSources is 0.
bool AM_PreferencesAudio::setCurrent(AudioPrefEnum* value) {
    if (value == nullptr) return false;
    for (int32_t i = 0; i < numPreferences; ++i) {
        if (std::strcmp(getPreference(i)->getKey(), value->getKey()) != 0) continue;
        preferences[static_cast<std::size_t>(i)] = value;
        return true;
    }
    return false;
}

MidiAssignMap& AM_PreferencesAudio::getMidiAssignMap() {
    MidiAssignMap* map = midiAssignMap.load();
    if (map != nullptr) return *map;
    auto* created = new MidiAssignMap();
    // The exchange succeeds only while the pointer is still null. On failure it loads the winner's
    // pointer into map, so both threads return the same object.
    if (midiAssignMap.compare_exchange_strong(map, created)) return *created;
    delete created; // another thread was first
    return *map;
}

// ---------------------------------------------------------------------------------------------------------
// The editor's assignment edits

bool AM_PreferencesAudio::receiveCom(const char* message, const char* data, AM_IParameterProvider* provider) {
    if (message == nullptr) return false;
    if (data == nullptr) data = "";
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    AM_STD::debugPrintf("AM_PreferencesAudio::receiveCom %s, %s %s", address, message, data);
    // The result does not tell whether the file was written: a failed write is only logged, and
    // the change stays in memory.
    if (std::strcmp(message, "SINGLE_MIDI_ASSIGN_CHANGED") == 0) return changeAssign(data, provider);
    if (std::strcmp(message, "ADD_MIDI_ASSIGN") == 0) return addAssign(data, provider);
    if (std::strcmp(message, "SINGLE_MIDI_ASSIGN_DELETED") == 0) return deleteAssign(data, provider);
    return false;
}

// The data has the form "<index>-><assignment line>": "3->" followed by a line replaces entry 3
// with what that line describes. The index starts at -1, so that it fails the range check unless a
// number is read.
bool AM_PreferencesAudio::changeAssign(const char* data, AM_IParameterProvider* provider) {
    const char* delimiter = std::strstr(data, "->");
    if (delimiter == nullptr) {
        AM_STD::debugPrint("ERROR: AM_PreferencesAudio::receiveCom no delimiter '->' found");
        return false;
    }
    int index = -1;
    SScanf(std::string(data, delimiter).c_str(), "%d", &index);
    if (provider == nullptr) {
        AM_STD::debugPrint(
            "ERROR: AM_PreferencesAudio::receiveCom -> no parameter provider set, can't update "
            "midi assign");
        return false;
    }
    AM_MidiAssign assign;
    const std::string line = std::string(delimiter + 2).substr(0, kMaxAssignText);
    const bool parsed = MidiAssignMap::parseLine(line.c_str(), assign, provider);
    MidiAssignMap* map = midiAssignMap.load();
    {
        std::unique_lock<std::mutex> guard;
        // Without a map there is nothing to lock; the guard stays empty and the test below refuses
        // the edit. The index is checked and used under one lock, so that the count cannot change
        // in between.
        if (map != nullptr) guard = std::unique_lock<std::mutex>(map->lock());
        if (!parsed || map == nullptr || index < 0 || index >= map->getCount()) {
            AM_STD::debugPrint("ERROR: AM_PreferencesAudio::receiveCom -> wtf are you sending me?");
            return false;
        }
        map->at(index) = assign;
    }
    if (!writeAssignFile(provider)) AM_STD::debugPrint("ERROR: Can't write MIDI Assign file. (1)");
    return true;
}

bool AM_PreferencesAudio::addAssign(const char* data, AM_IParameterProvider* provider) {
    if (provider == nullptr) {
        AM_STD::debugPrint(
            "ERROR: AM_PreferencesAudio::receiveCom -> no parameter provider set, can't update "
            "midi assign");
        return false;
    }
    AM_MidiAssign assign;
    const std::string line = std::string(data).substr(0, kMaxAssignText);
    if (!MidiAssignMap::parseLine(line.c_str(), assign, provider)) return false;
    // Unlike a change or a deletion, an addition creates the map when there is none yet.
    MidiAssignMap& map = getMidiAssignMap();
    {
        std::lock_guard<std::mutex> guard(map.lock());
        if (map.getCount() >= MidiAssignMap::kMaxAssigns)
            AM_STD::debugPrint("error: too many midi assigns. cannot set any more!");
        else
            map.append(assign);
    }
    if (!writeAssignFile(provider)) AM_STD::debugPrint("ERROR: Can't write MIDI Assign file. (2)");
    return true;
}

bool AM_PreferencesAudio::deleteAssign(const char* data, AM_IParameterProvider* provider) {
    MidiAssignMap* map = midiAssignMap.load();
    if (provider == nullptr || map == nullptr) return false;
    int index = -1;
    SScanf(data, "%d", &index);
    {
        std::lock_guard<std::mutex> guard(map->lock());
        if (index < 0 || index >= map->getCount()) return false;
    }
    map->removeAssign(index);
    if (!writeAssignFile(provider)) AM_STD::debugPrint("ERROR: Can't write MIDI Assign file. (3)");
    return true;
}

// Writes the whole map anew, to the path derived from this product's identity; false when there is
// no such path.
bool AM_PreferencesAudio::writeAssignFile(AM_IParameterProvider* provider) {
    const std::optional<std::filesystem::path> path = MidiAssignMap::getMidiAssignPath(identity);
    return path && MidiAssignMap::writeMidiAssignFile(*path, getMidiAssignMap(), provider);
}

// ---------------------------------------------------------------------------------------------------------

void AudioPreferenceExtractor::setPreference(const char*, const char* subName, const char* value, int32_t,
                                             int32_t type, bool) {
    // The category and id are ignored: parsePreferenceValue has already turned the category
    // "AudioPrefs" into kPreferenceAudio. Records of another type are dropped without a log line.
    if (type != kPreferenceAudio || subName == nullptr || value == nullptr) return;
    for (int32_t i = 0; i < preferences.getNumPreferences(); ++i) {
        AudioPrefEnum* current = preferences.getPreference(i);
        if (std::strcmp(current->getKey(), subName) != 0) continue;
        // The lookup takes the text, such as "if empty", and the cast yields null when nothing was
        // found. An unknown text leaves the current value in place.
        if (auto* found = dynamic_cast<AudioPrefEnum*>(current->find(value))) {
            preferences.setCurrent(found);
            return;
        }
        AM_STD::debugPrintf("Warning! AudioPreferenceExtractor::setPreference didn't find matching "
                            "preference value for \"%s\"",
                            value);
    }
    AM_STD::debugPrintf(
        "Warning! AudioPreferenceExtractor::setPreference didn't find matching preference for \"%s\"",
        subName);
}
