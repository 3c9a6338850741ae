/*
 * Shows a text held in one of three stores: a fixed array for captions and short parameter texts,
 * a byte buffer for parameter texts over 32 bytes, and a string for a whole message. Connecting
 * the text port sets longTextLength, which then decides the store used for copying, editing and
 * drawing. The shortened text and the wrapped lines are caches that drawing fills on demand, so
 * code that changes the array has to empty them. Clicks first look for a pending menu and then go
 * to the parent, whose answer governs the drag and release that follow. A meta display also
 * resizes itself over timer ticks that drawing starts.
 */
#include "AM_View/Controls/labels/AM_View_Label.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_OptionLists.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_Menu.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/base/AM_TextUtils.h"
#include "AudioModulesFrame/core/AM_Types.h"

using AM_ViewSetupWords::is;

namespace {

constexpr int32_t kTextTypes[] = {kParamTypeComplexText};
constexpr int32_t kMenuTypes[] = {0x804};
const AM_ViewControl_PortDescription kLabelPorts[] = {{0, "Text", 1, kTextTypes}, {1, "Menu", 1, kMenuTypes}};
const AM_Name32 kLabelColourNames[] = {"LabelBackground", "Text"};
const AM_Name32 kLabelGraphicNames[] = {"LabelBackground"};
// Index into kLabelColourNames; slot 0 is the background, which draw fills only when a colour is
// set there.
constexpr int32_t kTextColourSlot = 1;
constexpr float kWidthShare = 0.9f;
// The clip reaches below the label: one 20 pixels high can show text down to 30 pixels from its
// top.
constexpr float kClipHeightShare = 1.5f;
constexpr const char* kDots = "...";

// Sits in the low 16 bits of a menu value with the LabelItem above it, so "align right" is (5 <<
// 16) | 5 = 327685.
constexpr int32_t kLabelOwnTag = 5;
// A meta display's text buffer, and how far it follows its text's height in one tick.
constexpr int32_t kMetaTextBytes = 4096;
constexpr float kGrowthPerTick = 16;
constexpr const char* kNoInformation = "- no information available -";

// The core's meta parameters in the order the display shows them, with the most of each it reads.
struct MetaRow {
    const char* name;
    // An upper bound only: the parameter's own maxValue lowers it further, so 127 with a maxValue
    // of 64 reads at most 64 bytes.
    std::size_t limit;
};
constexpr MetaRow kMetaRows[] = {{"MetaD", 511},   {"MetaH", 511}, {"MetaA", 127},
                                 {"MetaCat", 511}, {"MetaF", 511}, {"MetaCha", 511}};

// The edit menu's own items, by index of tag 5.
enum LabelItem : int32_t {
    // Numbering starts at 1 because buildEditMenu uses item 0 for its separator row.
    kItemParentClickThrough = 1,
    kItemMetaDisplay = 2,
    kItemAlignLeft = 3,
    kItemAlignCenter = 4,
    kItemAlignRight = 5,
    kItemHasShadow = 6,
};

// Exact and case-sensitive; `value` must not be null, which setProperty checks before calling.
bool isYes(const char* value) {
    return std::strcmp(value, "yes") == 0;
}

// The pieces of `text` between runs of CR and LF: a leading break gives an empty first piece, a trailing
// one no empty last piece.
std::vector<std::string> splitAtLineBreaks(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        // Jumping over the entire run makes blank lines vanish: "a\r\n\r\nb" gives "a" and "b".
        start = text.find_first_not_of("\r\n", end);
        if (start == std::string::npos) break;
    }
    return pieces;
}

struct BreakPoint {
    std::size_t position;
    std::size_t skip; // 1: the character at `position` is dropped (a space)
};

// Lists the places where a line may end, in ascending order. An empty result tells
// breakTextIntoLines to keep the piece on one line, however wide.
std::vector<BreakPoint> breakPointsOf(const std::string& piece) {
    std::vector<BreakPoint> points;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == ' ')
            points.push_back({i, 1});
        else if (std::strchr(",-.:;", piece[i]) != nullptr)
            points.push_back({i, 0});
    }
    // The end counts as a last break point so that the final word is measured too. Its position is
    // one past the last character and its skip of 1 cancels that: "ab cd" gives the points 2 and
    // 5. A piece that already ends in a break character needs no such point.
    if (!points.empty() && points.back().position != piece.size() - 1) points.push_back({piece.size(), 1});
    return points;
}

