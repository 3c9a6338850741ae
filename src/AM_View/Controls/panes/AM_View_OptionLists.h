#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_Types.h"

// The option texts of enumeration properties: one table of named lists, each with its texts in value
// order. The texts are part of the skin file format (a skin stores such a property by its text), so they
// stand exactly as the files spell them, "undeline" included. Every property record that offers a list
// points at the list's texts here; no control keeps a copy of its own. [any thread]: the table is constant.
namespace AM_View_OptionLists {

struct List {
    const char* name;
    // `length` texts, followed by an empty one that ends the list for AM_View_Property::findItemIndex.
    const AM_Name32* texts;
    int32_t length;
};

// The list named `name` exactly; null for an unknown name.
const List* find(const char* name);
// The texts of the list named `name` (ended by an empty text); null for an unknown name.
const AM_Name32* texts(const char* name);
// The value that `text` names in `list` by the property reader's rules (its text exactly, else a whole
// decimal number); -1 when it is neither or the number lies outside the list.
int32_t valueOf(const List& list, const char* text);

} // namespace AM_View_OptionLists
