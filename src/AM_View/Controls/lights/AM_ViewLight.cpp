/*
 * Places a light and answers how much of it reaches a point. Other primitives of the context are
 * tested along the ray from the light; a size of 1 stops at the first one in the way, other sizes
 * fade the brightness by the nearest miss distance. The colour and the softness factor are cached
 * by update, so a change to either shows only after that has run again.
 */
#include "AM_View/Controls/lights/AM_ViewLight.h"

#include <algorithm>
#include <cmath>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/lights/AM_ViewPrimitive.h"
#include "AM_View/draw/AM_Colour.h"

namespace {

const AM_Name32 kLightColourNames[] = {"Light"};

// Keeps the sign: -5 gives -25 and 100 gives 10000, so property steps are fine near the centre and
// coarse far out.
float signedSquare(float v) {
    return v * std::fabs(v);
}

} // namespace

LitVec3 LitVec3::normalised() const {
    const float length = std::sqrt(lengthSquared());
    if (!(length > 0) || !std::isfinite(length)) return {};
    return {x / length, y / length, z / length};
}

AM_ViewLight::AM_ViewLight(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_ViewControl(host, bounds) {
    setNumberedName("ViewLight");
    setup({.guiFlags = kGuiFilterBit, .numColours = 1, .colourNames = kLightColourNames});
}

AM_ViewControl* AM_ViewLight::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_ViewLight(host, *bounds);
}

int32_t AM_ViewLight::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "x", nullptr, &x, -100, 100, 0, 1, 0};
    own[1] = {PropertyType::floatValue, "y", nullptr, &y, -100, 100, 0, 1, 0};
    own[2] = {PropertyType::floatValue, "z", nullptr, &z, -100, 100, 0, 1, 0};
    own[3] = {PropertyType::floatValue, "brightness", nullptr, &brightness, 0, 100, 1, 0.01f, 0};
    own[4] = {PropertyType::floatValue, "fallOff", nullptr, &fallOff, 0, 1, 1, 0.01f, 0};
    own[5] = {PropertyType::floatValue, "specularity", nullptr, &specularity, 0, 1, 1, 0.01f, 0};
    own[6] = {PropertyType::floatValue, "softness", nullptr, &softness, 0, 10, 1, 0.01f, 0};
    own[7] = {PropertyType::floatValue, "size", nullptr, &size, 1, 100, 1, 0.01f, 0};
    return count + 8;
}

void AM_ViewLight::update() {
    const AM_Colour* light = getColour(0);
    if (light == nullptr) light = getControlHost()->getColour("white");
    if (light != nullptr)
        light->getRGBAFloat(colour);
    else
        std::fill(colour, colour + 4, 1.0f);
    // Softness 0 gives 1, softness 1 gives 0.5 and softness 3 gives 0.125.
    softnessFactor = 1 / std::exp2(softness);
}

LitVec3 AM_ViewLight::position() const {
    const AM_Rect& b = getBounds();
    // With bounds 40 wide at 100 and x = -5, the light stands at 100 + 20 - 25 = 95.
    return {b.x + b.width / 2 + signedSquare(x), b.y + b.height / 2 + signedSquare(y), signedSquare(z)};
}

bool AM_ViewLight::illuminateHard(AM_Context& context, const AM_ViewPrimitive* lit, const LitVec3& point,
                                  LitVec3& direction, float& intensity) const {
    const LitVec3 from = position();
    direction = (point - from).normalised();
    // Squared distances are compared, so no root is needed; an occluder behind the point lies
    // beyond reach and casts no shadow on it.
    const float reach = (point - from).lengthSquared();
    intensity = brightness;
    for (int32_t i = 0; i < context.getPrimitiveCount(); ++i) {
        const auto* other = dynamic_cast<const AM_ViewPrimitive*>(context.getPrimitive(i));
        // The lit primitive is left out so that it does not shadow itself.
        if (other == nullptr || other == lit) continue;
        LitVec3 normal;
        LitVec3 hit;
        float distance = 0;
        if (other->intersect(from, direction, normal, hit, distance) &&
            (hit - from).lengthSquared() < reach) {
            intensity = 0;
            return false;
        }
    }
    return intensity != 0;
}

// The nearest signed miss distance of the primitives between the light and the point decides how much of
// the light arrives: deep inside an occluder none, far outside all of it, a band of size^2 between.
bool AM_ViewLight::illuminate(AM_Context& context, const AM_ViewPrimitive* lit, const LitVec3& point,
                              LitVec3& direction, float& intensity) const {
    if (size == 1) return illuminateHard(context, lit, point, direction, intensity);
    const LitVec3 from = position();
    direction = (point - from).normalised();
    const float reach = (point - from).lengthSquared();
    float nearest = 1000;
    float nearestReach = reach;
    bool occluded = false;
    for (int32_t i = 0; i < context.getPrimitiveCount(); ++i) {
        const auto* other = dynamic_cast<const AM_ViewPrimitive*>(context.getPrimitive(i));
        if (other == nullptr || other == lit) continue;
        LitVec3 normal;
        LitVec3 hit;
        float distance = 0;
        // The result is ignored, because a near miss counts as well: intersect fills hit and
        // distance in both cases.
        other->intersect(from, direction, normal, hit, distance);
        const float hitReach = (hit - from).lengthSquared();
        if (hitReach < reach && distance < nearest) {
            nearest = distance;
            nearestReach = hitReach;
            occluded = true;
        }
    }
    const float spread = std::max(1.0f, size) * std::max(1.0f, size);
    intensity = brightness;
    // At size 3 the spread is 9. A miss distance of 1 with the occluder halfway to the point gives
    // 1 / 9 * 4 = 0.44 and so 72 % of the brightness; distance 0 gives half, and -1 after the
    // clamp gives none. The test on nearestReach keeps the division from a zero.
    if (occluded && nearestReach > 0) {
        const float v = std::clamp(nearest / spread * (reach / nearestReach), -1.0f, 1.0f);
        intensity = (v + 1) * brightness * 0.5f;
    }
    return intensity != 0;
}