// The text from `start` up to the break point, without the dropped character.
std::string upTo(const std::string& piece, std::size_t start, const BreakPoint& point) {
    // The sizes are unsigned, so a point lying before `start` is answered before the subtraction
    // could wrap around. For "ab cd" with start 3 and the end point 5 the length is 5 + 1 - 1 - 3
    // = 2, which is "cd".
    if (point.position + 1 < start + point.skip) return {};
    return piece.substr(start, point.position + 1 - point.skip - start);
}

} // namespace

AM_View_Label::AM_View_Label(AM_ViewControlHost* host, const AM_Rect& bounds) : AM_FontControl(host, bounds) {
    setNumberedName("Label");
    AM_View_Text::copy(text, sizeof text, getName());
    setup({.numPorts = 2,
           .ports = kLabelPorts,
           .numColours = 2,
           .colourNames = kLabelColourNames,
           .numGraphics = 1,
           .graphicNames = kLabelGraphicNames});
    // Without a host the slot may stay empty; draw then falls back to a constant colour.
    if (getColour(kTextColourSlot) == nullptr && host != nullptr)
        setColour(host->getColour("black"), kTextColourSlot);
}

// `bounds` must not be null.
AM_ViewControl* AM_View_Label::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Label(host, *bounds);
}

// Leaves the whole-text mode and empties both caches, since draw refills them only when they are
// empty. `newText` must not point into `whole`, which is cleared before the copy.
void AM_View_Label::setText(const char* newText) {
    elidedText.clear();
    lines.clear();
    wholeText = false;
    whole.clear();
    AM_View_Text::copy(text, kMaxTextBytes + 1, newText);
    redraw();
}

void AM_View_Label::setWholeText(const std::string& message) {
    // One byte more than the kept text for the terminator; a message longer than 8192 bytes gets a
    // buffer of 8193.
    std::vector<char> kept(std::min(message.size(), kMaxWholeTextBytes) + 1, '\0');
    AM_View_Text::copy(kept.data(), kept.size(), message.c_str());
    whole = kept.data();
    wholeText = true;
    redraw();
}

// Sets font and size on the context before measuring, so it works ahead of any draw; both stay set
// afterwards. It measures `whole` only, with the same line height draw uses.
float AM_View_Label::wholeTextHeight(AM_Context* context, float width) const {
    context->setFont(font);
    context->setFontSize(fontSize);
    return context->wholeTextHeight(whole.c_str(), width, wrappedLineHeight());
}

void AM_View_Label::setWordWrap(bool on, float newLineHeight) {
    wordWrap = on;
    lineHeight = newLineHeight;
    // Lines broken under the old setting are dropped; the next draw breaks the text again if
    // wrapping is on.
    lines.clear();
}

void AM_View_Label::connectParameterPort(int32_t port, ParamInfo* info) {
    if (port == 0 && info != nullptr) {
        const auto length = static_cast<int32_t>(info->maxValue);
        // The buffer is replaced only when the length grows. Going from 100 to 50 keeps 100 bytes
        // while longTextLength becomes 50, so code using the buffer has to respect the smaller of
        // the two. Whenever longTextLength exceeds 32, the buffer holds at least that many bytes.
        if (length > longTextLength && length > kShortTextBytes)
            longText.assign(static_cast<std::size_t>(length), '\0');
        // Set before the text is copied below, because copyParameterText picks its store by this
        // length.
        longTextLength = length;
    }
    AM_FontControl::connectParameterPort(port, info);
    // The bridge hands out no float for a text, so the label reads the parameter's current text itself.
    const AM_ViewControl_Port* record = getPortRecord(0);
    // The text is read only if the port really holds `info` after the base call.
    if (port != 0 || record == nullptr || record->parameter != info || info == nullptr) return;
    AM_ViewControlHost* host = getControlHost();
    AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
    if (const void* data = link != nullptr ? link->getParameterRecord(info->ParamID) : nullptr)
        copyParameterText(static_cast<const char*>(data));
}

