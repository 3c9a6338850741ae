/*
 * Keeps the state of one drawing surface: a buffer of 4-byte pixels, clip, scale, origin, blend
 * mode and paint colour, with lists of lights and primitives. A fill gathers this state into an
 * AM_FillTarget and hands it to AM_Rasteriser, so setters affect later fills only. The buffer is
 * either allocated by setSize and freed here, or adopted and left to its owner; ownsPixels tells
 * which. Clip changes can be bracketed by pushClip and popClip.
 */
#include "AM_View/draw/AM_Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_MemoryRecord.h"

AM_Context::AM_Context() = default;

AM_Context::~AM_Context() {
    freeOwnPixels();
}

void AM_Context::freeOwnPixels() {
    if (ownsPixels && pixels != nullptr) AM_MEM_FREE(pixels);
    pixels = nullptr;
    ownsPixels = false;
}

void AM_Context::setSize(int32_t w, int32_t h) {
    if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide) {
        AM_STD::debugPrintf("ERROR: context size %d x %d refused", w, h);
        return;
    }
    // An accepted size resets the clip to the full surface, even when the buffer is kept; the clip
    // stack is not touched.
    clip = AM_Rect{0, 0, static_cast<float>(w), static_cast<float>(h)};
    // Taken before the members change, and in 64 bits so that the product cannot overflow.
    const int64_t oldPixels = int64_t{height} * stride;
    const int64_t newPixels = int64_t{w} * h;
    width = w;
    height = h;
    stride = w;
    // A large enough own buffer is kept with its old contents, not zeroed. Its size is then known
    // only by the new dimensions: going from 100 x 100 to 50 x 50 keeps it, and going back
    // allocates anew, since 2500 is less than 10000.
    if (ownsPixels && pixels != nullptr && oldPixels >= newPixels) return;
    freeOwnPixels();
    if (newPixels == 0) return;
    const auto bytes = static_cast<unsigned>(newPixels * 4);
    pixels = static_cast<uint8_t*>(AM_MEM_ALLOC(bytes));
    std::memset(pixels, 0, bytes);
    ownsPixels = true;
}

void AM_Context::adoptPixels(uint8_t* newPixels, int32_t w, int32_t h) {
    freeOwnPixels();
    // ownsPixels is now false, so these pixels are never freed here and must outlive their use by
    // the context. Rows must be packed, as the stride equals the width; the clip stays as it was.
    pixels = newPixels;
    width = stride = w;
    height = h;
}

void AM_Context::setOrigin(float x, float y) {
    origin = vec2{x, y};
}

void AM_Context::setScale(float newScale, float, float) {
    scale = newScale;
}

void AM_Context::setBlendMode(int32_t mode) {
    // 0 keeps the current mode.
    if (mode != 0) blendMode = mode;
}

AM_Colour* AM_Context::setPaintColour(float r, float g, float b, float a) {
    ownColour.setRGBAFloat(r, g, b, a);
    paintColour = &ownColour;
    return &ownColour;
}

void AM_Context::setPaintColourRGBA(uint32_t rgba) {
    auto unit = [rgba](int shift) { return static_cast<float>((rgba >> shift) & 0xFFu) / 255.0f; };
    setPaintColour(unit(24), unit(16), unit(8), unit(0));
}

void AM_Context::setPaintColourAt(const AM_Colour* gradient, float position) {
    if (gradient == nullptr) {
        setPaintColour(0, 0, 0, 1);
        return;
    }
    // The sampled result lives in ownColour, so the gradient itself is not needed after this call.
    ownColour.setFromGradient(*gradient, position);
    setPaintColour(ownColour.getRed(), ownColour.getGreen(), ownColour.getBlue(), ownColour.getAlpha());
}

void AM_Context::setPaintColour(const AM_Colour* colour) {
    if (colour == nullptr) {
        setPaintColour(0, 0, 0, 1);
        return;
    }
    ownColour.copyColour(*colour);
    setPaintColour(ownColour.getRed(), ownColour.getGreen(), ownColour.getBlue(), ownColour.getAlpha());
    // Set last, because the call above points paintColour at ownColour. Fills then see the
    // caller's colour itself, with its gradient stops, so it must stay alive while it is the paint
    // colour.
    paintColour = colour;
}

AM_Colour* AM_Context::tintedColour(const AM_Colour* colour) {
    // The result is one member reused by each call, so a caller must use or copy it before asking
    // again; the source colour is not altered.
    if (colour != nullptr) tintedResult.copyColour(*colour);
    if (tint != nullptr) tintedResult.tint(*tint);
    return &tintedResult;
}

AM_FillTarget AM_Context::fillTarget() {
    // Reached, for example, when fillPolygonWithColour is given null: the fill falls back to
    // ownColour.
    if (paintColour == nullptr) {
        AM_STD::debugPrint("PaintColour is NULL");
        paintColour = &ownColour;
    }
    return AM_FillTarget{reinterpret_cast<Pixel32*>(pixels),
                         width,
                         height,
                         stride,
                         clip,
                         scale,
                         origin,
                         paintColour,
                         blendMode};
}

