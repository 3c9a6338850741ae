/*
 * Connects the editor to the VST 2.4 effect: parameter edits go to the host as automation and
 * gestures, and preset names and data pass between the editor's "Presets" list and the effect's
 * state. Internal parameter indices pass through hostIndexOf before they reach the host.
 */
#include "AM_VST/common/AM_VST_View_Interface.h"

#include "AM_VST/common/AM_VST_base.h"
#include "AM_View/host/AM_FxpImage.h"
#include "AM_View/host/AM_PresetFileName.h"
#include "presets/library/ModulePresetList.h"
#include "product/Wendelgram_AudioMan.h"

AM_AudioMan* AM_VST_View_Interface::getAudioMan() const {
    return effect.getEngine();
}

// Gives -1 for an unknown, non-automatable or unpublished parameter; the callers then tell the
// host nothing.
int32_t AM_VST_View_Interface::hostIndexOf(int32_t index) {
    const ParamInfo* info = getParameterInfo(index, false);
    if (info == nullptr || (info->flags & kParamFlagAutomatable) == 0 || info->publishedIndex < 0) return -1;
    return info->publishedIndex;
}

void AM_VST_View_Interface::tellHost(int32_t index, const float* value) {
    const int32_t host = hostIndexOf(index);
    if (host < 0 || value == nullptr) return;
    // The info cannot be null here, since hostIndexOf has already found it for the same index.
    const auto normalised = static_cast<float>(getParameterInfo(index, false)->toNormalized(*value));
    effect.callHost(vst2::audioMasterAutomate, host, 0, nullptr, normalised);
}

bool AM_VST_View_Interface::hostTakesGestures() const {
    return !effect.getHostQuirks().has(AM_VST_HostQuirk::NoEditGestures);
}

void AM_VST_View_Interface::beginHostEdit(int32_t index) {
    if (!hostTakesGestures()) return;
    if (const int32_t host = hostIndexOf(index); host >= 0) effect.callHost(vst2::audioMasterBeginEdit, host);
}

void AM_VST_View_Interface::endHostEdit(int32_t index) {
    // Must use the same test as beginHostEdit, or a host would receive an end without its begin.
    if (!hostTakesGestures()) return;
    if (const int32_t host = hostIndexOf(index); host >= 0) effect.callHost(vst2::audioMasterEndEdit, host);
}

std::vector<uint8_t> AM_VST_View_Interface::getNativePresetData() {
    AM_AudioMan* engine = getAudioMan();
    if (engine == nullptr) return {};
    const ModulePresetList* list = getModulePresetList("Presets");
    return buildFxpImage(engine->getPluginID(), engine->getNumParameters(true),
                         list != nullptr ? list->getCurrentPresetName() : std::string(),
                         getModuleState("Presets"));
}

// Applied at once, not at the list's next tick: the editor's first paint shows the preset already.
bool AM_VST_View_Interface::presentPresetChanged() {
    // False means the state names no preset; nothing is applied then, and the caller chooses what
    // to show.
    if (!queuePresetOfState(*this)) return false;
    applyQueuedPresetChanges();
    return true;
}

void AM_VST_View_Interface::externSetPresetName(const char* name) {
    ModulePresetList* list = getModulePresetList("Presets");
    // A name already shown is not set again, so the list is left untouched.
    if (list == nullptr || name == nullptr || list->getCurrentPresetName() == name) return;
    list->setCurrentPreset(name, ".fxp");
}
