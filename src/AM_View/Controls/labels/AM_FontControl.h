#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "AM_View/base/AM_ViewControl.h"

class AM_Font;

// The fonts every text control of the process can choose from: the TrueType files (".ttf") found up to
// eight folder levels below the skin's fonts folder, as one chain of AM_Font nodes. The first text control
// builds it, the last one to go frees it. [GUI thread]
namespace AM_FontList {

// The head of the chain (further fonts are its siblings, in the order the folders were listed), or null.
AM_Font* head();
// The first font of the chain named `name` exactly, or null.
AM_Font* find(const char* name);
// The number of living text controls.
int32_t liveTextControls();

} // namespace AM_FontList

// The base of every control that draws text: a font of the font list (null: the drawing context's default
// face), a size in pixels, a horizontal and a vertical alignment and a vertical offset, all of them
// properties of the setup script ("font" by name). A new control starts centred both ways, at size 9 and
// offset -2. [GUI thread]
class AM_FontControl : public AM_ViewControl {
public:
    // Counts the text controls; the first one builds the font list from the host's fonts folder (logged
    // when none is known).
    AM_FontControl(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The last text control frees the font list.
    ~AM_FontControl() override;

    // The setters only store; the caller redraws.
    virtual void setFont(AM_Font* newFont) { font = newFont; }
    AM_Font* getFont() const { return font; }
    virtual void setFontSize(float size) { fontSize = size; }
    virtual float getFontSize() const { return fontSize; }
    virtual void setFontAlignment(int32_t alignment) { fontAlignment = alignment; }
    virtual void setFontVAlignment(int32_t alignment) { fontVAlignment = alignment; }
    virtual void setFontVOffset(float offset) { fontVOffset = offset; }
    int32_t getFontAlignment() const { return fontAlignment; }
    int32_t getFontVAlignment() const { return fontVAlignment; }
    float getFontVOffset() const { return fontVOffset; }

    // "FontSize", "FontVOffset", "FontAlignment", "FontVAlignment".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The "font" line (only when a font is chosen), then the base's lines.
    void outputProperties(std::FILE* file) override;
    // "font" picks the font of that name (logged and cleared when the list has none); every line then goes
    // to the base, which sets the property records.
    void setProperty(const char* name, int32_t id, const char* text) override;

protected:
    // The older text lines of a skin: the alignments under the names the control's kind gives them, and
    // "displayTextSize" and "displayTextVOffset"; true when `name` was one of the four.
    bool readTextLine(const char* name, const char* value, const char* alignmentName,
                      const char* vAlignmentName);

    AM_Font* font = nullptr;
    int32_t fontAlignment = 1;
    int32_t fontVAlignment = 1;
    float fontSize = 9;
    float fontVOffset = -2;
};
