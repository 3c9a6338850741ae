/*
 * Holds the text of an edit field as UTF-8 bytes, with a caret and an anchor as byte offsets; what
 * lies between them is the selection. Typed or set text passes through normalise and insert, which
 * keep it within the capacity. Deleting and key moves step by whole characters, and move leaves
 * the final placing to setCaret, so neither end lands inside a character.
 */
#include "AM_View/Controls/labels/AM_TextEditBuffer.h"

#include <algorithm>

#include "AM_View/Controls/labels/AM_View_Text.h"

namespace {

// UTF-8 bytes after the first of a character have the top bits 10: "é" is C3 A9, and A9 & C0 gives
// 80.
bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

} // namespace

// Every line break ("\r\n", "\n\r", a lone "\r" or "\n") becomes one line feed, or one blank in one line.
std::string AM_TextEditBuffer::normalise(const std::string& incoming) const {
    const char lineBreak = multiLine ? '\n' : ' ';
    std::string out;
    out.reserve(incoming.size());
    for (std::size_t i = 0; i < incoming.size(); ++i) {
        const char c = incoming[i];
        if (c != '\r' && c != '\n') {
            // Zero bytes are dropped because insert passes the result on as a C string, which one
            // would end early.
            if (c != '\0') out += c;
            continue;
        }
        const char next = i + 1 < incoming.size() ? incoming[i + 1] : '\0';
        // Only two different break characters form a pair: "\r\n" gives one break, "\n\n" gives
        // two.
        if ((next == '\r' || next == '\n') && next != c) ++i;
        out += lineBreak;
    }
    return out;
}

bool AM_TextEditBuffer::setText(const std::string& incoming) {
    text.clear();
    // Both offsets must be reset before insert, which would otherwise erase from a position beyond
    // the emptied text.
    caret = anchor = 0;
    const bool fitted = insert(incoming);
    selectAll();
    // The answer is the reverse of insert's: true when something was cut off.
    return !fitted;
}

void AM_TextEditBuffer::selectAll() {
    anchor = 0;
    caret = text.size();
}

void AM_TextEditBuffer::setCaret(std::size_t offset, bool extend) {
    caret = std::min(offset, text.size());
    // Steps back to the character's first byte: in "aé" (61 C3 A9) offset 2 becomes 1.
    while (caret > 0 && caret < text.size() && isContinuation(text[caret]))
        --caret;
    if (!extend) anchor = caret;
}

// The selection goes first, so its bytes count as room. With capacity 5 and "ell" selected in
// "hello", typing "abcd" leaves "ho", room for 3, and gives "habco" with the caret at 4 and the
// answer false. The selection is gone even when nothing fits.
bool AM_TextEditBuffer::insert(const std::string& typed) {
    const std::string clean = normalise(typed);
    const std::size_t start = selectionStart();
    text.erase(start, selectionEnd() - start);
    // The comparison keeps the unsigned subtraction from wrapping when the text already fills the
    // capacity.
    const std::size_t room = capacity > text.size() ? capacity - text.size() : 0;
    const std::size_t taken = AM_View_Text::cutLength(clean.c_str(), std::min(room, clean.size()));
    text.insert(start, clean, 0, taken);
    caret = anchor = start + taken;
    return taken == clean.size();
}

std::size_t AM_TextEditBuffer::nextCharacter(std::size_t offset) const {
    if (offset >= text.size()) return text.size();
    ++offset;
    while (offset < text.size() && isContinuation(text[offset]))
        ++offset;
    return offset;
}

std::size_t AM_TextEditBuffer::previousCharacter(std::size_t offset) const {
    return AM_View_Text::previousCharacter(text, offset);
}

void AM_TextEditBuffer::erase(bool forward) {
    // With nothing selected, one end moves by a character, so both cases share the deletion below.
    if (!hasSelection()) {
        if (forward)
            caret = nextCharacter(caret);
        else
            anchor = previousCharacter(anchor);
    }
    const std::size_t start = selectionStart();
    text.erase(start, selectionEnd() - start);
    caret = anchor = start;
}

std::string AM_TextEditBuffer::cutSelection() {
    std::string cut = selectedText();
    // Without this test, an empty selection would make erase remove the character before the
    // caret.
    if (hasSelection()) erase(false);
    return cut;
}

std::size_t AM_TextEditBuffer::lineStart(std::size_t offset) const {
    // Searching from offset - 1 keeps a caret standing on a line feed in the line which that feed
    // ends: in "ab\ncd" offset 2 gives 0, offset 3 gives 3. At offset 0 the subtraction would
    // wrap.
    const std::size_t found = offset == 0 ? std::string::npos : text.rfind('\n', offset - 1);
    return found == std::string::npos ? 0 : found + 1;
}

std::size_t AM_TextEditBuffer::lineEnd(std::size_t offset) const {
    const std::size_t found = text.find('\n', offset);
    return found == std::string::npos ? text.size() : found;
}

std::size_t AM_TextEditBuffer::characterIndexInLine(std::size_t offset) const {
    std::size_t index = 0;
    for (std::size_t at = lineStart(offset); at < offset; at = nextCharacter(at))
        ++index;
    return index;
}

// Stops at the line's end when the line has fewer than `index` characters.
std::size_t AM_TextEditBuffer::offsetInLine(std::size_t start, std::size_t index) const {
    const std::size_t end = lineEnd(start);
    std::size_t at = start;
    for (; index > 0 && at < end; --index)
        at = nextCharacter(at);
    return at;
}

bool AM_TextEditBuffer::move(int32_t key, bool extend) {
    std::size_t target = caret;
    switch (key) {
    case kKeyLeft:
        // A plain Left or Right with a selection only collapses it to that side.
        target = hasSelection() && !extend ? selectionStart() : previousCharacter(caret);
        break;
    case kKeyRight:
        target = hasSelection() && !extend ? selectionEnd() : nextCharacter(caret);
        break;
    case kKeyHome:
        target = lineStart(caret);
        break;
    case kKeyEnd:
        target = lineEnd(caret);
        break;
    case kKeyUp: {
        const std::size_t start = lineStart(caret);
        // start - 1 is the line feed ending the previous line. In "abcd\nef\nghi" a caret at 10
        // has index 2 and lands at 7, the end of "ef". On the first line Up goes to offset 0.
        target = start == 0 ? 0 : offsetInLine(lineStart(start - 1), characterIndexInLine(caret));
        break;
    }
    case kKeyDown: {
        const std::size_t end = lineEnd(caret);
        // The index is taken afresh from the caret each time, so passing through a short line
        // loses the wider column.
        target = end >= text.size() ? text.size() : offsetInLine(end + 1, characterIndexInLine(caret));
        break;
    }
    // False means the key is not a caret key and nothing changed; a handled key answers true even
    // if the caret stays put.
    default:
        return false;
    }
    setCaret(target, extend);
    return true;
}
