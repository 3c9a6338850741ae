#include "product/Wendelgram_Delay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_IAudioEngine.h"
#include "AudioModulesFrame/dsp/AM_math.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "product/Wendelgram_DelayProcess.h"
#include "product/Wendelgram_DelaySetup.h"

namespace {

constexpr float kSyncLow = 0.1f;           // marks start to fade in above a tenth of the delay length
constexpr float kSyncFadeOutStart = 1.05f; // and fade out just above the whole length
constexpr float kSyncFadeOutWidth = -0.049999952f;
constexpr float kSyncHigh = 1.5f;
constexpr float kSyncPositionScale = 0.9f;
constexpr int32_t kScopeKind = 2;
constexpr float kScopeTopDecibels = 12.0f;   // y = 1
constexpr float kScopeRangeDecibels = 72.0f; // y = 0 at -60 dB
constexpr float kLegacyMixExponent = 0.7072f;
constexpr double kResamplerLatencyPerOctave = 3.0; // host frames per factor 2

// The tape capacity "Time Base" and "Quality" in `p` need at `hostRate` (0: the highest oversampling at any
// rate); the smallest capacity before the parameters are there.
int32_t tapeCapacityNeeded(const DelayParamBlock* p, float hostRate) {
    if (p == nullptr) return kMinTapeCapacity;
    const int32_t timeBase = std::clamp(loadCell(p->timeBase), 0, kNumTimeBaseEntries - 1);
    const int32_t factor = Wendelgram_Delay::oversamplingFactor(loadCell(p->quality), hostRate);
    return tapeCapacityFor(kTimeBaseTable[timeBase].tapeLength * Wendelgram_delay::kEntriesPerUnit * factor);
}

bool isOn(float value) {
    return std::floor(value + 0.5f) > 0.5f;
}

// The old mix curve's value as a position on the current one.
float remappedMix(float m) {
    if (m < 0.5f) return 0.5f * std::pow(2.0f * m, kLegacyMixExponent);
    return 1.0f - 0.5f * std::pow(2.0f * (1.0f - m), kLegacyMixExponent);
}

float scopeHeight(float sample) {
    const float decibels = 20.0f * std::log10(std::fabs(sample));
    return AM_math::clamp((decibels - kScopeTopDecibels) / kScopeRangeDecibels + 1.0f, 0.0f, 1.0f);
}

// A scope value as the scopes tell it apart: everything below their floor (-60 dB), tape hiss and a decayed
// tail among it, is silence, so that a copy of it changes nothing the editor would draw.
float scopeLevel(float sample) {
    constexpr float kScopeFloor = 0.001f; // -60 dB, where scopeHeight reaches 0
    return std::fabs(sample) < kScopeFloor ? 0.0f : sample;
}

} // namespace

Wendelgram_Delay::Wendelgram_Delay(AM_IAudioEngine* owner) : AM_AudioObject(owner, "Delay: Delay") {
    flags |= kFlagTakesMidi | kFlagSplitPerChannel;
    numParameters = kNumDelayParameters;
    numChannels = 1;
    numModSources = 0;
    numModRows = 0;
    for (int32_t i = 0; i < kNumTimeBaseEntries; ++i)
        timeBaseNames[i] = AM_Name32(kTimeBaseTable[i].name);
    setupColorTable(colours);
    tuningClient = mtsRegisterClient();
}

Wendelgram_Delay::~Wendelgram_Delay() {
    for (DelayVoice* built : voices)
        built->~DelayVoice();
}

int32_t Wendelgram_Delay::keyOf(int32_t local) const {
    return delayKeyOfIndex(local);
}

// ---------------------------------------------------------------------------------------------------------
// Messages and parameters

void Wendelgram_Delay::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* payload) {
    AM_AudioObject::receiveMessage(sender, message, argument, payload);
    if (message == kMessageReadingState && argument >= 1 && argument <= kLastLegacyMixRevision)
        remapLegacyMix();
}

// The engine-wide record decides: a locked "Mix" keeps its value.
void Wendelgram_Delay::remapLegacyMix() {
    if (engine == nullptr) return;
    const int32_t local = delayIndexOfKey(DelayKey::Mix);
    const int32_t index = engine->findParameterIndex(moduleIndex, local);
    if (index < 0) return;
    const ParamInfo* record = engine->getParameterInfo(index, false);
    if (record == nullptr || (record->flags & kParamFlagLocked) != 0) return;
    const float m = engine->getParameterValue(index, false) / 100.0f;
    setModuleParameter(local, 100.0f * remappedMix(m), true);
}

