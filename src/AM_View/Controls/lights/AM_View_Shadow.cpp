/*
 * Gives the shapes in a pixel region a lit edge, a darkened opposite edge and a drop shadow, all
 * derived from the region's alpha. paintShadow sizes the shared mask and runs the three effects in
 * turn, each of which fills the mask anew and then applies it to the pixels. The edge effects
 * build it with directional runs in makeEdgeMask; the drop shadow copies the alpha at an offset
 * and smooths it with blurMask. The helpers take the mask to have the region's size, so
 * paintShadow must come first.
 */
#include "AM_View/Controls/lights/AM_View_Shadow.h"

#include <algorithm>
#include <cmath>

#include "AM_View/AM_View_Property.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/draw/AM_Colour.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

const AM_Name32 kShadowColourNames[] = {"Highlight"};
constexpr float kTwoPi = 6.2831853071795864769f;

// The result never exceeds either factor, which keeps the sum in paintDropShadow within a byte.
uint8_t scaleShadowByte(int32_t c, int32_t by) {
    return static_cast<uint8_t>((c * by + 127) >> 8);
}

// Blue goes into the lowest byte and alpha into the highest. Each byte is widened first, because
// shifting a promoted int by 24 could reach its sign bit.
uint32_t wordOf(const uint8_t bgra[4]) {
    return uint32_t{bgra[0]} | uint32_t{bgra[1]} << 8 | uint32_t{bgra[2]} << 16 | uint32_t{bgra[3]} << 24;
}

// One edge run over `count` mask values `step` apart: 0 restarts it; otherwise it follows the values,
// rising by `rise` of the difference and falling by `fall`.
void edgeRun(uint8_t* values, int32_t count, std::ptrdiff_t step, float rise, float fall) {
    float r = 0;
    for (int32_t i = 0; i < count; ++i, values += step) {
        const auto m = static_cast<float>(*values);
        if (*values == 0) {
            r = 0;
        } else {
            // With rise 0.5, fall 0 and values 0, 255, 255, 255 the stored run is 0, 127, 191,
            // 223: a ramp that starts where the shape begins. A rise of 1 follows the values at
            // once and leaves no ramp.
            r += (m - r) * (r <= m ? rise : fall);
        }
        if (!(r >= 0)) r = 0;
        *values = static_cast<uint8_t>(std::min(r, 255.0f));
    }
}

// One smoothing pass that scales by `gain` as it stores.
void blurRun(uint8_t* values, int32_t count, std::ptrdiff_t step, float coefficient, float gain) {
    float r = 0;
    for (int32_t i = 0; i < count; ++i, values += step) {
        // The running value stays unscaled and only the stored one takes the gain, so the gain
        // does not build up along a run. A coefficient of 1 follows the values exactly; 0 keeps
        // the run at 0.
        r += (static_cast<float>(*values) - r) * coefficient;
        const float kept = r * gain;
        *values = static_cast<uint8_t>(kept >= 0 ? std::min(kept, 255.0f) : 0.0f);
    }
}

} // namespace

AM_View_Shadow::AM_View_Shadow(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_View_ImageFilter(host, bounds, "Shadow") {
    setup({.guiFlags = kGuiFilterBit, .numColours = 1, .colourNames = kShadowColourNames});
}

AM_ViewControl* AM_View_Shadow::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Shadow(host, *bounds);
}

// The default of each record is the value a new control starts with: a property is written only when it
// differs from its default, so a default that differed from the starting value would lose a skin's setting
// equal to that default on the next reading.
int32_t AM_View_Shadow::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "angle", nullptr, &angle, 0, 360, 45, 5, 0};
    own[1] = {PropertyType::floatValue, "distance", nullptr, &distance, 0, 20, 3, 1, 0};
    own[2] = {PropertyType::floatValue, "blur", nullptr, &blur, 0, 1, 0.5f, 0.01f, 0};
    own[3] = {PropertyType::floatValue, "alpha", nullptr, &alpha, 0, 1, 0.8f, 0.01f, 0};
    own[4] = {PropertyType::boolean, "inside", nullptr, &inside, 0, 1, 0, 1, 0};
    own[5] = {PropertyType::boolean, "ParentBounds", nullptr, &parentBounds, 0, 1, 1, 1, 0};
    own[6] = {PropertyType::floatValue, "highLight", nullptr, &highLight, 0, 4, 0, 0.01f, 0};
    own[7] = {PropertyType::floatValue, "shade", nullptr, &shade, 0, 4, 0, 0.01f, 0};
    own[8] = {PropertyType::floatValue, "depth", nullptr, &depth, 0, 1, 0, 0.01f, 0};
    own[9] = {PropertyType::floatValue, "softness", nullptr, &softness, 0, 1, 0, 0.01f, 0};
    return count + 10;
}

