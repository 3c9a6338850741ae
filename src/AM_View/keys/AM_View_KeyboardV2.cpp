/*
 * Plays notes from a keyboard measured from the skin's graphics and edits a twelve-bit scale mask
 * through markers on its lowest octave. updateGeometry derives the measures that both the hit
 * tests and the painting use, so it must follow a change of bounds, graphics or layout properties.
 * A press is tried against the markers first and against the keys second; drags and the release
 * then go through playDragged. The marker rectangles are a by-product of drawKey, so clicks on
 * markers depend on the last painting. Mask changes by click or menu are sent out through the
 * quantize port.
 */
#include "AM_View/keys/AM_View_KeyboardV2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr int32_t kKeyboardV2MeterTypes[] = {3};
constexpr int32_t kKeyboardV2SteppedTypes[] = {0};
constexpr int32_t kKeyboardV2MaskTypes[] = {0x104};
const AM_ViewControl_PortDescription kKeyboardV2Ports[] = {
    {0, "KeyMeter", 1, kKeyboardV2MeterTypes},      {1, "VelMeter", 1, kKeyboardV2MeterTypes},
    {2, "InternalKey", 1, kKeyboardV2SteppedTypes}, {3, "InternalVel", 1, kKeyboardV2SteppedTypes},
    {4, "KeyPressed", 1, kKeyboardV2MaskTypes},     {5, "QuantizeBits", 1, kKeyboardV2SteppedTypes}};
const AM_Name32 kKeyboardV2ColourNames[] = {"Background", "Border", "Value", "Quantize"};
constexpr int32_t kQuantizeColour = 3;
constexpr int32_t kBlackKeyGraphic = AM_View_KeyControl::kFirstSemitoneGraphic + 1;
constexpr int32_t kBlackSemitoneIndex[5] = {1, 3, 6, 8, 10};
// Share of the height taken by the black keys while relHeightSeparation is not strictly between 0
// and 1.
constexpr float kDefaultSeparation = 0.65f;
constexpr int32_t kHighestNote = 127;
constexpr int32_t kOctave = 12;
constexpr float kMarkerRadius = 5;
constexpr float kOpenMarkerRadius = 4;
constexpr int32_t kFullMask = 4095;

} // namespace

// The steps of each pattern add up to 12, which scaleMask checks. The menu entries carry the index
// into this table, so the position of a row is what performMenuCommand gets back.
const AM_View_KeyboardV2::Scale AM_View_KeyboardV2::kScales[kNumScales] = {
    {"Chromatic", "H-H-H-H-H-H-H-H-H-H-H-H"},
    {"Minor", "W-H-W-W-H-W-W"},
    {"Melodic Minor", "W-H-W-W-W-W-H "},
    {"Harmonic Minor", "W-H-W-W-H-3H-H"},
    {"Minor Pentatonic", "3H-W-W-3H-W"},
    {"Blues", "3H-W-H-H-3H-W"},
    {"Major", "W-W-H-W-W-W-H"},
    {"Major Pentatonic", "W-W-3H-W-3H"},
    {"Phrygian Dominant", "H-3H-H-W-H-W-W"},
    {"Diminished", "H-W-H-W-H-W-H-W"},
    {"Dorian", "W-H-W-W-W-H-W"},
    {"Locrian", "H-W-W-H-W-W-W"},
    {"Lydian", "W-W-W-H-W-W-H"},
    {"Lydian Augmented", "W-W-W-W-H-W-H"},
    {"Mixolydian", "W-W-H-W-W-H-W"},
};

