/*
 * Shows a text kept in a fixed buffer, or a placeholder while that buffer is empty, on one line or
 * wrapped. A press hands the buffer to the host's text input window; when that closes,
 * receiveMessage ends the text properly, passes a copy to the delegate and redraws. Each change to
 * the text or the placeholder also drops the kept shortened form. The shown words and their colour
 * are chosen by the same test, so that test must stay alike in both places.
 */
#include "AM_View/text/AM_View_TextInput.h"

#include <cstring>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_OptionLists.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_STD.h"

using AM_ViewSetupWords::is;

namespace {

// The values index kTextInputColours by position, so both must keep the same order.
enum TextInputColour : int32_t {
    kInputBackground,
    kInputBackgroundDisabled,
    kInputText,
    kInputTextDisabled,
    kInputTextNotSet,
    kInputTextNotSetDisabled,
    kInputCursor,
};
const AM_Name32 kTextInputColours[] = {"Background",    "Background disabled", "Text",
                                       "Text disabled", "Text not set",        "Text not set & disabled",
                                       "Cursor Color"};
// The drawing code picks these by plain number: 0 for the normal graphic, 1 for the disabled one.
const AM_Name32 kTextInputGraphics[] = {"Background", "Background disabled"};
constexpr float kTextInputWidthShare = 0.9f;
constexpr float kTextInputLineHeightShare = 1.5f;

// The length of the first `length` bytes of `text` without a character that a byte cut left incomplete
// at their end.
std::size_t wholeCharactersIn(const char* text, std::size_t length) {
    if (length == 0) return 0;
    // Finds where the last character starts; its first byte then tells how many bytes it needs.
    const std::size_t last = AM_View_Text::previousCharacter(std::string(text, length), length);
    const auto lead = static_cast<unsigned char>(text[last]);
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Take "a" and two bytes of a three-byte character: length is 3, last is 1, and 1 + 3 exceeds
    // 3, so 1 is returned. With the third byte present, 4 doesn't exceed 4 and the whole length
    // stays.
    return last + needed > length ? last : length;
}

} // namespace

AM_View_TextInput::AM_View_TextInput(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds) {
    setNumberedName("TextInput");
    setup({.numColours = static_cast<int32_t>(std::size(kTextInputColours)),
           .colourNames = kTextInputColours,
           .numGraphics = static_cast<int32_t>(std::size(kTextInputGraphics)),
           .graphicNames = kTextInputGraphics});
    if (getColour(kInputText) != nullptr && host != nullptr) setColour(host->getColour("black"), kInputText);
}

AM_ViewControl* AM_View_TextInput::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_TextInput(host, *bounds);
}

void AM_View_TextInput::setText(const char* newText) {
    elision.clear();
    // The size passed is that of the array itself, so the text must stay an array: for a pointer,
    // sizeof would give the pointer's size.
    AM_View_Text::copy(text, sizeof text, newText);
    redraw();
}

void AM_View_TextInput::clearText() {
    text[0] = '\0';
    elision.clear();
    redraw();
}

void AM_View_TextInput::setPlaceholder(const char* newPlaceholder) {
    elision.clear();
    AM_View_Text::copy(placeholder, sizeof placeholder, newPlaceholder);
    redraw();
}

void AM_View_TextInput::clearPlaceholder() {
    placeholder[0] = '\0';
    elision.clear();
    redraw();
}

// The window receives the member buffer and its full size, terminator included. The outcome
// arrives later in receiveMessage, so nothing is read back here. A disabled control, or a host
// without these services, ignores the press.
bool AM_View_TextInput::mouseDown(AM_Point, uint32_t) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr || !isMouseEnabled()) return false;
    services->createTextInputWindow(this, static_cast<int32_t>(sizeof text), text, text);
    return false;
}

void AM_View_TextInput::receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) {
    // Other messages belong to the base class.
    if (message != kMessageTextInputClosed)
        return AM_FontControl::receiveMessage(sender, message, value, data);
    // The edit wrote within the room; a text without its terminator is still read within it.
    const std::string edited(text, strnlen(text, sizeof text - 1));
    // The length is at most one less than the buffer, so this write stays inside: a full buffer of
    // 8 bytes without a terminator gives 7, and the last byte becomes the terminator.
    text[edited.size()] = '\0';
    elision.clear();
    // The delegate gets a copy, so it may set a new text during the call without changing what it
    // was given. It must leave this control alive, because the redraw follows.
    if (delegate != nullptr) delegate->textInputEnded(this, edited, value != 0);
    redraw();
}

const char* AM_View_TextInput::shownText() const {
    return text[0] == '\0' && placeholder[0] != '\0' ? placeholder : text;
}

