/*
 * Edits a text through an AM_TextEditBuffer and paints it with its selection, caret and border.
 * Keys, typed characters and property changes alter the buffer and ask for a redraw; the drawing
 * then measures the lines into `layout`, moves the scroll offsets until the caret is in view and
 * paints from the shifted positions. Clicks are resolved against that same layout, so they depend
 * on a draw having run before.
 */
#include "AM_View/Controls/labels/AM_View_TextField.h"

#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_Context.h"

using AM_ViewInput::kKeyEnter;
using AM_ViewInput::kShift;

namespace {

// The order is that of FieldColour, whose values index these slots in getColour.
const AM_Name32 kTextFieldColourNames[] = {"FieldBackground", "Text", "Selection", "Border"};
enum FieldColour { kFieldBackground, kFieldText, kFieldSelection, kFieldBorder };
constexpr float kInset = 4;
constexpr uint32_t kCtrl = 4;

} // namespace

AM_View_TextField::AM_View_TextField(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds) {
    setNumberedName("TextField");
    setup({.numColours = 4, .colourNames = kTextFieldColourNames});
    fontSize = 13;
    fontAlignment = 0;
    fontVOffset = 0;
}

AM_ViewControl* AM_View_TextField::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_TextField(host, *bounds);
}

void AM_View_TextField::configure(std::size_t capacity, bool multiLine) {
    // A copy, since the buffer the text comes from is replaced on the next line.
    const std::string kept = buffer.getText();
    buffer = AM_TextEditBuffer(std::max<std::size_t>(capacity, 1), multiLine);
    buffer.setText(kept);
    redraw();
}

bool AM_View_TextField::setFieldText(const std::string& text) {
    const bool cut = buffer.setText(text);
    scrollX = scrollY = 0;
    redraw();
    return cut;
}

void AM_View_TextField::setFocused(bool on) {
    focused = on;
    redraw();
}

// Ctrl combinations are tested first, then the editing keys; what remains goes to buffer.move,
// whose result alone decides whether the key was taken. A handled combination counts as taken even
// when it changed nothing, as Ctrl+C without a selection does.
bool AM_View_TextField::handleFieldKey(int32_t key, uint32_t modifiers, AM_TextClipboard* clipboard) {
    const bool ctrl = (modifiers & kCtrl) != 0;
    bool taken = true;
    if (ctrl && key == 'A') {
        buffer.selectAll();
    } else if (ctrl && (key == 'C' || key == 'X')) {
        if (clipboard != nullptr && buffer.hasSelection()) clipboard->setText(buffer.selectedText());
        if (key == 'X') buffer.cutSelection();
    } else if (ctrl && key == 'V') {
        std::string pasted;
        if (clipboard != nullptr && clipboard->getText(pasted)) buffer.insert(pasted);
    } else if (key == AM_TextEditBuffer::kKeyBackspace || key == AM_TextEditBuffer::kKeyDelete) {
        buffer.erase(key == AM_TextEditBuffer::kKeyDelete);
    } else if (key == kKeyEnter && buffer.isMultiLine()) {
        buffer.insert("\n");
    } else {
        taken = buffer.move(key, (modifiers & kShift) != 0);
    }
    if (taken) redraw();
    return taken;
}

// Drops 0x7F and the bytes below 0x20. The cast to unsigned char matters: where char is signed,
// the bytes from 0x80 up are negative and the characters made of them would be lost.
bool AM_View_TextField::typeText(const std::string& typed) {
    std::string printable;
    for (const char c : typed)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) printable += c;
    if (printable.empty()) return false;
    buffer.insert(printable);
    redraw();
    return true;
}

float AM_View_TextField::lineHeight() const {
    // Whole pixels: a font size of 13 gives 17.55, rounded up to 18.
    return std::ceil(fontSize * 1.35f);
}

// Measures each boundary from the line's start, so offsets and xs have equal length, with the
// line's start first and its end last. For "aé" the offsets are 0, 1 and 3, as the inner loop
// steps over continuation bytes. Even an empty text yields one line with one boundary, which lets
// draw use layout.front() unchecked. The font must be set in the context before.
void AM_View_TextField::layoutLines(AM_Context* context, float left, float top) {
    layout.clear();
    const std::string& text = buffer.getText();
    std::size_t start = 0;
    float y = top;
    while (true) {
        LineLayout line;
        line.start = start;
        line.y = y;
        const std::size_t end = buffer.lineEnd(start);
        for (std::size_t at = start;;) {
            line.offsets.push_back(at);
            line.xs.push_back(left + context->getTextWidth(text.substr(start, at - start)));
            if (at >= end) break;
            ++at;
            while (at < end && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u)
                ++at;
        }
        layout.push_back(std::move(line));
        if (end >= text.size()) break;
        start = end + 1;
        y += lineHeight();
    }
}