// Walks the pattern as steps from the root, marks each position reached, then rotates the marks by
// `root`. "W-W-H-W-W-W-H" marks 0, 2, 4, 5, 7, 9, 11 and 12, which gives 2741 for root 0; for root
// 2 the bits move to 2, 4, 6, 7, 9, 11 and 1, giving 2774. `root` must not be negative, since it
// goes into a shift count.
int32_t AM_View_KeyboardV2::scaleMask(const char* pattern, int32_t root) {
    std::array<bool, kOctave + 1> marked{};
    marked[0] = true;
    int32_t position = 0;
    int32_t multiplier = 1;
    for (const char* c = pattern; *c != '\0'; ++c) {
        if (position > kOctave) {
            AM_STD::debugPrint("current > 12");
            break;
        }
        if (*c >= '2' && *c <= '9') {
            // The digit waits for the next step letter, so "3H" moves by 3 and the multiplier then
            // falls back to 1. Characters that are neither a digit from 2 to 9 nor a step, such as
            // '-' or a blank, are skipped.
            multiplier = *c - '0';
            continue;
        }
        if (*c != 'H' && *c != 'W') continue;
        position += (*c == 'W' ? 2 : 1) * multiplier;
        multiplier = 1;
        // A step past the octave marks nothing: the positions end there.
        if (position <= kOctave) marked[static_cast<std::size_t>(position)] = true;
    }
    // Position 12 is the root again and serves just as a check that the pattern fills the octave.
    // A pattern that misses it is reported, and its mask is still returned.
    if (!marked[kOctave]) AM_STD::debugPrint("ALERT! NotesSet[ 12 ] != 1");
    int32_t mask = 0;
    for (int32_t j = 0; j < kOctave; ++j)
        if (marked[static_cast<std::size_t>(j)]) mask |= 1 << ((j + root) % kOctave);
    return mask;
}

AM_View_KeyboardV2::AM_View_KeyboardV2(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_View_KeyControl(host, bounds) {
    setNumberedName("KeyboardV2");
    // Sets every bit, so that draw can show all keys as held in edit mode.
    allKeys.fill(0xFF);
    setup({.numPorts = kNumCommonPorts + 1,
           .ports = kKeyboardV2Ports,
           .numColours = kNumColours,
           .colourNames = kKeyboardV2ColourNames,
           .numGraphics = kNumGraphics,
           .graphicNames = kGraphicNames,
           .timerEnabled = true});
    updateGeometry();
}

AM_ViewControl* AM_View_KeyboardV2::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_KeyboardV2(host, *bounds);
}

// Scales the skin to the control's height. With a white key graphic of 20 by 100, a background 720
// wide and a height of 150, the scale is 1.5, the background holds 36 white keys, the key count is
// 36 / 7 * 12 + 1 = 61, a white key is 30 wide and an octave 210. If either graphic is absent the
// earlier values stay, and at first those are zero widths, for which noteAtPoint returns -1.
void AM_View_KeyboardV2::updateGeometry() {
    const float h = getBounds().height;
    AM_Graphic* white = getGraphic(kTopKeyGraphic);
    AM_Graphic* background = getGraphic(kBackgroundGraphic);
    if (white != nullptr && background != nullptr && white->getWidth() > 0 && white->getHeight() > 0) {
        keyScale = h / white->getHeight();
        graphicWhiteKeys = static_cast<int32_t>(background->getWidth() / white->getWidth());
        // The division has to come first: it drops the white keys beyond whole octaves, and the 1
        // adds the top C.
        keyCount = graphicWhiteKeys / 7 * kOctave + 1;
        whiteKeyWidth = keyScale * white->getWidth();
        octaveWidth = 7 * whiteKeyWidth;
    }
    if (AM_Graphic* black = getGraphic(kBlackKeyGraphic)) blackKeyWidth = keyScale * black->getWidth();
    // White edges here are those of the whole key, so black keys overlap them and noteAtPoint has
    // to settle which one is hit.
    for (int32_t i = 0; i < 7; ++i)
        keyLeft[static_cast<std::size_t>(kWhiteSemitones[i])] = static_cast<float>(i) * whiteKeyWidth;
    // The centre is a fraction of the octave: 0.13 * 210 = 27.3, and a black key 18 wide then
    // starts at 18.3. blackKeyWidth must therefore be set before this loop.
    for (int32_t i = 0; i < 5; ++i)
        keyLeft[static_cast<std::size_t>(kBlackSemitoneIndex[i])] =
            blackKeyCentre[static_cast<std::size_t>(i)] * octaveWidth - blackKeyWidth / 2;
    const float r =
        relHeightSeparation > 0 && relHeightSeparation < 1 ? relHeightSeparation : kDefaultSeparation;
    blackKeyHeight = std::trunc(h * r);
}

// ---- Values

void AM_View_KeyboardV2::connectParameterPort(int32_t port, ParamInfo* info) {
    if (port == kQuantizePort && info != nullptr) quantizeConnected = true;
    AM_View_KeyControl::connectParameterPort(port, info);
}

