#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/Controls/labels/AM_TextEditBuffer.h"

// The text exchanged with other programs, as the editor's window offers it. [GUI thread]
class AM_TextClipboard {
public:
    virtual ~AM_TextClipboard() = default;
    virtual bool getText(std::string& text) = 0;
    virtual bool setText(const std::string& text) = 0;
};

// The control of type "TextField": an edit field of one line or of several ("multiLine"), drawn by the
// editor itself. It shows its text (scrolled so that the caret stays in view) and, while it has the focus,
// the selection or the caret. Keys: characters replace the selection; Backspace, Delete, the arrows, Home and
// End (with Shift: select); Ctrl+A all, Ctrl+C, Ctrl+X, Ctrl+V through the clipboard; Enter makes a new line
// in a field of several lines. Enter in one line, Escape and Tab are left to the form. [GUI thread]
class AM_View_TextField : public AM_FontControl {
public:
    static constexpr std::size_t kDefaultCapacity = 1024;

    AM_View_TextField(AM_ViewControlHost* host, const AM_Rect& bounds);
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "TextField"; }

    // A new buffer of `capacity` bytes (at least 1) and the line mode; the text is kept as far as it fits.
    void configure(std::size_t capacity, bool multiLine);
    AM_TextEditBuffer& getBuffer() { return buffer; }
    const AM_TextEditBuffer& getBuffer() const { return buffer; }
    // Replaces the text (all of it selected); true when it had to be cut.
    bool setFieldText(const std::string& text);
    const std::string& getFieldText() const { return buffer.getText(); }
    const char* getText() const override { return buffer.getText().c_str(); }
    void setFocused(bool on);
    bool isFocused() const { return focused; }

    // A key with the editor's modifier bits; true when the field took it.
    bool handleFieldKey(int32_t key, uint32_t modifiers, AM_TextClipboard* clipboard);
    // Typed characters (UTF-8; control characters are dropped); true when the field took them.
    bool typeText(const std::string& typed);
    // A click at `point` (editor pixels) puts the caret at the nearest character boundary of the drawn text.
    void placeCaretAt(AM_Point point, bool extend);

    void draw(AM_Context* context) override;
    // The font control's records, then "multiLine" and "capacity".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

private:
    // Where each shown line starts in the text and the x of each of its character boundaries, as drawn last.
    struct LineLayout {
        std::size_t start = 0;
        float y = 0;
        std::vector<std::size_t> offsets;
        std::vector<float> xs;
    };
    float lineHeight() const;
    void layoutLines(AM_Context* context, float left, float top);

    AM_TextEditBuffer buffer{kDefaultCapacity, false};
    bool multiLineProperty = false;
    int32_t capacityProperty = static_cast<int32_t>(kDefaultCapacity);
    bool focused = false;
    float scrollX = 0;
    float scrollY = 0;
    std::vector<LineLayout> layout;
};
