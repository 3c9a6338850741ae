#include "AM_View/Controls/panes/AM_View_OptionLists.h"

#include <cstring>

#include "AM_View/AM_View_Property.h"

namespace {

// Each list ends with an empty text, which is no value: the property records' maximum stops before it.
// Some lists of the skin format had no such end, and a search that stops only at an empty text read past
// them; here every list has one, so the property reader never leaves a list.
constexpr AM_Name32 kLabelTruncation[] = {"none", "left", ""};
constexpr AM_Name32 kSide[] = {"none", "left", "right", ""};
constexpr AM_Name32 kAlignment[] = {"left", "center", "right", ""};
constexpr AM_Name32 kScrollType[] = {"vertical", "horizontal", "auto", ""};
constexpr AM_Name32 kLineAlignment[] = {"min", "center", "max", ""};
constexpr AM_Name32 kTextFormat[] = {"None", "Seconds", ""};
constexpr AM_Name32 kLineFlow[] = {"none", "pairs", ""};
constexpr AM_Name32 kInputTruncation[] = {"none", "left", ""};
// "undeline" is how the skin files spell it.
constexpr AM_Name32 kRenderStyle[] = {"none", "undeline", ""};
constexpr AM_Name32 kTrianglePosition[] = {"none", "left", "right", ""};
constexpr AM_Name32 kOrientation[] = {"vertical", "horizontal", ""};
constexpr AM_Name32 kDragMode[] = {"auto", "force drag", "force menu", ""};

template <std::size_t size>
constexpr AM_View_OptionLists::List row(const char* name, const AM_Name32 (&texts)[size]) {
    return {name, texts, static_cast<int32_t>(size - 1)};
}

constexpr AM_View_OptionLists::List kLists[] = {
    row("label truncation", kLabelTruncation),
    row("side", kSide),
    row("alignment", kAlignment),
    row("scroll type", kScrollType),
    row("line alignment", kLineAlignment),
    row("text format", kTextFormat),
    row("line flow", kLineFlow),
    row("input truncation", kInputTruncation),
    row("render style", kRenderStyle),
    row("triangle position", kTrianglePosition),
    row("orientation", kOrientation),
    row("drag mode", kDragMode),
};

} // namespace

namespace AM_View_OptionLists {

const List* find(const char* name) {
    if (name == nullptr) return nullptr;
    for (const List& list : kLists)
        if (std::strcmp(list.name, name) == 0) return &list;
    return nullptr;
}

const AM_Name32* texts(const char* name) {
    const List* list = find(name);
    return list != nullptr ? list->texts : nullptr;
}

int32_t valueOf(const List& list, const char* text) {
    if (text == nullptr) return -1;
    const int32_t value = AM_View_Property::findItemIndex(list.texts, text);
    return value >= 0 && value < list.length ? value : -1;
}

} // namespace AM_View_OptionLists
