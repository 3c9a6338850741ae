#include "AM_View/Controls/lights/AM_View_StandardFilter.h"

#include "AM_View/AM_View_Property.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_GraphicTables.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

const AM_Name32 kStandardFilterColourNames[] = {"Overlay"};

} // namespace

AM_View_StandardFilter::AM_View_StandardFilter(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_View_ImageFilter(host, bounds, "StandardFilter") {
    setup({.guiFlags = kGuiFilterBit, .numColours = 1, .colourNames = kStandardFilterColourNames});
}

AM_ViewControl* AM_View_StandardFilter::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_StandardFilter(host, *bounds);
}

// The default of each record is the value a new control starts with: a property is written only when it
// differs from its default, so a default that differed from the starting value would lose a skin's setting
// equal to that default on the next reading.
int32_t AM_View_StandardFilter::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "alpha", nullptr, &alpha, 0, 1, 1, 0.01f, 0};
    own[1] = {PropertyType::floatValue, "brightness", nullptr, &brightness, -1, 1, 0, 0.01f, 0};
    own[2] = {PropertyType::floatValue, "contrast", nullptr, &contrast, -1, 1, 0, 0.01f, 0};
    own[3] = {PropertyType::floatValue, "gamma", nullptr, &gammaValue, 0, 2, 1, 0.01f, 0};
    own[4] = {PropertyType::floatValue, "noise", nullptr, &noise, 0, 1, 0, 0.01f, 0};
    own[5] = {PropertyType::floatValue, "gauss", nullptr, &gauss, 1, 10, 1, 0.05f, 0};
    own[6] = {PropertyType::floatValue, "hue", nullptr, &hue, -1, 1, 0, 0.01f, 0};
    own[7] = {PropertyType::floatValue, "saturation", nullptr, &saturation, -1, 1, 0, 0.01f, 0};
    own[8] = {PropertyType::floatValue, "value", nullptr, &value, -1, 1, 0, 0.01f, 0};
    own[9] = {PropertyType::integer, "Colour BlendMode", kBlendModeNames, &colourBlendMode, 0, 12, 4, 1, 0};
    return count + 10;
}

// The context's hue/saturation/value shift adds its amounts, so the properties go in as they stand: a
// saturation of 0.2 adds 0.2, and 0 leaves the saturation alone.
void AM_View_StandardFilter::process(AM_Context& region) {
    AM_STD::debugPrint("start standard");
    const float b = inRange(brightness, -1, 1, 0);
    const float c = inRange(contrast, -1, 1, 0);
    const float g = inRange(gammaValue, 0, 2, 1);
    const float radius = inRange(gauss, 1, 10, 1);
    const float grain = inRange(noise, 0, 1, 0);
    const float h = inRange(hue, -1, 1, 0);
    const float s = inRange(saturation, -1, 1, 0);
    const float v = inRange(value, -1, 1, 0);
    if (b != 0 || c != 0) region.brightnessContrast(b, c);
    if (g != 1) region.gamma(g);
    if (radius > 1) region.gaussianBlur(radius);
    if (grain > 0) region.addNoise(grain, getBounds().y * 1000 + getBounds().x);
    if (h != 0 || s != 0 || v != 0) region.adjustHSV(h * 360, s, v);
    if (const AM_Colour* overlay = getColour(0)) {
        const int32_t previous = region.getBlendMode();
        region.setBlendMode(colourBlendMode);
        const float w = static_cast<float>(region.getWidth());
        const float h = static_cast<float>(region.getHeight());
        const AM_Point corners[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        region.fillPolygonWithColour(corners, 4, overlay);
        region.setBlendMode(previous);
    }
    const float opacity = inRange(alpha, 0, 1, 1);
    if (opacity < 1) region.fade(opacity);
    AM_STD::debugPrint("finish standard");
}
