#include "AM_View/AM_View_Property.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

// The records of the last object whose property was set. Reading a setup script sets many properties of
// one object in a row, so the list is built once per object.
struct PropertyCache {
    const iView_PropertyInterface* object = nullptr;
    int32_t count = 0;
    AM_View_PropertyInfo records[kMaxProperties];
};

PropertyCache& cache() {
    static PropertyCache shared;
    return shared;
}

const AM_View_PropertyInfo* findRecord(iView_PropertyInterface* object, const char* propertyName) {
    PropertyCache& c = cache();
    if (c.object != object) {
        c.count = object->getPropertyList(c.records);
        c.object = object;
    }
    for (int32_t i = 0; i < c.count; ++i)
        if (std::strcmp(c.records[i].name.text, propertyName) == 0) return &c.records[i];
    return nullptr;
}

// A whole decimal number, optionally signed; false for anything else (empty text, trailing characters).
bool parseWholeNumber(const char* text, int32_t& out) {
    const char* p = text;
    if (*p == '-' || *p == '+') ++p;
    if (*p == '\0') return false;
    int64_t value = 0;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || value > INT32_MAX) return false;
        value = value * 10 + (*p - '0');
    }
    out = static_cast<int32_t>(text[0] == '-' ? -value : value);
    return value <= INT32_MAX;
}

void setChoice(const AM_View_PropertyInfo& record, const char* text) {
    const int32_t index = AM_View_Property::findItemIndex(record.itemNames, text);
    const bool inRange = static_cast<float>(index) >= record.min && static_cast<float>(index) <= record.max;
    *static_cast<int32_t*>(record.value) = inRange ? index : static_cast<int32_t>(record.defaultValue);
}

// The record does not know how big the owner's text buffer is unless it says so; without a size nothing
// is copied rather than writing past the buffer.
void setText(const AM_View_PropertyInfo& record, const char* propertyName, const char* text) {
    AM_STD::debugPrintf("AM_View_Property::Property_string %s - %s", propertyName, text);
    if (record.valueSize <= 0) return;
    char* target = static_cast<char*>(record.value);
    const size_t length = std::min(std::strlen(text), static_cast<size_t>(record.valueSize - 1));
    std::memcpy(target, text, length);
    target[length] = '\0';
}

// The farthest a float property of a skin may lie from 0: far beyond any size, angle or level a skin sets
// (the float records' declared ranges are the inspector's slider ranges, which skins pass: a hue of 30 on a
// slider to 1), and near enough that drawing converts it to an integer without overflow.
constexpr double kMaxSkinFloat = 1e6;

// A skin's number held where drawing can use it: an integer within the range its record declares, a float
// within kMaxSkinFloat; NaN and infinities take the default.
double boundedToRecord(const AM_View_PropertyInfo& record, double value) {
    if (!std::isfinite(value)) value = record.defaultValue;
    if (record.type == PropertyType::floatValue) return std::clamp(value, -kMaxSkinFloat, kMaxSkinFloat);
    if (record.max <= record.min) return value;
    return std::clamp(value, static_cast<double>(record.min), static_cast<double>(record.max));
}

void setValue(const AM_View_PropertyInfo& record, const char* propertyName, const char* text) {
    switch (record.type) {
    case PropertyType::floatValue:
        AM_View_Property::setNumber(record, text);
        return;
    case PropertyType::integer:
        if (record.itemNames != nullptr) return setChoice(record, text);
        AM_View_Property::setNumber(record, text);
        return;
    case PropertyType::text:
        return setText(record, propertyName, text);
    case PropertyType::boolean:
        *static_cast<bool*>(record.value) = std::strcmp(text, "YES") == 0;
        return;
    }
}

