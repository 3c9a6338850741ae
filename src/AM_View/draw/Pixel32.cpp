#include "AM_View/draw/Pixel32.h"

#include <algorithm>

namespace {

// Signed 64-bit intermediate values: the screen term is negative by definition for some inputs, and
// colours that are not premultiplied can push any formula below 0 or above 255.
using Wide = int64_t;

uint8_t clampByte(Wide value) {
    return static_cast<uint8_t>(std::clamp<Wide>(value, 0, 255));
}

// (x + 127) >> 8: the renderer's division by 256 with a rounding term (not a division by 255).
Wide div256(Wide value) {
    return (value + 127) >> 8;
}

// The source word split into its premultiplied bytes, in the pixel's channel order.
struct Source {
    Wide channel[3]; // blue, green, red
    Wide alpha;
};

Source split(uint32_t colour) {
    return Source{{colour & 0xFFu, (colour >> 8) & 0xFFu, (colour >> 16) & 0xFFu}, colour >> 24};
}

// The bytes in the source's channel order, alpha last; members, not an index past `blue`, which would step
// outside that one byte.
constexpr uint8_t Pixel32::*kPixelChannels[4] = {&Pixel32::blue, &Pixel32::green, &Pixel32::red,
                                                 &Pixel32::alpha};

// Applies `perChannel(s, d)` to blue, green and red, reading every value from before the call.
template <class Fn> void forEachChannel(Pixel32& pixel, const Source& source, Fn perChannel) {
    for (int i = 0; i < 3; ++i) {
        uint8_t& byte = pixel.*kPixelChannels[i];
        byte = clampByte(perChannel(source.channel[i], Wide{byte}));
    }
}

// The alpha of the modes 4 to 9: source over in alpha alone.
uint8_t unionAlpha(Wide sa, Wide da) {
    return clampByte(da + sa - div256(da * sa));
}

// Scales all four bytes by `factor` / 256 with rounding: alpha and erase, and normal with a clear source.
void scaleAll(Pixel32& pixel, Wide factor) {
    for (uint8_t Pixel32::*member : kPixelChannels)
        pixel.*member = clampByte(div256(Wide{pixel.*member} * factor));
}

void blendNormal(Pixel32& pixel, const Source& s) {
    const Wide isa = 255 - s.alpha;
    forEachChannel(pixel, s, [isa](Wide sc, Wide d) { return div256(d * isa) + sc; });
    pixel.alpha = clampByte(div256(Wide{pixel.alpha} * isa) + s.alpha);
}

void blendMultiply(Pixel32& pixel, const Source& s) {
    const Wide isa = 255 - s.alpha;
    forEachChannel(pixel, s, [isa](Wide sc, Wide d) { return div256(d * (sc + isa)); });
    pixel.alpha = clampByte(div256(Wide{pixel.alpha} * 255));
}

// Darken (pick the smaller weighted term) and lighten (the larger).
template <class Pick> void blendPick(Pixel32& pixel, const Source& s, Pick pick) {
    if (s.alpha == 0) return;
    const Wide da = pixel.alpha;
    const Wide isa = 255 - s.alpha;
    const Wide ida = 255 - da;
    forEachChannel(pixel, s,
                   [&](Wide sc, Wide d) { return div256(pick(sc * da, d * s.alpha) + isa * d + ida * sc); });
    pixel.alpha = unionAlpha(s.alpha, da);
}

void blendDifference(Pixel32& pixel, const Source& s) {
    if (s.alpha == 0) return;
    const Wide da = pixel.alpha;
    forEachChannel(pixel, s,
                   [&](Wide sc, Wide d) { return d + sc - div256(2 * std::min(sc * da, d * s.alpha)); });
    pixel.alpha = unionAlpha(s.alpha, da);
}

// Tints the pixel's own brightness (weights 1, 2, 1 for blue, green, red) with the source colour; the
// pixel's alpha stays. No rounding term here.
void blendColour(Pixel32& pixel, const Source& s) {
    if (s.alpha == 0) return;
    const Wide luminance = (Wide{pixel.blue} + 2 * Wide{pixel.green} + Wide{pixel.red}) >> 2;
    const Wide isa = 255 - s.alpha;
    forEachChannel(pixel, s, [&](Wide sc, Wide d) { return (sc * luminance + isa * d) >> 8; });
}

} // namespace

