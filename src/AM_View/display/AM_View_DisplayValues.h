#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_Types.h"

struct AM_NamedValueList;

// The arithmetic of a value display's stepped values, kept apart from the control so that every range a
// parameter may declare is checked in one place. Ranges come from float fields of parameter records that
// the engine, presets and skins fill: they may be reversed, not finite or far too wide for a table.
// [any thread]
namespace AM_DisplayValues {

// Menu commands carry a value's index in 16 bits: no table or menu lists more values than this.
inline constexpr int32_t kMaxValues = 65536;

// The number of whole values from `minimum` to `maximum`: 0 for a reversed range, a bound that is not
// finite, or a range of more than kMaxValues values.
int32_t countValues(float minimum, float maximum);
// The index of `value` (rounded) in a table of `count` values starting at `minimum`; -1 outside it.
int32_t indexOf(float value, float minimum, int32_t count);
// The share of `value` in [minimum, maximum] for a frame strip, clamped to 0..1; 0 for an empty range.
float shareOf(float value, float minimum, float maximum);
// Whether `info`'s allowed-value mask admits the stepped `value`.
bool allows(const ParamInfo& info, float value);

// One wheel step (`step` +1 or -1) from `value` over [minimum, maximum], skipping values the mask of
// `info` refuses. When no admitted value lies in that direction the value stays: the search ends at the
// range's end, so a mask that admits nothing changes nothing.
float stepInRange(const ParamInfo& info, float value, float minimum, float maximum, int32_t step);
// One wheel step through `list` in list order from the entry of `value`: entries with negative values,
// outside [minimum, maximum] or refused by the mask are skipped; `value` stays when none follows. A value
// the list does not hold starts before the first entry (or after the last, stepping back).
float stepInList(const AM_NamedValueList& list, const ParamInfo& info, float value, float minimum,
                 float maximum, int32_t step);

} // namespace AM_DisplayValues
