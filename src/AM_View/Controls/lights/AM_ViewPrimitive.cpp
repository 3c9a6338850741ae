/*
 * Draws a ball, box or cylinder by casting one ray per pixel straight down onto it and lighting
 * the point it hits. draw gathers the visible lights and primitives around it into the context,
 * derives geometry and colours from the properties, then renders, which reads both. The same
 * intersect methods serve the shadow rays that AM_ViewLight sends at other primitives, which is
 * why they report a miss distance too. renderLitBall is a separate path: a smoothed ball without
 * shadows, lit by the lights the context already holds.
 */
#include "AM_View/Controls/lights/AM_ViewPrimitive.h"

#include <algorithm>
#include <cmath>

#include "AM_View/AM_View_Property.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_Colour.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

constexpr int32_t kAnyValueTypes[] = {0, 1, 5};
const AM_ViewControl_PortDescription kValuePort{0, "Value", 3, kAnyValueTypes};
const AM_Name32 kPrimitiveColourNames[] = {"Diffuse", "Specular", "Ambient", "Reflection"};
const AM_Name32 kPrimitiveGraphicNames[] = {"Shape", "ReflectionMap"};
constexpr float kRayStart = 1000;
constexpr float kSegment = 4000;
// The box measures no miss distance. These two stand for deep inside and far outside: divided by
// the square of the light's size they still reach the full -1 or 1 up to size 10, so box shadows
// keep a hard edge there.
constexpr float kBoxHit = -100;
constexpr float kBoxMiss = 100;
const LitVec3 kViewRay{0, 0, -1};

// Compared exactly, as the renderer passes kViewRay itself. A light's ray that is exactly (0, 0,
// -1) takes the same short way through box and cylinder.
bool isViewRay(const LitVec3& d) {
    return d.x == 0 && d.y == 0 && d.z == -1;
}

// A colour channel limited to 0..1; a channel that is not a number (from properties no skin should hold)
// counts as 0.
float unit(float channel) {
    return channel >= 0 ? std::min(channel, 1.0f) : 0.0f;
}

uint8_t toByte(float channel) {
    return static_cast<uint8_t>(unit(channel) * 255 + 0.5f);
}

void resolve(const AM_Colour* colour, const float fallback[4], float out[4]) {
    if (colour != nullptr)
        colour->getRGBAFloat(out);
    else
        std::copy(fallback, fallback + 4, out);
}

} // namespace

AM_ViewPrimitive::AM_ViewPrimitive(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("ViewPrimitive");
    setup({.guiFlags = kGuiFilterBit,
           .numPorts = 1,
           .ports = &kValuePort,
           .numColours = 4,
           .colourNames = kPrimitiveColourNames,
           .numGraphics = 2,
           .graphicNames = kPrimitiveGraphicNames});
}

AM_ViewControl* AM_ViewPrimitive::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_ViewPrimitive(host, *bounds);
}

// The default of each record is the value a new control starts with: a property is written only when it
// differs from its default, so a default that differed from the starting value would lose a skin's setting
// equal to that default on the next reading.
int32_t AM_ViewPrimitive::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "specular", nullptr, &specular, 0, 100, 5, 1, 0};
    own[1] = {PropertyType::floatValue, "specDepth", nullptr, &specDepth, 0, 1, 0.3f, 0.01f, 0};
    own[2] = {PropertyType::floatValue, "ambient", nullptr, &ambient, 0, 1, 0.1f, 0.01f, 0};
    own[3] = {PropertyType::floatValue, "diffuse", nullptr, &diffuse, 0, 1, 0.6f, 0.01f, 0};
    own[4] = {PropertyType::floatValue, "reflection", nullptr, &reflection, 0, 1, 0.1f, 0.01f, 0};
    own[5] = {PropertyType::integer, "baseShape", nullptr, &baseShape, 0, 3, 1, 1, 0};
    own[6] = {PropertyType::integer, "capStyle", nullptr, &capStyle, 0, 2, 2, 1, 0};
    own[7] = {PropertyType::floatValue, "radius", nullptr, &radius, 0.2f, 10, 0.5f, 0.1f, 0};
    own[8] = {PropertyType::floatValue, "bevel", nullptr, &bevel, 0, 1, 0, 0.01f, 0};
    own[9] = {PropertyType::floatValue, "extrusion", nullptr, &extrusion, 0, 100, 10, 1, 0};
    own[10] = {PropertyType::floatValue, "extent1", nullptr, &extent1, 0.1f, 1, 0.5f, 0.01f, 0};
    own[11] = {PropertyType::floatValue, "extent2", nullptr, &extent2, 0.1f, 1, 0.4f, 0.01f, 0};
    own[12] = {PropertyType::boolean, "parent bounds", nullptr, &parentBounds, 0, 1, 0, 1, 0};
    own[13] = {PropertyType::floatValue,
               "anisotropy_density",
               nullptr,
               &anisotropyDensity,
               0.1f,
               4,
               0.01f,
               0.01f,
               0};
    own[14] = {PropertyType::floatValue, "anisotropy_height", nullptr, &anisotropyHeight, 0, 2, 2, 0.01f, 0};
    return count + 15;
}

