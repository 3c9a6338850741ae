// Loading a preset, module preset or tuning file: the loader the list's kind and the file's extension
// choose, what each reads of its file format and what it hands to the engine.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_Exception.h"
#include "ObjectLibrary/AM_Tuning.h"
#include "presets/files/AM_HostPresetLayout.h"
#include "presets/files/AM_HostPresetReader.h"
#include "presets/files/AM_PresetFileAccess.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"

namespace {

// Name of the engine value that loadFile asks for after a successful load; an answer other than 0
// brings up the message below.
constexpr const char* kOutdatedValue = "outDtd";
constexpr const char* kOutdatedTitle = "Plug-In too old for Preset!";
constexpr const char* kOutdatedText =
    "This preset was created with a much newer software version. It may not sound as intended.\n\n"
    "Please download the latest updates from https://zivo.example!";

// Each of these takes a single %s, the reason. kFileLoadFailure further down takes two, first the
// path and then the reason, so it can't be passed as the failureLine of the helpers, which supply
// one argument.
constexpr const char* kH2pFailure = "exception while trying to load h2p file: %s";
constexpr const char* kFxpFailure = "exception while trying to load VST2/fxp file: %s";
constexpr const char* kVstPresetFailure = "exception while trying to load VST3/vstpreset file: %s";
constexpr const char* kNksFailure = "exception while trying to load nksf: %s";
constexpr const char* kTfxFailure = "exception while trying to load ProTools/tfx file: %s";
constexpr const char* kFileLoadFailure = "Error while loading '%s': %s";

// The text and the binary formats both come through here as a std::string; for the binary ones its
// size, not a terminating zero, marks the end of the data.
std::string readWholePresetFile(const std::filesystem::path& file) {
    return AM_PresetFileAccess::instance().readFile(file);
}

// The log line of a ".tfx" header that does not fit: the path, then what was expected and what was found.
void logTfxMismatch(const std::filesystem::path& file, const AM_TfxHeaderCheck& check) {
    std::string line;
    // The two numbers of the check change roles with the kind of mismatch. For tooShort, expected
    // is the header's size and found the file's; for totalSize, expected is the file's size and
    // found what the header states. With expected 1000 and found 900, totalSize logs "file: 1000
    // header: 900". The last branch takes any other field, so a check whose mismatch is none must
    // not get here; loadTFXPreset tests that first.
    if (check.mismatch == AM_TfxField::tooShort)
        line = fmt::format("Error reading {}: shorter than its header. header: {} file: {}.", file.string(),
                           check.expected, check.found);
    else if (check.mismatch == AM_TfxField::totalSize)
        line = fmt::format("Error reading {}: filesize mismatch. file: {} header: {}.", file.string(),
                           check.expected, check.found);
    else
        line = fmt::format("Error reading {}: {} mismatch. expected: {} header: {}.", file.string(),
                           tfxFieldName(check.mismatch), check.expected, check.found);
    AM_STD::debugPrint(line.c_str());
}

} // namespace

bool ModulePresetList::loadFile(const std::filesystem::path& file) {
    // Held for the whole load, the message box included. The mutex is recursive, so code reached
    // from here on the same thread may lock it again; another thread that needs it waits until the
    // load is over.
    const std::lock_guard<std::recursive_mutex> lock(listMutex);
    bool loaded = false;
    try {
        // The switch runs on the plain number so that kind 1, which is written without an
        // enumerator, can share the plug-in branch.
        switch (static_cast<int32_t>(kind)) {
        case static_cast<int32_t>(PresetListKind::plugin):
        case 1: // the plug-in's list as well, of a kind this product does not make
            loaded = loadFileByType(file);
            break;
        case static_cast<int32_t>(PresetListKind::module):
            loaded = loadModulePreset(file);
            break;
        case static_cast<int32_t>(PresetListKind::tuning):
            loaded = loadTuning(file);
            break;
        default:
            // A kind without a loader leaves at once, past the check for an outdated plug-in.
            return false;
        }
    } catch (const std::exception&) {
        // Catches what the loaders let through, such as a failing call outside their own try
        // blocks, so that a standard exception reaches the caller as false.
        AM_STD::debugPrintf("Error: could not load path %s\n", file.string());
        return false;
    }
    if (loaded && owner != nullptr) {
        // Asked only after a successful load, as the answer concerns the preset the engine now
        // holds. An engine that has no such value gives an empty optional, which counts as not
        // outdated.
        const std::optional<float> outdated = owner->getCoreValue(kOutdatedValue);
        if (outdated && *outdated != 0.0f) owner->showPresetListMessageBox(kOutdatedTitle, kOutdatedText);
    }
    return loaded;
}

bool ModulePresetList::loadFileByType(const std::filesystem::path& file) {
    // Holds the last suffix with its dot: "bass.v2.fxp" gives ".fxp" here and the stem "bass.v2"
    // below. The comparisons are exact, so an extension that matches no branch loads nothing and
    // the result stays false.
    const std::string extension = file.extension().string();
    bool loaded = false;
    if (extension == ".h2p")
        loaded = loadH2PPreset(file);
    else if (extension == ".fxp")
        loaded = loadFXPPreset(file);
    else if (extension == ".vstpreset")
        loaded = loadVSTPreset(file);
    else if (extension == ".nksf" || extension == ".nksfx")
        loaded = loadNKSFPreset(file);
    else if (extension == ".tfx")
        loaded = loadTFXPreset(file);
    // Also after a failed load: the engine's record names the file the user chose.
    sendPresetNameToAudioMan(file.stem().string().c_str(), extension.c_str());
    storePresetFolder();
    return loaded;
}

// ---- The preset files the engine reads itself

