#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "AM_View/Controls/labels/AM_FontControl.h"
#include "AM_View/Controls/panes/AM_Layout.h"
#include "AM_View/text/AM_TextElision.h"

class AM_View_TextInput;

// Who hears that the user ended an edit of a text field. [GUI thread]
class AM_TextInputDelegate {
public:
    // `text` is the field's text after the edit; `cancelled` when the user left it with Escape (the text
    // is then the one from before).
    virtual void textInputEnded(AM_View_TextInput* field, const std::string& text, bool cancelled) = 0;

protected:
    ~AM_TextInputDelegate() = default;
};

// The control of type "TextInput": a one-line text that a click opens for editing in place (the view
// manager's in-place edit over the field, which writes the text back into the field's room and tells the
// field with message 67). An empty text shows the placeholder ("empty string replace") in the "Text not
// set" colours; "text truncation" "left" shortens a long text at its start; "fitTextToRect" wraps it.
// [GUI thread]
class AM_View_TextInput : public AM_FontControl, public AM_Layout::ResizeSetable {
public:
    // The rooms of the text and of the placeholder, terminator included; both are filled between whole
    // UTF-8 characters.
    static constexpr std::size_t kTextRoom = 256;
    static constexpr std::size_t kPlaceholderRoom = 64;
    // Named "TextInput <n>", empty, truncating at the left.
    AM_View_TextInput(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "TextInput"; }

    // The setters and clearers drop the shortened form and redraw.
    void setText(const char* newText) override;
    const char* getText() const override { return text; }
    virtual void clearText();
    virtual void setPlaceholder(const char* newPlaceholder);
    virtual const char* getPlaceholder() const { return placeholder; }
    virtual void clearPlaceholder();
    // What a view that fills the field shows in it: replaces the text (no edit of the user's is pending
    // outside the in-place edit, which writes its result over it).
    void setShownText(const char* shown) { setText(shown); }
    void setDelegate(AM_TextInputDelegate* newDelegate) { delegate = newDelegate; }
    void setWrap(bool on) { wrap = on; }
    int32_t getTruncationMode() const { return truncationMode; }
    // The height the last wrapped paint used.
    int32_t getWrappedHeight() const { return wrappedHeight; }

    // A press opens the in-place edit on the field's text.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // Message 67: the delegate hears the edit's end, and the field redraws.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) override;
    void draw(AM_Context* context) override;

    // The font control's records, "text truncation", "empty string replace", then the resize records.
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines and "fitTextToRect" when wrapping.
    void outputControl(std::FILE* file) override;
    // "labeltext", the label alignments, sizes and offset, and "fitTextToRect" besides the records.
    void setProperty(const char* name, int32_t id, const char* value) override;
    // "empty string replace" edited: the placeholder is kept up to its last whole character.
    void propertyChanged(const char* name) override;

    // The colour of the shown text by the enabled state and whether the placeholder shows.
    AM_Colour* textColour() const;
    // The text that shows: the text, or the placeholder when the text is empty.
    const char* shownText() const;

private:
    char text[kTextRoom] = {};
    char placeholder[kPlaceholderRoom] = {};
    AM_TextElision elision;
    AM_TextInputDelegate* delegate = nullptr;
    int32_t truncationMode = 1;
    int32_t wrappedHeight = 0;
    bool wrap = false;
};