bool AM_ViewPrimitive::performMenuCommand(int32_t point, int32_t tag, int32_t menu,
                                          const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const bool isItem = (entry->value & 0xFFFF) == 5;
    if (tag == 0 && isItem && entry->value >= 0x320000) return true;
    if (tag == 2147483647 && isItem) return true;
    return AM_ViewControl::performMenuCommand(point, tag, menu, entry);
}

// Derives what the intersect methods and shade read, so it must follow a change of bounds or
// properties; shadow rays read the same fields of other primitives. The extents are fractions to
// each side of the centre: at width 100, extent1 0.5 spans the whole width and 0.4 leaves 10
// pixels free at each side. Bevel 0.5 then gives a bevelWidth of 10.
void AM_ViewPrimitive::update() {
    const AM_Rect& b = getBounds();
    centre = {b.x + b.width / 2, b.y + b.height / 2, extrusion};
    x0 = centre.x - extent1 * b.width;
    x1 = centre.x + extent1 * b.width;
    y0 = centre.y - extent2 * b.height;
    y1 = centre.y + extent2 * b.height;
    z0 = 0;
    z1 = extrusion;
    bevelWidth = 0.2f * b.width * bevel;
    specularPower = (0.4f * specular) * (0.4f * specular);
    static constexpr float kWhite[4] = {1, 1, 1, 1};
    const AM_Colour* diffuseSlot = getColour(0);
    if (diffuseSlot == nullptr) diffuseSlot = getControlHost()->getColour("white");
    // The diffuse colour comes first because it is the fallback of the other three.
    resolve(diffuseSlot, kWhite, diffuseColour);
    resolve(getColour(1), diffuseColour, specularColour);
    resolve(getColour(2), diffuseColour, ambientColour);
    resolve(getColour(3), diffuseColour, reflectionColour);
}

// Shapes the normal of the top by capStyle. Style 0 leans towards the middle like the inside of a
// bowl: with r = 50, a point 30 to the right gives (-30, 0, 40), normalised (-0.6, 0, 0.8); beyond
// r the top is flat. Style 1 makes rings, as the tilt follows the sine of the distance from the
// middle. Other styles are flat.
LitVec3 AM_ViewPrimitive::surfaceNormal(const LitVec3& point, const LitVec3& middle) const {
    const LitVec3 d = middle - point;
    const float planar = d.x * d.x + d.y * d.y;
    if (capStyle == 0) {
        const float r = radius * getBounds().width;
        if (r * r < planar) return {0, 0, 1};
        return LitVec3{d.x, d.y, std::sqrt(r * r - planar)}.normalised();
    }
    if (capStyle == 1) {
        const float r = std::sqrt(planar);
        if (r <= 0) return {0, 0, 1};
        const float t = anisotropyDensity * r;
        const LitVec3 n =
            LitVec3{std::sin(t) * d.x / r, std::sin(t) * d.y / r, anisotropyHeight * (std::cos(t) + 1)}
                .normalised();
        // Where the cosine is -1 the sine is 0 as well, so the vector can vanish; it then counts
        // as flat.
        return n.lengthSquared() > 0 ? n : LitVec3{0, 0, 1};
    }
    return {0, 0, 1};
}

