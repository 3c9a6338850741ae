#pragma once

#include <cstdint>
#include <string>

#include "AudioModulesFrame/core/AM_Types.h"
#include "platform/vst3/Vst3Component.h"

// One engine parameter in VST3 terms, built from a copy of its ParamInfo: its host id, its ParameterInfo and
// the conversions between normalized (0-1), plain and text values. [any thread] Cheap enough to build on the
// stack inside a block.
class ZivParameter {
public:
    explicit ZivParameter(const ParamInfo& info);

    // The host id: the published index when the parameter is published (automatable), else its internal
    // index + 100000.
    vst3::ParamID id() const;
    bool canAutomate() const { return (record.flags & kParamFlagAutomatable) != 0; }
    bool isStepped() const { return record.kind() == ParamKind::Integer; }
    // Stepped: max - min steps; every other kind: 0 (continuous).
    int32_t stepCount() const;
    // clamp((default - min) / (max - min), 0, 1); 0 when min equals max.
    double defaultNormalized() const { return toNormalized(record.defaultValue); }
    // Fills every field of `info`: id, titles (UTF-8 to UTF-16), empty units, step count, default, unit (the
    // owning module's index + 1) and flags (can automate; read only for display parameters).
    void fill(vst3::ParameterInfo& info) const;

    // min + (max - min) * normalized (min when equal), rounded to the nearest whole number for stepped
    // parameters. Single precision, as the engine keeps its values.
    float toPlain(double normalized) const;
    // 0 when min equals max, else clamp((plain - min) / (max - min), 0, 1); NaN gives 0.
    double toNormalized(double plain) const;
    // "%.2f" of toPlain.
    std::string toString(double normalized) const;
    // The normalized value of the number at the start of `text`; a text without a number counts as 0.
    double fromString(const std::string& text) const;

    const ParamInfo& info() const { return record; }

private:
    ParamInfo record;
};
