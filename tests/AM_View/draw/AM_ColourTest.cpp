/*
 * Checks colour conversion, gradient sampling, HSV editing, naming, copying and the text form of a
 * colour. A colour doubles as a gradient: it is itself the stop at position 0, and add() attaches
 * further colours with their own locations. RGB and HSV values are stored side by side and
 * converted on request, so a test has to call the conversion between writing one and reading the
 * other. Automatic names depend on a running count of colours and on what the owner's getColour()
 * finds, so expected names are computed from the current count where they depend on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_Colour.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// The view manager's side of colour naming: a table of colours by name.
class ColourTable : public AM_ViewOwner {
public:
    int32_t nextUniqueId() override { return ++lastId; }
    // The constructors consult this lookup to see whether a name is taken. Tests enter colours by
    // hand, and the table holds plain pointers without owning them. The name must not be null,
    // since it is turned into a std::string for the search.
    AM_Colour* getColour(const char* name) override {
        auto found = colours.find(name);
        return found == colours.end() ? nullptr : found->second;
    }
    std::map<std::string, AM_Colour*> colours;
    int32_t lastId = 0;
};

// Prints the bytes in memory order, which for the BGRA getters means blue, green, red, alpha.
std::string bytes(const uint8_t b[4]) {
    return std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + " " +
           std::to_string(b[3]);
}

std::string written(const AM_Colour& colour) {
    TempFolder folder;
    const auto path = folder / "colour.txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    colour.outputColour(file);
    // Closing flushes the buffered text; reading the file before that could return nothing. The
    // read below takes at most 512 bytes, so longer output would be cut.
    std::fclose(file);
    std::string text(512, '\0');
    file = std::fopen(path.c_str(), "r");
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

// Builds a gradient stop on the heap for add(). The tests do not delete it after handing it over.
AM_Colour* stop(const char* name, float r, float g, float b, float a, float location) {
    auto* colour = new AM_Colour();
    colour->setName(name);
    colour->setRGBAFloat(r, g, b, a);
    colour->setLocation(location);
    colour->setIsElement(true);
    return colour;
}

TEST(AM_Colour, PremultipliedBytesTruncate) {
    AM_Colour colour;
    colour.setRGBAFloat(1, 0.5f, 0, 0.5f);
    uint8_t out[4];
    colour.getPremultipliedBGRA(out);
    // Alpha 0.5 * 255 = 127.5 becomes 127, and the colours are multiplied by that byte: green 0.5
    // * 127 = 63.5 becomes 63.
    EXPECT_EQ(bytes(out), "0 63 127 127");
    colour.setRGBAFloat(1, 0.7f, 0, 0.5f);
    colour.getPremultipliedBGRA(out);
    EXPECT_EQ(out[1], 88) << "0.7 * 127 (the truncated alpha byte)";
    // The two getters differ in when they truncate, so the same colour can come out one step
    // apart. Swapping one for the other would shift the drawn values.
    colour.getGradientBGRA(0.3f, out);
    EXPECT_EQ(out[1], 89) << "0.7 * 127.5 (the untruncated alpha)";
}

TEST(AM_Colour, BytesOfOutOfRangeComponentsAreClampedNotWrapped) {
    AM_Colour colour;
    // Covers too high, negative, not a number and too opaque in one colour. Converting such floats
    // straight to a byte is undefined in C++, so the clamp must come first, and NaN has to end up
    // as 0.
    colour.setRGBAFloat(2.0f, -1.0f, std::nanf(""), 1.5f);
    uint8_t out[4];
    colour.getPremultipliedBGRA(out);
    EXPECT_EQ(bytes(out), "0 0 255 255");
    colour.getGradientBGRA(0, out);
    EXPECT_EQ(bytes(out), "0 0 255 255");
    EXPECT_EQ(colour.getRGBA32(), 0xFF0000FFu);
}

TEST(AM_Colour, GradientSampling) {
    AM_Colour sky;
    sky.setRGBAFloat(0, 1, 0, 1); // green at 0
    sky.add(stop("red", 1, 0, 0, 1, 0.5f));
    sky.add(stop("blue", 0, 0, 1, 0.5f, 1.0f));
    struct Case {
        float position;
        float r, g, b, a;
    };
    const Case cases[] = {
        {0.75f, 0.5f, 0, 0.5f, 0.75f}, // the exact midpoint of red and blue, alpha included
        {-3.0f, 0, 1, 0, 1},           // below 0 reads as 0
        {0.25f, 0.5f, 0.5f, 0, 1},
        {7.0f, 0, 0, 1, 0.5f}, // above the highest stop: the highest stop
    };
    for (const Case& c : cases) {
        AM_Colour sample;
        sample.setFromGradient(sky, c.position);
        EXPECT_FLOAT_EQ(sample.getRed(), c.r) << c.position;
        EXPECT_FLOAT_EQ(sample.getGreen(), c.g) << c.position;
        EXPECT_FLOAT_EQ(sample.getBlue(), c.b) << c.position;
        EXPECT_FLOAT_EQ(sample.getAlpha(), c.a) << c.position;
    }
    // The count includes the gradient colour itself as element 0, so two added stops make three.
    // Indexes outside 0 to 2 return null.
    EXPECT_EQ(sky.getNumElements(), 3);
    EXPECT_STREQ(sky.getElement(2)->getName(), "blue");
    EXPECT_EQ(sky.getElement(3), nullptr);
    EXPECT_EQ(sky.getElement(-1), nullptr);
}

TEST(AM_Colour, EqualStopsGiveTheLaterAtTheirLocation) {
    AM_Colour g;
    g.setRGBAFloat(0, 0, 0, 1);
    g.add(stop("first", 1, 0, 0, 1, 0.5f));
    g.add(stop("second", 0, 0, 1, 1, 0.5f));
    AM_Colour sample;
    sample.setFromGradient(g, 0.5f);
    EXPECT_FLOAT_EQ(sample.getBlue(), 1);
    // Just below, the upper bound is still the last of the equal stops, so the earlier one never shows.
    sample.setFromGradient(g, 0.25f);
    EXPECT_FLOAT_EQ(sample.getBlue(), 0.5f);
    EXPECT_FLOAT_EQ(sample.getRed(), 0);

    // With no added stops the position has no influence and the colour's own components come back.
    AM_Colour plain;
    plain.setRGBAFloat(0.1f, 0.2f, 0.3f, 0.4f);
    sample.setFromGradient(plain, 0.9f);
    EXPECT_FLOAT_EQ(sample.getGreen(), 0.2f);
    EXPECT_FLOAT_EQ(sample.getAlpha(), 0.4f);
}

TEST(AM_Colour, RgbaWordsAndSetupLines) {
    AM_Colour colour;
    colour.setName("Accent");
    // The word is read as red, green, blue, alpha from the high byte down: 0x80 is 128 / 255 =
    // 0.502 and 0x40 is 64 / 255 = 0.251.
    colour.setRGBA32(0x80FF0040);
    EXPECT_NEAR(colour.getRed(), 0.502f, 1e-3);
    EXPECT_FLOAT_EQ(colour.getGreen(), 1);
    EXPECT_FLOAT_EQ(colour.getBlue(), 0);
    EXPECT_NEAR(colour.getAlpha(), 0.251f, 1e-3);
    EXPECT_EQ(written(colour), "\n\nCOLOUR name='Accent' rgba='80ff0040'");
    colour.setLocation(0.25f);
    EXPECT_EQ(written(colour), "\n\nCOLOUR name='Accent' rgba='80ff0040' location='0.250000'");

    AM_Colour parent;
    parent.setName("Sky");
    AM_Colour* element = stop("Dusk", 0, 0, 0, 1, 1);
    parent.add(element);
    // The word 0x000000ff is written without leading zeros, so whatever reads these lines must
    // accept fewer than eight digits. The parent name comes from the link made by add(), as the
    // helper sets none.
    EXPECT_EQ(written(*element), "\n\nCOL_ELEMENT name='Dusk' parent='Sky' rgba='ff' location='1.000000'");
    // A null file must be tolerated; the test passes if the call simply returns.
    colour.outputColour(nullptr);
}

TEST(AM_Colour, PremultipliedWordIsUnpremultiplied) {
    // This constructor takes a premultiplied word with alpha in the high byte, unlike setRGBA32().
    // Alpha is 0x80 = 128, so red 0x40 is recovered as 64 / 128 = 0.5.
    AM_Colour colour(0x80402000u);
    EXPECT_NEAR(colour.getRed(), 64.0f / 128.0f, 1e-6);
    EXPECT_NEAR(colour.getGreen(), 32.0f / 128.0f, 1e-6);
    EXPECT_NEAR(colour.getAlpha(), 128.0f / 255.0f, 1e-6);
    AM_Colour clear(0x00000000u);
    EXPECT_EQ(clear.getRed(), 0) << "alpha 0 never divides";
    clear.setPremultipliedARGB32(0x00FF0000u);
    EXPECT_EQ(clear.getRed(), 1.0f);
}

TEST(AM_Colour, HsvRoundTripAndShift) {
    struct Case {
        float r, g, b, hue;
    };
    const Case cases[] = {{1, 0, 0, 0},  {0, 1, 0, 120}, {0, 0, 1, 240},
                          {1, 1, 0, 60}, {1, 0, 1, 300}, {0.5f, 0.5f, 0.5f, 0}};
    for (const Case& c : cases) {
        AM_Colour colour;
        colour.setRGBAFloat(c.r, c.g, c.b, 1);
        colour.rgbToHsv();
        EXPECT_FLOAT_EQ(colour.getHue(), c.hue);
        // Overwrites RGB with values that fit none of the cases, so the checks below pass only if
        // hsvToRgb() rebuilds them from the stored HSV. It also relies on setRGBAFloat() leaving
        // HSV alone.
        colour.setRGBAFloat(9, 9, 9, 1);
        colour.hsvToRgb();
        EXPECT_NEAR(colour.getRed(), c.r, 1e-6);
        EXPECT_NEAR(colour.getGreen(), c.g, 1e-6);
        EXPECT_NEAR(colour.getBlue(), c.b, 1e-6);
    }
    AM_Colour colour;
    colour.setHSV(100, 0.9f, 0.5f);
    // Hue wraps while the others clamp: 100 + 400 = 500 becomes 140, 0.9 + 0.2 stops at 1 and 0.5
    // - 0.7 stops at 0.
    colour.shiftHSV(400, 0.2f, -0.7f);
    EXPECT_FLOAT_EQ(colour.getHue(), 140);
    EXPECT_FLOAT_EQ(colour.getSaturation(), 1);
    EXPECT_FLOAT_EQ(colour.getValue(), 0);
    colour.setHSV(std::nanf(""), -1, 1);
    colour.hsvToRgb();
    EXPECT_EQ(colour.getSaturation(), 0);
}

TEST(AM_Colour, TintMixesAtOwnBrightness) {
    AM_Colour colour;
    // The components have a vector length of 1, since 0.36 + 0.64 = 1, and so does the red tint.
    // That makes the brightness factor k exactly 1; taking the largest component instead would
    // give 0.8. The tint's alpha is the mixing weight, and the colour keeps its own alpha of 0.3.
    colour.setRGBAFloat(0, 0.6f, 0.8f, 0.3f);
    AM_Colour red;
    red.setRGBAFloat(1, 0, 0, 0.5f);
    colour.tint(red);
    // k = 1 / 1, w = 0.5, r = 0.5
    EXPECT_FLOAT_EQ(colour.getRed(), 0.5f);
    EXPECT_FLOAT_EQ(colour.getGreen(), 0.3f);
    EXPECT_FLOAT_EQ(colour.getBlue(), 0.4f);
    EXPECT_FLOAT_EQ(colour.getAlpha(), 0.3f);
}

TEST(AM_Colour, MultiplyAlphaScalesEveryStopOnceAndTransparencyLooksAtTheFirstElement) {
    AM_Colour g;
    g.add(stop("a", 0, 0, 0, 1, 0.5f));
    g.add(stop("b", 0, 0, 0, 1, 1));
    EXPECT_FALSE(g.hasTransparency(false));
    g.multiplyAlpha(0.5f);
    // Index 0 is g itself, which starts opaque by default. A stop reached twice while walking the
    // gradient would show 0.25 instead of 0.5.
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(g.getElement(i)->getAlpha(), 0.5f) << i;
    EXPECT_TRUE(g.hasTransparency(false));
}

TEST(AM_Colour, UniqueNamesSkipNamesTheOwnerHolds) {
    ColourTable owner;
    // Other tests create colours too, so the count is read here instead of being assumed to start
    // at zero.
    const int32_t count = AM_Colour::getColourCount();
    AM_Colour existing(&owner, ("Gradient " + std::to_string(count)).c_str());
    owner.colours[existing.getName()] = &existing;
    LogCapture log;
    AM_Colour unnamed(&owner, nullptr);
    EXPECT_EQ(std::string(unnamed.getName()), "Colour " + std::to_string(count + 1));
    AM_Colour first(&owner, "Gradient 1");
    owner.colours[first.getName()] = &first;
    // Named after the count that stands once it exists, which the next new name starts from.
    const std::string taken = "Gradient " + std::to_string(AM_Colour::getColourCount() + 1);
    AM_Colour blocker(&owner, taken.c_str());
    owner.colours[blocker.getName()] = &blocker;
    // If the count stands at 41, "Gradient 41" is tried first and clashes with blocker. The search
    // then restarts at 1, finds "Gradient 1" taken as well and settles on 2, logging both clashes.
    AM_Colour gradient(&owner, "GRADIENT");
    EXPECT_STREQ(gradient.getName(), "Gradient 2") << "restarts at 1 after the first clash";
    EXPECT_TRUE(log.contains("Colour '" + taken + "' already exists!"));
    EXPECT_TRUE(log.contains("Colour 'Gradient 1' already exists!"));
    EXPECT_TRUE(gradient.getFlags() & kGuiColourBit);
    EXPECT_GT(gradient.getInstanceNumber(), 0);

    // The third argument is in RGBA order, so the low byte 0xFF makes the colour opaque. The name
    // is cut to 31 characters.
    AM_Colour longName(&owner, "a name that is much longer than thirty-one characters", 0x102030FF);
    EXPECT_EQ(std::string(longName.getName()).size(), 31u);
    EXPECT_FLOAT_EQ(longName.getAlpha(), 1);
}

TEST(AM_Colour, CopyingAGradientCopiesItsElementsInOrder) {
    ColourTable owner;
    AM_Colour sky(&owner, "Sky");
    sky.add(stop("Dawn", 1, 0.5f, 0, 1, 0.2f));
    sky.add(stop("Dusk", 0, 0, 0.5f, 1, 0.9f));
    LogCapture log;
    AM_Colour copy(sky, &owner);
    EXPECT_STREQ(copy.getName(), "Copy of Sky");
    // Stops the test when elements are missing, because getElement() would then return null and
    // the lines below would dereference it.
    ASSERT_EQ(copy.getNumElements(), 3);
    EXPECT_STREQ(copy.getElement(1)->getName(), "Copy of Dawn");
    EXPECT_STREQ(copy.getElement(2)->getName(), "Copy of Dusk");
    EXPECT_FLOAT_EQ(copy.getElement(2)->getLocation(), 0.9f);
    EXPECT_TRUE(copy.getElement(1)->isElement());
    EXPECT_TRUE(log.contains("created Copy of Sky"));
}

TEST(AM_Colour, HsvTreeCoversSiblingsAndDescendants) {
    AM_Colour g;
    g.setRGBAFloat(1, 0, 0, 1);
    g.add(stop("a", 0, 1, 0, 1, 0.5f));
    g.add(stop("b", 0, 0, 1, 1, 1));
    // Setting RGB leaves the stored hue untouched, so the stops have no usable hue before this
    // call. It is made on the gradient alone and must reach both added stops, not just the first.
    g.updateHsvTree();
    EXPECT_FLOAT_EQ(g.getElement(1)->getHue(), 120);
    EXPECT_FLOAT_EQ(g.getElement(2)->getHue(), 240);
}

} // namespace