// Each special colour falls back directly to the normal text colour. A disabled control showing
// its placeholder doesn't try the enabled placeholder colour first.
AM_Colour* AM_View_TextInput::textColour() const {
    const bool placeholderShown = text[0] == '\0' && placeholder[0] != '\0';
    AM_Colour* chosen = nullptr;
    if (!isMouseEnabled())
        chosen = getColour(placeholderShown ? kInputTextNotSetDisabled : kInputTextDisabled);
    else if (placeholderShown)
        chosen = getColour(kInputTextNotSet);
    return chosen != nullptr ? chosen : getColour(kInputText);
}

void AM_View_TextInput::draw(AM_Context* context) {
    context->setFont(font);
    context->setFontSize(fontSize);
    const AM_Rect& bounds = getBounds();
    const bool enabled = isMouseEnabled();
    // The disabled graphic and colour are optional, and the normal ones stand in for them.
    AM_Graphic* graphic = enabled ? nullptr : getGraphic(1);
    if (graphic == nullptr) graphic = getGraphic(0);
    if (graphic != nullptr) graphic->drawPlain(*context, bounds, 1.0f);
    AM_Colour* background = enabled ? nullptr : getColour(kInputBackgroundDisabled);
    if (background == nullptr) background = getColour(kInputBackground);
    if (background != nullptr) {
        context->setPaintColour(background);
        context->fillRect(&bounds);
    }
    if (AM_Colour* colour = textColour())
        context->setPaintColour(colour);
    else
        context->setPaintColourRGBA(0x000000FFu);
    // This copy must live to the end of the method, because without shortening the text drawn
    // below refers to it.
    const std::string shown = shownText();
    const std::string& fitted =
        truncationMode == 1 ? elision.fit(*context, shown, bounds.width, kTextInputWidthShare) : shown;
    AM_Rect rect = bounds;
    rect.y += fontVOffset;
    context->pushClip();
    context->intersectClipRect(&bounds);
    if (wrap) {
        // The line height is cut to a whole number: a font size of 13 gives 19.5 and so 19.
        const auto lineHeight =
            static_cast<float>(static_cast<int32_t>(kTextInputLineHeightShare * fontSize));
        // Updated only when wrapping, so after a single-line draw it still holds the last wrapped
        // height. An empty text also passes through here, while the single-line branch skips it.
        wrappedHeight =
            static_cast<int32_t>(context->drawTextWrapped(fitted.c_str(), &rect, fontAlignment, lineHeight));
    } else if (!fitted.empty()) {
        context->drawText(fitted.c_str(), &rect, fontAlignment, fontVAlignment == 1);
    }
    context->popClip();
}

int32_t AM_View_TextInput::getPropertyList(AM_View_PropertyInfo* list) {
    // The base class fills the first records, and the running count places the others behind them.
    int32_t count = AM_FontControl::getPropertyList(list);
    list[count++] = {PropertyType::integer,
                     "text truncation",
                     AM_View_OptionLists::texts("input truncation"),
                     &truncationMode,
                     0,
                     1,
                     0,
                     1,
                     0};
    // The record points at the placeholder buffer and gives its size as the limit, so an edit
    // bypasses setPlaceholder; propertyChanged does the follow-up work.
    list[count++] = {PropertyType::text,
                     "empty string replace",
                     nullptr,
                     placeholder,
                     0,
                     0,
                     0,
                     0,
                     static_cast<int32_t>(sizeof placeholder)};
    return count + getResizeProperties(list + count);
}

void AM_View_TextInput::outputControl(std::FILE* file) {
    AM_FontControl::outputControl(file);
    // Written only while wrapping is on. setProperty reads the same name back, where a value other
    // than "yes" turns wrapping off.
    if (file != nullptr && wrap)
        std::fprintf(file, "\nPROPERTY control='%s' name='fitTextToRect' id='0' value='yes'", getName());
}

void AM_View_TextInput::setProperty(const char* name, int32_t id, const char* value) {
    // The base class is called before the null checks, so it also receives null names and values.
    AM_FontControl::setProperty(name, id, value);
    if (name == nullptr || value == nullptr) return;
    if (readTextLine(name, value, "labelTextAlignment", "labelTextVAlignment")) return;
    if (is(name, "labeltext"))
        setText(value);
    else if (is(name, "fitTextToRect"))
        wrap = std::strcmp(value, "yes") == 0;
}

void AM_View_TextInput::propertyChanged(const char* name) {
    // The other properties need no follow-up here; only the placeholder has a kept shortened form
    // that depends on it.
    if (name == nullptr || !is(name, "empty string replace")) return;
    // The property reader cuts by bytes; a character cut in two is dropped whole.
    placeholder[wholeCharactersIn(placeholder, strnlen(placeholder, sizeof placeholder - 1))] = '\0';
    elision.clear();
    redraw();
}