void AM_View_KeyboardV2::setNoteAlpha(float note, float velocity) {
    // The note becomes an array index, so anything outside 0 to 127 is dropped; a NaN fails the
    // comparison and is dropped too.
    if (!(note >= 0 && note < 128) || !std::isfinite(velocity)) return;
    noteAlpha[static_cast<std::size_t>(note)] = velocity / 127;
}

void AM_View_KeyboardV2::setParameterValue(int32_t port, const float* value) {
    // A non-finite value is discarded before it can reach the mask, the fades or the base class; a
    // null pointer is passed on to the base.
    if (value != nullptr && !std::isfinite(*value)) return;
    // The fade is filed under the note meterKey holds at this moment, so a key reported after its
    // velocity does not receive it.
    if (value != nullptr && port == kVelMeterPort) setNoteAlpha(meterKey, *value);
    if (value != nullptr && port == kVelocityPort) setNoteAlpha(noteValue, *value);
    if (value != nullptr && port == kQuantizePort) {
        // Rounds to the nearest integer, so a value slightly below the intended mask, such as
        // 2740.9, still gives 2741.
        quantizeMask = static_cast<int32_t>(std::floor(*value + 0.5f));
        redraw();
    }
    AM_View_KeyControl::setParameterValue(port, value);
}

// ---- Playing

// The octave is found by division, so that keys of no width play nothing instead of never ending.
int32_t AM_View_KeyboardV2::noteAtPoint(AM_Point point) const {
    if (!(octaveWidth > 0) || !(whiteKeyWidth > 0)) return -1;
    const AM_Rect& b = getBounds();
    float x = std::max(point.x - b.x, 0.0f);
    const float y = point.y - b.y;
    // The cap at 16 octaves is applied before the cast, because converting a float too large for
    // the integer is undefined. It loses nothing, as 16 octaves up is already past the highest
    // note.
    const auto steps = static_cast<int32_t>(std::min(std::floor(x / octaveWidth), 16.0f));
    const int32_t octave = 3 + steps;
    x -= static_cast<float>(steps) * octaveWidth;
    int32_t semitone = 11;
    // Below the black keys the white key follows from x alone. The top C has no black key beside
    // it, so it takes this path over its whole height.
    if (y > blackKeyHeight || (x < whiteKeyWidth && octave - 3 == graphicWhiteKeys / 7)) {
        semitone = kWhiteSemitones[std::clamp(static_cast<int32_t>(x / whiteKeyWidth), 0, 6)];
    } else {
        for (int32_t s = 0; s < 11; ++s) {
            const float left = keyLeft[static_cast<std::size_t>(s)];
            const float width = kBlackSemitone[s] ? blackKeyWidth : whiteKeyWidth;
            // A white key counts only up to the left edge of the next key, which gives a black key
            // precedence where they overlap. With white keys of 30 and a black key from 18.3 to
            // 36.3, x = 25 fails for semitone 0 and matches semitone 1. What no key claims stays
            // at the preset 11.
            if (left <= x && x <= left + width &&
                (kBlackSemitone[s] || keyLeft[static_cast<std::size_t>(s + 1)] > x)) {
                semitone = s;
                break;
            }
        }
    }
    return std::min(kOctave * octave + semitone, kHighestNote);
}

// At least 1: a velocity of 0 would be a note-off, leaving the press nothing to play and nothing to end.
float AM_View_KeyboardV2::velocityAt(AM_Point point, int32_t note) const {
    const float height = kBlackSemitone[note % kOctave] ? blackKeyHeight : getBounds().height;
    if (!(height > 0)) return 1;
    // A white key 150 high pressed at 75 gives 127 * 75 / 150 = 63.5, cut to 63.
    return std::clamp(std::trunc(127 * (point.y - getBounds().y) / height), 1.0f, 127.0f);
}

// Tests the rectangles stored by the last painting, so a new layout takes effect here once the
// keys are drawn again. Edges count as inside, and where two rectangles touch the lower semitone
// wins.
int32_t AM_View_KeyboardV2::markerAt(AM_Point point) const {
    if (!quantizeConnected) return -1;
    for (int32_t k = 0; k < kOctave; ++k) {
        const AM_Rect& r = markerRects[static_cast<std::size_t>(k)];
        if (point.x >= r.x && point.x <= r.x + r.width && point.y >= r.y && point.y <= r.y + r.height)
            return k;
    }
    return -1;
}

