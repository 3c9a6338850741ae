#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AM_View/Controls/labels/AM_FontControl.h"

class AM_Graphic;

// The control of type "Sticker": a note on the editor, a text over a background picture that the user may
// move within its pane. Text, picture name and place live in the engine's sticker data, which the sticker
// reaches only through the parameters on its ports ("Text", "Sticker Image Name", "Sticker Position X" and
// "Sticker Position Y"), so that the note is saved and restored with the plug-in's state. The pictures are
// the frames of the "Sticker Background Ani" set; "Custom Image Missing FB" shows when none can be used.
// The wheel and the right-button menu step through the pictures; a double click edits the text (when "Text
// Editable").
// [GUI thread]
class AM_View_Sticker : public AM_FontControl {
public:
    // Texts of text parameters up to this length are kept in the short room and drawn on one line; longer
    // ones in a room of the parameter's length, drawn wrapped.
    static constexpr int32_t kShortTextLength = 32;
    static constexpr std::size_t kShortTextRoom = 64;
    static constexpr int32_t kMaxImages = 32;
    // The edit-kind menu commands: the high half picks the action, the low half is 5. The switches, the
    // alignments (left, centre, right), the pictures' folder and the pictures from 9 on.
    enum MenuAction : int32_t {
        kMenuMovable = 1,
        kMenuTextEditable = 2,
        kMenuImageCustomizable = 3,
        kMenuAlignLeft = 4,
        kMenuAlignCentre = 5,
        kMenuAlignRight = 6,
        kMenuOpenFolder = 7,
        kMenuFirstImage = 9
    };
    static constexpr int32_t menuCommand(int32_t action) { return (action << 16) | 5; }

    // Named "Sticker <n>", showing its own name, its timer on.
    AM_View_Sticker(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "Sticker"; }

    // At most 254 characters into the short room, whole characters only; redraws.
    void setText(const char* newText) override;
    const char* getText() const override { return shortText; }
    // The text as drawn: the long room's for a long text parameter, else the short room's.
    std::string shownText() const;

    // Port 0: the text parameter's maximum is its capacity (a long room grows to it).
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Port 0 the text, port 1 the picture's name, ports 2 and 3 the place in the pane (-1: none).
    void setParameterValue(int32_t port, const float* value) override;
    // Places the sticker from its position parameters once, then stops.
    void timer() override;
    void draw(AM_Context* context) override;
    // A secondary press opens the picture menu; a primary one on a movable sticker starts a move.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    void mouseWheel(int32_t kind, float delta) override;
    void receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) override;
    // Opened on its own: the font control's menu, the switches and the alignments.
    void buildEditMenu(AM_Point point, bool open) override;
    // The switches, alignments, the pictures' folder (in the desktop's file browser) and the pictures.
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    // The pictures (at most kMaxImages) by their menu names, "(Format Error)" after one that does not
    // load, the current one checked; with "Image Customizable" the folder command after them.
    void openImageMenu(AM_Point point);

    // The font control's records, "Text Offset X", "Text Offset Y", "Text Editable", "Movable",
    // "Image Customizable".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The switches and offsets, then the base's lines (the font among them).
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    int32_t getImageIndex() const { return imageIndex; }
    int32_t getTextCapacity() const { return textCapacity; }
    bool isMovable() const { return movable; }
    // The height the last wrapped text took, plus 10.
    int32_t getWrappedHeight() const { return wrappedHeight; }
    // The text of a text parameter as the sticker takes it from an engine or a state: at most `capacity` - 1
    // bytes of `value`, between whole characters, stopping at a zero byte. A capacity at or below 0 counts as
    // 0; the value need not be terminated within it. [any thread]
    static std::string textWithin(const char* value, int32_t capacity);
    // A picture's name as the picture menu lists it: without a leading "<digits>_" and its extension.
    static std::string menuNameOf(const char* frameName);
    // The pictures' names in order (at most kMaxImages).
    std::vector<std::string> imageNames();

private:
    AM_Graphic* backgrounds() const;
    int32_t countImages();
    bool imageLoads(int32_t index);
    void chooseImageByName(const char* name);
    void sendImage(int32_t index);
    void copyText(const char* value);
    // Moves the sticker to (x, y) in its pane's coordinates, kept inside the pane.
    void placeInPane(float x, float y);
    void openImageFolder();
    void chooseImage(int32_t index);

    char shortText[kShortTextRoom] = {};
    char editBuffer[kShortTextRoom] = {};
    int32_t textCapacity = 0;
    std::vector<char> longText;
    int32_t wrappedHeight = 0;
    int32_t imageIndex = -1;
    int32_t imageCount = 0;
    const AM_Graphic* countedFor = nullptr;
    float textOffsetX = 0;
    float textOffsetY = 0;
    bool movable = false;
    bool textEditable = false;
    bool imageCustomizable = false;
    bool positioned = false;
    bool dragging = false;
    // The picture menu's texts, kept while the menu shows.
    std::vector<std::string> menuTexts;
    AM_Point dragStart{};
    AM_Rect boundsAtDragStart{};
};
