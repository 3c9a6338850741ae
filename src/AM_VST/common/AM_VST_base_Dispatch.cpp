/*
 * Carries the host's C-style VST2 callbacks over to the C++ effect object. The entry functions get
 * the object back from the AEffect record, return zero or do nothing when there is none, call the
 * matching member and catch what it throws, since the host's calling code cannot be expected to
 * handle C++ exceptions. Opcodes take a longer path: dispatchEntry handles closing itself, hands
 * the rest to dispatcher and afterwards delivers waiting host calls. dispatcher offers an opcode
 * to the editor before its own switch, which unpacks the generic arguments into typed calls.
 */
#include "AM_VST/common/AM_VST_Editor.h"
#include "AM_VST/common/AM_VST_base.h"

#include <exception>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// The object field is a void pointer, so the cast holds only if an AM_VST_base pointer was stored
// there; a derived type's pointer could have another address under multiple inheritance. A null
// record and a null object both come out as null, which the callers test.
AM_VST_base* effectOf(AEffect* effect) {
    return effect != nullptr ? static_cast<AM_VST_base*>(effect->object) : nullptr;
}

// A null failure stands for an exception whose type the caller did not catch by name; the log then
// says "unknown exception".
void logFailure(const char* where, const std::exception* failure) {
    AM_STD::debugPrintf("ERROR: %s failed: %s", where,
                        failure != nullptr ? failure->what() : "unknown exception");
}

} // namespace

intptr_t AM_VST_base::dispatchEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt) {
    AM_VST_base* self = effectOf(effect);
    if (self == nullptr) return 0;
    try {
        // The host lets go of the effect: nothing of it may be touched afterwards.
        if (opcode == vst2::effClose) {
            delete self;
            return 1;
        }
        // The answer is kept while the delivery below runs, so host calls raised by this opcode
        // can go out before the host gets its result. If either step throws, the host receives 0
        // instead.
        const intptr_t answer = self->dispatcher(opcode, index, value, ptr, opt);
        // The host's audio thread also comes through here (effProcessEvents): delivery checks the thread.
        self->deliverHostCalls();
        return answer;
    } catch (const std::exception& failure) {
        logFailure("the dispatcher", &failure);
    } catch (...) {
        logFailure("the dispatcher", nullptr);
    }
    return 0;
}

void AM_VST_base::processReplacingEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    AM_VST_base* self = effectOf(effect);
    if (self == nullptr) return;
    try {
        self->processReplacing12092(inputs, outputs, frames);
    } catch (...) {
        logFailure("processReplacing", nullptr);
    }
}

void AM_VST_base::processEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    AM_VST_base* self = effectOf(effect);
    if (self == nullptr) return;
    try {
        self->process(inputs, outputs, frames);
    } catch (...) {
        logFailure("process", nullptr);
    }
}

void AM_VST_base::setParameterEntry(AEffect* effect, int32_t index, float value) {
    AM_VST_base* self = effectOf(effect);
    if (self == nullptr) return;
    try {
        self->setParameter(index, value);
    } catch (...) {
        logFailure("setParameter", nullptr);
    }
}

float AM_VST_base::getParameterEntry(AEffect* effect, int32_t index) {
    AM_VST_base* self = effectOf(effect);
    if (self == nullptr) return 0.0f;
    try {
        return self->getParameter(index);
    } catch (...) {
        logFailure("getParameter", nullptr);
    }
    return 0.0f;
}

// Opcodes this effect does not list answer 0.
intptr_t AM_VST_base::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    auto* text = static_cast<char*>(ptr);
    // Editor opcodes leave here, so a case added below for one that AM_VST_Editor::handles claims
    // would not be reached.
    if (AM_VST_Editor::handles(opcode)) return editor->dispatch(opcode, index, value, ptr, opt);
    switch (opcode) {
    case vst2::effOpen:
        return 0;
    case vst2::effSetProgram:
        setProgram(static_cast<int32_t>(value));
        return 0;
    case vst2::effGetProgram:
        return 0;
    case vst2::effSetProgramName:
        setProgramName(text);
        return 0;
    case vst2::effGetProgramName:
        getProgramName(text);
        return 0;
    case vst2::effGetParamLabel:
        getParameterLabel(index, text);
        return 0;
    case vst2::effGetParamDisplay:
        getParameterDisplay(index, text);
        return 0;
    case vst2::effGetParamName:
        getParameterName(index, text);
        return 0;
    case vst2::effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case vst2::effMainsChanged:
        value != 0 ? resume() : suspend();
        return 0;
    case vst2::effGetChunk:
        // A nonzero index selects the single program rather than the whole bank, here and in
        // effSetChunk. ptr is where the chunk's address goes, and the answer is its size in bytes.
        return ptr != nullptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
    case vst2::effSetChunk:
        return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    case vst2::effProcessEvents:
        return processEvents(static_cast<const VstEvents*>(ptr));
    case vst2::effCanBeAutomated:
        return 1;
    case vst2::effGetProgramNameIndexed:
        return getProgramNameIndexed(static_cast<int32_t>(value), index, text) ? 1 : 0;
    case vst2::effGetInputProperties:
        return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case vst2::effGetOutputProperties:
        return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case vst2::effGetPlugCategory:
        return vst2::kPlugCategoryEffect;
    case vst2::effSetSpeakerArrangement:
        // Two pointers are needed and ptr holds only one, so the input arrangement comes as an
        // integer in value and the output arrangement in ptr.
        return setSpeakerArrangement(reinterpret_cast<const VstSpeakerArrangement*>(value),
                                     static_cast<const VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case vst2::effGetSpeakerArrangement:
        return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                     static_cast<VstSpeakerArrangement**>(ptr))
                   ? 1
                   : 0;
    case vst2::effGetEffectName:
        return getEffectName(text) ? 1 : 0;
    case vst2::effGetVendorString:
        return getVendorString(text) ? 1 : 0;
    case vst2::effGetProductString:
        return getProductString(text) ? 1 : 0;
    case vst2::effGetVendorVersion:
        return getVendorVersion();
    case vst2::effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case vst2::effCanDo:
        return canDo(text);
    case vst2::effGetVstVersion:
        return vst2::kVstVersion;
    case vst2::effStartProcess:
        return startProcess();
    case vst2::effStopProcess:
        return stopProcess();
    case vst2::effGetTailSize:
        return getTailSize();
    default:
        return 0;
    }
}
