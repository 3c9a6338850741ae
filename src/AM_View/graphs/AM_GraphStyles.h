#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_Types.h"

class AM_Context;

// The rendering styles of the data graphs: each frame is drawn into an offscreen image that keeps the
// earlier frames, and the style decides how they decay before the next frame lands on them. "eco" and
// "fast" clear (eco renders less often); "glow", "fire" and "wind" rewrite every pixel through a palette
// and then blur it (AM_Context::rampBlur), "wind" also moving the picture two pixels right and two up.
// [GUI thread] for everything that touches an image.
namespace AM_GraphStyles {

constexpr int32_t kEco = 0;
constexpr int32_t kFast = 1;
constexpr int32_t kGlow = 2;
constexpr int32_t kFire = 3;
constexpr int32_t kWind = 4;
constexpr int32_t kStyleCount = 5;
// The slots of a style list: the five names, then empty slots that end it.
constexpr int32_t kListSlots = 10;

// A list of kListSlots names: "eco", "fast", "glow", "fire", "wind", then empty ones. Each graph family
// keeps its own copy (the preferences page holds on to it); both live until the process ends. [any thread]
const AM_Name32* dataGraphList();
const AM_Name32* multiDataGraphList();
// The index of `text` in a style list (searched up to its first empty slot), -1 when it is none of them.
int32_t find(const AM_Name32* list, const char* text);

// A palette pass: A' = alpha[A], then each colour channel from its own table, or from A' (red) and
// A' >> 3 (blue) where the palette says so; every colour limited to A' so that the pixels stay
// premultiplied.
struct Palette {
    uint8_t alpha[256] = {};
    uint8_t red[256] = {};
    uint8_t green[256] = {};
    uint8_t blue[256] = {};
    bool redFromAlpha = false;
    bool blueFromAlpha = false;
};

// The data graph's palette of style `style` (2 and above; any index above 4 takes the last row).
void dataGraphPalette(int32_t style, Palette& out);
// The multi data graph's palette: each channel scaled by the "Blur" colour's components (colour channels
// by twice their component), truncated; `rgba` holds them in 0..1 (all 0 when the colour is unset).
void blurColourPalette(const float rgba[4], Palette& out);
// The eight rampBlur factors of style `style` (2 and above), as start and end per pass.
void rampFactors(int32_t style, float start[4], float end[4]);

// One integer pass over the image's pixels through `palette`; with `wind` pixel (x, y) takes the
// rewritten pixel (x - 2, y + 2), transparent where that lies outside the image. No allocation. True
// when any pixel is left visible.
bool rewrite(AM_Context& image, const Palette& palette, bool wind);
// The decay of a style of 2 and above on the image: the palette pass, then the style's rampBlur (which
// only the pass's visible pixels feed). True when anything of the picture is left.
bool decay(AM_Context& image, int32_t style, const Palette& palette);

} // namespace AM_GraphStyles