bool ModulePresetList::loadH2PPreset(const std::filesystem::path& file) {
    // The three formats handled this way differ only in the line logged on failure; the engine
    // gets the path and opens the file itself.
    return loadThroughEngine(file, kH2pFailure);
}

bool ModulePresetList::loadFXPPreset(const std::filesystem::path& file) {
    return loadThroughEngine(file, kFxpFailure);
}

bool ModulePresetList::loadNKSFPreset(const std::filesystem::path& file) {
    return loadThroughEngine(file, kNksFailure);
}

bool ModulePresetList::loadThroughEngine(const std::filesystem::path& file, const char* failureLine) {
    // A missing file ends here, before the engine is asked.
    if (!checkFileExists(file, true)) return false;
    // This text is what gets logged when there is no owner. With an owner, the same string goes
    // into the engine call, and whatever it holds afterwards is logged as the reason.
    std::string failure = "no editor";
    if (owner != nullptr && owner->loadPresetIntoEngine(file, failure)) return true;
    AM_STD::debugPrintf(failureLine, failure);
    return false;
}

// ---- The host formats' files: the container is read here, the state text goes to the engine

bool ModulePresetList::loadVSTPreset(const std::filesystem::path& file) {
    namespace layout = AM_VstPresetLayout;
    if (!checkFileExists(file, true)) return false;
    AM_STD::debugPrint("loading .vstpreset...");
    try {
        // Must stay alive until the engine call at the end of this block returns: the state is a
        // string_view, which owns no characters.
        const std::string bytes = readWholePresetFile(file);
        const std::optional<std::vector<AM_VstPresetChunk>> chunks = readVstPresetChunkList(bytes);
        if (!chunks) {
            AM_STD::debugPrint("loading failed obviously.");
            return false;
        }
        // The controller's chunk is only logged with its size; the sound comes from the
        // component's chunk alone.
        if (const AM_VstPresetChunk* controller = findVstPresetChunk(*chunks, layout::kControllerChunk)) {
            AM_STD::debugPrint("loading Steinberg::Vst::kControllerState...");
            AM_STD::debugPrint(fmt::format("size: {}", controller->size).c_str());
        }
        const AM_VstPresetChunk* component = findVstPresetChunk(*chunks, layout::kComponentChunk);
        if (component == nullptr) return true;
        AM_STD::debugPrint("loading Steinberg::Vst::kComponentState...");
        AM_STD::debugPrint(fmt::format("size: {}", component->size).c_str());
        const std::optional<std::string_view> state = vstPresetComponentState(bytes, *component);
        // Thrown to reach the handler below, so that this case is logged with the same line as a
        // failed read and returns false.
        if (!state) throw AM_Exception("Its component state is shorter than the header of its kind");
        return loadStateThroughEngine(*state, kVstPresetFailure);
    } catch (const std::exception& error) {
        AM_STD::debugPrintf(kVstPresetFailure, error.what());
        return false;
    }
}

bool ModulePresetList::loadTFXPreset(const std::filesystem::path& file) {
    if (!checkFileExists(file, true)) return false;
    try {
        const std::string bytes = readWholePresetFile(file);
        // Without an owner the ID stays empty and the load ends in the handler below, so the
        // header is never compared with a made-up ID.
        const std::optional<uint32_t> pluginId = owner != nullptr ? owner->getPluginId() : std::nullopt;
        if (!pluginId) throw AM_Exception("The plug-in's id is not known");
        const AM_TfxHeaderCheck check = checkTfxHeader(bytes, *pluginId);
        // The state is cut out of the bytes only once the header has passed, for a file that is
        // long enough and fits this plug-in. A mismatch has its own log line with both numbers and
        // doesn't use kTfxFailure.
        if (check.mismatch != AM_TfxField::none) {
            logTfxMismatch(file, check);
            return false;
        }
        return loadStateThroughEngine(tfxState(bytes), kTfxFailure);
    } catch (const std::exception& error) {
        AM_STD::debugPrintf(kTfxFailure, error.what());
        return false;
    }
}

// Counterpart of loadThroughEngine for formats whose container was opened here: it passes on the
// state text instead of a path, and the state need only live until this call returns.
bool ModulePresetList::loadStateThroughEngine(std::string_view state, const char* failureLine) {
    std::string failure = "no editor";
    if (owner != nullptr && owner->loadPresetStateIntoEngine(state, failure)) return true;
    AM_STD::debugPrintf(failureLine, failure);
    return false;
}

// ---- Module presets and tunings

bool ModulePresetList::loadModulePreset(const std::filesystem::path& file) {
    if (!checkFileExists(file, true)) return false;
    try {
        const std::string bytes = readWholePresetFile(file);
        if (owner == nullptr) return false;
        // The owner hands the state to the module and shows the module's new values.
        owner->setPresetListState(name.c_str(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
        return true;
    } catch (const std::exception& error) {
        AM_STD::debugPrintf(kFileLoadFailure, file.string(), error.what());
        return false;
    }
}

bool ModulePresetList::loadTuning(const std::filesystem::path& file) {
    // Checked before the file is touched: without a parameter to receive the table, reading it
    // would be of no use.
    if (!tuneParameter) {
        AM_STD::debugPrint("Error can't load tuning: Tune Parameter ID not set.");
        return false;
    }
    if (!checkFileExists(file, true)) return false;
    try {
        const std::string text = readWholePresetFile(file);
        // Handed over as a C string, so the parser sees the text only up to the first zero byte.
        const AM_TuningTable table = readTuningFileText(text.c_str());
        // A refusal by the owner is returned as false without a log line here; only exceptions
        // from reading or parsing get one.
        return owner != nullptr && owner->setParameterTable(*tuneParameter, table.data(), table.size());
    } catch (const std::exception& error) {
        AM_STD::debugPrintf(kFileLoadFailure, file.string(), error.what());
        return false;
    }
}
