/*
 * Draws a picture with a text over it and keeps both in step with four engine parameters. Values
 * come in through connectParameterPort and setParameterValue, which fill a text room, pick a frame
 * or move the control; drags, wheel steps and finished text input send values the other way.
 * textCapacity decides whether the short or the long room holds the parameter's text, and
 * imageIndex which frame is drawn. One timer tick after construction applies place and picture
 * once more and then switches the timer off.
 */
#include "AM_View/sticker/AM_View_Sticker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

using AM_ViewSetupWords::is;

namespace {

constexpr int32_t kStickerTextTypes[] = {kParamTypeComplexText};
constexpr int32_t kStickerPositionTypes[] = {1};
// The values serve both as port numbers in the methods below and as the rows of kStickerPorts, so
// enum and table must keep the same order.
enum StickerPort : int32_t { kPortText, kPortImage, kPortX, kPortY };
const AM_ViewControl_PortDescription kStickerPorts[] = {
    {kPortText, "Text", 1, kStickerTextTypes},
    {kPortImage, "Sticker Image Name", 1, kStickerTextTypes},
    {kPortX, "Sticker Position X", 1, kStickerPositionTypes},
    {kPortY, "Sticker Position Y", 1, kStickerPositionTypes}};
const AM_Name32 kStickerColours[] = {"Text"};
// Same order as kStickerGraphics, because getGraphic is asked by these numbers.
enum StickerGraphic : int32_t { kBackgrounds, kImageMissing };
const AM_Name32 kStickerGraphics[] = {"Sticker Background Ani", "Custom Image Missing FB"};
// Counted without the closing zero: setText passes 255 to textWithin to keep up to 254 bytes.
constexpr int32_t kMaxStickerTextBytes = 254;
// A moved sticker repaints this far around it (the place it left).
constexpr float kStickerRepaintMargin = 20;
constexpr float kStickerDragMargin = 50;

} // namespace

AM_View_Sticker::AM_View_Sticker(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds) {
    setNumberedName("Sticker");
    setup({.numPorts = 4,
           .ports = kStickerPorts,
           .numColours = 1,
           .colourNames = kStickerColours,
           .numGraphics = 2,
           .graphicNames = kStickerGraphics,
           .timerEnabled = true});
    // Colour 0 is the text colour. If setup left it empty, the host's black is taken; draw has a
    // further fallback for a sticker that still has none.
    if (getColour(0) == nullptr && host != nullptr) setColour(host->getColour("black"), 0);
    // Must follow setNumberedName, since the name just given is the text shown until another one
    // arrives.
    AM_View_Text::copy(shortText, sizeof shortText, getName());
}

// One byte of the capacity is reserved for the closing zero: a capacity of 33 keeps at most 32
// bytes, and 1 or less gives an empty string. The cut may fall earlier so that no character is
// split.
std::string AM_View_Sticker::textWithin(const char* value, int32_t capacity) {
    if (value == nullptr || capacity <= 1) return {};
    return std::string(value, AM_View_Text::cutLength(value, static_cast<std::size_t>(capacity - 1)));
}

AM_ViewControl* AM_View_Sticker::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Sticker(host, *bounds);
}

// Writes the short room only and leaves textCapacity alone, so a sticker on a long text parameter
// goes on showing its long room. The size of shortText limits what is finally stored.
void AM_View_Sticker::setText(const char* newText) {
    const std::string kept = textWithin(newText, kMaxStickerTextBytes + 1);
    AM_View_Text::copy(shortText, sizeof shortText, kept.c_str());
    redraw();
}

// Reading the long room as a C string relies on the zero byte that copyText leaves at its end.
std::string AM_View_Sticker::shownText() const {
    if (textCapacity > kShortTextLength && !longText.empty()) return std::string(longText.data());
    return shortText;
}

