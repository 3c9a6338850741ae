/*
 * Exercises the drawing context: buffer and clip state, shapes and strokes, text layout and the
 * blending of one context onto another. The tests draw into small contexts and read the result
 * through contextPixelAt and paintedPixels, or from the values the calls return. Shapes are mostly
 * painted in opaque black, so alpha is what tells them from the zeroed background. Text tests use
 * BoxTextContext at size 10, where a character is 6 pixels wide and widths can be worked out by
 * hand. Refusals are read from a LogCapture, which has to exist before the call whose message it
 * should hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Context.h"
#include "support/BoxTextContext.h"
#include "support/LogCapture.h"

namespace {

// Checks no bounds: the context must have a buffer and the point must lie inside it.
Pixel32 contextPixelAt(const AM_Context& c, int32_t x, int32_t y) {
    return c.getPixel32()[y * c.getStride() + x];
}

// Walks width times height pixels in one run, which matches the picture only if rows have no
// padding. A pixel counts as soon as its alpha is above 0, so partly covered edges count in full.
int32_t paintedPixels(const AM_Context& c) {
    int32_t n = 0;
    for (int32_t i = 0; i < c.getWidth() * c.getHeight(); ++i)
        n += c.getPixel32()[i].alpha != 0;
    return n;
}

// An offscreen back-end context measuring 6 pixels per character (size 10).
struct TextCanvas {
    // The font folder is set through the class, not for one context, and before the font size is
    // chosen, as in the Recorder test further down.
    TextCanvas() : context(200, 60) {
        AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
        context.setFontSize(10);
    }
    BoxTextContext context;
};

struct Light : AM_SceneLight {
    // Only counts, which lets the light test see whether addLight called it.
    void prepareForDrawing() override { ++prepared; }
    int prepared = 0;
};

} // namespace

TEST(AM_Context, ANewContextHasItsDefaultsAndNoBuffer) {
    AM_Context c;
    EXPECT_EQ(c.getScale(), 1.0f);
    EXPECT_EQ(c.getBlendMode(), 1);
    EXPECT_EQ(c.getFontSize(), 9.0f);
    // Starts out non-zero, so a getClipRect that left it untouched would be noticed.
    AM_Rect clip{1, 1, 1, 1};
    EXPECT_EQ(*c.getClipRect(&clip), AM_Rect{});
    EXPECT_EQ(c.getPixels(), nullptr);
    // Drawing without a buffer has to do nothing; fillCircle reports it by returning 0.
    const AM_Rect r{0, 0, 10, 10};
    c.fillRect(&r);
    const AM_Point centre{5, 5};
    EXPECT_EQ(c.fillCircle(&centre, 3), 0);
    EXPECT_STREQ(c.getName(), "Context");
}

TEST(AM_Context, SetSizeKeepsPixelsWhenSmallerAndZeroesAGrownBuffer) {
    AM_Context c;
    c.setSize(4, 4);
    c.getPixel32()[0] = Pixel32{1, 2, 3, 4};
    c.setSize(2, 2);
    EXPECT_EQ(contextPixelAt(c, 0, 0), (Pixel32{1, 2, 3, 4}));
    AM_Rect clip;
    EXPECT_EQ(*c.getClipRect(&clip), (AM_Rect{0, 0, 2, 2}));
    // Growing must bring zeroes and not the 1, 2, 3, 4 that survived the shrinking.
    c.setSize(8, 8);
    EXPECT_EQ(contextPixelAt(c, 0, 0), Pixel32{});
    LogCapture log;
    // A negative side is turned down, and so is a size of 10^10 pixels, a count that does not fit
    // in 32 bits. The width stays at the 8 set before.
    c.setSize(-1, 5);
    c.setSize(100000, 100000);
    EXPECT_TRUE(log.contains("refused"));
    EXPECT_EQ(c.getWidth(), 8);
}

TEST(AM_Context, BlendModeZeroIsIgnored) {
    AM_Context c;
    c.setBlendMode(3);
    // Mode 0 is what drawContext takes to mean the target's mode, as BlendContextTable shows, so
    // it must not replace the stored 3.
    c.setBlendMode(0);
    EXPECT_EQ(c.getBlendMode(), 3);
}

TEST(AM_Context, TheClipStackRestoresAndRefusesAPushBeyondItsDepth) {
    AM_Context c;
    c.setSize(100, 100);
    const AM_Rect inner{10, 10, 20, 20};
    c.pushClip();
    c.intersectClipRect(&inner);
    EXPECT_EQ(c.popClip(), 0);
    AM_Rect clip;
    EXPECT_EQ(*c.getClipRect(&clip), (AM_Rect{0, 0, 100, 100}));
    EXPECT_EQ(c.popClip(), 0) << "a pop at depth 0 restores the bottom record";

    LogCapture log;
    // Starting from depth 0, kClipDepth - 1 pushes succeed and the remaining four are refused.
    for (int i = 0; i < AM_Context::kClipDepth + 3; ++i)
        c.pushClip();
    EXPECT_EQ(c.getClipDepth(), AM_Context::kClipDepth - 1);
    EXPECT_TRUE(log.contains("clip stack full"));
}

// Nested levels, each narrower by one unit on every side, as a deep tree of clipping containers makes them:
// every pop gives back its level's clip. Past the stack's depth the pops of the refused pushes keep the
// clip, so the levels still open are never widened (their content would draw outside them).
TEST(AM_Context, NestedClipsComeBackLevelByLevelAndAFullStackNeverWidensThem) {
    AM_Context c;
    c.setSize(400, 400);
    // Level 0 is (1, 1, 398, 398) and level 1 is (2, 2, 396, 396). Whole numbers keep the float
    // comparisons below exact.
    const auto level = [](int i) {
        const auto inset = static_cast<float>(i + 1);
        return AM_Rect{inset, inset, 400 - 2 * inset, 400 - 2 * inset};
    };
    AM_Rect clip;
    for (const int depth : {12, AM_Context::kClipDepth + 5}) {
        LogCapture log;
        for (int i = 0; i < depth; ++i) {
            const AM_Rect narrower = level(i);
            c.pushClip();
            c.intersectClipRect(&narrower);
        }
        // The bottom record takes one of the kClipDepth places, so the push with number kClipDepth
        // is the first to be refused.
        EXPECT_EQ(log.contains("clip stack full"), depth >= AM_Context::kClipDepth) << depth;
        for (int i = depth - 1; i >= 0; --i) {
            c.popClip();
            const AM_Rect expected = i > 0 ? level(i - 1) : AM_Rect{0, 0, 400, 400};
            c.getClipRect(&clip);
            // Push i would raise the depth to i + 1, and the depth ends at kClipDepth - 1, so the
            // pushes from i = kClipDepth - 1 on were refused. Their clips were narrowed all the
            // same but have no record to return to, so here the clip only has to be no wider than
            // expected.
            if (i >= AM_Context::kClipDepth - 1) {
                EXPECT_GE(clip.x, expected.x) << "never wider than level " << i - 1;
                EXPECT_LE(clip.x + clip.width, expected.x + expected.width) << i;
            } else {
                EXPECT_EQ(clip, expected) << "after the pop of level " << i << " of " << depth;
            }
        }
        EXPECT_EQ(c.getClipDepth(), 0);
    }
}

TEST(AM_Context, IntersectClipRectTable) {
    struct Case {
        AM_Rect with;
        AM_Rect expected;
    };
    // A shared edge and a gap give different results: touching keeps the edge's position with one
    // side 0, being apart gives zeroes throughout. The rectangle at -5 spans -5 to 5, of which 0
    // to 5 remains.
    const Case cases[] = {
        {{5, 5, 10, 10}, {5, 5, 10, 10}}, // inside
        {{-5, -5, 10, 10}, {0, 0, 5, 5}}, // overlapping a corner
        {{20, 0, 5, 5}, {20, 0, 0, 5}},   // touching the right edge: zero width at that edge
        {{0, 20, 5, 5}, {0, 20, 5, 0}},   // touching the bottom edge
        {{30, 30, 5, 5}, {0, 0, 0, 0}},   // apart: empty at the old position
    };
    for (const Case& k : cases) {
        // A new context for each case, since intersecting can only narrow the clip of the case
        // before. No size is set, as the clip does not need a buffer.
        AM_Context c;
        const AM_Rect start{0, 0, 20, 20};
        c.setClipRect(&start);
        c.intersectClipRect(&k.with);
        AM_Rect clip;
        EXPECT_EQ(*c.getClipRect(&clip), k.expected) << k.with.x << "," << k.with.y;
    }
}

TEST(AM_Context, TheThirtyThirdLightIsIgnoredAndEachAddedOneIsPrepared) {
    AM_Context c;
    // One light more than fits. The vector gets its full size before addLight receives addresses,
    // because growing it later would move the lights.
    std::vector<Light> lights(AM_Context::kMaxLights + 1);
    for (Light& l : lights)
        c.addLight(&l);
    EXPECT_EQ(c.getLightCount(), AM_Context::kMaxLights);
    EXPECT_EQ(lights.front().prepared, 1);
    EXPECT_EQ(lights.back().prepared, 0);
    EXPECT_EQ(c.getLight(AM_Context::kMaxLights), nullptr);
    c.clearLights();
    EXPECT_EQ(c.getLightCount(), 0);
}

TEST(AM_Context, CirclePointCountsFollowTheRadius) {
    // circlePolygon is told no capacity, so the array has to hold its largest result, 256 points.
    AM_Point points[256];
    // The counts fit four points per unit of radius, kept within 4 and 256: radius 3 gives 12, 0.5
    // would give 2 and is raised to 4, 64.9 would give 259 and is cut to 256.
    const std::pair<float, int32_t> cases[] = {{0.5f, 4}, {3.0f, 12}, {200.0f, 256}, {64.9f, 256}, {0, 4}};
    for (auto [radius, expected] : cases)
        EXPECT_EQ(AM_Context::circlePolygon(points, {0, 0}, radius), expected) << radius;
    EXPECT_EQ(AM_Context::circlePolygon(points, {0, 0}, NAN), 0);
    // Counter-clockwise on the screen from the bottom: the first point is straight below the centre.
    AM_Context::circlePolygon(points, {10, 10}, 3);
    EXPECT_NEAR(points[0].x, 10, 1e-4);
    EXPECT_NEAR(points[0].y, 13, 1e-4);
    // Twelve points lie 30 degrees apart, so point 3 is a quarter turn on, to the right of the
    // centre.
    EXPECT_NEAR(points[3].x, 13, 1e-4);
    EXPECT_NEAR(points[3].y, 10, 1e-4);
}

TEST(AM_Context, AnArcOfNinetyDegreesHasTwoPointsPerTwoDegreesAndTwoMore) {
    AM_Point points[AM_Context::kScratchPoints];
    // 90 degrees are 45 steps of two degrees with two points each, and two more make 92. Angle 0
    // points to the right, and y grows downwards, so 90 degrees is at y = -10.
    EXPECT_EQ(AM_Context::arcPolygon(points, AM_Context::kScratchPoints, {0, 0}, 5, 10, 0, 90), 92);
    EXPECT_NEAR(points[1].x, 10, 1e-4); // outer at 0 degrees
    EXPECT_NEAR(points[45].y, -10, 1e-4) << "the outer edge reaches 90 degrees (up on the screen)";
    LogCapture log;
    // This sweep would need far more points than the array has; the capacity argument limits the
    // count and the cut is logged.
    EXPECT_EQ(AM_Context::arcPolygon(points, AM_Context::kScratchPoints, {0, 0}, 5, 10, 0, 1e9f),
              AM_Context::kScratchPoints);
    EXPECT_TRUE(log.contains("cut"));
}

TEST(AM_Context, FillArcOverAFullTurnWithoutInnerRadiusIsTheCircle) {
    AM_Context arc, circle;
    for (AM_Context* c : {&arc, &circle}) {
        c->setSize(30, 30);
        c->setPaintColour(0, 0, 0, 1);
    }
    const AM_Point centre{15, 15};
    arc.fillArc(&centre, 0, 10, 0, 360);
    circle.fillCircle(&centre, 10);
    // Compares all bytes at four per pixel, so the arc has to give the circle's exact pixels, soft
    // edges included.
    EXPECT_EQ(0, std::memcmp(arc.getPixels(), circle.getPixels(), 30 * 30 * 4));
}

TEST(AM_Context, FillRectThresholdsAndFrameRect) {
    struct Case {
        AM_Rect r;
        bool draws;
    };
    // The table puts the limits between 0.1 and 0.11 for the width and between 0.009 and 0.01 for
    // the height. A NaN side counts as too small.
    for (const Case& k : {Case{{1, 1, 0.1f, 5}, false}, Case{{1, 1, 0.11f, 0.01f}, true},
                          Case{{1, 1, 5, 0.009f}, false}, Case{{1, 1, NAN, 5}, false}}) {
        AM_Context c;
        c.setSize(10, 10);
        c.setPaintColour(0, 0, 0, 1);
        c.fillRect(&k.r);
        // A sliver of 0.11 x 0.01 covers too little of a pixel to reach one level, so only the refusals
        // are seen in the pixels.
        if (!k.draws) {
            EXPECT_EQ(paintedPixels(c), 0) << k.r.width;
        }
    }
    AM_Context c;
    c.setSize(20, 20);
    c.setPaintColour(0, 0, 0, 1);
    // The stroke reaches 2 units outwards and 2 inwards from each edge. With a height of only 2
    // the inward halves overlap, so no hole is left.
    const AM_Rect thin{5, 5, 10, 2};
    c.frameRect(&thin, 4); // wider than high: the grown rectangle (3, 3, 14, 6) is filled
    EXPECT_EQ(paintedPixels(c), 14 * 6);
    EXPECT_EQ(contextPixelAt(c, 3, 3).alpha, 255);
    AM_Context ring;
    ring.setSize(20, 20);
    ring.setPaintColour(0, 0, 0, 1);
    // A stroke of 2 lies one unit to each side of the edge at x = 4, so columns 3 and 4 are
    // painted and column 2 is not.
    const AM_Rect square{4, 4, 10, 10};
    ring.frameRect(&square, 2);
    EXPECT_EQ(contextPixelAt(ring, 9, 9).alpha, 0) << "a frame leaves the inside";
    EXPECT_EQ(contextPixelAt(ring, 4, 9).alpha, 255);
    EXPECT_EQ(contextPixelAt(ring, 3, 9).alpha, 255);
    EXPECT_EQ(contextPixelAt(ring, 2, 9).alpha, 0);
}

TEST(AM_Context, StrokesTable) {
    AM_Context c;
    c.setSize(30, 30);
    c.setPaintColour(0, 0, 0, 1);
    // A line without length is accepted, returning 1, yet paints nothing. The canvas is therefore
    // still empty for the count after the next line.
    const AM_Point same[2] = {{5, 5}, {5, 5}};
    EXPECT_EQ(c.strokePolyline(same, 2, 2, false), 1);
    EXPECT_EQ(paintedPixels(c), 0);
    // A line 10 units long with width 2 fills a 10 x 2 rectangle.
    const AM_Point a{5, 10}, b{15, 10};
    c.drawLine(&a, &b, 2);
    EXPECT_EQ(paintedPixels(c), 20);
    EXPECT_EQ(contextPixelAt(c, 5, 9).alpha, 255);
    EXPECT_EQ(contextPixelAt(c, 14, 10).alpha, 255);
    // At scale 2 a width of 1 covers 2 device pixels.
    AM_Context scaled;
    scaled.setSize(30, 30);
    scaled.setScale(2, 0, 0);
    scaled.setPaintColour(0, 0, 0, 1);
    // The scale doubles the length as well: x runs from 4 to 24 and y lies at 10, giving 20
    // columns in rows 9 and 10.
    const AM_Point s0{2, 5}, s1{12, 5};
    scaled.drawLine(&s0, &s1, 1);
    EXPECT_EQ(paintedPixels(scaled), 20 * 2);
    LogCapture log;
    EXPECT_EQ(c.drawLine(&a, &b, NAN), 0);
}

TEST(AM_Context, AStrokeWhoseOutlineWouldOverflowIsRefusedWithALogLine) {
    AM_Context c;
    c.setSize(50, 50);
    c.setPaintColour(0, 0, 0, 1);
    std::vector<AM_Point> zigzag;
    // The points alternate between x = 2 and x = 42 while y rises to about 48, so they all lie
    // inside the 50 by 50 buffer and only their number can cause the refusal.
    for (int i = 0; i < 12000; ++i)
        zigzag.push_back({static_cast<float>(i % 2) * 40 + 2, i * 0.004f});
    LogCapture log;
    c.strokePolyline(zigzag.data(), static_cast<int32_t>(zigzag.size()), 1, false);
    EXPECT_TRUE(log.contains("outline points; not drawn"));
}

TEST(AM_Context, FillPathPaintsOverlappingRunsTwiceAndSkipsTooLongRuns) {
    AM_Context c;
    c.setSize(10, 10);
    c.setPaintColour(1, 1, 1, 0.5f);
    // Two squares of side 6, kept apart by kBreakMarker, overlap from 3 to 6. Paint of alpha 0.5
    // gives int(127.5) = 127; in the overlap the second square adds (127 * 128 + 127) >> 8 = 63,
    // making 190.
    const std::vector<AM_Point> path = {{0, 0}, {0, 6}, {6, 6}, {6, 0}, kBreakMarker,
                                        {3, 3}, {3, 9}, {9, 9}, {9, 3}};
    c.fillPath(path);
    EXPECT_EQ(contextPixelAt(c, 1, 1).alpha, 127);
    EXPECT_EQ(contextPixelAt(c, 4, 4).alpha, 127 + ((127 * 128 + 127) >> 8))
        << "no hole where the runs overlap";
    std::vector<AM_Point> tooLong(AM_Context::kScratchPoints + 1, AM_Point{1, 1});
    LogCapture log;
    c.fillPath(tooLong);
    c.strokePath(tooLong, 1, false);
    EXPECT_TRUE(log.contains("left out"));
}

TEST(AM_Context, FitTextShortensInTheMiddleByCharacters) {
    TextCanvas t;
    const char* text = "abcdefghijklmnopqrst"; // 20 characters of 6 pixels: width 120, 112 after the margin
    struct Case {
        float maxWidth;
        const char* expected;
    };
    // The room in characters is 20 * maxWidth / 112. A width of 56 gives 10: five in front, three
    // dots and two at the end. 62 gives 11 and so three at the end. 28 gives 5, too few for dots,
    // so the text is just cut, and 3 gives none.
    for (const Case& k :
         {Case{200, text}, Case{56, "abcde...st"}, Case{28, "abcde"}, Case{3, ""}, Case{62, "abcde...rst"}}) {
        EXPECT_STREQ(t.context.fitText(text, k.maxWidth), k.expected) << k.maxWidth;
    }
    AM_Context base;
    EXPECT_STREQ(base.fitText(text, 1), text) << "the base measures 0";
}

TEST(AM_Context, TextsAreShortenedAtCodePointBoundaries) {
    TextCanvas t;
    const std::string umlauts = "äöüßäöüßäöüßäöüßäöüß"; // 20 two-byte characters
    // Same width and character count as the ASCII case above, so the split must be the same
    // although the text has 40 bytes.
    const std::string fitted = t.context.fitText(umlauts.c_str(), 56);
    EXPECT_EQ(fitted, "äöüßä...üß") << "5 characters, the dots and the last 2 characters";
    const std::string elided = t.context.elideText(umlauts.c_str(), 40);
    EXPECT_EQ(elided.substr(0, 3), "...");
    // What follows the dots consists of two-byte characters, so an odd number of bytes would mean
    // a cut inside one.
    EXPECT_EQ((elided.size() - 3) % 2, 0u) << "never half a character";
    EXPECT_EQ(t.context.elideText("short", 100), "short");
}

TEST(AM_Context, TextsOfAnyLengthAreFittedAndElided) {
    TextCanvas t;                                                // 6 pixels per character
    // With three bytes to every two characters, 170 characters are 255 bytes, 172 are 258 and
    // 20000 are 30000.
    for (const size_t characters : {170u, 172u, 300u, 20000u}) { // 255 bytes and more
        std::string text;
        for (size_t i = 0; i < characters; ++i)
            text += i % 2 == 0 ? "\xC3\xA4" : "x"; // alternately two bytes and one
        SCOPED_TRACE(characters);
        const std::string all = t.context.fitText(text.c_str(), 1e9f);
        EXPECT_EQ(all, text);
        // Room for 20 of the n characters (after the margin): 10, the dots, 7.
        const float width = float(characters * 6 - 8) * 20.5f / float(characters);
        const std::string fitted = t.context.fitText(text.c_str(), width);
        // Ten characters in front are five pairs of 3 bytes, 15 in all. The counts are even, so
        // the text ends in x, and its last 7 characters are four x and three two-byte ones, 10
        // bytes.
        EXPECT_EQ(fitted, text.substr(0, 15) + "..." + text.substr(text.size() - 10));
        // The longest end that fits 62 pixels after the margin: "..." and 7 characters (60 pixels).
        const std::string elided = t.context.elideText(text.c_str(), 54);
        EXPECT_EQ(elided, "..." + text.substr(text.size() - 10));
    }
    // The margin adds 8 pixels to the width: 10 becomes 18, just the three dots. 51 becomes 59,
    // room for nine characters, so the dots and six letters; 52 becomes 60, the whole text.
    EXPECT_EQ(t.context.elideText("abcdefghij", 10), "...") << "nothing fits beside the dots";
    EXPECT_EQ(t.context.elideText("abcdefghij", 0), "...") << "not even the dots fit";
    EXPECT_EQ(t.context.elideText("abcdefghij", 51), "...efghij");
    EXPECT_EQ(t.context.elideText("abcdefghij", 52), "abcdefghij") << "60 pixels less the margin";
}

TEST(AM_Context, DrawTextWrappedLaysOutLines) {
    TextCanvas t;
    const AM_Rect box{0, 0, 60, 60}; // 10 characters per line
    // The result is the laid out height, 12 per line. 'one two three' would need 13 characters,
    // while 'three four' fills its line of 10 exactly.
    EXPECT_EQ(t.context.drawTextWrapped("one two three four", &box, 0, 12), 24)
        << "'one two' and 'three four'";
    EXPECT_EQ(t.context.drawTextWrapped("a\r\nb", &box, 0, 12), 24) << "CR LF breaks once";
    EXPECT_EQ(t.context.drawTextWrapped("averyveryverylongword x", &box, 0, 12), 24)
        << "a wide word keeps its line";
    const AM_Rect low{0, 0, 60, 5};
    // Wipes what the calls above drew, so that the count below speaks for the next text alone. Its
    // line of 12 is too high for the box of 5: it is measured but not painted.
    t.context.clear();
    EXPECT_EQ(t.context.drawTextWrapped("hello", &low, 0, 12), 12);
    EXPECT_EQ(paintedPixels(t.context), 0);
    AM_Rect clip;
    EXPECT_EQ(*t.context.getClipRect(&clip), (AM_Rect{0, 0, 200, 60})) << "the clip is restored";
    const AM_Rect negative{0, 0, -5, 60};
    EXPECT_EQ(t.context.drawTextWrapped("x y", &negative, 0, 12), 12)
        << "'x' alone on its line; the next line cannot take even its blank, which ends the layout";
}

TEST(AM_Context, AWholeTextBreaksAWordWiderThanTheLineAfterItsLastSeparatorThatFits) {
    // Box text: 10 characters per line of 60 pixels.
    struct Recorder : BoxTextContext {
        Recorder() : BoxTextContext(200, 200) { setFontSize(10); }
        void drawText(const char* text, const AM_Rect*, int32_t, bool) override { lines.emplace_back(text); }
        std::vector<std::string> lines;
    };
    AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
    // A word that is too wide is cut after the last separator within its first 10 characters, or
    // after 10 characters if there is none. '/usr/share/' has 11, so the first cut falls after
    // '/usr/'. What is left of a cut word shares its line with the next word, as in 'd x'.
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"averyveryverylongword x", {"averyveryv", "erylongwor", "d x"}},
        {"/usr/share/fonts/x", {"/usr/", "share/", "fonts/x"}},
        {"see C:\\Users\\producer\\x", {"see", "C:\\Users\\", "producer\\x"}},
        {"one two three four", {"one two", "three four"}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
          "\xC3\xA9\xC3\xA9"}},
    };
    for (const auto& c : cases) {
        Recorder context;
        const AM_Rect box{0, 0, 60, 200};
        const float height = context.drawTextWrappedWhole(c.text, &box, 0, 12);
        EXPECT_EQ(context.lines, c.lines) << c.text;
        EXPECT_EQ(height, 12.0f * static_cast<float>(c.lines.size())) << c.text;
        EXPECT_EQ(context.wholeTextHeight(c.text, 60, 12), height) << c.text << ": measured as drawn";
        // Recorder only appends, so the lines of the first layout have to go before the plain wrap
        // is counted.
        context.lines.clear();
        context.drawTextWrapped(c.text, &box, 0, 12);
        if (std::string(c.text).find(' ') == std::string::npos) {
            EXPECT_EQ(context.lines.size(), 1u) << c.text << ": the plain wrap keeps a wide word whole";
        }
    }
    // A word longer than a line may hold in bytes is fitted to the width as well, not cut at the bytes.
    Recorder context;
    // 130 letters at 10 per line make 13 lines, 156 units high, which the box of 400 holds.
    const std::string longWord(130, 'a');
    const AM_Rect box{0, 0, 60, 400};
    context.drawTextWrappedWhole(longWord.c_str(), &box, 0, 12);
    EXPECT_EQ(context.lines, std::vector<std::string>(13, std::string(10, 'a')));
}

TEST(AM_Context, TheTiledFillIgnoresClipAndScaleAndSharesNothingBetweenTiles) {
    AM_Context small, big;
    small.setSize(40, 40);
    big.setSize(600, 600);
    for (AM_Context* c : {&small, &big})
        c->setPaintColour(0, 0, 0, 1);
    // If the clip counted, only pixel (0, 0) could be painted, and a scale of 3 would push much of
    // the triangle out of the buffer. The origin does count, which the second context makes use
    // of.
    const AM_Rect clip{0, 0, 1, 1};
    small.setClipRect(&clip);
    small.setScale(3, 0, 0);
    const std::vector<AM_Point> triangle = {{3.2f, 2.5f}, {37.1f, 9.3f}, {12.4f, 36.6f}};
    small.fillPolygonCoverage(triangle.data(), 3);
    // The same triangle across the corner where four tiles meet.
    big.setOrigin(256 - 20, 256 - 20);
    big.fillPolygonCoverage(triangle.data(), 3);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_NEAR(contextPixelAt(small, x, y).alpha, contextPixelAt(big, x + 236, y + 236).alpha, 1)
                << x << "," << y;
}

TEST(AM_Context, BlendContextTable) {
    AM_Context source, target;
    source.setSize(4, 4);
    for (int32_t i = 0; i < 16; ++i)
        source.getPixel32()[i] = Pixel32{50, 60, 70, 128};
    // Each blend changes the target, so it is set back to opaque grey before the next one.
    auto fresh = [&target] {
        target.setSize(8, 8);
        for (int32_t i = 0; i < 64; ++i)
            target.getPixel32()[i] = Pixel32{200, 200, 200, 255};
    };
    // Exact size, normal mode: dest := ((dest * (255 - 128) + 127) >> 8) + src.
    fresh();
    const AM_Rect exact{2, 2, 4, 4};
    source.blendContext(&target, &exact, 1);
    // 200 * 127 + 127 = 25527, shifted right by 8 gives 99, and the source's 50 makes 149.
    const uint8_t over = static_cast<uint8_t>(((200 * 127 + 127) >> 8) + 50);
    EXPECT_EQ(contextPixelAt(target, 2, 2).blue, over);
    EXPECT_EQ(contextPixelAt(target, 5, 5).blue, over);
    EXPECT_EQ(contextPixelAt(target, 6, 6).blue, 200);
    EXPECT_EQ(contextPixelAt(target, 1, 1).blue, 200);
    // 0.15 larger: the nearest-pixel path through Pixel32::blend gives the same pixels here.
    fresh();
    const AM_Rect larger{2, 2, 4.15f, 4.15f};
    source.blendContext(&target, &larger, 1);
    EXPECT_EQ(contextPixelAt(target, 3, 3).blue, over);
    // Twice the size: bilinear, uniform source inside stays near the source-over colour.
    fresh();
    const AM_Rect doubled{0, 0, 8, 8};
    source.blendContext(&target, &doubled, 1);
    EXPECT_NEAR(contextPixelAt(target, 2, 2).blue, over, 2);
    // The target's clip limits it; drawContext with mode 0 takes the target's mode.
    fresh();
    const AM_Rect clip{0, 0, 3, 3};
    target.setClipRect(&clip);
    target.setBlendMode(2);
    source.drawContext(&target, &exact, 0);
    // Built with mode 2 directly, so the drawn pixel matches only if mode 0 was resolved to the
    // target's mode. Pixel (2, 2) is the only one in both the clip and the rectangle; (3, 3) is in
    // the rectangle alone.
    Pixel32 multiplied{200, 200, 200, 255};
    multiplied.blend(source.getPixel32()[0].toWord(), 2);
    EXPECT_EQ(contextPixelAt(target, 2, 2), multiplied);
    EXPECT_EQ(contextPixelAt(target, 3, 3).blue, 200);
    // Hostile rectangles.
    for (AM_Rect r : {AM_Rect{NAN, 0, 4, 4}, AM_Rect{0, 0, 0, 0}, AM_Rect{-1e30f, -1e30f, 2e30f, 2e30f},
                      AM_Rect{0, 0, 1e-30f, 4}})
        source.blendContext(&target, &r, 3);
}

// The unscaled source-over tests sixteen pixels at once (copied when all are opaque, passed over when all
// are clear), then four at a time, storing groups of four opaque pixels as they are and skipping four clear
// ones: every alpha, at every place of a group of four or sixteen and in the rest of a row, must give the
// single pixel's formula (transparent keeps, opaque replaces), with the source cut at the target's left
// edge (by 0 to 3 pixels, which moves the groups) and at its own right edge.
TEST(AM_Context, UnscaledSourceOverGivesTheFormulaAtEveryAlphaAndPlace) {
    const std::vector<uint8_t> mixed = {0, 255, 128, 1, 254, 0, 77, 255, 200, 3, 128};
    const std::vector<uint8_t> runs = {0,   0,   0,   0,   0,   255, 255, 255, 255, 255, 255, 255, 255,
                                       0,   0,   0,   0,   128, 255, 255, 255, 255, 0,   0,   0,   0,
                                       255, 255, 255, 255, 255, 255, 255, 255, 0,   0,   0,   0,   0};
    // Stretches long enough for groups of sixteen. With a cut of 2, the first sixteen visible
    // pixels are columns 2 to 17, all clear, and the next sixteen are columns 18 to 33, all
    // opaque.
    std::vector<uint8_t> longRuns(18, 0);
    const std::pair<int32_t, int32_t> pieces[] = {{20, 255}, {1, 128}, {17, 255},
                                                  {16, 0},   {1, 254}, {21, 255}};
    for (const auto& [length, alpha] : pieces)
        longRuns.insert(longRuns.end(), static_cast<std::size_t>(length), static_cast<uint8_t>(alpha));
    for (const std::vector<uint8_t>& alphas : {mixed, runs, longRuns})
        for (int32_t cut = 0; cut < 4; ++cut) {
            const auto n = static_cast<int32_t>(alphas.size());
            AM_Context source, target;
            source.setSize(n, 2);
            for (int32_t i = 0; i < 2 * n; ++i) {
                const uint8_t a = alphas[static_cast<std::size_t>(i % n)];
                // The colours come from alpha and never exceed it, so a clear source pixel is zero
                // throughout. Switching red on and off makes neighbours of equal alpha differ.
                source.getPixel32()[i] = Pixel32{static_cast<uint8_t>(a * 3 / 4), static_cast<uint8_t>(a / 2),
                                                 static_cast<uint8_t>(i % 2 == 0 ? a : 0), a};
            }
            // One column wider and one row higher than the source, which is placed in row 1: the
            // top row and at least the last column have to keep their background.
            const int32_t w = n + 1;
            target.setSize(w, 3);
            // The casts wrap modulo 256, so neighbouring pixels differ and one blended in the
            // wrong place shows.
            auto background = [](int32_t i) {
                return Pixel32{static_cast<uint8_t>(17 * i), static_cast<uint8_t>(255 - 9 * i), 250, 255};
            };
            for (int32_t i = 0; i < 3 * w; ++i)
                target.getPixel32()[i] = background(i);
            const AM_Rect placed{static_cast<float>(-cut), 1, static_cast<float>(n), 2};
            source.blendContext(&target, &placed, 1);
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    Pixel32 expected = background(y * w + x);
                    const int32_t column = x + cut;
                    if (y >= 1 && column < n) {
                        const Pixel32 p = source.getPixel32()[(y - 1) * n + column];
                        const int32_t keep = 255 - p.alpha;
                        auto over = [keep](uint8_t d, uint8_t s) {
                            // At alpha 255, keep is 0 and 127 >> 8 adds nothing, so the source
                            // replaces the target byte as it is.
                            return static_cast<uint8_t>(std::min(255, ((d * keep + 127) >> 8) + s));
                        };
                        // Clear pixels must not go through the formula: with keep at 255, a target
                        // byte of 255 would become (255 * 255 + 127) >> 8 = 254.
                        if (p.alpha != 0)
                            expected = Pixel32{over(expected.blue, p.blue), over(expected.green, p.green),
                                               over(expected.red, p.red), over(expected.alpha, p.alpha)};
                    }
                    ASSERT_EQ(contextPixelAt(target, x, y), expected) << x << "," << y << " cut " << cut;
                }
        }
}