void AM_View_Label::setParameterValue(int32_t port, const float* value) {
    if (port != 0) return;
    AM_FontControl::setParameterValue(port, value);
    if (value != nullptr) copyParameterText(reinterpret_cast<const char*>(value));
}

// Stores a parameter's text without asking for a redraw. The short branch also empties the caches,
// which are built from `text`; the long branch has none to empty, as draw wraps longText directly.
void AM_View_Label::copyParameterText(const char* value) {
    if (longTextLength > kShortTextBytes) {
        // receiveMessage hands this very buffer to setValueFromUser. Should the same pointer come
        // back, zeroing the buffer before the copy would wipe the text.
        if (value == longText.data()) return;
        // A text is never longer than its parameter's maximum length, terminator included.
        const std::size_t room = std::min(longText.size(), static_cast<std::size_t>(longTextLength));
        const std::size_t length = AM_View_Text::cutLength(value, room - 1);
        // The zeros supply the terminator, since memcpy copies only the characters: a length of 64
        // leaves room for 63 bytes.
        std::fill(longText.begin(), longText.end(), '\0');
        std::memcpy(longText.data(), value, length);
        return;
    }
    if (value == text) return;
    elidedText.clear();
    lines.clear();
    // At least 1, so a length of zero or less never becomes a size of 0 or a huge unsigned number.
    const auto room = static_cast<std::size_t>(std::max(longTextLength, 1));
    AM_View_Text::copy(text, std::min(room, sizeof text), value);
}

bool AM_View_Label::mouseDown(AM_Point point, uint32_t modifiers) {
    if (const AM_ViewControl_Port* menuPort = getPortRecord(1);
        menuPort != nullptr && menuPort->parameter != nullptr)
        if (showPendingMenu(point)) return false;
    AM_ViewControl* parent = getParentControl();
    // Remembered for mouseDrag and mouseUp, which reach the parent only if it accepted this press.
    parentClickThrough = parent != nullptr && parent->mouseDown(point, modifiers);
    return parentClickThrough;
}

// True when a pending menu was found (shown outside edit mode only).
bool AM_View_Label::showPendingMenu(AM_Point point) {
    // Port 1 must have a parameter; mouseDown checks that before calling.
    const ParamInfo* info = getPortRecord(1)->parameter;
    AM_ViewControlHost* host = getControlHost();
    AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
    AM_View_ControlServices* services = AM_View_ControlServices::of(host);
    if (link == nullptr || services == nullptr || !AM_Menu::holdsPendingMenu(*info)) return false;
    void* block = link->getParameterRecord(info->ParamID);
    // The block is used in place as a PendingMenu, so it must be suitably aligned for that type.
    if (block == nullptr || reinterpret_cast<uintptr_t>(block) % alignof(AM_Menu::PendingMenu) != 0)
        return false;
    auto* record = static_cast<AM_Menu::PendingMenu*>(block);
    if (!record->pending) return false;
    // In edit mode the click is used up but the record stays pending, so the menu can still appear
    // on a click after edit mode ends.
    if (isEditMode()) return true;
    // Cleared before the menu is shown, so that another click does not find it pending again.
    record->pending = false;
    AM_Menu::Menu menu(std::move(record->menu));
    const AM_ViewControl_Port* textPort = getPortRecord(0);
    if (textPort != nullptr && textPort->parameter != nullptr && userEdit) {
        // The separator comes only after existing items, so an otherwise empty menu does not open
        // with a line.
        if (!menu.getItems().empty()) menu.addSeparator();
        // The action captures the label itself, which must still exist when the item is chosen.
        menu.addAction("Edit Label...", [this]() { beginTextEntry(); });
    }
    services->showObjectMenu(point, std::move(menu));
    return true;
}

char* AM_View_Label::editedText() {
    // Edit mode always edits the label's own caption in `text`, even when a long text parameter is
    // connected.
    return longTextLength > kShortTextBytes && !isEditMode() ? longText.data() : text;
}

void AM_View_Label::beginTextEntry() {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return;
    // Must stay the same condition as in editedText, because the length passed on has to belong to
    // the buffer passed with it.
    const bool longEntry = longTextLength > kShortTextBytes && !isEditMode();
    services->beginTextInput(this, longEntry ? longTextLength : kShortTextBytes, editedText(), nullptr,
                             longEntry);
}

