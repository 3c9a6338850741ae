#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_Types.h"

// Where a preference is kept, by its description's type: under the control's own name, under its type's
// name, in the engine's audio preferences, or in the section "All".
constexpr int32_t kPreferenceScopeOwn = 0;
constexpr int32_t kPreferenceScopeType = 1;
constexpr int32_t kPreferenceScopeAudio = 3;
constexpr int32_t kPreferenceScopeAll = 4;

// The description of one user preference that a preference listener offers: its group and name, its
// default value as text, its id within group and name, where it is kept (its type), a flag the
// preferences page may use, and the values the page offers (32-byte texts, not owned: tables that live
// as long as the process). Built once per kind of listener and shared. [any thread]
struct PreferenceGUIInfo {
    static constexpr std::size_t kFieldSize = 32;

    // Copies the texts, cutting each at 31 characters (null gives an empty text).
    PreferenceGUIInfo(const char* group, const char* name, const char* value, int32_t id, int32_t type,
                      const AM_Name32* valueNames, int32_t valueCount, bool flag);

    char group[kFieldSize] = {};
    char name[kFieldSize] = {};
    char value[kFieldSize] = {};
    int32_t id = 0;
    int32_t type = 0;
    bool flag = false;
    const AM_Name32* valueNames = nullptr;
    int32_t valueCount = 0;
};