// Finds where the ray passes closest to the centre and steps back from there to the surface, which
// needs a direction of unit length. With r = 50 and a ray passing 30 from the centre, the distance
// is -20 and the step back 40. On a miss the closest point is returned and the normal is left
// alone.
bool AM_ViewPrimitive::intersectSphere(const LitVec3& origin, const LitVec3& direction, LitVec3& normal,
                                       LitVec3& point, float& distance) const {
    const float r = radius * getBounds().width;
    const float dd = direction.lengthSquared();
    // A zero direction, which a light standing on the point produces, leaves t at 0 instead of
    // dividing by zero.
    const float t = dd > 0 ? (centre - origin).dot(direction) / dd : 0;
    const LitVec3 closest = origin + direction * t;
    const float apart = (centre - closest).lengthSquared();
    distance = std::sqrt(apart) - r;
    if (apart > r * r) {
        point = closest;
        return false;
    }
    point = closest - direction * std::sqrt(r * r - apart);
    normal = (point - centre).normalised();
    if (normal.lengthSquared() == 0) normal = {0, 0, 1};
    return true;
}

// A view ray needs only x and y and meets the top face z1; other rays are tested against the six
// faces.
bool AM_ViewPrimitive::intersectBox(const LitVec3& origin, const LitVec3& direction, LitVec3& normal,
                                    LitVec3& point, float& distance) const {
    if (isViewRay(direction)) {
        if (!(origin.x > x0 && origin.x < x1 && origin.y > y0 && origin.y < y1)) {
            distance = kBoxMiss;
            point = origin + direction * kSegment;
            return false;
        }
        point = {origin.x, origin.y, z1};
        distance = kBoxHit;
        normal = surfaceNormal(point, centre);
        const float edges[4] = {point.x - x0, x1 - point.x, point.y - y0, y1 - point.y};
        // Within bevelWidth of an edge the normal turns outwards: on a flat cap with width 10, a
        // point 2 pixels from the left edge has ratio 0.2 and starts as (-0.8, 0, 0.2) before it
        // is normalised. At ratio 1 it would meet the upright normal of the flat part. In a corner
        // z is multiplied by both ratios, so both edges have their share.
        if (bevelWidth > 0) {
            if (edges[0] < bevelWidth || edges[1] < bevelWidth) {
                const bool left = edges[0] < bevelWidth;
                const float ratio = (left ? edges[0] : edges[1]) / bevelWidth;
                normal.x = left ? ratio - 1 : 1 - ratio;
                normal.z = ratio;
            }
            if (edges[2] < bevelWidth || edges[3] < bevelWidth) {
                const bool top = edges[2] < bevelWidth;
                const float ratio = (top ? edges[2] : edges[3]) / bevelWidth;
                normal.y = top ? ratio - 1 : 1 - ratio;
                normal.z *= ratio;
            }
        }
        if (normal.z != 1) {
            const LitVec3 unit = normal.normalised();
            normal = unit.lengthSquared() > 0 ? unit : LitVec3{0, 0, 1};
        }
        return true;
    }
    const LitVec3 end = origin + direction * kSegment;
    distance = kBoxMiss;
    point = end;
    // An origin inside the box is a hit at once: from there the ray crosses faces outwards, and
    // the loop below looks only for entries.
    if (origin.x >= x0 && origin.x <= x1 && origin.y >= y0 && origin.y <= y1 && origin.z >= z0 &&
        origin.z <= z1) {
        point = origin;
        normal = {0, 0, 1};
        distance = kBoxHit;
        return true;
    }
    // Each face: its axis, its plane, its outward sign.
    struct Face {
        int32_t axis;
        float plane;
        float outward;
    };
    const Face faces[6] = {{0, x0, -1}, {0, x1, 1}, {1, y0, -1}, {1, y1, 1}, {2, z0, -1}, {2, z1, 1}};
    const float lo[3] = {x0, y0, z0};
    const float hi[3] = {x1, y1, z1};
    const float from[3] = {origin.x, origin.y, origin.z};
    const float step[3] = {direction.x, direction.y, direction.z};
    // A value above 1 means no face yet, as valid fractions end at 1.
    float best = 2;
    for (const Face& face : faces) {
        const int32_t a = face.axis;
        // Entry only: the segment must cross the plane moving inwards.
        if (step[a] * face.outward >= 0) continue;
        // step[a] is not 0 here, since the test above has skipped that case. From x = 100 towards
        // x0 = 300 with a step of 1, t is 200 / 4000 = 0.05.
        const float t = (face.plane - from[a]) / (step[a] * kSegment);
        if (!(t >= 0 && t <= 1) || t >= best) continue;
        bool inside = true;
        for (int32_t other = 0; other < 3; ++other) {
            if (other == a) continue;
            const float v = from[other] + step[other] * kSegment * t;
            inside = inside && v >= lo[other] && v <= hi[other];
        }
        if (!inside) continue;
        best = t;
        normal = {a == 0 ? face.outward : 0, a == 1 ? face.outward : 0, a == 2 ? face.outward : 0};
    }
    if (best > 1) return false;
    point = origin + direction * (kSegment * best);
    distance = kBoxHit;
    return true;
}