void AM_View_Label::doubleClick(AM_Point, uint32_t) {
    // In edit mode neither a connected parameter nor "user edit" is needed.
    if (isEditMode()) {
        beginTextEntry();
        return;
    }
    const AM_ViewControl_Port* port = getPortRecord(0);
    if (port != nullptr && port->parameter != nullptr && userEdit) beginTextEntry();
}

void AM_View_Label::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageTextInputClosed) {
        // The entry was given the buffer itself, so `text` may have changed without setText and
        // the caches no longer match it.
        elidedText.clear();
        lines.clear();
        const AM_ViewControl_Port* port = getPortRecord(0);
        if (!isEditMode() && port != nullptr && port->parameter != nullptr) {
            // The parameter takes as many bytes as its maximum length: the text is cut to fit first.
            char* edited = editedText();
            const std::size_t capacity = edited == text ? sizeof text : longText.size();
            // A parameter of length 16 is edited in the 256-byte array: the limit is 16, so at
            // most 15 bytes and the terminator remain. Without a length the buffer's own size is
            // the limit.
            const std::size_t limit =
                longTextLength > 0 ? std::min(capacity, static_cast<std::size_t>(longTextLength)) : capacity;
            edited[AM_View_Text::cutLength(edited, limit - 1)] = '\0';
            setValueFromUser(0, reinterpret_cast<const float*>(edited));
        }
        redraw();
        return;
    }
    // Not used up here: the base class receives this message as well.
    if (message == AM_PresetListMessage::kPresetsChanged && metaDisplay) updateMetaDisplay();
    AM_FontControl::receiveMessage(sender, message, argument, data);
}

// Gathers the rows into one text in longText. The buffer and its length are set first, so draw
// takes the wrapped path even if the engine or a required parameter is missing and the text stays
// empty. The "no information" line appears only when the parameters were found but gave nothing to
// show.
void AM_View_Label::updateMetaDisplay() {
    longText.assign(kMetaTextBytes, '\0');
    longTextLength = kMetaTextBytes;
    AM_ViewControlHost* host = getControlHost();
    AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
    if (link == nullptr || !link->hasEngine() || link->findParameter("PCore", "MetaA") == nullptr ||
        link->findParameter("PCore", "MetaCat") == nullptr)
        return;
    std::string shown;
    for (const MetaRow& row : kMetaRows) {
        const ParamInfo* info = link->findParameter("PCore", row.name);
        const auto* value =
            info != nullptr ? static_cast<const char*>(link->getParameterRecord(info->ParamID)) : nullptr;
        if (value == nullptr) continue;
        // Never beyond the parameter's own bytes, whether or not they hold a zero.
        const std::size_t size = info->maxValue > 0 ? static_cast<std::size_t>(info->maxValue) : 0;
        const std::size_t length = strnlen(value, std::min(row.limit, size));
        // Only this row is unescaped; the others are taken byte for byte.
        std::string piece = std::strcmp(row.name, "MetaCha") == 0 ? AM_STD::unescapeToString(value, length)
                                                                  : std::string(value, length);
        if (piece.empty()) continue;
        // A blank line goes between rows that have text, so empty rows leave no gap.
        if (!shown.empty()) shown += "\n\n";
        shown += piece;
    }
    if (shown.empty()) shown = kNoInformation;
    AM_View_Text::copy(longText.data(), longText.size(), shown.c_str());
    redraw();
}

// One step of the resizing that draw starts. With a text height of 150 and a label of 110 the
// steps are 16, 16 and 8; the last is within one step, so it also stops the timer.
void AM_View_Label::timer() {
    if (!metaDisplay) return;
    float d = textHeight - getBounds().height;
    // A height that is not finite would spread into the bounds of the label and its parent, so the
    // timer stops instead.
    if (d == 0 || !std::isfinite(d)) {
        setTimerEnabled(false);
        return;
    }
    if (std::fabs(d) > kGrowthPerTick)
        d = std::copysign(kGrowthPerTick, d);
    else
        setTimerEnabled(false);
    AM_ViewControl* parent = getParentControl();
    // Asked both before and after the resize, so that the area covered at the old size is
    // repainted as well as the new one.
    if (parent != nullptr) parent->redraw();
    setSize(getBounds().width, getBounds().height + d);
    if (parent != nullptr) {
        // The parent changes by the same step, which keeps the difference between the two heights
        // constant.
        parent->setSize(parent->getBounds().width, parent->getBounds().height + d);
        parent->redraw();
    }
}