// The value part of a GR_PROPERTY line, or false when the value equals the default and is left out.
bool formatValue(const AM_View_PropertyInfo& record, char (&value)[300]) {
    switch (record.type) {
    case PropertyType::floatValue: {
        const float v = *static_cast<const float*>(record.value);
        if (v == record.defaultValue) return false;
        AM_STD::sprintf(value, record.step >= 0.01f ? "%.2f" : "%.5f", v);
        return true;
    }
    case PropertyType::integer: {
        const int32_t v = *static_cast<const int32_t*>(record.value);
        if (static_cast<float>(v) == record.defaultValue) return false;
        if (record.itemNames != nullptr && v >= 0 && v <= static_cast<int32_t>(record.max))
            AM_STD::sprintf(value, "%s", record.itemNames[v].text);
        else
            AM_STD::sprintf(value, "%d", v);
        return true;
    }
    case PropertyType::text:
        AM_STD::sprintf(value, "%s", static_cast<const char*>(record.value));
        return true;
    case PropertyType::boolean: {
        const bool v = *static_cast<const bool*>(record.value);
        if (v == (record.defaultValue == 1.0f)) return false;
        AM_STD::sprintf(value, "%s", v ? "YES" : "NO");
        return true;
    }
    }
    return false;
}

} // namespace

iView_PropertyInterface::~iView_PropertyInterface() {
    if (cache().object == this) cache().object = nullptr;
}

namespace AM_View_Property {

int32_t Property_string(iView_PropertyInterface* object, const char* propertyName, const char* text) {
    if (object == nullptr || propertyName == nullptr || text == nullptr) return 0;
    const AM_View_PropertyInfo* record = findRecord(object, propertyName);
    if (record == nullptr || record->value == nullptr) return 0;
    setValue(*record, propertyName, text);
    return 1;
}

bool setNumber(const AM_View_PropertyInfo& record, const char* text) {
    if (record.type == PropertyType::floatValue) {
        auto* target = static_cast<float*>(record.value);
        float value = *target;
        SScanf(text, "%f", &value);
        *target = static_cast<float>(boundedToRecord(record, value));
        return true;
    }
    if (record.type != PropertyType::integer || record.itemNames != nullptr) return false;
    auto* target = static_cast<int32_t*>(record.value);
    int32_t value = *target;
    SScanf(text, "%d", &value);
    const double bounded = std::clamp(boundedToRecord(record, value), double{INT32_MIN}, double{INT32_MAX});
    *target = static_cast<int32_t>(bounded);
    return true;
}

int32_t findItemIndex(const AM_Name32* names, const char* text) {
    for (int32_t i = 0; names != nullptr && names[i].text[0] != '\0'; ++i)
        if (std::strcmp(names[i].text, text) == 0) return i;
    int32_t number = -1;
    return parseWholeNumber(text, number) ? number : -1;
}

void outputGraphicProperties(std::FILE* file, iView_PropertyInterface* object, const char* graphicName,
                             int32_t id) {
    if (file == nullptr || object == nullptr) return;
    AM_View_PropertyInfo records[kMaxProperties];
    const int32_t count = object->getPropertyList(records);
    for (int32_t i = 0; i < count; ++i) {
        const AM_View_PropertyInfo& record = records[i];
        AM_STD::debugPrintf("%d %s Property %s", i, graphicName, record.name.text);
        char value[300];
        if (record.value == nullptr || !formatValue(record, value)) continue;
        char line[512];
        AM_STD::sprintf(line, "\n%s %s='%s' name='%s' id='%d' value='%s'", "GR_PROPERTY", "graphic",
                        graphicName, record.name.text, id, value);
        std::fputs(line, file);
    }
}

} // namespace AM_View_Property

int32_t appendToTextBuffer(char* buffer, const char* text) {
    constexpr size_t kMaxCharacters = kTextBufferSize - 2;
    size_t length = strnlen(buffer, kMaxCharacters);
    for (const char* p = text; p != nullptr && *p != '\0' && length < kMaxCharacters; ++p)
        buffer[length++] = *p;
    buffer[length] = '\0';
    return static_cast<int32_t>(length);
}
