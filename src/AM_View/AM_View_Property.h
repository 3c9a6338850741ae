#pragma once

#include <cstdint>
#include <cstdio>

#include "AudioModulesFrame/core/AM_Types.h"

// The kinds of an editable property.
enum class PropertyType : int32_t { floatValue = 0, integer = 1, text = 2, boolean = 3 };

// One editable property of a GUI object: the record through which setup scripts, cloning and the inspector
// read and set a member of the object by name.
struct AM_View_PropertyInfo {
    PropertyType type = PropertyType::floatValue;
    AM_Name32 name;                       // the name in setup scripts
    const AM_Name32* itemNames = nullptr; // integer choices: names ended by an empty name; value = index
    void* value = nullptr;                // float, int32_t, char[valueSize] or bool of the owning object
    float min = 0;                        // lowest accepted integer (choices)
    float max = 0;                        // highest accepted integer (choices)
    float defaultValue = 0;               // for a boolean, 1 means true
    float step = 0;                       // resolution of a float: below 0.01 written with five decimals
    int32_t valueSize = 0;                // text: the bytes of the buffer at `value`, terminator included
};

// The most records an object lists.
constexpr int32_t kMaxProperties = 100;

// What an object offers for editing by name.
class iView_PropertyInterface {
public:
    // Fills `list` (room for kMaxProperties records) and returns the count. [GUI thread]
    virtual int32_t getPropertyList(AM_View_PropertyInfo* list) = 0;

protected:
    // Forgets this object in the property setter's cache, so that a later object at the same address never
    // gets this one's records (which point into freed memory).
    virtual ~iView_PropertyInterface();
};

// The free functions of the property system. [GUI thread] all of them: the setter keeps the records of the
// last object in one process-wide cache.
namespace AM_View_Property {

// Sets the property `propertyName` of `object` from `text`: a float ("%f"), a choice (its name or index;
// out of range gives the default), an integer ("%d"), a text (copied within its buffer and logged) or a
// boolean (true exactly for "YES"). An unknown name changes nothing. Returns 1 when a property was set.
int32_t Property_string(iView_PropertyInterface* object, const char* propertyName, const char* text);

// The index of `text` in `names` (ended by an empty name); otherwise the text read as a whole decimal
// number; -1 when it is neither.
int32_t findItemIndex(const AM_Name32* names, const char* text);

// Reads `text` into the float or plain integer `record` ("%f", "%d"): an integer is held within the range
// the record declares [min, max] (a record whose max is not above its min declares none), a float within
// +-1e6; NaN and infinities take the default, and a value that does not scan keeps the one there, then held
// too. Returns false for other kinds of record, leaving them alone.
bool setNumber(const AM_View_PropertyInfo& record, const char* text);

// Writes one GR_PROPERTY line per property of `object` whose value differs from its default (texts
// always), naming the graphic `graphicName` and `id`; logs every property it looks at. Nothing for a null
// file.
void outputGraphicProperties(std::FILE* file, iView_PropertyInterface* object, const char* graphicName,
                             int32_t id);

} // namespace AM_View_Property

// The capacity of the label text buffer that appendToTextBuffer fills.
constexpr int32_t kTextBufferSize = 4096;

// Appends `text` to the zero-terminated text in `buffer` (kTextBufferSize bytes), keeping at most 4094
// characters in all and always terminating it; returns the new length. [any thread]
int32_t appendToTextBuffer(char* buffer, const char* text);