// The long room is made ready before the base connects the port, so that it already exists when a
// value is copied in. A maximum of 256 gives a room of 256 zero bytes; a maximum of 32 stays with
// shortText. The room only grows: a later, smaller parameter lowers textCapacity but keeps the
// vector's size.
void AM_View_Sticker::connectParameterPort(int32_t port, ParamInfo* info) {
    if (port == kPortText && info != nullptr) {
        const auto capacity = std::max(static_cast<int32_t>(info->maxValue), 0);
        if (capacity > kShortTextLength && capacity > static_cast<int32_t>(longText.size()))
            longText.assign(static_cast<std::size_t>(capacity), '\0');
        textCapacity = capacity;
    }
    // The check that follows goes on only if the base really holds this parameter at the port now.
    AM_FontControl::connectParameterPort(port, info);
    // The bridge hands out no float for a text: the sticker reads its texts from the engine itself.
    if ((port != kPortText && port != kPortImage) || info == nullptr || getParamInfo(port) != info) return;
    AM_View_Interface* link = bridge();
    // The record is raw text; the float pointer is merely the type setParameterValue takes, and it
    // is cast back there.
    if (const void* text = link != nullptr ? link->getParameterRecord(info->ParamID) : nullptr)
        setParameterValue(port, static_cast<const float*>(text));
}

// Puts the text into the room that textCapacity selects, cut to textCapacity - 1 bytes. With a
// capacity of 0, before a text parameter is connected, the result is an empty text.
void AM_View_Sticker::copyText(const char* value) {
    // The sticker's own rooms are recognised by address and left as they are.
    if (value == longText.data() || value == shortText) return;
    const std::string text = textWithin(value, textCapacity);
    if (textCapacity > kShortTextLength) {
        // Clearing the whole room first removes the tail of a longer previous text, and the copy
        // stops one byte short of the end, so a zero always remains.
        std::fill(longText.begin(), longText.end(), '\0');
        std::memcpy(longText.data(), text.data(), std::min(text.size(), longText.size() - 1));
        return;
    }
    AM_View_Text::copy(shortText, sizeof shortText, text.c_str());
}

// For the text and image ports the value points to characters, not to a float, so it must not be
// dereferenced as a number or passed to the base. Only the two position ports go on to the base.
void AM_View_Sticker::setParameterValue(int32_t port, const float* value) {
    if (value == nullptr) return;
    const auto* text = reinterpret_cast<const char*>(value);
    switch (port) {
    case kPortText:
        copyText(text);
        break;
    case kPortImage: {
        const ParamInfo* info = getParamInfo(kPortImage);
        // Without a parameter at the port the capacity is 0, so the name becomes empty and the
        // first usable picture is chosen.
        chooseImageByName(
            textWithin(text, info != nullptr ? static_cast<int32_t>(info->maxValue) : 0).c_str());
        break;
    }
    case kPortX:
    case kPortY:
        // Exactly -1 means no position was stored; it and non-finite values leave the sticker
        // where it is.
        if (*value != -1.0f && std::isfinite(*value)) {
            const AM_ViewControl* pane = getParentControl();
            // Each port carries one coordinate, so the other is taken from the present bounds,
            // turned into pane coordinates. With the pane at x 100 and the sticker at 130, a new Y
            // keeps the left at 30.
            const float left = port == kPortX ? *value : getBounds().x - (pane ? pane->getBounds().x : 0);
            const float top = port == kPortY ? *value : getBounds().y - (pane ? pane->getBounds().y : 0);
            placeInPane(left, top);
        }
        // The base gets the value even when it did not move the sticker.
        AM_FontControl::setParameterValue(port, value);
        break;
    default:
        break;
    }
    redraw();
}

// With a pane at x 100, 300 wide, and a sticker 80 wide, an x of 250 gives 350, which is held at
// the limit 320. If the sticker is wider than the pane, the limit lies left of the pane and the
// outer max wins, aligning it with the pane's left edge. The same holds for the height. Without a
// pane, x and y are used unchanged.
void AM_View_Sticker::placeInPane(float x, float y) {
    const AM_ViewControl* pane = getParentControl();
    const AM_Rect& b = getBounds();
    float left = x, top = y;
    if (pane != nullptr) {
        const AM_Rect& p = pane->getBounds();
        left = std::max(p.x, std::min(p.x + x, p.x + p.width - b.width));
        top = std::max(p.y, std::min(p.y + y, p.y + p.height - b.height));
    }
    // moveBy takes a distance, not a target, and is skipped when the place is unchanged.
    if (left != b.x || top != b.y) moveBy(left - b.x, top - b.y, false, false);
}

