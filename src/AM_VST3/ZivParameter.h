#pragma once

#include <cstdint>
#include <string>

#include "AudioModulesFrame/core/AM_Types.h"
#include "platform/vst3/Vst3Component.h"

// One engine parameter in VST3 terms, built from a copy of its ParamInfo: its host id, its ParameterInfo and
// its text values. The conversions between normalised and plain values are the record's own
// (ParamInfo::toPlain, toNormalized, isStepped). [any thread] Cheap enough to build on the stack inside a
// block.
class ZivParameter {
public:
    explicit ZivParameter(const ParamInfo& info);

    // The host id: the published index when the parameter is published (automatable), else its internal
    // index + 100000.
    vst3::ParamID id() const;
    bool canAutomate() const { return (record.flags & kParamFlagAutomatable) != 0; }
    // Stepped: max - min steps; every other kind: 0 (continuous).
    int32_t stepCount() const;
    double defaultNormalized() const { return record.toNormalized(record.defaultValue); }
    // Fills every field of `info`: id, titles (UTF-8 to UTF-16), empty units, step count, default, unit (the
    // owning module's index + 1) and flags (can automate; read only for display parameters).
    void fill(vst3::ParameterInfo& info) const;

    // "%.2f" of the plain value.
    std::string toString(double normalized) const;
    // The normalized value of the number at the start of `text`; a text without a number counts as 0.
    double fromString(const std::string& text) const;

    const ParamInfo& info() const { return record; }

private:
    ParamInfo record;
};
