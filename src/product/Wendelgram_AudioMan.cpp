/*
 * Sets up a delay plug-in's engine on top of AM_AudioMan and answers the host's questions about
 * it. The constructor installs the folder and preset lookups and names the product; createModules
 * then builds the circuit, and setupParameterExtras links the modules, so it needs them to exist.
 * For another plug-in id the module pointers stay null, which is why render, onIdle and
 * getTailSeconds test the delay first. The delay is the shared centre: the idle tick and offline
 * rendering both prepare its tapes, and the tail is worked out from its parameters and the delay
 * time it publishes.
 */
#include "product/Wendelgram_AudioMan.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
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

// `target` must hold kNameSize bytes; a longer text is cut to kNameSize - 1 characters and still
// ends in a zero.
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

// The first entry must name a page, since createControllerLayout adds each section to the last
// page. The sections of one page together hold at most eight controls, the limit of an NKS page:
// "Ducking" and "Colour" share a page with four each. An entry without a module keeps its place,
// so "Freeze" stays in the seventh slot of "Routing".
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
    // The static string is built once, even when several threads call first, and keeps the
    // returned pointer valid after the call.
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
    // Another id keeps the component and maker names set above, but gets no display name, product
    // name or patch version here.
    if (pluginID != kPluginID) return;
    std::snprintf(description.displayName, ProcessDescription::kNameSize, "%s %s", kProductName,
                  wendelgramVersionText());
    copyName(description.productName, kProductName);
    patchVersion = kPatchVersion;
}

Wendelgram_AudioMan::~Wendelgram_AudioMan() {
    // This has to happen in this destructor: once it has finished, virtual calls such as onIdle no
    // longer reach this class, and its members are gone.
    shutdown();
}

// ---------------------------------------------------------------------------------------------------------
// The circuit

void Wendelgram_AudioMan::createModules() {
    // The order of the addModule calls below is the processing order, so the envelope follower and
    // the LFO come before the delay that reads them. The engine frees the modules, so the pointers
    // kept here do not own them.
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
    // The source indices are copied, not looked up later, so both firstModSource values must be
    // final by now. The readers lists hold the same links from the other end: the delay reads the
    // LFO, and the delay and the LFO both read the envelope follower.
    lfo->envSourceIndex = envFollower->firstModSource;
    delay->envSourceIndex = envFollower->firstModSource;
    delay->lfoSourceIndex = lfo->firstModSource;
    lfo->readers.readers = {delay, nullptr};
    envFollower->readers.readers = {delay, lfo};
}

void Wendelgram_AudioMan::render() {
    if (delay != nullptr && renderMode == kRenderModeOffline) {
        RenderContext* context = getRenderContext();
        // Without a render context the rate is passed as 0, as in onIdle.
        delay->prepareTapes(context != nullptr ? sampleRateForIdle(*context) : 0.0f);
    }
    AM_AudioMan::render();
}

// ---------------------------------------------------------------------------------------------------------
// Latency

// The tick runs beside the render and the adapter's set-up: "Quality" and the sample rate are read as the
// atomic words those threads write (the audio thread takes a set "Quality" over, AM_ParaMan::takeHandOvers,
// so the latency reported follows the quality the render uses; storeSampleRate*).
void Wendelgram_AudioMan::onIdle(double) {
    // The tick can come before the modules or the delay's parameters exist; there is nothing to
    // report then.
    if (delay == nullptr || delay->params() == nullptr) return;
    RenderContext* context = getRenderContext();
    const float sampleRate = context != nullptr ? sampleRateForIdle(*context) : 0.0f;
    delay->prepareTapes(sampleRate);
    const int32_t quality = loadCell(delay->params()->quality);
    delay->showSettingsDelayTime();
    // The factor depends on the sample rate as well as on "Quality", so a change of either can
    // change the latency.
    const int32_t factor = Wendelgram_Delay::oversamplingFactor(quality, sampleRate);
    const int32_t latency = Wendelgram_Delay::resamplingLatency(factor);
    // Ticks recur, so setLatency is called only for a value that differs from the last one
    // reported.
    if (latency == delay->lastReportedLatency) return;
    delay->lastReportedLatency = latency;
    setLatency(latency);
}

