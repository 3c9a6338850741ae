/*
 * Shortens a text to a given width and returns the kept result until something that affects the
 * measurement changes.
 */
#include "AM_View/text/AM_TextElision.h"

#include "AM_View/draw/AM_Context.h"

const std::string& AM_TextElision::fit(AM_Context& context, const std::string& text, float width,
                                       float share) {
    const float newScale = context.getScale();
    // In pixels: a share of 0.9, a width of 100 and a scale of 2 give 180.
    const float newLimit = share * width * newScale;
    const float newSize = context.getFontPixelSize();
    const AM_Font* newFont = context.getFont();
    if (valid && text == source && newLimit == limit && newScale == scale && newSize == size &&
        newFont == font)
        return result;
    // The returned reference points to the member, so a later call with other inputs changes its
    // text.
    source = text;
    limit = newLimit;
    scale = newScale;
    size = newSize;
    font = newFont;
    result = text.empty() ? std::string() : context.elideText(text.c_str(), newLimit);
    valid = true;
    return result;
}
