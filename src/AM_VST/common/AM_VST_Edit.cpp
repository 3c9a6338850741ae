/*
 * Speaks the NKS protocol over vendor-specific calls on top of the base effect. The host's
 * property queries arrive in vendorSpecific and are answered on the spot. Messages the other way
 * start as engineCallback requests and go out in makeHostCalls, where each bit picks one sender;
 * all three senders stay silent unless hostCanDo says yes. keyShadow carries the key states from
 * one report to the next, so that sendKeyStates sends differences alone.
 */
#include "AM_VST/common/AM_VST_Edit.h"

#include <cstring>
#include <exception>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "presets/nks/AM_ControllerLayout.h"
#include "presets/nks/NksChunks.h"
#include "product/Wendelgram_AudioMan.h"

namespace {

constexpr char kCanDoNks[] = "NKSCallbacks";
constexpr char kHostCanDoNks[] = "NIMKPIVendorSpecificCallbacks";

// Kinds of the host's property queries (the high 16 bits of the index).
constexpr int32_t kPropertyGet = 0x4E49;
constexpr int32_t kPropertyInfo = 0x4E69;
constexpr int32_t kPropertySet = 0x6E69;

constexpr int32_t kPropertyApi = 12;
constexpr int32_t kPropertyViewMode = 13;
constexpr int32_t kPropertyHasKeyStates = 28;
constexpr int32_t kPropertyNksVersion = 32;
constexpr int32_t kPropertyAssignmentsChanged = 34;

constexpr int32_t kKeyValueOn = 100; // the key value while the keys steer the delay

constexpr int32_t kLayoutKind = 5;
constexpr int32_t kControlsPerPage = 8;
constexpr int32_t kKeys = 128;
constexpr int32_t kKeyOn = 127;

// Copies bytes instead of storing through an int32_t pointer, because the host's buffer need not
// be aligned for one.
void writeInt(void* ptr, int32_t value) {
    std::memcpy(ptr, &value, sizeof value);
}

// The info answer: the property's size as int32, then whether the host may set it, as one byte.
void writeInfo(void* ptr, int32_t size, bool settable) {
    // Writes five bytes in all, the size in bytes 0 to 3 and the flag in byte 4, so the buffer
    // must hold at least five.
    writeInt(ptr, size);
    static_cast<uint8_t*>(ptr)[sizeof(int32_t)] = settable ? 1 : 0;
}

const char* viewModeName(intptr_t mode) {
    if (mode == 1) return "big";
    if (mode == 2) return "compact";
    return "not embedded";
}

} // namespace

// Looks for "KeyP" under "VCC" first and under "MIDI" only when that gives no positive index. If
// both fail, keyStateIndex stays at or below 0 and sendKeyStates sends nothing.
AM_VST_Edit::AM_VST_Edit(VstHostCallback host, uint32_t pluginID) : AM_VST_base(host, pluginID) {
    keyStateIndex = getEngine()->getParameterIndex("VCC", "KeyP");
    if (keyStateIndex <= 0) keyStateIndex = getEngine()->getParameterIndex("MIDI", "KeyP");
}

intptr_t AM_VST_Edit::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (opcode == vst2::effCanDo && ptr != nullptr &&
        std::strcmp(static_cast<const char*>(ptr), kCanDoNks) == 0) {
        AM_STD::debugPrint("nks::vse::effect_can_nks_string()");
        return 1;
    }
    // The base runs first, so the announcement is requested for an effect already opened or a
    // state already loaded. A chunk that the base answers with 0 requests none.
    const intptr_t answer = AM_VST_base::dispatcher(opcode, index, value, ptr, opt);
    if (opcode == vst2::effOpen || (opcode == vst2::effSetChunk && answer != 0)) requestNksAnnouncement();
    return answer;
}