bool AM_View_KeyboardV2::mouseDown(AM_Point point, uint32_t modifiers) {
    // Kept beyond the press, since performMenuCommand later uses it as the root of the chosen
    // scale.
    selectedMarker = markerAt(point);
    if ((modifiers & AM_ViewInput::kSecondary) != 0 && selectedMarker >= 0) return openScaleMenu(point);
    if (selectedMarker >= 0) {
        // Flips one bit: marker 2 turns 2741 into 2737, and a second click turns it back.
        quantizeMask ^= 1 << selectedMarker;
        const auto mask = static_cast<float>(quantizeMask);
        setValueFromUser(kQuantizePort, &mask);
        return false;
    }
    const int32_t note = noteAtPoint(point);
    // Both the note and the velocity need a parameter to write to; otherwise the press plays
    // nothing but still answers true.
    if (note < 0 || getPortRecord(kNotePort)->parameter == nullptr ||
        getPortRecord(kVelocityPort)->parameter == nullptr)
        return true;
    float velocity = velocityAt(point, note);
    // A held key is released by writing velocity 0; for any other key the sounding note is ended
    // before the new one is written.
    if (isHeld(note))
        velocity = 0;
    else
        endSoundingNote();
    writeNote(note, velocity);
    return true;
}

bool AM_View_KeyboardV2::openScaleMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return false;
    AM_ControlMenu menu;
    // The index sits above the low 16 bits, next to the command: "Blues" at index 5 becomes 5 <<
    // 16 | 5 = 327685. The index used for "Clear", 100, lies beyond the table and so cannot match
    // a scale.
    for (int32_t i = 0; i < kNumScales; ++i)
        menu.push_back({AM_ControlMenuEntry::Kind::Item, kScales[i].name, kScaleCommand | i << 16,
                        kMenuItemCheckable, nullptr});
    menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
    menu.push_back({AM_ControlMenuEntry::Kind::Item, "Clear", kScaleCommand | kClearIndex << 16, 0, nullptr});
    menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
    buildMidiLearnMenu(menu);
    services->showControlMenu(this, point, menu);
    return false;
}

void AM_View_KeyboardV2::mouseDrag(int32_t, float, float, AM_Point point) {
    playDragged(point);
}

void AM_View_KeyboardV2::playDragged(AM_Point point) {
    const AM_Rect& b = getBounds();
    // Only the horizontal position is limited; a pointer above or below the control keeps playing,
    // with the velocity clamped.
    if (!(point.x > b.x && point.x < b.x + b.width)) return;
    const int32_t note = noteAtPoint(point);
    // Moves within the same key stop here, so a drag does not strike its note again at each step.
    if (note < 0 || static_cast<float>(note) == noteValue) return;
    endSoundingNote();
    velocityValue = velocityAt(point, note);
    writeNote(note, velocityValue);
}

void AM_View_KeyboardV2::mouseUp(AM_Point point) {
    // In other modes the note is left sounding until a later press or a drag onto another key ends
    // it.
    if (controlMode == 1) endSoundingNote();
    playDragged(point);
}

// ---- Menus

void AM_View_KeyboardV2::buildEditMenu(AM_Point point, bool open) {
    AM_ViewControlHost& host = *getControlHost();
    if (open) {
        host.beginMenu(0, point, kEditMenuTag);
        host.addMenuItem(0, 0, getName(), this, 0, nullptr);
    }
    AM_ViewControl::buildEditMenu(point, false);
    host.addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    host.addMenuItem(0, kScaleCommand | 1 << 16, "vertical", this, kMenuCheckable, nullptr);
    // Shares its command number with the scale menu, where index 2 means "Melodic Minor"; the menu
    // tag tells the two apart in performMenuCommand.
    host.addMenuItem(0, kScaleCommand | kNoteOffIndex << 16, "NoteOffOnMouseUp", this,
                     controlMode == 1 ? kMenuCheckable | kMenuChecked : kMenuCheckable, nullptr);
    if (open) host.showPopupMenu(0, 0);
}