int32_t Wendelgram_Delay::getVoiceStateSize() {
    return sizeof(DelayVoice);
}

int32_t Wendelgram_Delay::getDataSize() {
    return sizeof(DelayParamBlock);
}

ParamInfo* Wendelgram_Delay::getParameterInfo(int32_t local) {
    const int32_t key = keyOf(local);
    return key < 0 ? nullptr : delayParameterInfo(static_cast<DelayKey>(key));
}

int32_t Wendelgram_Delay::getValueStrings(int32_t local, const AM_Name32** list) {
    const int32_t key = keyOf(local);
    if (key < 0) return 0;
    if (static_cast<DelayKey>(key) == DelayKey::TimeBase) {
        *list = timeBaseNames;
        return kNumTimeBaseEntries;
    }
    return delayOptionList(static_cast<DelayKey>(key), list);
}

void* Wendelgram_Delay::getParameterPointer(int32_t local) {
    const int32_t key = keyOf(local);
    if (key < 0) return nullptr;
    if (float DelayMeters::*meter = delayMeterField(static_cast<DelayKey>(key))) return &(meters.*meter);
    const int32_t offset = delayParamBlockOffset(static_cast<DelayKey>(key));
    if (offset < 0 || data == nullptr) return nullptr;
    return reinterpret_cast<char*>(data) + offset;
}

ProcessFunction Wendelgram_Delay::getProcessFunction(RenderContext*) {
    return &processDelay;
}

void Wendelgram_Delay::setParameter(int32_t local, float& value, float) {
    const int32_t key = keyOf(local);
    if (key < 0) return;
    switch (static_cast<DelayKey>(key)) {
    case DelayKey::KeyControl:
        currentKey.store(kDefaultKey, std::memory_order_relaxed);
        return;
    case DelayKey::Panic:
    case DelayKey::Bypass:
        if (isOn(value)) fadeOutVoices();
        return;
    default:
        return;
    }
}