// Gives the offset from a pixel to the one whose alpha shades it, so it points against the shadow.
// Angle 45 and distance 3 give -2.12 on both axes, cut towards zero to -2: the shadow falls two
// pixels right and down. Angle 0 gives 0 and -3, straight down.
void AM_View_Shadow::shadowOffset(float degrees, float length, int32_t& dx, int32_t& dy) {
    const float theta = inRange(degrees, -360, 720, 45) / 360 * kTwoPi;
    const float reach = inRange(length, 0, 20, 3);
    dx = static_cast<int32_t>(-reach * std::sin(theta));
    dy = static_cast<int32_t>(-reach * std::cos(theta));
}

void AM_View_Shadow::paintShadow(AM_Context& region) {
    if (region.getPixel32() == nullptr) return;
    const int32_t w = region.getWidth();
    const int32_t h = region.getHeight();
    // The masks are kept from pass to pass and made anew only when the region's size changes.
    if (mask.empty() || maskWidth != w || maskHeight != h) {
        maskWidth = w;
        maskHeight = h;
        mask.assign(static_cast<size_t>(w) * h, 0);
        secondMask.assign(static_cast<size_t>(w) * h, 0);
    }
    if (highLight > 0) paintHighlight(region);
    if (shade > 0) paintShade(region);
    // The drop shadow comes last because it raises the alpha, which the edge effects read as the
    // shape; run earlier, its shadow would get edges too.
    if (alpha > 0) paintDropShadow(region);
}

void AM_View_Shadow::makeEdgeMask(const AM_Context& region, float direction) {
    const Pixel32* pixels = region.getPixel32();
    const int32_t stride = region.getStride();
    for (int32_t y = 0; y < maskHeight; ++y)
        for (int32_t x = 0; x < maskWidth; ++x)
            mask[static_cast<size_t>(y) * maskWidth + x] = pixels[static_cast<size_t>(y) * stride + x].alpha;
    const float phi = kTwoPi * direction;
    const float hx = 2 * std::sin(phi);
    const float vy = 2 * std::cos(phi);
    AM_STD::debugPrintf("h/v %f %f", static_cast<double>(hx), static_cast<double>(vy));
    const auto rates = [this](float k) {
        // A larger depth slows the rise and widens the edge; depth 0 gives 1 and no ramp. An axis
        // counts less once its component drops below 1: depth 0.8 with k 0.35 gives 0.72. Softness
        // is a share of the rise, so the fall is never faster.
        const float rise = 1 - inRange(depth, 0, 1, 0) * std::min(1.0f, k);
        return std::pair<float, float>{rise, inRange(softness, 0, 1, 0) * rise};
    };
    if (hx != 0) {
        const auto [rise, fall] = rates(std::fabs(hx));
        for (int32_t y = 0; y < maskHeight; ++y) {
            uint8_t* row = mask.data() + static_cast<size_t>(y) * maskWidth;
            if (hx > 0)
                edgeRun(row, maskWidth, 1, rise, fall);
            else
                edgeRun(row + maskWidth - 1, maskWidth, -1, rise, fall);
        }
    }
    if (vy != 0) {
        const auto [rise, fall] = rates(std::fabs(vy));
        for (int32_t x = 0; x < maskWidth; ++x) {
            uint8_t* column = mask.data() + x;
            if (vy > 0)
                edgeRun(column, maskHeight, maskWidth, rise, fall);
            else
                edgeRun(column + static_cast<size_t>(maskHeight - 1) * maskWidth, maskHeight, -maskWidth,
                        rise, fall);
        }
    }
}

// The strength is 255 times the whole part of highLight, so that values below 1 leave the pixels alone.
void AM_View_Shadow::paintHighlight(AM_Context& region) {
    // The angle is limited and divided by 360 because makeEdgeMask counts in turns.
    makeEdgeMask(region, inRange(angle, -360, 720, 45) / 360);
    const AM_Colour* colour = getColour(0);
    // Without a colour of its own the control uses the host's "white"; with neither, nothing is
    // painted.
    if (colour == nullptr) colour = getControlHost()->getColour("white");
    if (colour == nullptr) return;
    const int32_t strength = 255 * static_cast<int32_t>(inRange(highLight, 0, 4, 0));
    Pixel32* pixels = region.getPixel32();
    const int32_t stride = region.getStride();
    for (int32_t y = 0; y < maskHeight; ++y)
        for (int32_t x = 0; x < maskWidth; ++x) {
            const int32_t m = mask[static_cast<size_t>(y) * maskWidth + x];
            // A full mask value lies beyond the edge's ramp and would give a strength of 0.
            if (m == 255) continue;
            Pixel32& p = pixels[static_cast<size_t>(y) * stride + x];
            // At highLight 1 an opaque pixel with mask 127 gives (255 * 128) >> 8 = 127, then (255
            // * 127) >> 8 = 126. Higher settings can pass 255, hence the limit.
            const int32_t a = std::min(255, (strength * ((p.alpha * (255 - m)) >> 8)) >> 8);
            uint8_t bgra[4];
            // The edge strength also picks the place in the gradient, and all four bytes are then
            // weighted by it before the blend.
            colour->getGradientBGRA(static_cast<float>(a) / 255, bgra);
            for (uint8_t& byte : bgra)
                byte = scaleShadowByte(byte, a);
            p.blendScreen(wordOf(bgra));
        }
    AM_STD::debugPrintf("done painting Highlight %d %d", maskWidth, maskHeight);
}