void AM_View_TextField::draw(AM_Context* context) {
    const AM_Rect& bounds = getBounds();
    context->setFont(font);
    context->setFontSize(fontSize);
    if (AM_Colour* background = getColour(kFieldBackground))
        context->setPaintColour(background);
    else
        context->setPaintColourRGBA(0xFFFFFFFFu);
    context->fillRect(&bounds);
    const float top =
        buffer.isMultiLine() ? bounds.y + kInset : bounds.y + (bounds.height - lineHeight()) / 2;
    layoutLines(context, bounds.x + kInset, top);

    // Scroll so that the caret stays inside the field.
    const std::size_t caret = buffer.getCaret();
    const LineLayout* caretLine = &layout.front();
    for (const LineLayout& line : layout)
        if (line.start <= caret) caretLine = &line;
    const auto at = std::find(caretLine->offsets.begin(), caretLine->offsets.end(), caret);
    // A caret that is on none of the boundaries makes find return end(); the remainder then turns
    // the index into 0 instead of reading past xs.
    const float caretX =
        caretLine->xs[static_cast<std::size_t>(at - caretLine->offsets.begin()) % caretLine->xs.size()];
    const float innerRight = bounds.x + bounds.width - kInset;
    // The offsets last from draw to draw and move here only when the caret leaves the field: with
    // innerRight 96 and caretX 130, an unscrolled field gets scrollX 34. The left edge is tested
    // second, so it wins in a field too narrow for both.
    if (caretX - scrollX > innerRight) scrollX = caretX - innerRight;
    if (caretX - scrollX < bounds.x + kInset) scrollX = std::max(0.0f, caretX - (bounds.x + kInset));
    const float bottom = bounds.y + bounds.height - kInset;
    if (caretLine->y + lineHeight() - scrollY > bottom) scrollY = caretLine->y + lineHeight() - bottom;
    if (caretLine->y - scrollY < top) scrollY = std::max(0.0f, caretLine->y - top);
    // The stored positions become those on screen, which the painting below and placeCaretAt rely
    // on.
    for (LineLayout& line : layout) {
        line.y -= scrollY;
        for (float& x : line.xs)
            x -= scrollX;
    }

    context->pushClip();
    context->intersectClipRect(&bounds);
    const std::size_t from = buffer.selectionStart();
    const std::size_t to = buffer.selectionEnd();
    for (const LineLayout& line : layout) {
        for (std::size_t i = 0; i + 1 < line.offsets.size(); ++i) {
            // As in the desktop's fields, only the focused field shows its selection.
            if (!focused || line.offsets[i] < from || line.offsets[i] >= to) continue;
            const AM_Rect mark{line.xs[i], line.y, line.xs[i + 1] - line.xs[i], lineHeight()};
            if (AM_Colour* selection = getColour(kFieldSelection))
                context->setPaintColour(selection);
            else
                context->setPaintColourRGBA(0x3399FF80u);
            context->fillRect(&mark);
        }
        if (AM_Colour* colour = getColour(kFieldText))
            context->setPaintColour(colour);
        else
            context->setPaintColourRGBA(0x000000FFu);
        const std::string shown = buffer.getText().substr(line.start, line.offsets.back() - line.start);
        // Reaches past the field's right edge; the clip cuts what lies outside.
        const AM_Rect rect{line.xs.front(), line.y + fontVOffset, bounds.width * 4, lineHeight()};
        context->drawText(shown.c_str(), &rect, 0, true);
        // The bar is painted in the text colour set just above.
        if (focused && !buffer.hasSelection() && caretLine->start == line.start) {
            const auto index = static_cast<std::size_t>(
                std::find(line.offsets.begin(), line.offsets.end(), caret) - line.offsets.begin());
            const AM_Rect bar{line.xs[std::min(index, line.xs.size() - 1)], line.y + 1, 1, lineHeight() - 2};
            context->fillRect(&bar);
        }
    }
    context->popClip();
    if (AM_Colour* border = getColour(kFieldBorder))
        context->setPaintColour(border);
    else
        context->setPaintColourRGBA(focused ? 0x3399FFFFu : 0x808080FFu);
    context->frameRect(&bounds, 1);
}

void AM_View_TextField::placeCaretAt(AM_Point point, bool extend) {
    if (layout.empty()) return;
    const LineLayout* chosen = &layout.front();
    for (const LineLayout& line : layout)
        if (point.y >= line.y) chosen = &line;
    // With boundaries at 10, 18 and 30, a point at 23 is 13, 5 and 7 away and picks the second; a
    // tie keeps the earlier one.
    std::size_t best = 0;
    for (std::size_t i = 1; i < chosen->xs.size(); ++i)
        if (std::fabs(chosen->xs[i] - point.x) < std::fabs(chosen->xs[best] - point.x)) best = i;
    buffer.setCaret(chosen->offsets[best], extend);
    redraw();
}

int32_t AM_View_TextField::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_FontControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::boolean, "multiLine", nullptr, &multiLineProperty, 0, 1, 0, 1, 0};
    own[1] = {PropertyType::integer, "capacity", nullptr, &capacityProperty, 1, 65536, 1024, 1, 0};
    return count + 2;
}

void AM_View_TextField::setProperty(const char* name, int32_t id, const char* value) {
    // The base class goes first, because configure reads the members the property records point
    // at. The limit of 1 is applied before the cast: a negative capacity would turn into a huge
    // size_t.
    AM_FontControl::setProperty(name, id, value);
    if (name == nullptr) return;
    if (std::string(name) == "multiLine" || std::string(name) == "capacity")
        configure(static_cast<std::size_t>(std::max(capacityProperty, 1)), multiLineProperty);
}