void AM_View_Label::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope scope(*this, point, open, AM_View_EditMenuScope::Separator::none);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    const struct {
        int32_t item;
        const char* text;
        bool checked;
    } rows[] = {{kItemParentClickThrough, "parentClickThrough", parentClickThrough},
                {kItemMetaDisplay, "metaDisplay", metaDisplay},
                {0, "-", false},
                {kItemAlignLeft, "align left", fontAlignment == 0},
                {kItemAlignCenter, "align center", fontAlignment == 1},
                {kItemAlignRight, "align right", fontAlignment == 2},
                {kItemHasShadow, "hasShadow", hasShadow}};
    for (const auto& row : rows) {
        if (row.item == 0) {
            host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
            continue;
        }
        // performMenuCommand takes this value apart again: the item from the high half, the tag
        // from the low half.
        host->addMenuItem(0, (row.item << 16) | kLabelOwnTag, row.text, this,
                          kMenuCheckable | (row.checked ? kMenuChecked : 0u), nullptr);
    }
}

bool AM_View_Label::performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    // Commands from other menus or with another tag belong to the base class.
    if (context != kEditMenuTag || (entry->value & 0xFFFF) != kLabelOwnTag)
        return AM_FontControl::performMenuCommand(a, context, c, entry);
    switch ((entry->value >> 16) & 0xFFFF) {
    case kItemParentClickThrough:
        parentClickThrough = !parentClickThrough;
        break;
    case kItemMetaDisplay:
        metaDisplay = !metaDisplay;
        break;
    case kItemAlignLeft:
        fontAlignment = 0;
        break;
    case kItemAlignCenter:
        fontAlignment = 1;
        break;
    case kItemAlignRight:
        fontAlignment = 2;
        break;
    case kItemHasShadow:
        hasShadow = !hasShadow;
        break;
    // An unknown item under the label's own tag counts as handled but changes nothing, so no
    // redraw is needed.
    default:
        return true;
    }
    redraw();
    return true;
}

void AM_View_Label::mouseDrag(int32_t kind, float dx, float dy, AM_Point point) {
    if (!parentClickThrough) return;
    if (AM_ViewControl* parent = getParentControl()) parent->mouseDrag(kind, dx, dy, point);
}

void AM_View_Label::mouseUp(AM_Point point) {
    if (parentClickThrough)
        if (AM_ViewControl* parent = getParentControl()) parent->mouseUp(point);
    // The gesture is over; drags stay with the label until the parent accepts another press.
    parentClickThrough = false;
}

bool AM_View_Label::keyDown(int32_t character, uint32_t) {
    // Outside edit mode the key is reported as unhandled.
    if (!isEditMode()) return false;
    if (character == '+') {
        fontSize += 1;
    } else if (character == '-') {
        if (fontSize > 3) fontSize -= 1;
    } else {
        return false;
    }
    redraw();
    return true;
}

AM_ViewControl* AM_View_Label::resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                                          AM_ViewControl* later) {
    AM_ViewControl* answer = AM_FontControl::resolveHit(point, logRelative, candidate, later);
    // Only an answer that is this label turns into null; another control chosen by the base class
    // is passed on unchanged.
    return answer == this && clickThrough && !isEditMode() ? nullptr : answer;
}

float AM_View_Label::widthLimit(AM_Context* context) const {
    // In device pixels, like the measured text widths: a label 200 wide at scale 2 allows 0.9 *
    // 200 * 2 = 360.
    return kWidthShare * getBounds().width * context->getScale();
}