void AM_View_Sticker::timer() {
    AM_ViewControlHost* host = getControlHost();
    const AM_Rect& b = getBounds();
    // Done before placeInPane, while b, a reference to the live bounds, still gives the old place.
    if (host != nullptr)
        host->invalidateRect({b.x - kStickerRepaintMargin, b.y - kStickerRepaintMargin,
                              b.width + 2 * kStickerRepaintMargin, b.height + 2 * kStickerRepaintMargin});
    const float* x = getParamInfo(kPortX) != nullptr ? getValuePointer(kPortX) : nullptr;
    const float* y = getParamInfo(kPortY) != nullptr ? getValuePointer(kPortY) : nullptr;
    // Both coordinates must be set here, unlike in setParameterValue, where either one moves the
    // sticker by itself.
    if (movable && x != nullptr && y != nullptr && *x != -1.0f && *y != -1.0f) placeInPane(*x, *y);
    // The pictures may have come after the name when the skin was read: the name is read again.
    const ParamInfo* image = getParamInfo(kPortImage);
    AM_View_Interface* link = bridge();
    if (image != nullptr && link != nullptr)
        if (const void* name = link->getParameterRecord(image->ParamID))
            chooseImageByName(
                textWithin(static_cast<const char*>(name), static_cast<int32_t>(image->maxValue)).c_str());
    positioned = true;
    // One tick is enough: later changes arrive through setParameterValue.
    setTimerEnabled(false);
}

// The check of the type name is what permits the casts to AM_MultiFrameGraphic in the other
// methods. They cast a null result too, and test it before use.
AM_Graphic* AM_View_Sticker::backgrounds() const {
    AM_Graphic* set = getGraphic(kBackgrounds);
    return set != nullptr && std::strcmp(set->getTypeName(), "multi") == 0 ? set : nullptr;
}

// No graphic at all is a quiet 0, while a graphic of another kind is logged as well. The cap at
// kMaxImages also bounds imageNames and the menu.
int32_t AM_View_Sticker::countImages() {
    AM_Graphic* set = getGraphic(kBackgrounds);
    if (set == nullptr) return 0;
    if (backgrounds() == nullptr) {
        AM_STD::debugPrintf("that's totally the wrong graphic type (%s)!", set->getTypeName());
        return 0;
    }
    return std::min(static_cast<AM_MultiFrameGraphic*>(set)->getFrameCount(), kMaxImages);
}

// No frame is left out, so a position in this list is also the frame's index in the set;
// imageIndex, the menu commands and sendImage depend on that.
std::vector<std::string> AM_View_Sticker::imageNames() {
    std::vector<std::string> names;
    auto* set = static_cast<AM_MultiFrameGraphic*>(backgrounds());
    for (int32_t i = 0; set != nullptr && i < countImages(); ++i) {
        char name[32] = {};
        set->getFrameName(i, name);
        names.emplace_back(name);
    }
    return names;
}

// Refuses an index outside the counted frames, and every index when there is no multi-frame set.
bool AM_View_Sticker::imageLoads(int32_t index) {
    auto* set = static_cast<AM_MultiFrameGraphic*>(backgrounds());
    if (set == nullptr || index < 0 || index >= countImages()) return false;
    char name[32] = {};
    set->getFrameName(index, name);
    auto* bitmap = dynamic_cast<AM_PngGraphic*>(set->findFrame(name));
    // A vector frame always draws; a bitmap only when its file loads.
    return bitmap == nullptr || !bitmap->ensureLoaded();
}

// A given name selects the first frame of exactly that name, without testing whether it loads. An
// unknown name leaves -1, for which draw shows the "missing" graphic. Only an empty name starts
// the search for the first picture that loads.
void AM_View_Sticker::chooseImageByName(const char* name) {
    imageIndex = -1;
    if (backgrounds() == nullptr) return;
    const std::vector<std::string> names = imageNames();
    if (name[0] != '\0') {
        const auto found = std::find(names.begin(), names.end(), name);
        if (found != names.end()) imageIndex = static_cast<int32_t>(found - names.begin());
        return;
    }
    for (int32_t i = 0; i < static_cast<int32_t>(names.size()); ++i) {
        if (imageLoads(i)) {
            imageIndex = i;
            return;
        }
        AM_STD::debugPrintf("Background Image %s can not be loaded, will skip this one and try next image\n",
                            names[static_cast<std::size_t>(i)].c_str());
    }
}