bool AM_ViewPrimitive::intersectCylinder(const LitVec3& origin, const LitVec3& direction, LitVec3& normal,
                                         LitVec3& point, float& distance) const {
    // The radius comes from the width alone: extent2 0.4 at width 100 gives 40.
    const float rc = extent2 * getBounds().width;
    if (isViewRay(direction)) {
        const float dx = origin.x - centre.x;
        const float dy = origin.y - centre.y;
        distance = std::sqrt(dx * dx + dy * dy) - rc;
        if (distance > 0) {
            point = {origin.x, origin.y, 0};
            return false;
        }
        point = {origin.x, origin.y, extrusion};
        normal = surfaceNormal(point, centre);
        return true;
    }
    // The miss distance: how far the ray passes from the axis, less the radius.
    const float px = origin.x - centre.x;
    const float py = origin.y - centre.y;
    const float planar = direction.x * direction.x + direction.y * direction.y;
    const float tClosest = planar > 0 ? -(px * direction.x + py * direction.y) / planar : 0;
    const LitVec3 closest = origin + direction * tClosest;
    distance = std::hypot(closest.x - centre.x, closest.y - centre.y) - rc;
    point = closest;
    float best = -1;
    LitVec3 bestNormal;
    // Keeps the nearest candidate that is not behind the origin; best stays at -1 until there is
    // one.
    const auto consider = [&](float t, const LitVec3& n) {
        if (t >= 0 && (best < 0 || t < best)) {
            best = t;
            bestNormal = n;
        }
    };
    if (planar > 0) {
        const float b = px * direction.x + py * direction.y;
        const float c = px * px + py * py - rc * rc;
        const float disc = b * b - planar * c;
        if (disc >= 0) {
            // Only the smaller root, where the ray enters; from an origin inside the cylinder it
            // is negative and is dropped by consider.
            const float t = (-b - std::sqrt(disc)) / planar;
            const LitVec3 at = origin + direction * t;
            // The quadratic describes an endless tube, so the wall counts only between z 0 and
            // extrusion.
            if (at.z >= 0 && at.z <= extrusion)
                consider(t, LitVec3{at.x - centre.x, at.y - centre.y, 0}.normalised());
        }
    }
    if (direction.z != 0) {
        const float caps[2] = {extrusion, 0};
        for (const float z : caps) {
            const float t = (z - origin.z) / direction.z;
            const LitVec3 at = origin + direction * t;
            if (std::hypot(at.x - centre.x, at.y - centre.y) <= rc)
                consider(t, LitVec3{0, 0, z > 0 ? 1.0f : -1.0f});
        }
    }
    if (best < 0) return false;
    point = origin + direction * best;
    normal = bestNormal;
    // A hit ends at -1 or below, so -12 becomes -13. A ray that misses can still have a negative
    // distance, when its line passes near the axis above or below the body.
    distance = std::min(distance, 0.0f) - 1;
    return true;
}