intptr_t AM_VST_Edit::vendorSpecific(int32_t index, intptr_t value, void* ptr, float) {
    // The cast to unsigned makes the shift bring in zeros, so a negative index cannot smear its
    // sign into the kind. 0x4E49000C gives kind 0x4E49 and property 12, the API query.
    const int32_t kind = static_cast<int32_t>(static_cast<uint32_t>(index) >> 16);
    const int32_t property = index & 0xFFFF;
    switch (kind) {
    case kPropertyGet:
        AM_STD::debugPrint("nks::vse::PROPERTY_GET");
        return propertyGet(property, ptr);
    case kPropertyInfo:
        AM_STD::debugPrint("nks::vse::PROPERTY_INFO");
        return propertyInfo(property, ptr);
    case kPropertySet:
        AM_STD::debugPrint("nks::vse::PROPERTY_SET");
        return propertySet(property, value, ptr);
    default:
        return 0;
    }
}

// Returns 1 when the answer was written and 0 for an unknown property. The width written must
// agree with the size propertyInfo reports: one byte for the key-state flag, four for the others.
intptr_t AM_VST_Edit::propertyGet(int32_t property, void* ptr) {
    if (ptr == nullptr) return 0;
    switch (property) {
    case kPropertyApi:
        writeInt(ptr, 3);
        return 1;
    case kPropertyViewMode:
        writeInt(ptr, 0);
        return 1;
    case kPropertyHasKeyStates:
        *static_cast<uint8_t*>(ptr) = 1;
        return 1;
    case kPropertyNksVersion:
        writeInt(ptr, 1);
        return 1;
    default:
        return 0;
    }
}

intptr_t AM_VST_Edit::propertyInfo(int32_t property, void* ptr) {
    struct Info {
        int32_t property;
        int32_t size;
        bool settable;
    };
    static constexpr Info kInfos[] = {{kPropertyApi, 4, false},
                                      {kPropertyViewMode, 4, true},
                                      {kPropertyHasKeyStates, 1, false},
                                      {kPropertyNksVersion, 4, true}};
    for (const Info& info : kInfos) {
        if (info.property != property) continue;
        // Without a buffer the return value still tells the host whether the property is known.
        if (ptr != nullptr) writeInfo(ptr, info.size, info.settable);
        return 1;
    }
    return 0;
}

// The host's settings are only logged: none of them changes what the plug-in does.
intptr_t AM_VST_Edit::propertySet(int32_t property, intptr_t value, void* ptr) {
    switch (property) {
    case kPropertyViewMode: {
        // Here value is the byte count of the data behind ptr; anything but 4 is refused because
        // the copy below reads a whole int32_t.
        if (ptr == nullptr || value != 4) return 0;
        int32_t mode = 0;
        std::memcpy(&mode, ptr, sizeof mode);
        AM_STD::debugPrintf("Set the plugin to %s view", viewModeName(mode));
        return 1;
    }
    case kPropertyNksVersion: {
        if (ptr == nullptr || value != 4) return 0;
        int32_t version = 0;
        std::memcpy(&version, ptr, sizeof version);
        AM_STD::debugPrintf("Current nks version of the host is: %d", version);
        requestNksAnnouncement();
        return 1;
    }
    case kPropertyAssignmentsChanged:
        if (value != 0)
            AM_STD::debugPrintf("nks::vse::CONTROLLER_ASSIGNMENTS_CHANGED %d", static_cast<int32_t>(value));
        return 1;
    default:
        return 0;
    }
}

void AM_VST_Edit::requestNksAnnouncement() {
    // A missing parameter counts as switched off. Its value is read as a switch with the threshold
    // at 0.5, so the key value requested is either 100 or 0.
    const ParamInfo* keyControl = getEngine()->findParameter("Delay", "NoteCtr");
    const bool keysSteer =
        keyControl != nullptr && getEngine()->getParameterValue(keyControl->ParamID, false) > 0.5f;
    engineCallback(kEngineCallbackKeyValues, keysSteer ? kKeyValueOn : 0);
    engineCallback(kEngineCallbackControllerAssignments, 0);
}

void AM_VST_Edit::makeHostCalls(uint32_t bits) {
    AM_VST_base::makeHostCalls(bits);
    // The bit says only that key values are due; the value itself is read from pendingKeyValue at
    // this moment.
    if ((bits & kHostCallKeyValues) != 0) sendKeyValues(pendingKeyValue.load(std::memory_order_relaxed));
    if ((bits & kHostCallControllerAssignments) != 0) sendControllerAssignments();
    if ((bits & kHostCallKeyStates) != 0) sendKeyStates();
}