// The engine is sent the frame's name, not its number, so the stored choice does not depend on the
// order of the frames. Without a connected parameter or a bridge nothing changes, not even the
// picture on screen.
void AM_View_Sticker::sendImage(int32_t index) {
    const ParamInfo* info = getParamInfo(kPortImage);
    AM_View_Interface* link = bridge();
    const std::vector<std::string> names = imageNames();
    if (info == nullptr || link == nullptr || index < 0 || index >= static_cast<int32_t>(names.size()))
        return;
    link->setStringParameter(info, names[static_cast<std::size_t>(index)].c_str());
    imageIndex = index;
    redraw();
}

// "03_Blue.png" becomes "Blue". "a_b.png" keeps its prefix because that is not all digits, and
// "12_" stays whole because nothing follows the underscore. Only the last dot counts, so
// "1_a.b.png" gives "a.b". Null gives an empty name.
std::string AM_View_Sticker::menuNameOf(const char* frameName) {
    std::string name = frameName != nullptr ? frameName : "";
    const std::size_t underscore = name.find('_');
    const bool digitsFirst = underscore != std::string::npos && underscore > 0 &&
                             underscore + 1 < name.size() &&
                             std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(underscore),
                                         [](char c) { return c >= '0' && c <= '9'; });
    if (digitsFirst) name.erase(0, underscore + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

void AM_View_Sticker::draw(AM_Context* context) {
    context->setFont(font);
    context->setFontSize(fontSize);
    if (AM_Colour* colour = getColour(0))
        context->setPaintColour(colour);
    else
        context->setPaintColourRGBA(0x000000FFu);
    const AM_Rect& bounds = getBounds();
    AM_Graphic* set = backgrounds();
    // Frames are counted again only when the set is a different object, not on each repaint.
    if (set != nullptr && set != countedFor) {
        imageCount = countImages();
        countedFor = set;
    }
    if (set != nullptr && imageIndex >= 0 && imageCount > 0) {
        // imageIndex may have been chosen from a set with more frames, so it is held at the last
        // one.
        const int32_t shown = std::min(imageIndex, imageCount - 1);
        // The frame is picked by a value from 0 to 1: index 2 of 5 frames is 2 / 4 = 0.5. A single
        // frame uses 0, which avoids dividing by zero.
        set->drawPlain(*context, bounds,
                       imageCount > 1 ? static_cast<float>(shown) / (imageCount - 1) : 0.0f);
    } else if (AM_Graphic* missing = getGraphic(kImageMissing)) {
        missing->drawPlain(*context, bounds, 1.0f);
    }
    // The offsets shift the rectangle without shrinking it, so shifted text may reach past the
    // sticker's bounds.
    AM_Rect rect{bounds.x + textOffsetX, bounds.y + textOffsetY + fontVOffset, bounds.width, bounds.height};
    // Set again because a picture has been drawn since the first time.
    if (AM_Colour* colour = getColour(0))
        context->setPaintColour(colour);
    else
        context->setPaintColourRGBA(0x000000FFu);
    if (textCapacity <= kShortTextLength) {
        context->drawText(shortText, &rect, fontAlignment, fontVAlignment == 1);
        return;
    }
    // Line height is one and a half font sizes, cut to a whole number: size 13 gives 19.5, so 19.
    const auto lineHeight = static_cast<float>(static_cast<int32_t>(1.5f * fontSize));
    wrappedHeight = static_cast<int32_t>(
                        context->drawTextWrapped(shownText().c_str(), &rect, fontAlignment, lineHeight)) +
                    10;
}

// The press counts as handled in every case, even when the sticker is not movable or has no
// picture parameter. A drag records the starting point and bounds, from which mouseDrag works out
// each new place.
bool AM_View_Sticker::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((modifiers & AM_ViewInput::kSecondary) != 0) {
        if (getParamInfo(kPortImage) != nullptr) openImageMenu(point);
        return true;
    }
    if (!movable) return true;
    dragging = true;
    dragStart = point;
    boundsAtDragStart = getBounds();
    redraw();
    return true;
}

