// The engine's audio preferences, its InterCom messages and the files it writes when MIDI assignments
// change: the MIDI-assign file and the MIDI bank cache.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_FolderLookup.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"
#include "AudioModulesFrame/engine/AM_CustomParamTable.h"
#include "AudioModulesFrame/engine/AM_InterCom.h"
#include "AudioModulesFrame/midi/AM_MidiPrograms.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "AudioModulesFrame/prefs/AM_PreferencesAudio.h"
#include "platform/posix/FileReplacement.h"

namespace {

// Instances whose product name equals this one skip attachAudioPreferences, loadPreferences and
// writeMidiFiles, so through those methods they neither read nor write the preference and MIDI
// files.
constexpr const char* kPlainProductName = "AM_Plugin";
// An overlong key or value in COM_SET_AUDIO_PREF is cut, not rejected. The key is then compared
// whole with strcmp, so a cut key matches only a preference whose own key equals those 63 bytes.
constexpr std::size_t kMaxKeyLength = 63;
constexpr std::size_t kMaxValueLength = 127;
// The limit covers key, colon and value name together: a 20-character key leaves 127 - 21 = 106
// characters for the name.
constexpr std::size_t kMaxReportLength = 127;
constexpr int32_t kSharedDomain = 1;
constexpr int32_t kUserDomain = 0;
constexpr const char* kDefaultPresetFile = "default.h2p";

bool isPlain(const ProcessDescription& description) {
    return std::strcmp(description.productName, kPlainProductName) == 0;
}

// Copies up to the terminator or `length` bytes, whichever comes first, so it can also take a
// piece out of the middle of a longer string: cut("Key:Value", 3) gives "Key".
std::string cut(const char* text, std::size_t length) {
    return std::string(text, ::strnlen(text, length));
}

// "Bank %d: %s (%d)" per folder of "MIDI Programs", counting the files that do not begin with '.'. The
// folders come in the order the program list numbers its banks (natural order, hidden ones left out);
// without the preset files service there are no banks.
std::string bankCacheText(const std::filesystem::path& folder) {
    std::string text = "// Cache file that speeds up loading of MIDI Banks\n\n\n#Banks: up to date\n";
    const AM_IPresetFiles* files = AM_AudioMan::getPresetFiles();
    if (files == nullptr) return text;
    // Passing an error code selects the filesystem calls that do not throw; an entry that cannot
    // be examined counts as neither folder nor file and is left out.
    std::error_code error;
    int32_t bank = 0;
    for (const std::filesystem::path& entry : files->listFolder(folder)) {
        if (!std::filesystem::is_directory(entry, error)) continue;
        const std::vector<std::filesystem::path> inside = files->listFolder(entry);
        const auto count = std::count_if(inside.begin(), inside.end(), [&error](const auto& file) {
            return std::filesystem::is_regular_file(file, error);
        });
        // The number advances only for folders, so stray files leave no gaps: a folder A with 3
        // files, a loose file and an empty folder B give "Bank 0: A (3)" and "Bank 1: B (0)".
        text += "Bank " + std::to_string(bank++) + ": " + entry.filename().string() + " (" +
                std::to_string(count) + ")\n";
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Audio preferences

bool AM_AudioMan::attachAudioPreferences() {
    // After a false return audioPreferences may be null, which is why its users in the other
    // methods test it first.
    if (isPlain(description)) return false;
    audioPreferences = AM_PreferencesAudio::forProduct(description);
    if (audioPreferences == nullptr) return false;
    AudioPreferenceExtractor extractor(*audioPreferences);
    AM_Preferences::loadPreferencesFile(&description, &extractor);
    // True says that the preferences object exists, whatever the file load found.
    return true;
}

AudioPrefEnum* AM_AudioMan::getPreference(const char* key) {
    return audioPreferences != nullptr ? audioPreferences->findPreference(key) : nullptr;
}

// On false `*value` is left untouched, so a caller can put its default there beforehand.
bool AM_AudioMan::getIntPreference(const char* key, int32_t* value) {
    const AudioPrefEnum* preference = getPreference(key);
    if (preference == nullptr || value == nullptr) return false;
    *value = preference->getCode();
    return true;
}

// Looks up the entry now current for `key`, asks it for the option called `value`, makes that one
// current and passes its code on to the engine option it drives, if it has one.
void AM_AudioMan::setPreference(const char* key, const char* value) {
    // Without preferences the count is 0, so the loop is skipped and the call ends in the two
    // messages below.
    const int32_t count = audioPreferences != nullptr ? audioPreferences->getNumPreferences() : 0;
    for (int32_t i = 0; i < count && key != nullptr && value != nullptr; ++i) {
        AudioPrefEnum* current = audioPreferences->getPreference(i);
        if (std::strcmp(current->getKey(), key) != 0) continue;
        // The cast gives null both when no option has this name and when the result is of another
        // type; either way the current choice stays as it was.
        auto* found = dynamic_cast<AudioPrefEnum*>(current->find(value));
        if (found == nullptr) break;
        audioPreferences->setCurrent(found);
        // A negative option type marks a preference without an engine option: its choice is
        // stored, but setOption is not called. Type 0 is a real option.
        if (found->getOptionType() >= 0) setOption(found->getOptionType(), found->getCode());
        return;
    }
    AM_STD::debugPrintf(
        "AM_AudioMan::setPreference called but didn't find matching preference value for \"%s\"", value);
    AM_STD::debugPrintf("AM_AudioMan setPreference called but didn't find matching preference for \"%s\"",
                        key);
}

// Every preference that drives an engine option sets it on this instance.
void AM_AudioMan::applyAudioPreferences() {
    if (audioPreferences == nullptr) return;
    for (int32_t i = 0; i < audioPreferences->getNumPreferences(); ++i) {
        // The choice is set to its own name again; this changes no preference but takes the path
        // through setPreference that ends in setOption.
        const AudioPrefEnum* current = audioPreferences->getPreference(i);
        setPreference(current->getKey(), current->getName().c_str());
    }
}

void AM_AudioMan::loadPreferences() {
    if (isPlain(description)) return;
    AM_STD::debugPrintf("loadPreferences() - %s", description.productName);
    // Only an instance that is alone creates the program list and reads the assignments; the
    // preference options below are still applied by each instance.
    if (getInstanceCount() == 1) {
        createMidiPrograms();
        const std::optional<std::filesystem::path> path = MidiAssignMap::getMidiAssignPath(description);
        AM_STD::debugPrintf("getMidiAssignPath(): '%s'", path ? path->c_str() : "");
        if (path && audioPreferences != nullptr)
            MidiAssignMap::readMidiAssignFile(*path, audioPreferences->getMidiAssignMap(), this);
    }
    applyAudioPreferences();
    customParamTable = instanceParamTable();
    if (customParamTable == nullptr)
        AM_STD::debugPrint("NO CParamTable in INSTANCE REC");
    else
        paraMan->getInternalIDFromPublished(*customParamTable);
    reloadState();
    // Comes after the options and the state reload, so the default preset has the last word; the
    // preset file name is cleared after it, so none stays behind from this load.
    loadDefaultPreset();
    paraMan->clearPresetFileName();
}

// A "default.h2p" in the shared preset folder is the start state of every new instance, and the only
// preset allowed to switch on the preset text's debugging switches.
void AM_AudioMan::loadDefaultPreset() {
    const std::optional<std::filesystem::path> folder = AM_FolderLookup::find(
        AM_FolderLookup::kPresets, kSharedDomain, &description, AM_FolderLookup::kMustExist);
    if (!folder) return;
    const std::filesystem::path path = *folder / kDefaultPresetFile;
    std::error_code error;
    // An error during the check counts as a missing file, and the instance keeps the state it has.
    if (!std::filesystem::exists(path, error)) return;
    paraMan->enableDebugSwitches(true);
    loadPreset(path);
    paraMan->enableDebugSwitches(false);
}

// ---------------------------------------------------------------------------------------------------------
// MIDI files

void AM_AudioMan::writeMidiFiles() {
    if (isPlain(description)) return;
    // The request is taken before the writing starts, so that one raised meanwhile is not lost by
    // clearing it afterwards.
    midiLearn.takeFilesPending(); // written now
    if (audioPreferences != nullptr) {
        if (const std::optional<std::filesystem::path> path = MidiAssignMap::getMidiAssignPath(description))
            MidiAssignMap::writeMidiAssignFile(*path, audioPreferences->getMidiAssignMap(), this);
        // Sent even when no assign path was found, since the announcement concerns the assignments
        // and not the file.
        announceAssignmentsChanged();
    }
    const std::optional<std::filesystem::path> folder =
        AM_FolderLookup::find(AM_FolderLookup::kMidiPrograms, kSharedDomain, &description);
    try {
        // Throwing here sends a missing folder through the same handler as a failed write, so both
        // are logged and neither leaves this method.
        if (!folder) throw std::runtime_error("no \"MIDI Programs\" folder");
        platform::FileReplacement file(*folder / "Midi.Bank.Cache.txt");
        AM_STD::debugPrint("WRITING midiBankCache");
        file.write(bankCacheText(*folder));
        // Must stay last: an exception while the text is built or written skips it, so an
        // incomplete cache is never committed.
        file.commit();
    } catch (const std::exception& failure) {
        AM_STD::debugPrintf("Can't open midiBankCacheFile for writing: %s", failure.what());
    }
}

// ---------------------------------------------------------------------------------------------------------
// InterCom messages

void AM_AudioMan::receivePreferencesCom(const char* message, const char* data) {
    // The announcement follows only when the preferences report that the message was handled with
    // a true result.
    if (audioPreferences != nullptr && audioPreferences->receiveCom(message, data, this))
        announceAssignmentsChanged();
}

// Compares the message with each known name in turn and returns after the first match; an unknown
// message does nothing. Null data becomes an empty string, so the branches can use it as text.
void AM_AudioMan::receiveCom(const char* message, const char* data) {
    if (message == nullptr) return;
    if (data == nullptr) data = "";
    if (std::strcmp(message, "COM_SET_AUDIO_PREF") == 0) {
        // The first colon separates key and value, so a value may contain more of them: "A:B:C"
        // sets key "A" to "B:C".
        const char* colon = std::strchr(data, ':');
        if (colon == nullptr) {
            AM_STD::debugPrint("error: AM_PreferencesAudio::decodeIntercomMessage no delimiter ':' found");
            return;
        }
        setPreference(cut(data, std::min<std::size_t>(colon - data, kMaxKeyLength)).c_str(),
                      cut(colon + 1, kMaxValueLength).c_str());
        return;
    }
    if (std::strcmp(message, "COM_REQUEST_AUDIO_PREF") == 0) {
        // Here the whole data string is the key, without a colon or a length limit.
        const AudioPrefEnum* preference = getPreference(data);
        if (preference == nullptr) {
            AM_STD::debugPrintf(
                "AM_AudioMan received INTERCOM_MESSAGE_REQUEST_AUDIO_PREF but didn't find matching "
                "preference for message: %s",
                data);
            return;
        }
        // Has the same "key:value" form that COM_SET_AUDIO_PREF accepts, for example
        // "BaseLatencyBuffer16:YES".
        const std::string report = std::string(data) + ":" + preference->getName();
        messageToInterCom("ViewMan", "COM_AUDIO_PREF_STATE_REPORT",
                          report.substr(0, kMaxReportLength).c_str());
        return;
    }
    if (std::strcmp(message, "PRESET_CHANGED_VIA_GUI") == 0) {
        sendMessage(0, kMessagePresetChangedViaGui, 0, nullptr);
        return;
    }
    if (std::strcmp(message, "SET_PLUGIN_INIT_STATE") == 0) {
        // The cast only satisfies the parameter type. The pointer may be the literal "" set above,
        // so the receiver must not write through it.
        sendMessage(0, kMessagePluginInitState, 0, const_cast<char*>(data));
        return;
    }
    if (std::strcmp(message, "COM_VIEW_INITIALIZED") == 0) {
        // One missing folder of the two is enough to ask; if the data folder is not found, the
        // support folder is not looked up.
        if (!AM_FolderLookup::find(AM_FolderLookup::kData, kUserDomain, &description) ||
            !AM_FolderLookup::find(AM_FolderLookup::kSupport, kUserDomain, &description))
            AM_FolderLookup::askForDataFolder(description);
    }
}
