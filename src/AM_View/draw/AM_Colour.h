#pragma once

#include <cstdint>
#include <cstdio>

#include "AM_View/AM_GuiObject.h"

class AM_ViewOwner;

// Message asking an object to write its setup-script lines; the data is the open text file (std::FILE*).
constexpr int32_t kMessageWriteSetup = 39;

// The one colour type of the editor: a straight (not premultiplied) RGBA colour in floating point that is
// a gradient when it has children. The stops of a gradient are the colour itself (element 0, at its own
// location) followed by its children in sibling order; the colour owns and destroys its children.
// Named colours belong to the view manager, which finds them by name; controls ask them for premultiplied
// bytes when they paint. Conversions to bytes truncate (c * 255 cut to its integer part) and clamp to
// 0..255, so components outside 0..1 never wrap around.
// [GUI thread] for every operation.
class AM_Colour : public AM_GuiObject {
public:
    // No owner, named "plain colour": opaque black at location 0.
    AM_Colour();
    // No owner, no name: from a premultiplied word 0xAARRGGBB, un-premultiplied.
    explicit AM_Colour(uint32_t premultipliedARGB);
    // Owned by `owner`, opaque black. A null name gives a unique "Colour N" name, the name "GRADIENT" a
    // unique "Gradient N" name; any other name is copied (at most 31 characters).
    AM_Colour(AM_ViewOwner* owner, const char* name);
    // Owned by `owner`, from a straight word 0xRRGGBBAA; a null name gives a unique "Colour N" name.
    AM_Colour(AM_ViewOwner* owner, const char* name, uint32_t rgba);
    // A copy of `source` (components, location, element mark) named "Copy of <name>", owned by `owner`;
    // a gradient's elements are copied the same way, in order. Logs "created <name>".
    AM_Colour(const AM_Colour& source, AM_ViewOwner* owner);

    // Names this colour "<base> N", starting with N = the process-wide colour count; while `owner` already
    // holds a colour of that name it logs "Colour '<name>' already exists!" and tries N = 1, 2, 3 ...
    void makeUniqueName(AM_ViewOwner* owner, const char* base);

    // Converts this colour, its following siblings and every descendant of each to HSV, depth first.
    void updateHsvTree();

    // Answers host closing and report-to as every object does, and writes the setup line on message 39
    // when the colour is mutable.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;

    virtual bool isGradient() const { return getFirstChild() != nullptr; }
    virtual int32_t getNumElements() const;
    // Element 0 is this colour, element i >= 1 the i-th child; null past the end or below 0.
    virtual AM_Colour* getElement(int32_t index);

    virtual void copyColour(const AM_Colour& other);
    // From a premultiplied word 0xAARRGGBB, un-premultiplied.
    virtual void setPremultipliedARGB32(uint32_t word);
    // This colour's components become those of `source` sampled at `position` (0..1; below 0 reads as 0).
    virtual void setFromGradient(const AM_Colour& source, float position);
    virtual void setLocation(float newLocation) { location = newLocation; }
    virtual float getLocation() const { return location; }
    // Premultiplied bytes blue, green, red, alpha of this colour sampled at `position`, multiplied by the
    // untruncated alpha * 255.
    virtual void getGradientBGRA(float position, uint8_t out[4]) const;
    // Premultiplied bytes blue, green, red, alpha of this colour's own components, multiplied by the
    // truncated alpha byte: (1, 0.5, 0, alpha 0.5) gives 0, 63, 127, 127.
    virtual void getPremultipliedBGRA(uint8_t out[4]) const;

    // RGB to the HSV members (hue in degrees 0..360); a grey gets hue 0 and saturation 0.
    virtual void rgbToHsv();
    // The HSV members to RGB; alpha is unchanged. A negative saturation is stored as 0 first.
    virtual void hsvToRgb();
    // Adds to the HSV members: hue wraps once into 0..360, saturation and value are clamped to 0..1.
    virtual void shiftHSV(float deltaHue, float deltaSaturation, float deltaValue);
    // Mixes the colour towards `other` by other's alpha at this colour's brightness; alpha is unchanged.
    virtual void tint(const AM_Colour& other);

    // Each argument's low byte divided by 255.
    virtual void setRGBA8(int32_t r, int32_t g, int32_t b, int32_t a);
    // From a straight word 0xRRGGBBAA.
    virtual void setRGBA32(uint32_t rgba);
    virtual void setRGBAFloat(float r, float g, float b, float a);
    virtual void getRGBAFloat(float out[4]) const;
    // Divides red, green and blue by alpha; a colour with alpha 0 is left as it is.
    virtual void unpremultiply();
    // Scales the alpha of a gradient and of all its elements once each.
    virtual void multiplyAlpha(float factor);
    // Writes the colour's COLOUR or COL_ELEMENT setup line; nothing for a null file.
    virtual void outputColour(std::FILE* file) const;
    // True when alpha < 1; else asks the next sibling (when `includeNext`) or else the first element.
    virtual bool hasTransparency(bool includeNext) const;

    virtual float getRed() const { return red; }
    virtual float getGreen() const { return green; }
    virtual float getBlue() const { return blue; }
    virtual float getAlpha() const { return alpha; }

    float getHue() const { return hue; }
    float getSaturation() const { return saturation; }
    float getValue() const { return value; }
    void setHSV(float h, float s, float v);
    bool isElement() const { return element; }
    void setIsElement(bool isElement) { element = isElement; }

    // The straight word 0xRRGGBBAA of the components (each truncated from c * 255, clamped).
    uint32_t getRGBA32() const;
    // The process-wide count of colours made with an owner; new names are numbered from it.
    static int32_t getColourCount();

private:
    void countOwned();

    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;
    float hue = 0;
    float saturation = 0;
    float value = 0;
    float location = 0;
    bool element = false;
};
