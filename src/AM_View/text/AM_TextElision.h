#pragma once

#include <string>

class AM_Context;
class AM_Font;

// The left-elided form of a text ("..." and its end) as the text controls draw it, kept until the text,
// the width, the GUI scale or the font changes, so that an unchanged control repaints without measuring.
// [GUI thread]
class AM_TextElision {
public:
    // `text` fitted to `share` of `width` user units at the context's scale, in the context's current font
    // and size. An empty text gives the empty text.
    const std::string& fit(AM_Context& context, const std::string& text, float width, float share);
    // Forgets the kept result (its text changed).
    void clear() { valid = false; }

private:
    bool valid = false;
    std::string source;
    float limit = 0;
    float scale = 0;
    float size = 0;
    const AM_Font* font = nullptr;
    std::string result;
};
