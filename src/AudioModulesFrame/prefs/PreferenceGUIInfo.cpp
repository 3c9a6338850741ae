/*
 * Builds a preference description through one copy helper, whose snprintf call cuts and terminates
 * each text; the caller's texts may go away afterwards, while the value table is kept by address
 * alone.
 */
#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"

#include <cstdio>

namespace {

void copyText(char* field, const char* text) {
    std::snprintf(field, PreferenceGUIInfo::kFieldSize, "%s", text != nullptr ? text : "");
}

} // namespace

PreferenceGUIInfo::PreferenceGUIInfo(const char* groupText, const char* nameText, const char* valueText,
                                     int32_t preferenceId, int32_t preferenceType, const AM_Name32* names,
                                     int32_t count, bool preferenceFlag)
    : id(preferenceId), type(preferenceType), flag(preferenceFlag), valueNames(names), valueCount(count) {
    copyText(group, groupText);
    copyText(name, nameText);
    copyText(value, valueText);
}