int32_t AM_Context::fillPolygon(const AM_Point* points, int32_t count, PathShader* shader) {
    if (pixels == nullptr) return 0;
    return AM_Rasteriser::fillRows(fillTarget(), points, count, shader);
}

int32_t AM_Context::fillPolygonScanline(const AM_Point* points, int32_t count) {
    if (pixels == nullptr) return 0;
    return AM_Rasteriser::fillColumns(fillTarget(), points, count);
}

int32_t AM_Context::fillPolygonWithColour(const AM_Point* points, int32_t count, const AM_Colour* colour) {
    const AM_Colour* saved = paintColour;
    paintColour = colour;
    const int32_t result = fillPolygon(points, count, nullptr);
    // Puts the earlier pointer back, whatever fillTarget replaced it with in the meantime.
    paintColour = saved;
    return result;
}

void AM_Context::setClipRect(const AM_Rect* rect) {
    if (rect != nullptr) clip = *rect;
}

void AM_Context::intersectClipRect(const AM_Rect* r) {
    if (r == nullptr) return;
    AM_Rect& c = clip;
    // Rectangles that only touch count as meeting and give a zero width or height through the
    // arithmetic below.
    const bool meets =
        r->x <= c.x + c.width && c.x <= r->x + r->width && r->y <= c.y + c.height && c.y <= r->y + r->height;
    if (!meets) {
        c.width = 0;
        c.height = 0;
        return;
    }
    // The far edges are computed before x and y move, since they depend on the old position. Clip
    // (0, 0, 100, 100) with (80, 90, 50, 50) gives right and bottom 100, then x 80, y 90, width 20
    // and height 10.
    const float right = std::min(r->x + r->width, c.x + c.width);
    const float bottom = std::min(r->y + r->height, c.y + c.height);
    c.x = std::max(c.x, r->x);
    c.y = std::max(c.y, r->y);
    c.width = right - c.x;
    c.height = bottom - c.y;
}

AM_Rect* AM_Context::getClipRect(AM_Rect* out) const {
    if (out != nullptr) *out = clip;
    return out;
}

void AM_Context::pushClip() {
    // Slot 0 belongs to setClipStackBottom, so the first push writes slot 1 and kClipDepth - 1
    // levels fit. Ignored pushes are counted so that their pops can be matched.
    if (clipDepth + 1 >= kClipDepth) {
        AM_STD::debugPrintf("ALERT! clip stack full at depth %d; push ignored", clipDepth);
        ++ignoredPushes;
        return;
    }
    ++clipDepth;
    clipStack[clipDepth] = clip;
}

int32_t AM_Context::popClip() {
    // The pop of an ignored push would restore the record of a level still open, widening the clip of every
    // level below it: the clip stays as narrow as it is instead.
    if (ignoredPushes > 0) {
        --ignoredPushes;
        return clipDepth;
    }
    // At depth 0 this restores the bottom record and the depth stays 0, so surplus pops cannot run
    // below the stack.
    clip = clipStack[clipDepth];
    if (clipDepth > 0) --clipDepth;
    return clipDepth;
}

void AM_Context::setClipStackBottom(const AM_Rect& rect) {
    clipDepth = 0;
    // Must be reset with the depth, or the next pops would be swallowed for pushes that no longer
    // matter.
    ignoredPushes = 0;
    clipStack[0] = rect;
    clip = rect;
}

void AM_Context::clear() {
    // The cast comes first so that the whole product is computed in size_t. The clip is not
    // considered: the full buffer is zeroed.
    if (pixels != nullptr) std::memset(pixels, 0, static_cast<size_t>(height) * stride * 4);
}

void AM_Context::addLight(AM_SceneLight* light) {
    // A null or surplus light is dropped silently and not prepared. Accepted ones are kept as
    // plain pointers that the destructor does not free, so they must outlive their use here.
    if (light == nullptr || lightCount >= kMaxLights) return;
    lights[lightCount++] = light;
    light->prepareForDrawing();
}

AM_SceneLight* AM_Context::getLight(int32_t index) const {
    return index >= 0 && index < lightCount ? lights[index] : nullptr;
}

void AM_Context::addPrimitive(AM_ScenePrimitive* primitive) {
    // The same rule as for lights: when the list is full the primitive is neither stored nor
    // prepared.
    if (primitive == nullptr || primitiveCount >= kMaxPrimitives) return;
    primitives[primitiveCount++] = primitive;
    primitive->prepareForDrawing();
}

AM_ScenePrimitive* AM_Context::getPrimitive(int32_t index) const {
    // Checked against the number added, not the capacity, so slots that were not filled are not
    // handed out.
    return index >= 0 && index < primitiveCount ? primitives[index] : nullptr;
}
