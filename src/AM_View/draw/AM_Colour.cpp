/*
 * Holds straight float RGBA colours, samples gradients made of a colour and its children, and
 * converts to and from bytes, packed words and HSV. Bytes are divided by 255 on the way in and
 * truncated and clamped on the way out; premultiplying happens only when bytes for painting are
 * produced. RGB and HSV are separate sets of members that do not follow each other: call rgbToHsv,
 * then shiftHSV, then hsvToRgb for a shift to show. Walks over the tree go through asColour, which
 * turns a node of another type into null.
 */
#include "AM_View/draw/AM_Colour.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "AM_View/AM_ViewOwner.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

// Only countOwned changes this, and only upwards, so destroying a colour does not lower the number
// used for the next name.
std::atomic<int32_t> colourCount{0};

// The integer part of `scaled`, clamped to a byte; NaN gives 0.
uint8_t truncatedByte(float scaled) {
    // Written as a negated test because each comparison with NaN is false; `scaled <= 0` would let
    // NaN through to the cast.
    if (!(scaled > 0)) return 0;
    return static_cast<uint8_t>(std::min(scaled, 255.0f));
}

float byteToUnit(uint32_t byte) {
    // The mask lets callers pass a word that is merely shifted, with higher bytes still in place.
    return static_cast<float>(byte & 0xFFu) / 255.0f;
}

AM_Colour* asColour(AM_Tree* node) {
    return dynamic_cast<AM_Colour*>(node);
}

} // namespace

// Colours made without an owner are not counted, so the temporary in getGradientBGRA does not
// advance the numbering of names.
AM_Colour::AM_Colour() : AM_GuiObject(nullptr) {
    setName("plain colour");
}

AM_Colour::AM_Colour(uint32_t premultipliedARGB) : AM_GuiObject(nullptr) {
    setPremultipliedARGB32(premultipliedARGB);
}

AM_Colour::AM_Colour(AM_ViewOwner* owner, const char* name) : AM_GuiObject(owner) {
    if (name == nullptr)
        makeUniqueName(owner, "Colour");
    else if (std::strcmp(name, "GRADIENT") == 0)
        makeUniqueName(owner, "Gradient");
    else
        setName(name);
    // Counting comes after naming, so the first owned colour made without a name is "Colour 0".
    countOwned();
}

AM_Colour::AM_Colour(AM_ViewOwner* owner, const char* name, uint32_t rgba) : AM_GuiObject(owner) {
    if (name == nullptr)
        makeUniqueName(owner, "Colour");
    else
        setName(name);
    setRGBA32(rgba);
    countOwned();
}

AM_Colour::AM_Colour(const AM_Colour& source, AM_ViewOwner* owner) : AM_GuiObject(owner) {
    copyColour(source);
    // copyColour takes only the four components, so location and element mark are copied
    // separately. The HSV members stay 0 until rgbToHsv is called on the copy.
    location = source.location;
    element = source.element;
    char copyName[AM_Name32::kCapacity];
    AM_STD::sprintf(copyName, "Copy of %s", source.getName());
    setName(copyName);
    AM_STD::debugPrintf("created %s", getName());
    if (owner != nullptr) countOwned();
    // Each child is copied by this same constructor, so deeper levels follow by recursion and
    // every copy is counted when there is an owner. Children that are not colours are skipped.
    for (AM_Tree* child = source.getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (const AM_Colour* stop = asColour(child)) add(new AM_Colour(*stop, owner));
}

void AM_Colour::countOwned() {
    flags |= kGuiColourBit;
    ++colourCount;
}

int32_t AM_Colour::getColourCount() {
    return colourCount.load();
}

void AM_Colour::makeUniqueName(AM_ViewOwner* owner, const char* base) {
    char candidate[AM_Name32::kCapacity];
    AM_STD::sprintf(candidate, "%s %d", base, colourCount.load());
    // After the first try the numbers restart at 1: with a count of 5 and "Colour 5" taken,
    // "Colour 1" is tried, then "Colour 2", until one is free. Without an owner the first
    // candidate is accepted unchecked.
    for (int32_t n = 1; owner != nullptr && owner->getColour(candidate) != nullptr; ++n) {
        AM_STD::debugPrintf("Colour '%s' already exists!", candidate);
        AM_STD::sprintf(candidate, "%s %d", base, n);
    }
    setName(candidate);
}

void AM_Colour::updateHsvTree() {
    // The loop covers siblings and the recursion covers children, so stack depth grows with the
    // depth of the tree and not with the number of stops. A sibling that is not a colour ends the
    // loop.
    for (AM_Colour* colour = this; colour != nullptr; colour = asColour(colour->getNextSibling())) {
        colour->rgbToHsv();
        if (AM_Colour* child = asColour(colour->getFirstChild())) child->updateHsvTree();
    }
}

void AM_Colour::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageWriteSetup) {
        if (isMutable()) outputColour(static_cast<std::FILE*>(data));
        // The message ends here even when nothing is written, so the base class does not see it.
        return;
    }
    AM_GuiObject::receiveMessage(sender, message, argument, data);
}

