#include "product/Wendelgram_AudioMan.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_FolderLookup.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "ObjectLibrary/AM_MIDI_Hold.h"
#include "ObjectLibrary/AM_StickerData.h"
#include "presets/files/AM_PresetFileAccess.h"
#include "presets/nks/AM_ControllerLayout.h"
#include "product/Wendelgram_Delay.h"
#include "product/Wendelgram_EnvFollower.h"
#include "product/Wendelgram_LFO.h"

namespace {

constexpr const char* kProductName = "Wendelgram";
constexpr const char* kMakerName = "zivo";

void copyName(char* target, const char* text) {
    std::snprintf(target, ProcessDescription::kNameSize, "%s", text);
}

// One control of a page: its label, and the module and parameter it moves; no module: an empty place.
struct ControlEntry {
    const char* label;
    const char* module;
    const char* parameter;
};

// A section of the pages; the first entry opens a page.
struct SectionEntry {
    const char* page; // null: the section belongs to the page before
    const char* section;
    std::vector<ControlEntry> controls;
};

const std::vector<SectionEntry>& controllerPages() {
    static const std::vector<SectionEntry> pages = {
        {"Main",
         "Main",
         {{"In Gain", "Delay", "InG"},
          {"Rate", "Delay", "DlyRate"},
          {"Time Base", "Delay", "TimeB"},
          {"Regen", "Delay", "Regen"},
          {"Width", "Delay", "Width"},
          {"Mix", "Delay", "Mix"},
          {"Out Gain", "Delay", "OutG"},
          {"Bypass", "Delay", "Bypass"}}},
        {"Routing",
         "Routing",
         {{"Tap L", "Delay", "TapL"},
          {"Tap R", "Delay", "TapR"},
          {"IN Rout", "Delay", "RoutIN"},
          {"FB Rout", "Delay", "RoutFB"},
          {"Inv FB", "Delay", "Invert"},
          {"", nullptr, nullptr},
          {"Freeze", "Delay", "Freeze"},
          {"Key Ctrl", "Delay", "NoteCtr"}}},
        {"Colour",
         "Ducking",
         {{"Mode", "Delay", "Duck"},
          {"Target", "Delay", "DuckTrg"},
          {"Thres", "Delay", "DuckThr"},
          {"", nullptr, nullptr}}},
        {nullptr,
         "Colour",
         {{"Colour", "Delay", "Colour"},
          {"Floor", "Delay", "Floor"},
          {"Bright", "Delay", "Bright"},
          {"Satur", "Delay", "Sat"}}},
        {"Modulation",
         "Modulation",
         {{"Target", "Delay", "LFOTrg"},
          {"Waveform", "LFO", "Wave"},
          {"Frequency", "LFO", "Rate"},
          {"FreqDyn", "LFO", "FMod"},
          {"Depth", "Delay", "LFODpt"},
          {"DepthDyn", "Delay", "LFODyn"},
          {"Phase", "LFO", "Stereo"}}},
    };
    return pages;
}

// The plug-in's Support folder below the data folder (created when missing), for the state dump.
std::optional<std::filesystem::path> supportFolder(const ProcessDescription* description) {
    return SFindPluginDirectory(8, 1, description, 0);
}

} // namespace

const char* wendelgramVersionText() {
    static const std::string text = [] {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%d.%d.%d", Wendelgram_AudioMan::kVersionMajor,
                      Wendelgram_AudioMan::kVersionMinor, Wendelgram_AudioMan::kVersionRevision);
        return std::string(buffer);
    }();
    return text.c_str();
}

Wendelgram_AudioMan::Wendelgram_AudioMan(uint32_t pluginID) {
    AM_ParaMan::setSupportFolderLookup(&supportFolder);
    setPresetFiles(&AM_PresetFileAccess::instance());
    AM_FolderLookup::install(&SFindPluginDirectory, &AM_DataFolder::askForDataFolder);
    setPluginID(pluginID);
    copyName(description.componentName, kProductName);
    copyName(description.makerName, kMakerName);
    if (pluginID != kPluginID) return;
    std::snprintf(description.displayName, ProcessDescription::kNameSize, "%s %s", kProductName,
                  wendelgramVersionText());
    copyName(description.productName, kProductName);
    patchVersion = kPatchVersion;
}