void AM_View_Label::breakTextIntoLines(AM_Context* context) {
    // A filled cache is kept as it is, so whatever changes the text must clear `lines` first.
    if (!wordWrap || !lines.empty() || context == nullptr) return;
    context->setFontSize(fontSize);
    // Widths are measured in device pixels, so the label's width is taken at the context's scale.
    const float width = getBounds().width * context->getScale();
    for (const std::string& piece : splitAtLineBreaks(text)) {
        if (context->getTextWidth(piece.c_str()) < width) {
            lines.push_back(piece);
            continue;
        }
        const std::vector<BreakPoint> points = breakPointsOf(piece);
        if (points.empty()) {
            lines.push_back(piece);
            continue;
        }
        std::size_t start = 0;
        std::size_t previous = 0;
        std::string candidate;
        // `candidate` is the longest text known to fit from `start`, and `previous` is where it
        // ended. If "one two" fits but "one two three" does not, the points 3, 7 and 13 give
        // "one", then "one two"; at 13 "one two" is stored, start becomes 8 and "three" remains.
        for (const BreakPoint& point : points) {
            // The check for an empty candidate stops a first word wider than the label from
            // putting an empty line before itself.
            if (context->getTextWidth(upTo(piece, start, point).c_str()) > width && !candidate.empty()) {
                lines.push_back(candidate);
                start = previous + 1;
            }
            candidate = upTo(piece, start, point);
            previous = point.position;
        }
        // The loop stores a line only when a later point overflows, so the last one is still
        // outstanding here.
        lines.push_back(candidate);
    }
}

std::string AM_View_Label::getDisplayText(AM_Context* context) {
    context->setFontSize(fontSize);
    const float limit = widthLimit(context);
    // Shortened once and kept until the text changes, because measuring on each draw would repeat
    // the same work.
    if (truncationMode != 0 && elidedText.empty()) elidedText = context->elideText(text, limit);
    std::string shown = elidedText.empty() ? std::string(text) : elidedText;
    const AM_ViewControl_Port* port = getPortRecord(0);
    // The width of the full `text` decides, not that of the shortened one; a label without a text
    // parameter is not given dots at its end.
    if (port == nullptr || port->parameter == nullptr || context->getTextWidth(text) <= limit) return shown;
    // The last three characters become "...", then one more character before them goes at a time.
    std::size_t keep = shown.size();
    int32_t dropped = 0;
    for (; dropped < 3 && keep > 0; ++dropped)
        keep = AM_View_Text::previousCharacter(shown, keep);
    // A text of fewer than three characters is shown unchanged, as there is too little to replace
    // by dots.
    if (dropped < 3) return shown;
    std::string shortened = shown.substr(0, keep) + kDots;
    // "Frequency" is tried as "Freque...", "Frequ..." and so on. The loop ends at "..." alone,
    // even if that is still too wide.
    while (keep > 0 && context->getTextWidth(shortened.c_str()) > limit) {
        keep = AM_View_Text::previousCharacter(shown, keep);
        shortened = shown.substr(0, keep) + kDots;
    }
    return shortened;
}

// `rect` is a copy, so moving it down line by line leaves the caller's rectangle alone. Lines past
// the clip are cut off, not skipped.
void AM_View_Label::drawLines(AM_Context* context, AM_Rect rect, const AM_Rect& clip) {
    context->pushClip();
    context->intersectClipRect(&clip);
    for (const std::string& line : lines) {
        context->drawText(line.c_str(), &rect, fontAlignment, fontVAlignment == 1);
        rect.y += lineHeight;
    }
    context->popClip();
}