int32_t AM_Colour::getNumElements() const {
    return AM_Tree::getNumChildren() + 1;
}

AM_Colour* AM_Colour::getElement(int32_t index) {
    if (index < 0) return nullptr;
    if (index == 0) return this;
    AM_Tree* node = getFirstChild();
    // Children of every type are counted here, so the index follows child order, and a child that
    // is not a colour gives null rather than being stepped over.
    for (int32_t i = 1; node != nullptr && i < index; ++i)
        node = node->getNextSibling();
    return asColour(node);
}

void AM_Colour::copyColour(const AM_Colour& other) {
    red = other.red;
    green = other.green;
    blue = other.blue;
    alpha = other.alpha;
}

void AM_Colour::setPremultipliedARGB32(uint32_t word) {
    red = byteToUnit(word >> 16);
    green = byteToUnit(word >> 8);
    blue = byteToUnit(word);
    alpha = byteToUnit(word >> 24);
    // Needs the alpha set just above: 0x80400000 gives alpha 128/255 and red 64/255, and the
    // division turns red into 0.5.
    unpremultiply();
}

// Stops need not be sorted: every stop is looked at. Of stops at equal locations the lower bound takes
// the first and the upper bound the last, so sampling exactly there gives the later stop.
void AM_Colour::setFromGradient(const AM_Colour& source, float position) {
    const float x = std::max(0.0f, position);
    if (!source.isGradient()) return copyColour(source);
    // Narrows the range 0..1 around x to the nearest stop on each side. With stops at 0, 0.5 and 1
    // and x = 0.25, `lower` stays the source at 0, `upper` becomes the stop at 0.5, the stop at 1
    // is rejected as farther away, and t = 0.25 / 0.5 = 0.5.
    const AM_Colour* lower = &source;
    const AM_Colour* upper = &source;
    float lowerLoc = 0;
    float upperLoc = 1;
    auto consider = [&](const AM_Colour& stop) {
        const float c = stop.location;
        if (x >= c && c > lowerLoc) {
            lower = &stop;
            lowerLoc = c;
        }
        if (c >= x && upperLoc >= c) {
            upper = &stop;
            upperLoc = c;
        }
    };
    consider(source);
    for (AM_Tree* child = source.getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (const AM_Colour* stop = asColour(child)) consider(*stop);
    // A bound still at its starting value whose stop lies elsewhere means no stop was found on
    // that side. Making both ends the same stop gives its flat colour whatever t is: for stops at
    // 0 and 0.4, x = 0.7 yields the stop at 0.4.
    if (upper->location != upperLoc) upper = lower; // no stop at or above x
    if (lower->location != lowerLoc) lower = upper; // no stop at or below x
    const float span = upperLoc - lowerLoc;
    // A span of 0 would divide by zero; 1 picks the upper stop.
    const float t = span == 0 ? 1.0f : (x - lowerLoc) / span;
    // Each line reads and writes a single component, so `source` may be this very colour.
    red = lower->red + (upper->red - lower->red) * t;
    green = lower->green + (upper->green - lower->green) * t;
    blue = lower->blue + (upper->blue - lower->blue) * t;
    alpha = lower->alpha + (upper->alpha - lower->alpha) * t;
}

void AM_Colour::getGradientBGRA(float position, uint8_t out[4]) const {
    AM_Colour sample;
    sample.setFromGradient(*this, position);
    // The alpha stays fractional here, unlike in getPremultipliedBGRA: with alpha 0.5 a component
    // of 0.502 gives 64 (0.502 * 127.5), there 63 (0.502 * 127).
    const float a = sample.alpha * 255.0f;
    out[0] = truncatedByte(sample.blue * a);
    out[1] = truncatedByte(sample.green * a);
    out[2] = truncatedByte(sample.red * a);
    out[3] = truncatedByte(a);
}

void AM_Colour::getPremultipliedBGRA(uint8_t out[4]) const {
    // Read through the virtual getters, so a derived colour that overrides them is painted with
    // its own values. For components up to 1, multiplying by the alpha byte keeps each result no
    // larger than alpha, as premultiplied pixels require.
    const uint8_t a = truncatedByte(getAlpha() * 255.0f);
    out[0] = truncatedByte(getBlue() * a);
    out[1] = truncatedByte(getGreen() * a);
    out[2] = truncatedByte(getRed() * a);
    out[3] = a;
}

void AM_Colour::rgbToHsv() {
    const float max = std::max({red, green, blue});
    const float min = std::min({red, green, blue});
    const float delta = max - min;
    value = max;
    saturation = max > 0 ? delta / max : 0;
    if (delta == 0) {
        hue = 0; // a grey has no hue; with saturation 0 any hue gives the same grey back
        return;
    }
    // The largest component picks the third of the colour circle and the other two give the
    // offset: (1, 0.5, 0) gives h = 0.5, hue 30. With red largest and blue above green h is
    // negative: (1, 0, 0.5) gives -30, moved to 330 below.
    float h;
    if (red >= max)
        h = (green - blue) / delta;
    else if (green >= max)
        h = (blue - red) / delta + 2;
    else
        h = (red - green) / delta + 4;
    hue = h * 60;
    if (hue < 0) hue += 360;
}

void AM_Colour::hsvToRgb() {
    if (saturation < 0) saturation = 0;
    // 360 is the same hue as 0 and would otherwise give sector 6, past the end of the table.
    const float h = (hue >= 360 ? 0 : hue) / 60;
    // Hues below 0 (or not a number) fall into the last sector instead of an undefined conversion.
    const int32_t sector = h >= 0 && h < 6 ? static_cast<int32_t>(h) : 5;
    const float f = h - static_cast<float>(sector);
    const float s = saturation, v = value;
    // p is the lowest component, q falls and t rises across a sector. Hue 30 with saturation and
    // value 1 has sector 0 and f = 0.5, so p = 0 and t = 0.5, giving back (1, 0.5, 0).
    const float p = (1 - s) * v;
    const float q = (1 - s * f) * v;
    const float t = (1 - (1 - f) * s) * v;
    struct Rgb {
        float r, g, b;
    };
    const Rgb sectors[6] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    const Rgb& rgb = sectors[sector];
    red = rgb.r;
    green = rgb.g;
    blue = rgb.b;
}

void AM_Colour::shiftHSV(float deltaHue, float deltaSaturation, float deltaValue) {
    hue += deltaHue;
    // A single turn is corrected: 350 + 30 = 380 becomes 20. Larger overshoots stay outside
    // 0..360, so deltas should not exceed one turn.
    if (hue < 0)
        hue += 360;
    else if (hue >= 360)
        hue -= 360;
    saturation = std::clamp(saturation + deltaSaturation, 0.0f, 1.0f);
    value = std::clamp(value + deltaValue, 0.0f, 1.0f);
}

void AM_Colour::setHSV(float h, float s, float v) {
    hue = h;
    saturation = s;
    value = v;
}

void AM_Colour::tint(const AM_Colour& other) {
    const float otherMagnitude =
        std::sqrt(other.red * other.red + other.green * other.green + other.blue * other.blue);
    const float magnitude = std::sqrt(red * red + green * green + blue * blue);
    // Scales `other` to this colour's vector length, so tinting changes the hue more than the
    // brightness. (0.6, 0, 0) tinted with (0, 1, 0) at alpha 0.5 has k = 0.6 and w = 0.3 and
    // becomes (0.3, 0.3, 0). A black tint has no length to scale, so k is 1 and the colour just
    // darkens.
    const float k = otherMagnitude == 0 ? 1.0f : magnitude / otherMagnitude;
    const float w = other.alpha * k;
    const float r = 1 - other.alpha;
    red = std::min(other.red * w + red * r, 1.0f);
    green = std::min(other.green * w + green * r, 1.0f);
    blue = std::min(other.blue * w + blue * r, 1.0f);
}

void AM_Colour::setRGBA8(int32_t r, int32_t g, int32_t b, int32_t a) {
    // Values outside 0..255 wrap instead of clamping: 256 reads as 0 and -1 as 255.
    red = byteToUnit(static_cast<uint32_t>(r));
    green = byteToUnit(static_cast<uint32_t>(g));
    blue = byteToUnit(static_cast<uint32_t>(b));
    alpha = byteToUnit(static_cast<uint32_t>(a));
}

void AM_Colour::setRGBA32(uint32_t rgba) {
    setRGBA8(static_cast<int32_t>(rgba >> 24), static_cast<int32_t>(rgba >> 16),
             static_cast<int32_t>(rgba >> 8), static_cast<int32_t>(rgba));
}

void AM_Colour::setRGBAFloat(float r, float g, float b, float a) {
    red = r;
    green = g;
    blue = b;
    alpha = a;
}

void AM_Colour::getRGBAFloat(float out[4]) const {
    out[0] = red;
    out[1] = green;
    out[2] = blue;
    out[3] = alpha;
}

void AM_Colour::unpremultiply() {
    if (alpha == 0) return;
    red /= alpha;
    green /= alpha;
    blue /= alpha;
}

// An element takes its next elements along, one after another: a colour of many elements does not nest as
// deep on the stack.
void AM_Colour::multiplyAlpha(float factor) {
    for (AM_Colour* node = this; node != nullptr;
         node = node->element ? asColour(node->getNextSibling()) : nullptr) {
        // An element carries on to its siblings, but a colour that is not one stops after its own
        // children, so scaling a named colour leaves its neighbours alone.
        node->alpha *= factor;
        if (AM_Colour* first = asColour(node->getFirstChild())) first->multiplyAlpha(factor);
    }
}

uint32_t AM_Colour::getRGBA32() const {
    // The casts keep the shifts unsigned; a plain byte would be promoted to int, and a red of 128
    // or more shifted by 24 would reach the sign bit.
    return uint32_t{truncatedByte(red * 255.0f)} << 24 | uint32_t{truncatedByte(green * 255.0f)} << 16 |
           uint32_t{truncatedByte(blue * 255.0f)} << 8 | truncatedByte(alpha * 255.0f);
}

void AM_Colour::outputColour(std::FILE* file) const {
    if (file == nullptr) return;
    char line[256];
    const AM_Tree* parent = getParent();
    // An element is written with its parent's name, which ties it to its gradient, and with its
    // location even when that is 0; other colours leave out a location of 0.
    if (element)
        AM_STD::sprintf(line, "\n\nCOL_ELEMENT name='%s' parent='%s' rgba='%x' location='%.6f'", getName(),
                        parent != nullptr ? parent->getName() : "", getRGBA32(), location);
    else if (location != 0)
        AM_STD::sprintf(line, "\n\nCOLOUR name='%s' rgba='%x' location='%.6f'", getName(), getRGBA32(),
                        location);
    else
        AM_STD::sprintf(line, "\n\nCOLOUR name='%s' rgba='%x'", getName(), getRGBA32());
    std::fputs(line, file);
}

bool AM_Colour::hasTransparency(bool includeNext) const {
    if (alpha < 1) return true;
    if (includeNext)
        if (const AM_Colour* next = asColour(getNextSibling())) return next->hasTransparency(false);
    if (const AM_Colour* first = asColour(getFirstChild())) return first->hasTransparency(false);
    return false;
}
