#pragma once

#include <cstdint>

// The product skin's size in pixels at GUI scale 1: the editor opens it from the library's data folder.
constexpr int32_t kProductSkinWidth = 960;
constexpr int32_t kProductSkinHeight = 440;
