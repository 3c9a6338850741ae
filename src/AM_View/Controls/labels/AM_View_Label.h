#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"

// The control of type "Label": a text in the editor. A fixed caption from the setup script, the name of
// the control it is attached to, or the text of a text parameter on its "Text" port. It can wrap its text
// at word boundaries, shorten it with "..." (at its end for a text parameter that does not fit, at its
// start with "text truncation" "left"), let clicks through to what lies beneath and forward a gesture to
// its parent control.
//
// Threads: [GUI thread] for everything but setParameterValue, which the host's automation may call
// (it only stores the text and asks for a redraw).
class AM_View_Label : public AM_FontControl {
public:
    // `text` holds at most this many bytes, cut between whole characters.
    static constexpr int32_t kMaxTextBytes = 254;
    // Texts longer than this are kept in a buffer of the parameter's maximum length.
    static constexpr int32_t kShortTextBytes = 32;

    // Named "Label <n>", showing its own name.
    AM_View_Label(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_Label() override = default;
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Label"; }
    // Clears the cached shortened text and lines; at most kMaxTextBytes bytes are kept; redraws.
    void setText(const char* newText) override;
    const char* getText() const override { return wholeText ? whole.c_str() : text; }
    // A message that must show whole (a notice naming folders): kept up to kMaxWholeTextBytes (cut between
    // whole characters), drawn wrapped at the label's width with a word wider than the label (a path)
    // broken over lines rather than clipped. Any later setText leaves this mode.
    static constexpr std::size_t kMaxWholeTextBytes = 8192;
    void setWholeText(const std::string& message);
    // The height that text needs at `width` with the label's font, as draw lays it out (no margin).
    float wholeTextHeight(AM_Context* context, float width) const;
    bool isParentLabel() const { return parentLabel; }
    void setParentLabel(bool on) { parentLabel = on; }
    void setTextFromOwner(bool on) { textFromOwner = on; }
    void setWordWrap(bool on, float newLineHeight);

    // Port 0: a text parameter of maximum length n keeps its text in a buffer of n bytes when n > 32.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Port 0 only: `value` points to the parameter's text, which the label copies.
    void setParameterValue(int32_t port, const float* value) override;
    // Message 67 (the text entry ended): outside edit mode the edited text goes to the text parameter;
    // message 70 (the preset changed) refreshes a meta display.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // A menu the engine left pending on the "Menu" port is shown once (outside edit mode), with "Edit
    // Label..." for a label that edits its text parameter; otherwise the click is passed to the parent
    // control, whose answer decides whether drag and release follow it.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // Opens the text entry on the label's text: in edit mode on its own, otherwise on the text parameter's
    // (with "user edit").
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // A meta display grows or shrinks towards its text's height, by at most 16 pixels a tick, its parent
    // with it.
    void timer() override;
    // The base edit menu, then "parentClickThrough", "metaDisplay", the three alignments and "hasShadow".
    void buildEditMenu(AM_Point point, bool open) override;
    // Context 2147483647, tag 5, items 1 to 6: the edit menu's switches and alignments.
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    // The preset's description, author and categories from the core's meta parameters, as one text.
    void updateMetaDisplay();
    bool isMetaDisplay() const { return metaDisplay; }
    bool isParentClickThrough() const { return parentClickThrough; }
    bool hasShadowFlag() const { return hasShadow; }
    const char* getLongText() const { return longText.empty() ? "" : longText.data(); }
    // The height the last wrapped drawing needed, 10 pixels of margin included.
    float getTextHeight() const { return textHeight; }
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    // In edit mode '+' and '-' make the text a pixel larger or smaller (not below 3).
    bool keyDown(int32_t character, uint32_t modifiers) override;
    // A label with "clickThrough" is never the answer outside edit mode.
    AM_ViewControl* resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                               AM_ViewControl* later) override;
    void draw(AM_Context* context) override;

    // The font control's records, then "clickThrough", "text truncation", "user edit".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, then "labeltext" (without a text parameter) and the label's switches.
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    // Fills the line cache from the text when word wrap is on and the cache is empty: a piece per run of
    // line breaks, each filled greedily to the label's width at spaces (dropped) and after ',' '-' '.'
    // ':' ';' (kept); a word wider than the label keeps a line of its own.
    void breakTextIntoLines(AM_Context* context);
    const std::vector<std::string>& getLines() const { return lines; }
    // What draw shows on one line: the text, left-elided with "text truncation", or, for a text parameter
    // wider than 0.9 of the label, shortened at its end with "...".
    std::string getDisplayText(AM_Context* context);

private:
    float widthLimit(AM_Context* context) const;
    // The line height of wrapped text: one and a half font sizes, whole pixels.
    float wrappedLineHeight() const { return static_cast<float>(static_cast<int32_t>(fontSize * 1.5f)); }
    void drawLines(AM_Context* context, AM_Rect rect, const AM_Rect& clip);
    void copyParameterText(const char* value);
    bool showPendingMenu(AM_Point point);
    void beginTextEntry();
    // The text the entry edits: the long buffer of a long text parameter, else the label's own text.
    char* editedText();

    char text[kMaxTextBytes + 2] = {};
    std::string whole;
    bool wholeText = false;
    std::string elidedText;
    std::vector<std::string> lines;
    std::vector<char> longText;
    int32_t longTextLength = 0;
    float lineHeight = 0;
    float textHeight = 0;
    int32_t truncationMode = 0;
    bool wordWrap = false;
    bool userEdit = true;
    bool parentLabel = false;
    bool textFromOwner = false;
    bool parentClickThrough = false;
    bool metaDisplay = false;
    bool hasShadow = false;
    bool clickThrough = false;
    bool fitTextToRect = false;
};

// Gives `control` a label showing its name, added as its last child on its current layer and placed against
// its bounds by the alignment code `flags >> 8`; the label is a parent label, in edit mode and visible.
// Returns the label. [GUI thread]
AM_View_Label* attachLabel(AM_ViewControl& control, uint32_t flags);