// ---------------------------------------------------------------------------------------------------------
// Tail

namespace {

// The largest regeneration boost (percent) of any colour at any delay time: the boost runs piecewise
// linearly between the colours' values at 1 ms, 10 ms, 100 ms and 1 s.
double largestRegenerationBoost(const Wendelgram_ColorTable& colours) {
    // A piecewise linear curve peaks at one of its corners, so the four stored values of a colour
    // are enough to bound its boost at any delay time. Starting from 0 keeps the result from going
    // negative when all boosts are.
    double largest = 0.0;
    for (const Wendelgram_Color& c : colours)
        largest = std::max({largest, static_cast<double>(c.regenerationBoost1ms),
                            static_cast<double>(c.regenerationBoost10ms),
                            static_cast<double>(c.regenerationBoost100ms),
                            static_cast<double>(c.regenerationBoost1s)});
    return largest;
}

} // namespace

double Wendelgram_AudioMan::getTailSeconds() {
    constexpr double kSilenceRatio = 1e-3; // -60 dB
    constexpr double kUnknownDelaySeconds = 4.0;
    if (delay == nullptr) return 0.0;
    // The values as set, which the render takes over at its next block.
    const auto value = [this](const char* name) {
        // A parameter that is not found counts as 0.
        const ParamInfo* info = findParameter("Delay", name);
        return info != nullptr ? static_cast<double>(getParameterValue(info->ParamID, false)) : 0.0;
    };
    // Gain of one trip round the feedback loop in the worst case: "Regen" at 80 with a largest
    // boost of 10 gives 0.8 * 1.1 = 0.88.
    const double gain =
        std::max(value("Regen"), 0.0) / 100.0 * (1.0 + largestRegenerationBoost(delay->colours) / 100.0);
    // Written as a negated comparison so that a gain that is not a number also gives an endless
    // tail. Past this line the gain is below 1, so its logarithm is negative and the division
    // below gives a positive count.
    if (value("Freeze") > 0.5 || !(gain < 1.0)) return std::numeric_limits<double>::infinity();
    const float measured = delay->delaySeconds.load(std::memory_order_relaxed);
    const double pass = measured > 0.0f ? measured : kUnknownDelaySeconds;
    // Solves gain^n = 0.001 for n and rounds up: a gain of 0.5 gives 9.97, so 10 passes, and with
    // a delay of 0.5 s the tail is 0.5 * 11 = 5.5 s. A gain of 0 skips the logarithm and leaves
    // the first pass alone.
    const double passes = gain > 0.0 ? std::ceil(std::log(kSilenceRatio) / std::log(gain)) : 0.0;
    return pass * (passes + 1.0);
}

// ---------------------------------------------------------------------------------------------------------
// NKS controller pages

void Wendelgram_AudioMan::createControllerLayout(int32_t, int32_t maxControls,
                                                 std::vector<AM_ControllerLayoutPage>& pages) {
    if (!isProduct()) return;
    for (const SectionEntry& entry : controllerPages()) {
        // An entry without a page name opens none, so its section joins the page before it.
        if (entry.page != nullptr) pages.emplace_back(entry.page, maxControls);
        AM_ControllerLayoutPageSection section(entry.section);
        for (const ControlEntry& control : entry.controls) {
            // An empty place, or a name that findParameter does not know, is still added with a
            // null parameter, so the controls after it keep their positions.
            const ParamInfo* info =
                control.module != nullptr ? findParameter(control.module, control.parameter) : nullptr;
            section.parameters.emplace_back(control.label, info);
        }
        pages.back().addSection(section);
    }
}
