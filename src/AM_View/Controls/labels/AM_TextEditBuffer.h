#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The text of an edit field: UTF-8 of at most a capacity in bytes, a caret and a selection between the
// anchor and the caret (byte offsets, always between whole characters). Whatever comes in, typed, pasted or
// set, is cut between whole characters so that the text never exceeds the capacity; a one-line field turns
// line breaks into blanks, a field of several lines keeps them as line feeds. [GUI thread]
class AM_TextEditBuffer {
public:
    // Key codes the buffer acts on besides characters (the editor's key codes).
    static constexpr int32_t kKeyHome = 1;
    static constexpr int32_t kKeyEnd = 4;
    static constexpr int32_t kKeyBackspace = 8;
    static constexpr int32_t kKeyLeft = 28;
    static constexpr int32_t kKeyRight = 29;
    static constexpr int32_t kKeyUp = 30;
    static constexpr int32_t kKeyDown = 31;
    static constexpr int32_t kKeyDelete = 127;

    AM_TextEditBuffer(std::size_t capacity, bool multiLine) : capacity(capacity), multiLine(multiLine) {}

    // Replaces the text (line breaks of any kind become line feeds, or blanks in one line), selects all of
    // it; true when it had to be cut.
    bool setText(const std::string& text);
    const std::string& getText() const { return text; }
    std::size_t getCapacity() const { return capacity; }
    bool isMultiLine() const { return multiLine; }

    std::size_t getCaret() const { return caret; }
    std::size_t getAnchor() const { return anchor; }
    bool hasSelection() const { return caret != anchor; }
    std::size_t selectionStart() const { return caret < anchor ? caret : anchor; }
    std::size_t selectionEnd() const { return caret < anchor ? anchor : caret; }
    std::string selectedText() const {
        return text.substr(selectionStart(), selectionEnd() - selectionStart());
    }
    void selectAll();
    // Puts the caret at `offset` (moved back to a character's start, at most the end); `extend` keeps the
    // anchor.
    void setCaret(std::size_t offset, bool extend);

    // Replaces the selection by `typed` (cut to what still fits); true when all of it fitted.
    bool insert(const std::string& typed);
    // Removes the selection, else the character before (backspace) or after (delete) the caret.
    void erase(bool forward);
    // Moves the caret by a key (arrows, Home, End); with `extend` the selection grows. False for other keys.
    bool move(int32_t key, bool extend);
    // The selection, removed.
    std::string cutSelection();

    // The offsets where each line starts.
    std::size_t lineStart(std::size_t offset) const;
    std::size_t lineEnd(std::size_t offset) const;

private:
    std::string normalise(const std::string& incoming) const;
    std::size_t nextCharacter(std::size_t offset) const;
    std::size_t previousCharacter(std::size_t offset) const;
    std::size_t characterIndexInLine(std::size_t offset) const;
    std::size_t offsetInLine(std::size_t start, std::size_t index) const;

    std::size_t capacity;
    bool multiLine;
    std::string text;
    std::size_t caret = 0;
    std::size_t anchor = 0;
};