void Pixel32::blend(uint32_t colour, int32_t mode) {
    const Source s = split(colour);
    switch (static_cast<BlendMode>(mode)) {
    case BlendMode::selected:
    case BlendMode::normal:
        return blendNormal(*this, s);
    case BlendMode::multiply:
        return blendMultiply(*this, s);
    case BlendMode::screen:
        return blendScreen(colour);
    case BlendMode::overlay:
        return blendOverlay(colour);
    case BlendMode::darken:
        return blendPick(*this, s, [](Wide a, Wide b) { return std::min(a, b); });
    case BlendMode::lighten:
        return blendPick(*this, s, [](Wide a, Wide b) { return std::max(a, b); });
    case BlendMode::colourDodge:
        return blendColourDodge(colour);
    case BlendMode::colourBurn:
        return blendColourBurn(colour);
    case BlendMode::difference:
        return blendDifference(*this, s);
    case BlendMode::colour:
        return blendColour(*this, s);
    case BlendMode::alpha:
        return scaleAll(*this, s.alpha);
    case BlendMode::erase:
        return scaleAll(*this, 255 - s.alpha);
    }
}

void Pixel32::blendScreen(uint32_t colour) {
    const Source s = split(colour);
    const Wide da = alpha;
    const Wide isa = 255 - s.alpha;
    forEachChannel(*this, s, [&](Wide sc, Wide d) {
        return div256(isa * d - (s.alpha - sc) * (da - d) + da * s.alpha);
    });
    alpha = clampByte(div256(da * 255));
}

void Pixel32::blendOverlay(uint32_t colour) {
    const Source s = split(colour);
    if (s.alpha == 0) return;
    const Wide da = alpha;
    const Wide isa = 255 - s.alpha;
    const Wide ida = 255 - da;
    forEachChannel(*this, s, [&](Wide sc, Wide d) {
        if (2 * d < da) return (isa * d + 2 * sc * d + ida * sc) >> 8;
        return div256(isa * d + ida * sc + s.alpha * da - 2 * (s.alpha - sc) * (da - d));
    });
    alpha = unionAlpha(s.alpha, da);
}

void Pixel32::blendColourDodge(uint32_t colour) {
    const Source s = split(colour);
    if (s.alpha == 0) return;
    const Wide da = alpha;
    const Wide isa = 255 - s.alpha;
    const Wide ida = 255 - da;
    forEachChannel(*this, s, [&](Wide sc, Wide d) {
        const Wide rest = ida * sc + isa * d;
        if (sc * da + d * s.alpha >= s.alpha * da) return div256(s.alpha * da + rest);
        // This branch needs sc < alpha whatever the pixel holds, so (sc * 256) / alpha <= 254 and the
        // divisor is at least 1.
        return s.alpha * d / (255 - (sc * 256) / s.alpha) + div256(rest);
    });
    alpha = unionAlpha(s.alpha, da);
}

void Pixel32::blendColourBurn(uint32_t colour) {
    const Source s = split(colour);
    if (s.alpha == 0) return;
    const Wide da = alpha;
    const Wide isa = 255 - s.alpha;
    const Wide ida = 255 - da;
    forEachChannel(*this, s, [&](Wide sc, Wide d) {
        const Wide excess = sc * da + d * s.alpha - s.alpha * da;
        // Premultiplied inputs reach the second branch only with a source channel above 0; a zero channel
        // (possible only for colours that are not premultiplied) takes the first branch instead of dividing.
        if (excess <= 0 || sc == 0) return (isa * d + ida * sc) >> 8;
        return div256(excess * s.alpha / sc + ida * sc + isa * d);
    });
    alpha = unionAlpha(s.alpha, da);
}

uint32_t Pixel32::toWord() const {
    return uint32_t{blue} | uint32_t{green} << 8 | uint32_t{red} << 16 | uint32_t{alpha} << 24;
}

Pixel32 Pixel32::premultiplied() const {
    const auto scaled = [a = alpha](uint8_t c) { return static_cast<uint8_t>((c * a + 127) / 255); };
    return Pixel32{scaled(blue), scaled(green), scaled(red), alpha};
}

Pixel32 Pixel32::fromWord(uint32_t word) {
    return Pixel32{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                   static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
}
