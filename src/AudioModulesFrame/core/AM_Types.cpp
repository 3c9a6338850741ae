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
    copyCut(longName, longNameText, kLongNameSize - 1);

    for (uint32_t& word : sourceMask)
        word = 0xFFFFFFFFu;
}

float ParamInfo::snapToStep(float plain) const {
    return isStepped() ? std::floor(plain + 0.5f) : plain;
}

float ParamInfo::toPlain(double normalized) const {
    const auto unit = static_cast<float>(std::isnan(normalized) ? 0.0 : std::clamp(normalized, 0.0, 1.0));
    return snapToStep(minValue == maxValue ? minValue : minValue + (maxValue - minValue) * unit);
}

double ParamInfo::toNormalized(double plain) const {
    const double range = static_cast<double>(maxValue) - static_cast<double>(minValue);
    if (!(range > 0.0) || std::isnan(plain)) return 0.0;
    return std::clamp((plain - static_cast<double>(minValue)) / range, 0.0, 1.0);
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
    record.flags |= flags;
    AM_ASSERT((record.flags & kParamFlagModSource) == 0 || record.kind() == ParamKind::Integer,
              "ModSources must be integers!");
    slot = record;
}

bool matchesShortNameField(const char* field, std::size_t fieldSize, bool hasAliases, const char* name) {
    if (name == nullptr) return false;
    const std::size_t nameLength = std::strlen(name);
    for (std::size_t position = 0; position < fieldSize;) {
        const std::size_t length = strnlen(field + position, fieldSize - position);
        if (hasAliases && length == 0) return false;
        if (length == nameLength && std::memcmp(field + position, name, length) == 0) return true;
        if (!hasAliases) return false;
        position += length + 1;
    }
    return false;
}