void AM_View_Label::draw(AM_Context* context) {
    context->setFont(font);
    context->setFontSize(fontSize);
    const AM_Rect& bounds = getBounds();
    if (AM_Graphic* graphic = getGraphic(0)) graphic->drawPlain(*context, bounds, 1.0f);
    if (AM_Colour* background = getColour(0)) {
        context->setPaintColour(background);
        context->fillRect(&bounds);
    }
    // Chosen after the background is filled, because both use the context's one paint colour.
    if (AM_Colour* colour = getColour(kTextColourSlot))
        context->setPaintColour(colour);
    else
        context->setPaintColourRGBA(0x000000FFu);
    AM_Rect rect = bounds;
    const AM_Rect clip{bounds.x, bounds.y, bounds.width, kClipHeightShare * bounds.height};
    rect.y += fontVOffset;
    // Word wrap takes precedence over the other ways of drawing and leaves textHeight unchanged.
    if (wordWrap) {
        breakTextIntoLines(context);
        rect.height = lineHeight;
        drawLines(context, rect, clip);
        return;
    }
    const std::string shown = getDisplayText(context);
    const float wrappedHeight = wrappedLineHeight();
    context->pushClip();
    context->intersectClipRect(&clip);
    // The first match wins: whole message, long parameter text, fitted text, then a single line.
    // The wrapped forms record their height plus a margin of 10.
    if (wholeText) {
        textHeight = context->drawTextWrappedWhole(whole.c_str(), &rect, fontAlignment, wrappedHeight) + 10;
    } else if (longTextLength > kShortTextBytes) {
        textHeight = context->drawTextWrapped(longText.data(), &rect, fontAlignment, wrappedHeight) + 10;
        // A meta display follows its text's height on the ticks to come.
        if (metaDisplay && textHeight != bounds.height) setTimerEnabled(true);
    } else if (fitTextToRect)
        textHeight = context->drawTextWrapped(shown.c_str(), &rect, fontAlignment, wrappedHeight) + 10;
    else
        context->drawText(shown.c_str(), &rect, fontAlignment, fontVAlignment == 1);
    context->popClip();
}

int32_t AM_View_Label::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_FontControl::getPropertyList(list);
    // The label's records follow the base's, so `list` needs room for the base's count plus 3.
    // They hold pointers to the fields and are valid only while the label exists.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::boolean, "clickThrough", nullptr, &clickThrough, 0, 1, 0, 1, 0};
    own[1] = {PropertyType::integer,
              "text truncation",
              AM_View_OptionLists::texts("label truncation"),
              &truncationMode,
              0,
              1,
              0,
              1,
              0};
    own[2] = {PropertyType::boolean, "user edit", nullptr, &userEdit, 0, 1, 1, 1, 0};
    return count + 3;
}

void AM_View_Label::outputControl(std::FILE* file) {
    AM_FontControl::outputControl(file);
    if (file == nullptr) return;
    const AM_ViewControl_Port* port = getPortRecord(0);
    // With a parameter connected the text belongs to the parameter, so it is not written as a
    // caption.
    if (port == nullptr || port->parameter == nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='labeltext' id='0' value='%s'", getName(), text);
    const struct {
        const char* name;
        bool on;
    } switches[] = {{"parentLabel", parentLabel},
                    {"metaDisplay", metaDisplay},
                    {"hasShadow", hasShadow},
                    {"clickThrough", clickThrough},
                    {"fitTextToRect", fitTextToRect}};
    // Only switches that are on are written, which suits setProperty: it acts on "yes" and ignores
    // other values for them.
    for (const auto& entry : switches)
        if (entry.on)
            std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='yes'", getName(), entry.name);
}

void AM_View_Label::setProperty(const char* name, int32_t id, const char* value) {
    // The base class sees each property first, including those the label handles itself.
    AM_FontControl::setProperty(name, id, value);
    if (name == nullptr || value == nullptr) return;
    if (readTextLine(name, value, "labelTextAlignment", "labelTextVAlignment")) return;
    if (is(name, "labeltext")) {
        // A caption from the script must not replace a text that the owner supplies.
        if (!textFromOwner) setText(value);
    } else if (isYes(value)) {
        if (is(name, "fitTextToRect")) fitTextToRect = true;
        if (is(name, "parentLabel")) parentLabel = true;
        if (is(name, "metaDisplay")) {
            metaDisplay = true;
            // Fills the text at once, without waiting for the next preset change.
            updateMetaDisplay();
        }
        if (is(name, "hasShadow")) hasShadow = true;
        if (is(name, "clickThrough")) clickThrough = true;
    }
}

AM_View_Label* attachLabel(AM_ViewControl& control, uint32_t flags) {
    auto* label = new AM_View_Label(control.getControlHost(), control.getBounds());
    label->setText(control.getName());
    label->setParentLabel(true);
    control.addChildControl(label, 0xFFFFFFFFu, true);
    // Placed after it has become a child of the control. The low 8 bits of `flags` are ignored
    // here: 0x300 gives alignment code 3.
    label->setBounds(control.getBounds(), static_cast<int32_t>(flags >> 8), false);
    label->setEditMode(true, false);
    label->setVisible(true, 0xFFFFFFFFu, true);
    label->redraw();
    return label;
}