void AM_VST_Edit::sendKeyMessage(int32_t message, int32_t key, int32_t value) {
    // The two bytes live on the stack and are gone once callHost returns, so the pointer is good
    // for the duration of the call alone. Keys run from 0 to 127 and fit one byte.
    uint8_t bytes[2] = {static_cast<uint8_t>(key), static_cast<uint8_t>(value)};
    callHost(vst2::audioMasterVendorSpecific, message, 2, bytes);
}

void AM_VST_Edit::sendKeyValues(int32_t value) {
    if (!hostCanDo(kHostCanDoNks)) return;
    // Scales 0 to 100 down to 0 to 15. Multiplying before dividing keeps the integer steps: 50
    // gives 750 / 100 = 7, whereas 50 / 100 first would give 0. All 128 keys get the same value.
    const int32_t keyValue = value * 15 / 100;
    for (int32_t key = 0; key < kKeys; ++key)
        sendKeyMessage(kMessageKeyValue, key, keyValue);
}

// {"ni8": [page, ...]} with every page an array of 8 slot maps; without pages an empty map. A layout the
// chunk refuses (a page of more than 8 controls, neighbouring slots of one section) is logged and nothing
// is sent.
void AM_VST_Edit::sendControllerAssignments() {
    if (!hostCanDo(kHostCanDoNks)) return;
    std::vector<AM_ControllerLayoutPage> pages;
    getEngine()->createControllerLayout(kLayoutKind, kControlsPerPage, pages);
    MsgPackStream stream;
    try {
        if (pages.empty()) {
            packMapHeader(stream, 0);
        } else {
            ControllerAssignmentChunk chunk(pages);
            chunk.pack(stream);
        }
    } catch (const std::exception& failure) {
        AM_STD::debugPrintf("ERROR: the controller assignments could not be packed: %s", failure.what());
        return;
    }
    // Kept in the member so that the bytes outlive the call and getControllerAssignments can
    // return them. A failed packing returns earlier and leaves the previous bytes in place.
    controllerAssignments = stream.bytes;
    callHost(vst2::audioMasterVendorSpecific, kMessageControllerAssignments,
             static_cast<intptr_t>(controllerAssignments.size()), controllerAssignments.data());
}

// Each key whose bit changed since the last report: (key, 127) when it went down, (key, 0) when it came up.
void AM_VST_Edit::sendKeyStates() {
    if (keyStateIndex <= 0 || !hostCanDo(kHostCanDoNks)) return;
    const ParamInfo* info = getEngine()->getParameterInfo(keyStateIndex, false);
    // The parameter's maxValue is taken as the length of its data in bytes; with fewer than the 16
    // of keyShadow the loop would read past the end.
    if (info == nullptr || info->maxValue < static_cast<float>(sizeof keyShadow)) return;
    const auto* states = static_cast<const uint8_t*>(getEngine()->getParameterValueComplex(keyStateIndex));
    if (states == nullptr) return;
    for (int32_t byte = 0; byte < static_cast<int32_t>(sizeof keyShadow); ++byte) {
        // XOR leaves a 1 for each key that differs from the last report. With 0x11 now and 0x01
        // before, changed is 0x10: bit 4, which in byte 7 is key 7 * 8 + 4 = 60, sent as pressed.
        const uint8_t changed = states[byte] ^ keyShadow[byte];
        for (int32_t bit = 0; bit < 8 && changed != 0; ++bit) {
            if ((changed & (1 << bit)) == 0) continue;
            const bool down = (states[byte] & (1 << bit)) != 0;
            sendKeyMessage(kMessageKeyState, byte * 8 + bit, down ? kKeyOn : 0);
        }
        // Updated only after the byte's messages went out. The early returns above leave the
        // shadow alone, so changes skipped there still show up as differences in a later call.
        keyShadow[byte] = states[byte];
    }
}
