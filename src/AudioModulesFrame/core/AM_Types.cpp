/*
 * Builds and checks parameter records, converts their values between plain and normalised form,
 * and matches names in fixed-size fields. Both conversions take their range through readRange,
 * which works with publishRange as a sequence lock: a writer makes the shared counter odd, stores
 * the three cells and makes it even again, while a reader starts over if the counter was odd or
 * moved. The cells keep their place in the record as plain floats and are reached through atomic
 * references.
 */
#include "AudioModulesFrame/core/AM_Types.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// Copies at most `maxLength` characters of `source` into the cleared field `target`.
void copyCut(char* target, const char* source, std::size_t maxLength) {
    if (source == nullptr) return;
    std::memcpy(target, source, strnlen(source, maxLength));
}

// Odd while a range publication is being written; every publication adds 2. One counter for all
// parameters: ranges change rarely, and a reader needs no more than its own parameter's turn.
std::atomic<uint32_t> paramRangeSequence{0};

} // namespace

ParamInfo::ParamInfo(const char* shortNameText, const char* longNameText, int32_t typeValue, float minimum,
                     float maximum, float defaultValueIn)
    : type(typeValue), minValue(minimum), maxValue(maximum), defaultValue(defaultValueIn), curve(0.5f),
      moduleIndex(-1) {
    if (shortNameText != nullptr && std::strlen(shortNameText) > kMaxShortNameLength)
        AM_STD::debugPrint("Error! short name is too long!");
    copyCut(shortName, shortNameText, kMaxShortNameLength + 1);

    if (longNameText != nullptr && std::strlen(longNameText) >= kLongNameSize)
        AM_STD::debugPrint("Error! long name is too long!");
    // One byte less than the field, so the last byte stays zero and the name is terminated even
    // when cut.
    copyCut(longName, longNameText, kLongNameSize - 1);

    // With hasSourceMask at 0 the mask is not consulted; once that flag is set, these full words
    // still admit sources 0 to 127 until bits are cleared.
    for (uint32_t& word : sourceMask)
        word = 0xFFFFFFFFu;
}

float ParamInfo::snapToStep(float plain) const {
    return isStepped() ? std::floor(plain + 0.5f) : plain;
}

namespace {

float rangeCell(const float& cell) {
    return std::atomic_ref<float>(const_cast<float&>(cell)).load(std::memory_order_acquire);
}

void publishRangeCell(float& cell, float value) {
    std::atomic_ref<float>(cell).store(value, std::memory_order_release);
}

} // namespace

ParamInfo::Range ParamInfo::readRange() const {
    for (;;) {
        const uint32_t before = paramRangeSequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0) continue;
        // Acquire loads of the cells keep the second look at the sequence after them (a fence would do the
        // same, but ThreadSanitizer cannot follow fences).
        const Range range{rangeCell(minValue), rangeCell(maxValue), rangeCell(defaultValue)};
        if (paramRangeSequence.load(std::memory_order_relaxed) == before) return range;
    }
}

void ParamInfo::publishRange(float minimum, float maximum, float defaultValueIn) {
    // The expected value is forced even, so the exchange fails while another writer holds the
    // counter odd. With the counter at 7 this tries 6 until that writer stores 8, then takes its
    // turn by moving 8 to 9.
    uint32_t sequence = paramRangeSequence.load(std::memory_order_relaxed) & ~1u;
    while (!paramRangeSequence.compare_exchange_weak(sequence, sequence + 1, std::memory_order_acquire,
                                                     std::memory_order_relaxed))
        sequence &= ~1u;
    // Release stores keep the odd sequence before them: a reader that sees a new cell sees the odd number.
    publishRangeCell(minValue, minimum);
    publishRangeCell(maxValue, maximum);
    publishRangeCell(defaultValue, defaultValueIn);
    // A successful exchange leaves `sequence` at the even value it replaced, so 8 becomes 10 here,
    // which ends the turn and releases waiting readers.
    paramRangeSequence.store(sequence + 2, std::memory_order_release);
}

float ParamInfo::toPlain(double normalized) const {
    // NaN is tested first because std::clamp would pass it through. For an integer range 0 to 3,
    // 0.5 gives 1.5, which snaps to 2.
    const auto unit = static_cast<float>(std::isnan(normalized) ? 0.0 : std::clamp(normalized, 0.0, 1.0));
    const Range range = readRange();
    return snapToStep(range.minimum == range.maximum
                          ? range.minimum
                          : range.minimum + (range.maximum - range.minimum) * unit);
}

double ParamInfo::toNormalized(double plain) const {
    const Range range = readRange();
    const double span = static_cast<double>(range.maximum) - static_cast<double>(range.minimum);
    // The negated comparison also catches a span that is NaN, and keeps zero out of the division.
    if (!(span > 0.0) || std::isnan(plain)) return 0.0;
    return std::clamp((plain - static_cast<double>(range.minimum)) / span, 0.0, 1.0);
}

bool ParamInfo::matchesName(const char* name) const {
    return matchesShortNameField(shortName, sizeof shortName, hasAliases != 0, name);
}

const char* ParamInfo::hostUnitLabel() const {
    if (unit[0] != '\0') return unit;
    const bool percent = maxValue == 100.0f && (minValue == 0.0f || minValue == -100.0f);
    return percent ? "%" : "";
}

void declareParameter(ParamInfo& slot, const ParamInfo& declaration, uint32_t flags) {
    ParamInfo record = declaration;
    // Merged before the check, so a modulation source bit from either the declaration or the
    // argument is tested.
    record.flags |= flags;
    AM_ASSERT((record.flags & kParamFlagModSource) == 0 || record.kind() == ParamKind::Integer,
              "ModSources must be integers!");
    slot = record;
}

bool matchesShortNameField(const char* field, std::size_t fieldSize, bool hasAliases, const char* name) {
    if (name == nullptr) return false;
    const std::size_t nameLength = std::strlen(name);
    for (std::size_t position = 0; position < fieldSize;) {
        // Bounded by the bytes left, so an unterminated last name is not read past the field. In
        // the list "ab", "cd", the search for "cd" fails at position 0 and matches at 3.
        const std::size_t length = strnlen(field + position, fieldSize - position);
        if (hasAliases && length == 0) return false;
        if (length == nameLength && std::memcmp(field + position, name, length) == 0) return true;
        if (!hasAliases) return false;
        position += length + 1;
    }
    return false;
}