void AM_View_Sticker::mouseDrag(int32_t, float, float, AM_Point point) {
    if (!movable || !dragging) return;
    const AM_ViewControl* pane = getParentControl();
    if (pane == nullptr) {
        AM_STD::debugPrint("AM_View_Sticker::mouseDrag: NOOO parent pane??? :-o?");
        return;
    }
    const AM_Rect& p = pane->getBounds();
    // The distance is measured from the start of the drag rather than added up step by step, so
    // rounding and the pane's edges cause no drift. It is rounded to whole units: 3.5 becomes 4
    // and -2.4 becomes -2.
    const float left = std::floor(point.x - dragStart.x + 0.5f) + boundsAtDragStart.x - p.x;
    const float top = std::floor(point.y - dragStart.y + 0.5f) + boundsAtDragStart.y - p.y;
    placeInPane(left, top);
    const AM_Rect& b = getBounds();
    // The area is in unscaled pixels: the margin covers the place left at every GUI scale.
    if (AM_ViewControlHost* host = getControlHost())
        host->invalidateRect({b.x - kStickerDragMargin, b.y - kStickerDragMargin,
                              b.width + 2 * kStickerDragMargin, b.height + 2 * kStickerDragMargin});
    // Read after placeInPane, so the engine gets the place actually reached, not the one the mouse
    // asked for. Being held inside the pane, the values start at 0 and stay clear of the -1 that
    // means no position.
    const float x = b.x - p.x, y = b.y - p.y;
    sendValue(kPortX, &x);
    sendValue(kPortY, &y);
}

// Nothing is sent here, as mouseDrag has already sent the positions.
void AM_View_Sticker::mouseUp(AM_Point) {
    dragging = false;
}

// In edit mode the short room is edited in place, whatever "Text Editable" says. Otherwise the
// parameter's text is edited: a long one directly in longText, a short one in editBuffer, so that
// shortText stays unchanged until receiveMessage takes the result over.
void AM_View_Sticker::doubleClick(AM_Point, uint32_t modifiers) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    if (isEditMode()) {
        host->beginTextInput(this, kShortTextLength, shortText, shortText, false);
        return;
    }
    if (!textEditable || (modifiers & AM_ViewInput::kSecondary) != 0 || getParamInfo(kPortText) == nullptr)
        return;
    if (textCapacity > kShortTextLength) {
        host->beginTextInput(this, textCapacity, longText.data(), longText.data(), true);
        return;
    }
    // The limit is at least 1, leaving room for the closing zero even with a capacity of 0, and at
    // most the size of editBuffer.
    AM_View_Text::copy(editBuffer,
                       std::min(sizeof editBuffer, static_cast<std::size_t>(std::max(textCapacity, 1))),
                       shortText);
    host->beginTextInput(this, std::max(textCapacity, 1), editBuffer, editBuffer, false);
}

// Moves one picture per call, however large delta is. With three pictures and the last one shown,
// a step up gives 3, past the end; the direction turns and picture 1 is tried next.
void AM_View_Sticker::mouseWheel(int32_t, float delta) {
    if (getParamInfo(kPortImage) == nullptr) return;
    const int32_t last = std::min(countImages() - 1, kMaxImages);
    if (last < 0) return;
    int32_t step = delta > 0 ? 1 : delta < 0 ? -1 : 0;
    if (step == 0) return;
    // With no picture chosen, imageIndex is -1 and the search starts from 0.
    int32_t index = std::clamp(imageIndex, 0, last);
    // Pictures that do not load are skipped; the search turns at either end and gives up after a round.
    for (int32_t tries = 0; tries <= kMaxImages; ++tries) {
        int32_t next = index + step;
        if (next < 0 || next > last) {
            step = -step;
            next = std::clamp(index + step, 0, last);
        }
        // With a single picture the turned step is clamped back to the same index, and there is
        // nothing to change to.
        if (next == index) return;
        index = next;
        // After a turn the search can pass the current picture again; sending it would change
        // nothing.
        if (index != imageIndex && imageLoads(index)) {
            sendImage(index);
            return;
        }
    }
}