bool AM_View_KeyboardV2::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t command = entry->value & 0xFFFF;
    const int32_t index = entry->value >> 16 & 0xFFFF;
    if (command != kScaleCommand) return AM_View_KeyControl::performMenuCommand(a, tag, c, entry);
    // The tag has to be tested before the index is read as a scale. "vertical" also ends here and
    // is answered as handled without any effect.
    if (tag == kEditMenuTag) {
        if (index == kNoteOffIndex) {
            controlMode = controlMode == 0 ? 1 : 0;
            AM_STD::debugPrintf("controlMode = %d", controlMode);
        }
        return true;
    }
    if (tag != 0 || (index >= kNumScales && index != kClearIndex))
        return AM_View_KeyControl::performMenuCommand(a, tag, c, entry);
    if (index == kClearIndex) {
        quantizeMask = 0;
    } else {
        // selectedMarker is -1 when the last press hit no marker; the scale is then built on C,
        // which also keeps the root valid for scaleMask.
        const int32_t root = std::max(selectedMarker, 0);
        AM_STD::debugPrintf("Setting key %d to %s - %s", root, kScales[index].name, kScales[index].pattern);
        quantizeMask = scaleMask(kScales[index].pattern, root);
    }
    const auto mask = static_cast<float>(quantizeMask);
    setValueFromUser(kQuantizePort, &mask);
    return true;
}

// ---- Properties

int32_t AM_View_KeyboardV2::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_View_KeyControl::getPropertyList(list);
    // The entries hold the addresses of the members themselves. A write through one leaves keyLeft
    // as it was until updateGeometry runs, which draw does on each painting in edit mode.
    AM_View_PropertyInfo* own = list + count;
    const char* const names[] = {"cs_pos_norm", "ds_pos_norm", "fs_pos_norm", "gs_pos_norm", "as_pos_norm"};
    // These repeat the initial values of blackKeyCentre and have to be changed together with them.
    const float defaults[] = {0.13f, 0.3f, 0.55f, 0.71f, 0.87f};
    for (int32_t i = 0; i < 5; ++i)
        own[i] = {PropertyType::floatValue,
                  names[i],
                  nullptr,
                  &blackKeyCentre[static_cast<std::size_t>(i)],
                  0,
                  1,
                  defaults[i],
                  0.001f,
                  0};
    own[5] = {PropertyType::floatValue,
              "velocityEffectOnAlpha",
              nullptr,
              &velocityEffectOnAlpha,
              0,
              1,
              0,
              0.01f,
              0};
    return count + 6;
}

void AM_View_KeyboardV2::outputControl(std::FILE* file) {
    AM_View_KeyControl::outputControl(file);
    if (file == nullptr) return;
    // This name and the one below are not in the property list; setProperty matches them by the
    // same spelling, so both places must agree.
    std::fprintf(file, "\nPROPERTY control='%s' name='controlMode' id='0' value='%d'", getName(),
                 controlMode);
    if (relHeightSeparation > 0 && relHeightSeparation < 1)
        std::fprintf(file, "\nPROPERTY control='%s' name='RelHeightSeparation' id='0' value='%f'", getName(),
                     static_cast<double>(relHeightSeparation));
}

void AM_View_KeyboardV2::setProperty(const char* name, int32_t id, const char* text) {
    if (name != nullptr && text != nullptr && std::strcmp(name, "controlMode") == 0) {
        int32_t mode = 0;
        if (std::sscanf(text, "%d", &mode) == 1) controlMode = mode;
    } else if (name != nullptr && text != nullptr && std::strcmp(name, "RelHeightSeparation") == 0) {
        float r = 0;
        // A number outside 0 to 1 is stored as it is, but updateGeometry then uses the default
        // share and outputControl leaves the line out. Text that does not parse keeps the earlier
        // value.
        if (std::sscanf(text, "%f", &r) == 1 && std::isfinite(r)) relHeightSeparation = r;
    } else {
        AM_View_KeyControl::setProperty(name, id, text);
    }
    // Needed for the base class properties as well, because a changed black key centre moves the
    // edges used for clicks and painting.
    updateGeometry();
    redraw();
}

// ---- Painting