// Sets point and distance on a hit and on a miss, but normal only on a hit. A baseShape other than
// kCylinder and kBox is treated as a sphere.
bool AM_ViewPrimitive::intersect(const LitVec3& origin, const LitVec3& direction, LitVec3& normal,
                                 LitVec3& point, float& distance) const {
    if (baseShape == kCylinder) return intersectCylinder(origin, direction, normal, point, distance);
    if (baseShape == kBox) return intersectBox(origin, direction, normal, point, distance);
    return intersectSphere(origin, direction, normal, point, distance);
}

// Starts with the ambient light and adds a diffuse and a specular part for each light that reaches
// the point. view and toPoint both run towards the surface, the normal away from it, hence the
// minus signs. The sums may pass 1; toByte limits them at the end.
void AM_ViewPrimitive::shade(float rgb[3], AM_Context& context, const LitVec3& view, const LitVec3& point,
                             const LitVec3& normal) const {
    for (int32_t c = 0; c < 3; ++c)
        rgb[c] = ambientColour[c] * ambient;
    for (int32_t i = 0; i < context.getLightCount(); ++i) {
        const auto* light = dynamic_cast<const AM_ViewLight*>(context.getLight(i));
        if (light == nullptr) continue;
        LitVec3 toPoint;
        float intensity = 0;
        if (!light->illuminate(context, this, point, toPoint, intensity)) continue;
        const float* lc = light->getLightColour();
        const float n = -normal.dot(toPoint) * diffuse * diffuseColour[3];
        if (n > 0)
            for (int32_t c = 0; c < 3; ++c)
                rgb[c] += lc[c] * diffuseColour[c] * (diffuse * n * lc[3] * intensity);
        const LitVec3 halfway = (view + toPoint).normalised();
        const float s = -normal.dot(halfway);
        if (s > 0) {
            // With softness 1 and specular 5 the exponent is 0.5 * 4 = 2; a softer light lowers it
            // and widens the highlight.
            const float highlight = specularColour[3] * light->getSpecularity() *
                                    std::pow(s, light->getSoftnessFactor() * specularPower) * lc[3] *
                                    intensity;
            for (int32_t c = 0; c < 3; ++c)
                rgb[c] += lc[c] * specularColour[c] * highlight;
        }
    }
}

// The lists are cleared first, since the context may still hold the scene of a primitive drawn
// before. This primitive enters the list as well when it is visible; the shadow test recognises it
// by its pointer and skips it.
void AM_ViewPrimitive::collectScene(AM_Context& context) {
    context.clearLights();
    context.clearPrimitives();
    const AM_ViewControl* parent = getParentControl();
    for (AM_ViewControl* c = parent != nullptr ? parent->getFirstChildControl() : this; c != nullptr;
         c = c->getNextSiblingControl()) {
        if (!c->isVisible(true)) continue;
        if (auto* light = dynamic_cast<AM_ViewLight*>(c)) context.addLight(light);
        if (auto* primitive = dynamic_cast<AM_ViewPrimitive*>(c)) context.addPrimitive(primitive);
        if (parent == nullptr) break;
    }
}

void AM_ViewPrimitive::draw(AM_Context* context) {
    if (context == nullptr) return;
    collectScene(*context);
    update();
    render(*context);
}

