/*
 * Presents one parameter record to the host in VST3 terms: id, step count, flags, and text to and
 * from normalised values.
 */
#include "AM_VST3/ZivParameter.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "AM_VST3/AM_VST3_Processor.h"
#include "platform/vst3/Vst3String.h"

ZivParameter::ZivParameter(const ParamInfo& info) : record(info) {}

vst3::ParamID ZivParameter::id() const {
    if (canAutomate()) return static_cast<vst3::ParamID>(record.publishedIndex);
    // Parameters the host cannot automate get ids offset by a base, apart from the published
    // indices.
    return static_cast<vst3::ParamID>(record.ParamID + AM_VST3_Processor::kInternalIdBase);
}

int32_t ZivParameter::stepCount() const {
    if (!record.isStepped()) return 0;
    // VST3 counts steps, not values: a range of 0 to 3 gives 3 steps for four values, and 0 means
    // continuous.
    return static_cast<int32_t>(record.maxValue - record.minValue);
}

void ZivParameter::fill(vst3::ParameterInfo& info) const {
    info.id = id();
    vst3::toUtf16(record.longName, info.title, std::size(info.title));
    vst3::toUtf16(record.shortName, info.shortTitle, std::size(info.shortTitle));
    vst3::toUtf16(record.hostUnitLabel(), info.units, std::size(info.units));
    info.stepCount = stepCount();
    info.defaultNormalizedValue = defaultNormalized();
    // Unit 0 is VST3's root unit, so module 0 becomes unit 1.
    info.unitId = record.moduleIndex + 1;
    info.flags = canAutomate() ? vst3::ParameterInfo::kCanAutomate : 0;
    if (record.kind() == ParamKind::Display) info.flags |= vst3::ParameterInfo::kIsReadOnly;
}

std::string ZivParameter::toString(double normalized) const {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(record.toPlain(normalized)));
    return text;
}

double ZivParameter::fromString(const std::string& text) const {
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // strtod stops at the first unusable character, so "12.5 dB" reads as 12.5; text without a
    // leading number counts as plain 0.
    return record.toNormalized(end == text.c_str() ? 0.0 : number);
}