float AM_View_KeyboardV2::fadeOf(int32_t note) const {
    // Blends between full opacity and the note's own fade. An effect of 0 gives 1 whatever the
    // velocity; an effect of 0.5 with a fade of 0.5 gives 0.25 + 1 - 0.5 = 0.75.
    return velocityEffectOnAlpha * noteAlpha[static_cast<std::size_t>(note)] + 1 - velocityEffectOnAlpha;
}

void AM_View_KeyboardV2::draw(AM_Context* context) {
    if (isEditMode()) updateGeometry();
    const KeyMask& held = isEditMode() ? allKeys : pressedKeys;
    drawOverBounds(context, kBackgroundGraphic);
    float rgba[4] = {1, 0, 0, 1};
    if (const AM_Colour* quantize = getColour(kQuantizeColour)) quantize->getRGBAFloat(rgba);
    // Leaves the top C to drawTopKey: with 61 keys the loop ends at 36 + 61 - 2 = 95. The cap
    // keeps a wide background from indexing past the 128 fades.
    const int32_t last = std::min(kFirstNote + keyCount - 2, kHighestNote);
    for (int32_t n = kFirstNote; n <= last; ++n)
        drawKey(context, n, held, rgba);
    drawTopKey(context, held);
    if (!quantizeConnected) return;
    const AM_Rect& first = markerRects[0];
    const AM_Rect& upper = markerRects[1];
    const AM_Rect& lastMarker = markerRects[11];
    // The lock marker fills the space between the foot of the C sharp marker and the top of the B
    // marker, so it has to follow the loop that places them.
    const float top = upper.y + upper.height;
    drawLockMarker(context, {first.x, top, lastMarker.x + lastMarker.width - first.x, lastMarker.y - top});
}

void AM_View_KeyboardV2::drawKey(AM_Context* context, int32_t n, const KeyMask& held, const float rgba[4]) {
    const int32_t k = n % kOctave;
    AM_Graphic* graphic = semitoneGraphic(k);
    if (graphic == nullptr) return;
    const AM_Rect& b = getBounds();
    const float x =
        b.x + static_cast<float>(n / kOctave - 3) * octaveWidth + keyLeft[static_cast<std::size_t>(k)];
    const float width = kBlackSemitone[k] ? blackKeyWidth : whiteKeyWidth;
    const AM_Rect key{x, b.y, width, keyScale * graphic->getHeight()};
    if (isBitSet(held, n)) graphic->draw(*context, key, 1.0f, 0, fadeOf(n), nullptr, nullptr);
    // Markers belong to the lowest octave alone, so higher keys are finished here.
    if (n >= kFirstNote + kOctave) return;
    AM_Rect& marker = markerRects[static_cast<std::size_t>(k)];
    // A square as wide as the key, at its foot. It is stored for keys that are not held too, and
    // before a quantize parameter is connected.
    marker = {x, key.y + key.height - width, width, width};
    if (!quantizeConnected) return;
    const AM_Point centre{marker.x + marker.width / 2, marker.y + marker.height / 2};
    if ((quantizeMask >> k & 1) != 0) {
        context->setPaintColour(rgba[0], rgba[1], rgba[2], rgba[3]);
        context->fillCircle(&centre, kMarkerRadius);
    } else {
        context->setPaintColour(rgba[0], rgba[1], rgba[2], rgba[3] * 0.5f);
        context->strokeCircle(&centre, kOpenMarkerRadius, 2);
    }
}

void AM_View_KeyboardV2::drawTopKey(AM_Context* context, const KeyMask& held) {
    const int32_t n = kFirstNote + keyCount - 1;
    AM_Graphic* top = getGraphic(kTopKeyGraphic);
    // The range test stands before isBitSet and fadeOf, so a top note past 127 is not looked up: a
    // background of 60 white keys gives 97 keys and a top note of 132, which is skipped.
    if (top == nullptr || n > kHighestNote || !isBitSet(held, n)) return;
    const AM_Rect& b = getBounds();
    const AM_Rect key{b.x + static_cast<float>(n / kOctave - 3) * octaveWidth +
                          static_cast<float>(kWhiteIndex[n % kOctave]) * whiteKeyWidth,
                      b.y, keyScale * top->getWidth(), keyScale * top->getHeight()};
    top->draw(*context, key, 1.0f, 0, fadeOf(n), nullptr, nullptr);
}