// Only the pixels inside the clip are cast: the rest may not change anyway.
void AM_ViewPrimitive::render(AM_Context& context) {
    Pixel32* pixels = context.getPixel32();
    if (pixels == nullptr) {
        AM_STD::debugPrint("but not offscreen...");
        return;
    }
    AM_Rect clip;
    context.getClipRect(&clip);
    const float s = context.getScale() > 0 ? context.getScale() : 1;
    const vec2 o = context.getOrigin();
    // Limits to 0..limit before the conversion, as a float outside the range of int32_t must not
    // be cast; a NaN gives 0.
    const auto device = [](float v, int32_t limit) {
        if (!(v > 0)) return 0;
        return v >= static_cast<float>(limit) ? limit : static_cast<int32_t>(std::floor(v));
    };
    const int32_t i0 = device(clip.x * s + o.x, context.getWidth());
    // Rounded up because i1 is exclusive: a right edge at 30.6 gives 31, so pixel 30 is still
    // cast.
    const int32_t i1 = device(std::ceil((clip.x + clip.width) * s + o.x), context.getWidth());
    const int32_t j0 = device(clip.y * s + o.y, context.getHeight());
    const int32_t j1 = device(std::ceil((clip.y + clip.height) * s + o.y), context.getHeight());
    const int32_t stride = context.getStride();
    for (int32_t j = j0; j < j1; ++j)
        for (int32_t i = i0; i < i1; ++i) {
            // Undoes the scaling above: with an origin of 10 and a scale of 2, pixel 30 is x = 10.
            const LitVec3 origin{(static_cast<float>(i) - o.x) / s, (static_cast<float>(j) - o.y) / s,
                                 kRayStart};
            LitVec3 normal;
            LitVec3 point;
            float distance = 0;
            if (!intersect(origin, kViewRay, normal, point, distance)) continue;
            float rgb[3];
            shade(rgb, context, kViewRay, point, normal);
            // Stored as blue, green, red, alpha. A hit overwrites its pixel as opaque; a missed
            // one keeps what was there.
            pixels[static_cast<size_t>(j) * stride + i] = {toByte(rgb[2]), toByte(rgb[1]), toByte(rgb[0]),
                                                           255};
        }
    ++renderCount;
}