void AM_View_Shadow::paintShade(AM_Context& region) {
    // Half a turn more reverses both runs, so the shade falls on the edges opposite the highlight.
    // The angle may pass a full turn, as sine and cosine repeat.
    makeEdgeMask(region, inRange(angle, -360, 720, 45) / 360 + 0.5f);
    const int32_t strength = 255 * static_cast<int32_t>(inRange(shade, 0, 4, 0));
    Pixel32* pixels = region.getPixel32();
    const int32_t stride = region.getStride();
    for (int32_t y = 0; y < maskHeight; ++y)
        for (int32_t x = 0; x < maskWidth; ++x) {
            const int32_t m = mask[static_cast<size_t>(y) * maskWidth + x];
            if (m == 255) continue;
            Pixel32& p = pixels[static_cast<size_t>(y) * stride + x];
            const int32_t a = std::min(255, (strength * (((255 - m) * p.alpha) >> 8)) >> 8);
            // The alpha stays: scaling it by 255 / 256 would wear an opaque shape down by one step per pass.
            if (a == 0) continue;
            // With a at 126 the pixel keeps 129 parts of 256: a byte of 200 becomes 101.
            const int32_t keep = 255 - a;
            p.blue = scaleShadowByte(p.blue, keep);
            p.green = scaleShadowByte(p.green, keep);
            p.red = scaleShadowByte(p.red, keep);
        }
    AM_STD::debugPrintf("done painting Highlight %d %d", maskWidth, maskHeight);
}

void AM_View_Shadow::paintDropShadow(AM_Context& region) {
    int32_t dx = 0;
    int32_t dy = 0;
    shadowOffset(angle, distance, dx, dy);
    AM_STD::debugPrintf("painting Shadow %d %d", dx, dy);
    Pixel32* pixels = region.getPixel32();
    const int32_t stride = region.getStride();
    // The whole mask is taken before any alpha is written; otherwise the offset reads would meet
    // pixels that already carry shadow. Sources outside the region count as transparent.
    for (int32_t y = 0; y < maskHeight; ++y)
        for (int32_t x = 0; x < maskWidth; ++x) {
            const int32_t sx = x + dx;
            const int32_t sy = y + dy;
            const bool inside = sx >= 0 && sy >= 0 && sx < maskWidth && sy < maskHeight;
            mask[static_cast<size_t>(y) * maskWidth + x] =
                inside ? pixels[static_cast<size_t>(sy) * stride + sx].alpha : 0;
        }
    // Blur is turned round into a coefficient: blur 0 gives 1 and a sharp shadow, blur 1 gives 0
    // and no shadow at all.
    blurMask(1 - inRange(blur, 0, 1, 0.5f), inRange(alpha, 0, 1, 0.8f));
    for (int32_t y = 0; y < maskHeight; ++y)
        for (int32_t x = 0; x < maskWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * maskWidth + x;
            if (secondMask[at] == 255) continue;
            Pixel32& p = pixels[static_cast<size_t>(y) * stride + x];
            // Puts black beneath the shape: only alpha grows, and an opaque pixel stays as it is.
            // Alpha 100 with mask 104 adds (104 * 155 + 127) >> 8 = 63 and becomes 163.
            p.alpha = static_cast<uint8_t>(scaleShadowByte(mask[at], 255 - p.alpha) + p.alpha);
        }
    AM_STD::debugPrintf("done painting Shadow %d %d", maskWidth, maskHeight);
}

// Running each row and column both ways spreads the shadow to either side, where a single run
// would only trail one way. The gain applies in all four runs, so 0.8 leaves 0.8^4, about 0.41,
// and a wide opaque area ends near 104 of 255.
void AM_View_Shadow::blurMask(float coefficient, float gain) {
    for (int32_t y = 0; y < maskHeight; ++y) {
        uint8_t* row = mask.data() + static_cast<size_t>(y) * maskWidth;
        blurRun(row, maskWidth, 1, coefficient, gain);
        blurRun(row + maskWidth - 1, maskWidth, -1, coefficient, gain);
    }
    for (int32_t x = 0; x < maskWidth; ++x) {
        uint8_t* column = mask.data() + x;
        blurRun(column, maskHeight, maskWidth, coefficient, gain);
        blurRun(column + static_cast<size_t>(maskHeight - 1) * maskWidth, maskHeight, -maskWidth, coefficient,
                gain);
    }
}
