#pragma once

#include <cstdint>

#include "AM_View/draw/AM_Rect.h"

class AM_ViewControl;
class AM_ViewMan;

// Builds a control of one type with the given bounds for `viewMan`; adding it to the tree is the caller's.
using AM_ViewControlFactory = AM_ViewControl* (*)(AM_ViewMan* viewMan, const AM_Rect* bounds);

// Mask of the flag bits that give where the automatic parameter editor attaches a control's name label.
constexpr uint32_t kControlTypeLabelMask = 0x3F00;

// One control type as setup scripts name it: its default size, its label placement and its factory. Kept
// as a constant next to the class; the registry copies it and links the copies through `next`.
struct AM_View_ControlTypeInfo {
    char name[32] = {};
    float defaultWidth = 0;
    float defaultHeight = 0;
    uint32_t flags = 0;
    AM_ViewControlFactory factory = nullptr;
    AM_View_ControlTypeInfo* next = nullptr;
    int32_t objectSize = 0;
};