// cx, cy and r are measured in buffer pixels: the context's scale and origin are not applied. A
// radius that is not positive, or a non-finite value, draws nothing.
void AM_ViewPrimitive::renderLitBall(AM_Context& context, float cx, float cy, float r) {
    Pixel32* pixels = context.getPixel32();
    if (pixels == nullptr) {
        AM_STD::debugPrint("but not offscreen...");
        return;
    }
    if (!(r > 0) || !std::isfinite(r) || !std::isfinite(cx) || !std::isfinite(cy)) return;
    struct BallLight {
        LitVec3 direction;
        float intensity;
        float colour[3];
    };
    BallLight lights[AM_Context::kMaxLights];
    int32_t count = 0;
    for (int32_t k = 0; k < context.getLightCount() && count < AM_Context::kMaxLights; ++k) {
        const auto* light = dynamic_cast<const AM_ViewLight*>(context.getLight(k));
        if (light == nullptr) continue;
        // Cubes keep the sign, so -5 gives -125. Unlike position, this takes no account of the
        // light's bounds, and one direction serves the whole ball.
        const float lx = light->x * light->x * light->x;
        const float ly = light->y * light->y * light->y;
        const float lz = light->z * light->z * light->z;
        const float* lc = light->getLightColour();
        BallLight& b = lights[count++];
        b.direction = LitVec3{lx - cx, ly - cy, lz}.normalised();
        b.intensity = lc[3] * light->brightness;
        std::copy(lc, lc + 3, b.colour);
        AM_STD::debugPrintf("light %d %f %f %f x %f", k, static_cast<double>(b.direction.x),
                            static_cast<double>(b.direction.y), static_cast<double>(b.direction.z),
                            static_cast<double>(b.intensity));
    }
    // The slots as they stand: an empty one is a new colour's initial value.
    float diffuseSlot[4];
    float specularSlot[4];
    float ambientSlot[4];
    const AM_Colour blank;
    (getColour(0) != nullptr ? *getColour(0) : blank).getRGBAFloat(diffuseSlot);
    (getColour(1) != nullptr ? *getColour(1) : blank).getRGBAFloat(specularSlot);
    (getColour(2) != nullptr ? *getColour(2) : blank).getRGBAFloat(ambientSlot);
    const float power = (0.4f * specular) * (0.4f * specular);
    const int32_t w = context.getWidth();
    const int32_t h = context.getHeight();
    const int32_t stride = context.getStride();
    // The pixels within r + 1 of the centre, limited to the buffer before any conversion to integers.
    const auto column = [](float v, int32_t last) {
        return static_cast<int32_t>(std::clamp(v, 0.0f, static_cast<float>(last)));
    };
    if (cx + r + 1 < 0 || cy + r + 1 < 0 || cx - r - 1 > static_cast<float>(w) ||
        cy - r - 1 > static_cast<float>(h))
        return;
    // The last column and row are included, hence <= in the loops, unlike in render.
    const int32_t i0 = column(std::floor(cx - r - 1), w - 1);
    const int32_t i1 = column(std::ceil(cx + r + 1), w - 1);
    const int32_t j0 = column(std::floor(cy - r - 1), h - 1);
    const int32_t j1 = column(std::ceil(cy + r + 1), h - 1);
    constexpr float kOffsets[2] = {0, 0.5f};
    for (int32_t j = j0; j <= j1; ++j)
        for (int32_t i = i0; i <= i1; ++i) {
            const float fi = static_cast<float>(i);
            const float fj = static_cast<float>(j);
            // No sample is lost: the farthest one lies 0.71 from the pixel's corner, less than the
            // margin of 1.
            if ((fi - cx) * (fi - cx) + (fj - cy) * (fj - cy) > (r + 1) * (r + 1)) continue;
            int32_t hits = 0;
            float diffuseSum[3] = {0, 0, 0};
            float specularSum = 0;
            for (const float oy : kOffsets)
                for (const float ox : kOffsets) {
                    const float sx = fi + ox;
                    const float sy = fj + oy;
                    const float q2 = (sx - cx) * (sx - cx) + (sy - cy) * (sy - cy);
                    if (q2 > r * r) continue;
                    ++hits;
                    // The root is never taken of a negative number, as samples outside the circle
                    // were skipped. The vector runs from the surface to the ball's centre.
                    const LitVec3 n = LitVec3{cx - sx, cy - sy, -std::sqrt(r * r - q2)}.normalised();
                    for (int32_t k = 0; k < count; ++k) {
                        const BallLight& b = lights[k];
                        const float lambert = std::max(0.0f, b.direction.dot(n));
                        for (int32_t c = 0; c < 3; ++c)
                            diffuseSum[c] += b.colour[c] * b.intensity * lambert;
                        const LitVec3 half =
                            LitVec3{b.direction.x, b.direction.y, b.direction.z - 1}.normalised();
                        specularSum += b.intensity * std::pow(std::clamp(half.dot(n), 0.0f, 1.0f), power);
                    }
                }
            if (hits == 0) continue;
            // One to four hits give 63, 127, 191 and 255.
            const int32_t coverage = hits * 255 / 4;
            const float k = static_cast<float>(hits);
            uint8_t source[3];
            for (int32_t c = 0; c < 3; ++c) {
                // The sums are averaged over the hits alone; the part of the pixel outside the
                // ball comes in only through coverage.
                const float v = specularSlot[c] * (specDepth * specularSum / k) +
                                diffuseSlot[c] * (diffuse * diffuseSum[c] / k) + ambientSlot[c] * ambient;
                // Multiplied by coverage already, as `over` expects: 0.5 at coverage 127 gives 63.
                source[c] = static_cast<uint8_t>(unit(v) * static_cast<float>(coverage));
            }
            Pixel32& p = pixels[static_cast<size_t>(j) * stride + i];
            const int32_t keep = 255 - coverage;
            const auto over = [keep](uint8_t src, uint8_t dst) {
                // With source 63, coverage 127 and an old value of 200, keep is 128 and the sum is
                // 63 + (25727 >> 8) = 163. At full coverage the old value adds nothing.
                return static_cast<uint8_t>(std::min(255, src + ((dst * keep + 127) >> 8)));
            };
            p = {over(source[2], p.blue), over(source[1], p.green), over(source[0], p.red),
                 over(static_cast<uint8_t>(coverage), p.alpha)};
        }
}