Wendelgram_AudioMan::~Wendelgram_AudioMan() {
    shutdown();
}

// ---------------------------------------------------------------------------------------------------------
// The circuit

void Wendelgram_AudioMan::createModules() {
    if (!isProduct()) return;
    midiHold = new AM_MIDI_Hold(this);
    midiHold->holdMode = 1;
    addModule(midiHold);

    envFollower = new Wendelgram_EnvFollower(this);
    addModule(envFollower);

    lfo = new Wendelgram_LFO(this);
    addModule(lfo);

    delay = new Wendelgram_Delay(this);
    addModule(delay);

    layerMemory = new AM_LayerMemory<1>(this);
    layerMemory->setCharacteristics(0, "Input Makeup", 0.0f, 1.0f, {"Off", "On"});
    addModule(layerMemory);

    sticker = new AM_StickerData(this);
    addModule(sticker);
}

void Wendelgram_AudioMan::setupParameterExtras() {
    if (!isProduct()) return;
    hideParameter("main", "CcOp");
    hideParameter("ENV", "Ampl");
    hideParameter("ENV", "Meter");
    hideParameterFromMIDILearn("main", "CcOp");
    hideParameterFromMIDILearn("PCore", "SBase");
    hideParameterFromMIDILearn("PCore", "Swing");
    hideParameterFromMIDILearn("Sticker", "posx");
    hideParameterFromMIDILearn("Sticker", "posy");
    lfo->envSourceIndex = envFollower->firstModSource;
    delay->envSourceIndex = envFollower->firstModSource;
    delay->lfoSourceIndex = lfo->firstModSource;
    lfo->readers.readers = {delay, nullptr};
    envFollower->readers.readers = {delay, lfo};
}

// ---------------------------------------------------------------------------------------------------------
// Latency

// The tick runs beside the threads that set parameters and the adapter's set-up: "Quality" and the sample
// rate are read as the atomic words those threads write (AM_ParaMan::writeDestination, storeSampleRate*).
void Wendelgram_AudioMan::render() {
    if (delay != nullptr && renderMode == kRenderModeOffline) {
        RenderContext* context = getRenderContext();
        delay->prepareTapes(context != nullptr ? sampleRateForIdle(*context) : 0.0f);
    }
    AM_AudioMan::render();
}

void Wendelgram_AudioMan::onIdle(double) {
    if (delay == nullptr || delay->params() == nullptr) return;
    RenderContext* context = getRenderContext();
    const float sampleRate = context != nullptr ? sampleRateForIdle(*context) : 0.0f;
    delay->prepareTapes(sampleRate);
    const int32_t quality = loadCell(delay->params()->quality);
    const int32_t factor = Wendelgram_Delay::oversamplingFactor(quality, sampleRate);
    const int32_t latency = Wendelgram_Delay::resamplingLatency(factor);
    if (latency == delay->lastReportedLatency) return;
    delay->lastReportedLatency = latency;
    setLatency(latency);
}

// ---------------------------------------------------------------------------------------------------------
// NKS controller pages

void Wendelgram_AudioMan::createControllerLayout(int32_t, int32_t maxControls,
                                                 std::vector<AM_ControllerLayoutPage>& pages) {
    if (!isProduct()) return;
    for (const SectionEntry& entry : controllerPages()) {
        if (entry.page != nullptr) pages.emplace_back(entry.page, maxControls);
        AM_ControllerLayoutPageSection section(entry.section);
        for (const ControlEntry& control : entry.controls) {
            const ParamInfo* info =
                control.module != nullptr ? findParameter(control.module, control.parameter) : nullptr;
            section.parameters.emplace_back(control.label, info);
        }
        pages.back().addSection(section);
    }
}