void Wendelgram_Delay::fadeOutVoices() {
    for (DelayVoice* built : voices)
        built->transportState.store(static_cast<int32_t>(DelayTransport::FadingOut),
                                    std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------------------
// Voices

void Wendelgram_Delay::initVoices() {
    // The idle tick may already be walking the voices to prepare their rings (the timer starts when the
    // instance is engaged, the voices are built when processing is set up): a push may move the list.
    const std::lock_guard lock(preparing);
    for (int32_t instance = 0; instance < channelInstances; ++instance) {
        float* area = getVoiceState(instance);
        if (area == nullptr) continue;
        AM_ASSERT(reinterpret_cast<uintptr_t>(area) % alignof(DelayVoice) == 0,
                  "delay voice memory must be 16-byte aligned");
        if (std::find(voices.begin(), voices.end(), reinterpret_cast<DelayVoice*>(area)) != voices.end())
            continue;
        voices.push_back(new (area) DelayVoice(tapeCapacityNeeded(params(), 0.0f)));
        if (instance == 0) scopeVoice.store(voices.back(), std::memory_order_release);
    }
    if (heldNotes.capacity() < static_cast<std::size_t>(kMaxHeldNotes)) heldNotes.reserve(kMaxHeldNotes);
}

void Wendelgram_Delay::prepareTapes(float hostRate) {
    const std::lock_guard lock(preparing);
    const int32_t capacity = tapeCapacityNeeded(params(), hostRate);
    for (DelayVoice* built : voices)
        built->handover.prepare(capacity, built->tapeCapacity.load(std::memory_order_relaxed));
}

DelayVoice* Wendelgram_Delay::voice(int32_t instance) {
    if (instance < 0 || instance >= static_cast<int32_t>(voices.size())) return nullptr;
    return voices[instance];
}

void Wendelgram_Delay::resetVoices() {
    if (const DelayParamBlock* p = params()) {
        for (DelayVoice* built : voices) {
            built->clear(*p);
            built->smoothers.mute[0].state = 1.0;
            built->smoothers.mute[1].state = 1.0;
            built->firstBlock = true;
            const DelayTransport transport =
                loadCell(p->bypass) != 0 ? DelayTransport::Bypassed : DelayTransport::Running;
            built->transportState.store(static_cast<int32_t>(transport), std::memory_order_relaxed);
            built->colourPosition = (loadCell(p->colour) - 1.0f) * 0.25f;
            built->saturation = loadCell(p->saturation) / 100.0f;
        }
    }
    currentKey.store(kDefaultKey, std::memory_order_relaxed);
    showSettingsDelayTime();
}

// A first block that lands between the test and the store has its meter overwritten with the parameters'
// time; the next block writes it again, a few milliseconds later.
void Wendelgram_Delay::showSettingsDelayTime() {
    const DelayParamBlock* p = params();
    if (p == nullptr || delaySeconds.load(std::memory_order_relaxed) > 0.0f) return;
    storeCell(meters.time,
              Wendelgram_delay::settingsDelayTime(*p, currentKey.load(std::memory_order_relaxed)));
}

// ---------------------------------------------------------------------------------------------------------
// Held notes

void Wendelgram_Delay::handleEvent(int32_t type, int32_t, float value1, float value2, int32_t) {
    if (type != 0) return;
    const auto note = static_cast<int32_t>(std::floor(value1 + 0.5f));
    const auto velocity = static_cast<int32_t>(std::floor(value2 + 0.5f));
    if (velocity > 0) {
        if (heldNotes.size() < std::min(heldNotes.capacity(), static_cast<std::size_t>(kMaxHeldNotes)))
            heldNotes.push_back(note);
        else if (!heldNotes.empty())
            heldNotes.back() = note;
        return;
    }
    const auto found = std::find(heldNotes.begin(), heldNotes.end(), note);
    if (found != heldNotes.end()) heldNotes.erase(found);
}

std::optional<int32_t> Wendelgram_Delay::lastHeldNote() const {
    if (heldNotes.empty()) return std::nullopt;
    return heldNotes.back();
}

// ---------------------------------------------------------------------------------------------------------
// Oversampling

int32_t Wendelgram_Delay::oversamplingFactor(int32_t quality, float hostRate) {
    const int32_t maxQuality = std::bit_width(static_cast<uint32_t>(kMaxDelayOversampling)) - 1;
    int32_t factor = 1 << std::clamp(quality, 0, maxQuality);
    if (hostRate > 80000.0f) factor /= 2;
    if (hostRate > 160000.0f) factor /= 2;
    return std::max(factor, 1);
}

int32_t Wendelgram_Delay::resamplingLatency(int32_t factor) {
    if (factor <= 1) return 0;
    return static_cast<int32_t>(kResamplerLatencyPerOctave * std::log2(static_cast<double>(factor)));
}

// ---------------------------------------------------------------------------------------------------------
// Data blocks for the editor

void* Wendelgram_Delay::getParameterData(int32_t local) {
    const int32_t key = keyOf(local);
    if (key < 0) return nullptr;
    switch (static_cast<DelayKey>(key)) {
    case DelayKey::SyncDisplay:
        updateSyncDisplay();
        return &syncDisplay;
    case DelayKey::ScopeLeft:
        updateScopes();
        return &scopes[0];
    case DelayKey::ScopeRight:
        updateScopes();
        return &scopes[1];
    case DelayKey::ScopeConfig:
        scopeConfig.values[0] = 0.0f;
        scopeConfig.values[1] = 1.0f;
        scopeConfig.values[2] = 0.0f;
        scopeConfig.values[3] = 1.0f;
        return &scopeConfig;
    case DelayKey::TapSnap:
        updateTapSnap();
        return &tapSnap;
    default:
        return nullptr;
    }
}

// Rebuilt only when the delay length changed since the last build.
void Wendelgram_Delay::updateSyncDisplay() {
    const float length = wholeNoteLength.load(std::memory_order_relaxed);
    if (length == cachedWholeNoteLength) return;
    cachedWholeNoteLength = length;
    syncDisplay.count = 0;
    syncDisplay.changed = 1;
    if (!(length > 0.0f)) return;
    for (const TapSnapEntry& row : kSubdivisionTable) {
        const float b = row.fraction / length;
        if (!(b > kSyncLow && b < kSyncHigh)) continue;
        const float weight = AM_math::clamp((b - kSyncLow) / kSyncLow, 0.0f, 1.0f) *
                             AM_math::clamp((b - kSyncFadeOutStart) / kSyncFadeOutWidth, 0.0f, 1.0f);
        if (!(weight > 0.0f)) continue;
        if (syncDisplay.count == SyncDisplayBlock::kCapacity) return;
        SyncMark& mark = syncDisplay.marks[syncDisplay.count++];
        mark = SyncMark{};
        mark.position = b * kSyncPositionScale;
        mark.index = row.index;
        mark.weight = weight;
    }
}

// Rebuilt on every request while a delay length is known.
void Wendelgram_Delay::updateTapSnap() {
    const float length = wholeNoteLength.load(std::memory_order_relaxed);
    if (length == 0.0f) return;
    tapSnap.count = 0;
    for (const TapSnapEntry& row : kSubdivisionTable) {
        const float b = row.fraction / length;
        if (!(b > kSyncLow && b <= 1.0f)) continue;
        if (tapSnap.count == TapSnapBlock::kCapacity) return;
        TapSnapMark& mark = tapSnap.marks[tapSnap.count++];
        mark.position = b;
        std::memset(mark.name, 0, sizeof mark.name);
        std::memcpy(mark.name, row.name, strnlen(row.name, TapSnapMark::kMaxNameLength));
    }
}

// The last 512 scope values of each tape channel, newest first, as levels from -60 dB (0) to +12 dB (1),
// from the audio thread's latest copy; the records' versions move only with a new copy, so that an editor
// draws nothing new while the audio stands still.
void Wendelgram_Delay::updateScopes() {
    if (scopeVoice.load(std::memory_order_acquire) == nullptr) return;
    scopeSnapshot.framesWanted.store(kScopeFramesPerRequest, std::memory_order_relaxed);
    scopes[0].versionValid = scopes[1].versionValid = 1;
    // Before the first copy the graphs stay empty: no audio has run since the editor asked.
    const int32_t copy = scopeSnapshot.copies.load(std::memory_order_acquire);
    if (copy == shownScopeCopy) return;
    shownScopeCopy = copy;
    for (int32_t channel = 0; channel < 2; ++channel) {
        ScopeGraph& record = scopes[channel];
        Plot::StaticGraph<kScopePoints>& graph = record.graphs[0];
        const auto& values = scopeSnapshot.values[channel];
        for (int32_t j = 0; j < kScopePoints; ++j) {
            graph.points[j].x = static_cast<float>(j) / kScopePoints;
            graph.points[j].y = scopeHeight(values[j].load(std::memory_order_relaxed));
        }
        graph.points[0] = {0.0f, 0.0f};
        graph.points[kScopePoints - 1] = {1.0f, 0.0f};
        graph.numPoints = kScopePoints;
        graph.drawStyle = kScopeKind;
        graph.colourIndex = channel;
        graph.enabled = 1;
        ++record.version;
    }
}

void Wendelgram_Delay::publishScopes(const DelayVoice& source, int32_t frames) {
    const int32_t wanted = scopeSnapshot.framesWanted.load(std::memory_order_relaxed);
    if (wanted <= 0) return;
    // An editor asking meanwhile wrote a fresh count; losing it costs at most one request's worth of copies.
    scopeSnapshot.framesWanted.store(wanted - frames, std::memory_order_relaxed);
    scopeSnapshot.framesSinceCopy += frames;
    if (scopeSnapshot.framesSinceCopy < kScopeCopyFrames) return;
    scopeSnapshot.framesSinceCopy = 0;
    bool changed = !scopeSnapshot.copied;
    for (int32_t channel = 0; channel < 2; ++channel) {
        const AM_SampleDelay<float>& ring = source.tapes[channel].scope;
        auto& values = scopeSnapshot.values[channel];
        for (int32_t j = 0; j < kScopePoints; ++j) {
            const float level = scopeLevel(ring.read(j));
            // Only this thread writes the values: reading them back is exact.
            if (values[j].load(std::memory_order_relaxed) == level) continue;
            values[j].store(level, std::memory_order_relaxed);
            changed = true;
        }
    }
    // A copy that changed nothing is not counted: the editor then builds and draws nothing.
    if (!changed) return;
    scopeSnapshot.copied = true;
    scopeSnapshot.copies.fetch_add(1, std::memory_order_release);
}

bool Wendelgram_Delay::readsSource(const AM_AudioObject* source, RenderContext*) {
    const DelayParamBlock* p = params();
    if (p == nullptr || source == nullptr) return false;
    const bool dynamics = loadCell(p->lfoDepthDynamics) != 0.0f;
    if (source->firstModSource == lfoSourceIndex) return dynamics || loadCell(p->lfoDepth) != 0.0f;
    return source->firstModSource == envSourceIndex && dynamics;
}
