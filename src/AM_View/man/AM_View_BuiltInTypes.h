#pragma once

#include <cstdint>

class AM_View_ControlsRegistrar;

// The number of control types every editor registers, in their registration order.
constexpr int32_t kNumBuiltInControlTypes = 85;

// Registers the built-in control types in their fixed order. [GUI thread]
void registerBuiltInControlTypes(AM_View_ControlsRegistrar& registrar);
// The product's registration hook: its own type "Sticker". [GUI thread]
void registerProductControlTypes(AM_View_ControlsRegistrar& registrar);
