/*
 * Turns clicks on a fixed five-octave keyboard into notes and paints the keys reported as held.
 * Clicks and painting share one set of measures that layOut derives from the bounds, so it has to
 * run again whenever the bounds change. A press goes from mouseDown through noteAtPoint, which
 * reads those measures, and on to writeNote. Painting layers the outlines and the held keys
 * between a background and an overlay graphic, reading the held notes and the metered key from the
 * base class each time.
 */
#include "AM_View/keys/AM_View_Keyboard.h"

#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"

namespace {

constexpr int32_t kKeyboardMeterTypes[] = {3};
constexpr int32_t kKeyboardSteppedTypes[] = {0};
constexpr int32_t kKeyboardMaskTypes[] = {0x104};
const AM_ViewControl_PortDescription kKeyboardPorts[] = {{0, "KeyMeter", 1, kKeyboardMeterTypes},
                                                         {1, "VelMeter", 1, kKeyboardMeterTypes},
                                                         {2, "InternalKey", 1, kKeyboardSteppedTypes},
                                                         {3, "InternalVel", 1, kKeyboardSteppedTypes},
                                                         {4, "KeyPressed", 1, kKeyboardMaskTypes}};
const AM_Name32 kKeyboardColourNames[] = {"Background", "Border", "Value"};
constexpr int32_t kBackgroundColour = 0;
constexpr int32_t kBorderColour = 1;
// White and black keys among the first r keys of an octave.
constexpr int32_t kWhiteKeysBefore[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr int32_t kBlackKeysBefore[12] = {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5};
constexpr int32_t kBlackSemitones[5] = {1, 3, 6, 8, 10};
// The black keys' left edges in percent of the octave width.
constexpr float kBlackKeyPercent[5] = {9.2857141f, 25.0f, 51.4285698f, 67.1428604f, 82.1428604f};
constexpr float kBlackHeightRatio = 0.65f;
constexpr int32_t kLastNote = AM_View_KeyControl::kFirstNote + AM_View_Keyboard::kNumKeys - 1;

} // namespace

AM_View_Keyboard::AM_View_Keyboard(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_View_KeyControl(host, bounds) {
    setNumberedName("Keyboard");
    setup({.numPorts = kNumCommonPorts,
           .ports = kKeyboardPorts,
           .numColours = kNumColours,
           .colourNames = kKeyboardColourNames,
           .numGraphics = kNumGraphics,
           .graphicNames = kGraphicNames,
           .timerEnabled = true});
    layOut();
}

AM_ViewControl* AM_View_Keyboard::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Keyboard(host, *bounds);
}

// Splits the width into equal white keys and derives the other measures from that. The 61 keys
// make 5 octaves and 1 key over, so 7 * 5 + 1 = 36 white and 5 * 5 + 0 = 25 black keys; bounds 720
// wide then give white keys of 20 and an octave of 140.
void AM_View_Keyboard::layOut() {
    const int32_t octaves = kNumKeys / 12;
    const int32_t rest = kNumKeys % 12;
    octaveCount = octaves;
    whiteKeyCount = 7 * octaves + kWhiteKeysBefore[rest];
    blackKeyCount = 5 * octaves + kBlackKeysBefore[rest];
    const AM_Rect& b = getBounds();
    whiteKeyWidth = b.width / static_cast<float>(whiteKeyCount);
    octaveWidth = 7 * whiteKeyWidth;
    // The added 2 widens the black keys for clicks, while drawOutlines uses the bare percentage.
    // An octave of 140 gives 11 + 2 = 13.
    blackKeyWidth = octaveWidth * 7.85714f * 0.01f + 2;
    blackKeyHeight = std::trunc(b.height * kBlackHeightRatio);
    const float o = octaveWidth;
    const float k = blackKeyWidth;
    // Left edges of the twelve strips across the upper part of an octave; a white key that follows
    // a black one starts where the black one ends. An octave of 140 gives 0, 13, 26, 35, 48, 60,
    // 72, 85, 94, 107, 115 and 128. They must ascend, because noteAtPoint stops at the first edge
    // beyond x.
    keyLeft = {0,
               0.09285714f * o,
               0.09285714f * o + k,
               0.25f * o,
               0.25f * o + k,
               3 * whiteKeyWidth,
               0.5142857f * o,
               0.5142857f * o + k,
               0.67142856f * o,
               0.67142856f * o + k,
               0.8214286f * o,
               0.8214286f * o + k};
}

// ---- Playing

// The octave is found by division, so that keys of no width play nothing instead of never ending; the
// top C, which has no black key beside it, plays C over its whole height.
bool AM_View_Keyboard::noteAtPoint(AM_Point point, int32_t& note, float& velocity) const {
    const AM_Rect& b = getBounds();
    float x = point.x - b.x;
    const float y = point.y - b.y;
    if (!(octaveWidth > 0) || !(b.height > 0)) return false;
    int32_t octave = 3;
    if (x > octaveWidth) {
        // Rounding up and taking one off leaves a point exactly on an octave line in the lower
        // octave: with an octave of 140, x = 280 takes 1 step and leaves 140, while x = 300 takes
        // 2 steps and leaves 20.
        const auto steps = static_cast<int32_t>(std::ceil(x / octaveWidth)) - 1;
        octave += steps;
        x -= static_cast<float>(steps) * octaveWidth;
    }
    const bool topC = octave - 3 >= octaveCount;
    int32_t semitone = 11;
    float height = b.height;
    if (y > blackKeyHeight || topC) {
        // On an octave line the quotient comes to 7, and left of the bounds it can be negative;
        // the clamp turns these into B and C.
        const int32_t white = std::clamp(static_cast<int32_t>(x / whiteKeyWidth), 0, 6);
        semitone = kWhiteSemitones[white];
    } else {
        // The strip holding x ends where the next one starts. For x = 20 the edge at 13 is passed
        // and the one at 26 is not, so semitone 1 is chosen; beyond the last edge the preset 11
        // stands.
        for (int32_t s = 0; s < 11; ++s)
            if (keyLeft[static_cast<std::size_t>(s + 1)] > x) {
                semitone = s;
                break;
            }
        if (kBlackSemitone[semitone]) height = blackKeyHeight;
    }
    // The clamp matters at the right edge: x = 720 with white keys of 20 becomes white key 1 of
    // the sixth octave, note 98, and is brought back to 96.
    note = std::clamp(12 * octave + semitone, kFirstNote, kLastNote);
    const float v = 127 * y / height;
    // y = 0 gives 128, cut to 127, and y = height gives 128 - 127 = 1. The floor of 1 keeps a new
    // note apart from the velocity 0 that mouseDown writes for a release.
    velocity = std::clamp(128 - std::trunc(v), 1.0f, 127.0f);
    return true;
}

bool AM_View_Keyboard::mouseDown(AM_Point point, uint32_t) {
    int32_t note = 0;
    float velocity = 0;
    if (!noteAtPoint(point, note, velocity)) return false;
    if (isHeld(note))
        velocity = 0;
    else
        endSoundingNote();
    writeNote(note, velocity);
    return false;
}

// ---- Menu

void AM_View_Keyboard::buildEditMenu(AM_Point point, bool open) {
    AM_ViewControlHost& host = *getControlHost();
    if (open) {
        host.beginMenu(0, point, kEditMenuTag);
        host.addMenuItem(0, 0, getName(), this, 0, nullptr);
    }
    AM_ViewControl::buildEditMenu(point, false);
    host.addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    // The low 16 bits hold the command and the bits above them an index, so this value is 5 +
    // 65536 = 65541; performMenuCommand masks the index off before comparing.
    host.addMenuItem(0, kVerticalCommand | 1 << 16, "vertical", this, kMenuCheckable, nullptr);
    if (open) host.showPopupMenu(0, 0);
}

bool AM_View_Keyboard::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    if (tag == kEditMenuTag && (entry->value & 0xFFFF) == kVerticalCommand) return true;
    return AM_View_KeyControl::performMenuCommand(a, tag, c, entry);
}

