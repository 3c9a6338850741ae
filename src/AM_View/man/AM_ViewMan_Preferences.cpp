// The view manager's preference accessors: values kept by category, key and id as text.
#include <cstdio>
#include <string>

#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/base/AM_STD.h"

void AM_ViewMan::setPreferenceValue(const char* name, const char* subName, const char* value, int32_t id) {
    if (name == nullptr || subName == nullptr || value == nullptr) return;
    preferences[{name, subName, id}] = value;
}

const char* AM_ViewMan::getPreferenceText(const char* name, const char* subName, int32_t id) const {
    if (name == nullptr || subName == nullptr) return nullptr;
    const auto found = preferences.find({name, subName, id});
    return found != preferences.end() ? found->second.c_str() : nullptr;
}

int32_t AM_ViewMan::getPreferenceInt(const char* section, const char* key, int32_t defaultValue, int32_t id) {
    int32_t value = defaultValue;
    if (const char* text = getPreferenceText(section, key, id);
        text != nullptr && SScanf(text, "%d", &value) == 1)
        return value;
    setPreferenceValue(section, key, std::to_string(defaultValue).c_str(), id);
    return defaultValue;
}

float AM_ViewMan::getPreferenceFloat(const char* section, const char* key, float defaultValue, int32_t id) {
    float value = defaultValue;
    if (const char* text = getPreferenceText(section, key, id);
        text != nullptr && SScanf(text, "%f", &value) == 1)
        return value;
    char stored[32];
    std::snprintf(stored, sizeof stored, "%f", static_cast<double>(defaultValue));
    setPreferenceValue(section, key, stored, id);
    return defaultValue;
}

const char* AM_ViewMan::getPreferenceString(const char* section, const char* key, const char* defaultValue,
                                            int32_t id) {
    if (const char* text = getPreferenceText(section, key, id)) return text;
    setPreferenceValue(section, key, defaultValue != nullptr ? defaultValue : "", id);
    return getPreferenceText(section, key, id);
}

void AM_ViewMan::setGraphicsGamma(int32_t index) {
    if (index >= 0 && index <= 4) graphicsGamma = index;
}
