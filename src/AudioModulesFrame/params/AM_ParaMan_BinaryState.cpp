// The parameter manager's binary state: the compact form of the instance state that the engine keeps per
// MIDI program. Entries are (uint16 length, uint16 identifier, payload padded to a multiple of 4), all in
// native byte order, ended by a length of 0.

#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"

namespace {

// Turns the parameters of active modules into one block of entries and reads such a block back.
// getBinaryState walks the table in index order, uses the index as identifier and gathers the
// entries before copying them to stateText, which owns the returned bytes. setBinaryState steps
// through the entries by their lengths and sets the parameters through the normal setters, between
// two messages and with rampImmediate raised. Because identifiers are table indices, a block
// relies on the order of the table.
constexpr uint16_t kHeaderId = 0xFFFF;
// Parameter indices stop below this value, so none can be mistaken for the header's identifier.
constexpr uint16_t kFirstReservedId = 0xFFF1;
constexpr int32_t kEntryHeaderBytes = 4;
constexpr int32_t kTrailingBytes = 20; // the ending length and room the readers of old states expect
constexpr uint32_t kNotWritten = kParamFlagNotInPreset | kParamFlagNotInState | kParamFlagInstanceSetting;

int32_t padded(int32_t n) {
    // Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
    return (n + 3) & ~3;
}

} // namespace

const uint8_t* AM_ParaMan::getBinaryState(int32_t* size) {
    currentModule = -1;
    // The entries go to a list first, so the buffer is sized to exactly what is written.
    std::vector<uint8_t> entries;
    auto append = [&entries](uint16_t id, const void* payload, int32_t length) {
        const auto n = static_cast<uint16_t>(length);
        const std::size_t at = entries.size();
        // New bytes are zero, which fills the padding: a 5-byte payload takes 4 + 8 = 12 bytes,
        // with 5 as its length.
        entries.resize(at + kEntryHeaderBytes + static_cast<std::size_t>(padded(length)), 0);
        std::memcpy(&entries[at], &n, 2);
        std::memcpy(&entries[at + 2], &id, 2);
        std::memcpy(&entries[at + kEntryHeaderBytes], payload, static_cast<std::size_t>(length));
    };
    // The version goes first so that the reader sets it before any value.
    append(kHeaderId, &patchVersion, 4);
    bool moduleActive = false;
    for (int32_t index = 0; table != nullptr && index < numParams && index < kFirstReservedId; ++index) {
        const ParamInfo& info = table[index];
        if (info.kind() == ParamKind::Display || info.kind() > ParamKind::ParameterReference) continue;
        if ((info.flags & kNotWritten) != 0) continue;
        // The owner is looked up only when moduleIndex changes, and the answer holds for the run
        // of parameters that follows.
        if (info.moduleIndex != currentModule) {
            currentModule = info.moduleIndex;
            AM_AudioObject* owner = moduleOwner(currentModule);
            moduleActive = owner != nullptr && owner->isActiveFor(currentModule);
        }
        if (!moduleActive) continue;
        if (info.kind() != ParamKind::Complex) {
            const float value = getParam(index, false);
            append(static_cast<uint16_t>(index), &value, 4);
            continue;
        }
        const void* data = complexData(info);
        const auto bytes = static_cast<int32_t>(info.maxValue);
        // The length field has 16 bits, and a length of 0 would end the block for the reader.
        if (data == nullptr || bytes <= 0 || bytes > 0xFFFF) continue;
        append(static_cast<uint16_t>(index), data, bytes);
    }
    currentModule = -1;
    const auto written = static_cast<int32_t>(entries.size());
    stateText.assign(entries.size() + kTrailingBytes, '\0');
    std::memcpy(stateText.data(), entries.data(), entries.size());
    // The zero tail counts in the size: the version and one float make 8 + 8 bytes, reported as
    // 36.
    if (size != nullptr) *size = written + kTrailingBytes;
    return reinterpret_cast<const uint8_t*>(stateText.data());
}

void AM_ParaMan::setBinaryState(const uint8_t* data, int32_t length) {
    sendMessage(0, kMessageReadingState, 0, nullptr);
    // The former flag is kept and put back at the end, so a caller that had already raised it
    // finds it unchanged.
    const bool wasImmediate = rampImmediate.exchange(true, std::memory_order_relaxed);
    rampList.requestStopAll();
    for (int32_t at = 0; data != nullptr && at + kEntryHeaderBytes <= length;) {
        uint16_t n;
        uint16_t id;
        std::memcpy(&n, data + at, 2);
        std::memcpy(&id, data + at + 2, 2);
        if (n == 0) break;
        const int32_t payload = at + kEntryHeaderBytes;
        if (n > length - payload) {
            AM_STD::debugPrintf("ALERT! binary state entry %d runs past the state", static_cast<int32_t>(id));
            break;
        }
        // Moving on before the entry is interpreted lets each continue below skip just this entry,
        // such as an unknown or locked parameter.
        at = payload + padded(n);
        if (id == kHeaderId && n >= 4) {
            int32_t version;
            std::memcpy(&version, data + payload, 4);
            setPatchVersion(version, false);
            continue;
        }
        const ParamInfo* info = id < kFirstReservedId ? getParamInfo(id) : nullptr;
        if (info == nullptr || (info->flags & kParamFlagLocked) != 0) continue;
        if (info->kind() == ParamKind::Complex) {
            // Never more than the parameter holds, never more than the entry carries.
            const auto size = static_cast<uint32_t>(info->maxValue);
            setParameterValueComplex(id, reinterpret_cast<const char*>(data + payload), n < size ? n : size);
        } else if (info->kind() != ParamKind::Display && info->kind() <= ParamKind::ParameterReference &&
                   n >= 4) {
            float value;
            std::memcpy(&value, data + payload, 4);
            setParameter(id, value, kSetupSampleRate, true);
        }
    }
    rampList.holdImmediateUntilNextChunk();
    rampImmediate.store(wasImmediate, std::memory_order_relaxed);
    sendMessage(0, kMessageReadingState, kParaManRevision, nullptr);
}
