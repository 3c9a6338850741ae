#pragma once

#include <cstdint>

// A count that moves whenever a control may have gained edit flags: a control is made (every control starts
// in edit mode) or a tree is switched into or out of edit mode. A view that keeps controls of its own out of
// skin editing compares it instead of walking its content on every tick. [any thread]
namespace AM_ViewControlEditEpoch {
uint64_t current();
void advance();
} // namespace AM_ViewControlEditEpoch