// ---- Painting

void AM_View_Keyboard::draw(AM_Context* context) {
    drawOverBounds(context, kBackgroundGraphic);
    // The fill lands on top of the background graphic, so an opaque colour hides it.
    if (const AM_Colour* background = getColour(kBackgroundColour)) {
        context->setPaintColour(background);
        context->fillRect(&getBounds());
    }
    drawOutlines(context);
    drawHeldKeys(context);
    drawOverBounds(context, kValueGraphic);
}

void AM_View_Keyboard::drawOutlines(AM_Context* context) {
    const AM_Colour* border = getColour(kBorderColour);
    if (border == nullptr) return;
    context->setPaintColour(border);
    const AM_Rect& b = getBounds();
    const auto current = static_cast<int32_t>(std::trunc(meterKey));
    const float y1 = b.y + b.height - 1.5f;
    for (int32_t i = 0; i < whiteKeyCount; ++i) {
        const float x = b.x + static_cast<float>(i) * whiteKeyWidth + 0.5f;
        // C and F have no black key on their left, so their edge runs the full height; the other
        // edges start below the black keys.
        const float f = i % 7 == 0 || i % 7 == 3 ? 0.0f : kBlackHeightRatio;
        const AM_Point top{x, b.y + std::trunc(f * b.height) + 0.5f};
        const AM_Point bottom{x, y1};
        context->drawLine(&top, &bottom, 1);
        const int32_t note = kFirstNote + 12 * (i / 7) + kWhiteSemitones[i % 7];
        const AM_Point right{x + whiteKeyWidth - 2, y1};
        context->drawLine(&right, &bottom, note == current ? 4.0f : 1.0f);
    }
    const float y2 = b.y + std::trunc(kBlackHeightRatio * b.height) - 0.5f;
    for (int32_t g = 0; g < blackKeyCount; ++g) {
        const int32_t j = g % 5;
        const float x =
            b.x + static_cast<float>(g / 5) * octaveWidth + kBlackKeyPercent[j] * octaveWidth * 0.01f - 0.5f;
        const AM_Point top{x, b.y + 0.5f};
        const AM_Point bottom{x, y2};
        context->drawLine(&top, &bottom, 1);
        const int32_t note = kFirstNote + 12 * (g / 5) + kBlackSemitones[j];
        const AM_Point right{x + octaveWidth * 7.85714f * 0.01f - 2, y2};
        context->drawLine(&right, &bottom, note == current ? 4.0f : 1.0f);
    }
}