void AM_View_Sticker::receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) {
    if (message == AM_PresetListMessage::kPresetsChanged) return redraw();
    // From here on only the end of a text input is handled. In edit mode the input wrote straight
    // into shortText, so a redraw is enough; otherwise the text goes to the engine, and only when
    // value is 0.
    if (message != kMessageTextInputClosed)
        return AM_FontControl::receiveMessage(sender, message, value, data);
    if (isEditMode()) return redraw();
    const ParamInfo* info = getParamInfo(kPortText);
    AM_View_Interface* link = bridge();
    if (info == nullptr || link == nullptr || value != 0) return;
    // strnlen keeps the read inside the long room even if the input filled it without a closing
    // zero.
    const std::string text =
        textCapacity > kShortTextLength
            ? std::string(longText.data(), strnlen(longText.data(), longText.size()))
            : textWithin(editBuffer, std::min(textCapacity, static_cast<int32_t>(sizeof editBuffer)));
    link->setStringParameter(info, text.c_str());
    // This string is a separate copy, so copyText does not take it for its own room: a long text
    // is cut to the capacity and the bytes after it are cleared.
    copyText(text.c_str());
    redraw();
}

// The base fills its records first and the sticker appends five, so the caller's list needs room
// for both. The records point straight at the members and are valid only as long as the sticker
// lives.
int32_t AM_View_Sticker::getPropertyList(AM_View_PropertyInfo* list) {
    int32_t count = AM_FontControl::getPropertyList(list);
    list[count++] = {PropertyType::floatValue, "Text Offset X", nullptr, &textOffsetX, -100, 100, 0, 1, 0};
    list[count++] = {PropertyType::floatValue, "Text Offset Y", nullptr, &textOffsetY, -100, 100, 0, 1, 0};
    list[count++] = {PropertyType::boolean, "Text Editable", nullptr, &textEditable, 0, 1, 0, 1, 0};
    list[count++] = {PropertyType::boolean, "Movable", nullptr, &movable, 0, 1, 0, 1, 0};
    list[count++] = {PropertyType::boolean, "Image Customizable", nullptr, &imageCustomizable, 0, 1, 0, 1, 0};
    return count;
}

// Only values that differ from the defaults, off and 0, are written. The names must match those
// that setProperty compares, or a written line would not be read back.
void AM_View_Sticker::outputProperties(std::FILE* file) {
    if (file == nullptr) return;
    const struct {
        const char* name;
        bool on;
    } switches[] = {
        {"movable", movable}, {"textEditable", textEditable}, {"imageCustomizable", imageCustomizable}};
    for (const auto& entry : switches)
        if (entry.on)
            std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='YES'", getName(), entry.name);
    if (textOffsetX != 0)
        std::fprintf(file, "\nPROPERTY control='%s' name='textOffsetX' id='0' value='%f'", getName(),
                     textOffsetX);
    if (textOffsetY != 0)
        std::fprintf(file, "\nPROPERTY control='%s' name='textOffsetY' id='0' value='%f'", getName(),
                     textOffsetY);
    AM_FontControl::outputProperties(file);
}

// The base sees every property first, before the null checks here. The alignment names are then
// tried by readTextLine, and what remains is the sticker's own.
void AM_View_Sticker::setProperty(const char* name, int32_t id, const char* value) {
    AM_FontControl::setProperty(name, id, value);
    if (name == nullptr || value == nullptr) return;
    if (readTextLine(name, value, "stickerTextAlignment", "stickerTextVAlignment")) return;
    // Only the exact text "YES" switches on; any other value switches off.
    const bool yes = std::strcmp(value, "YES") == 0;
    if (is(name, "textOffsetX"))
        SScanf(value, "%f", &textOffsetX);
    else if (is(name, "textOffsetY"))
        SScanf(value, "%f", &textOffsetY);
    else if (is(name, "movable"))
        movable = yes;
    else if (is(name, "textEditable"))
        textEditable = yes;
    else if (is(name, "imageCustomizable"))
        imageCustomizable = yes;
}