void AM_View_Keyboard::drawHeldKeys(AM_Context* context) {
    const AM_Rect& b = getBounds();
    // Stops one short of the top C, which has its own graphic and is painted after the loop.
    for (int32_t n = kFirstNote; n < kLastNote; ++n) {
        const int32_t k = n % 12;
        AM_Graphic* graphic = semitoneGraphic(k);
        if (!isHeld(n) || graphic == nullptr) continue;
        // White graphics start at the edge of the whole key, not at the strip in keyLeft: with
        // white keys of 20, D is drawn at 20 although its strip starts at 26.
        const float left = kBlackSemitone[k] ? keyLeft[static_cast<std::size_t>(k)] - 1
                                             : static_cast<float>(kWhiteIndex[k]) * whiteKeyWidth;
        const AM_Rect rect{b.x + static_cast<float>(n / 12 - 3) * octaveWidth + left, b.y,
                           graphic->getWidth(), graphic->getHeight()};
        graphic->drawPlain(*context, rect, 1.0f);
    }
    AM_Graphic* top = getGraphic(kTopKeyGraphic);
    if (!isHeld(kLastNote) || top == nullptr) return;
    const AM_Rect rect{b.x + 5 * octaveWidth, b.y, top->getWidth(), top->getHeight()};
    top->drawPlain(*context, rect, 1.0f);
}
