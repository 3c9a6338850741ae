#pragma once

#include <cstdint>
#include <cstdio>

#include "AM_View/base/AM_ViewControl.h"

class AM_Colour;

// The control of type "ColourView": the skin designer's colour and gradient editor. It shows one colour of
// the view manager's colour list (or one element of a gradient there) as a swatch over a checkerboard,
// steps through the list with the wheel, makes, duplicates and renames colours and gradients and adds
// gradient elements from its menu, and lets ordinary controls edit red, green, blue and alpha through four
// listener ports (a view whose "Red" port is bound is called slider-driven). As a pane's main editor it
// sizes its pane to the colour's elements and binds one row of component fields ("*i*ColSlider_<element>_
// <row>") per element, cloning the first row for elements that have none. It is also the colour picker:
// a control asks it with message 107 for one of its colour slots, and the colour the designer then picks
// or makes is handed back to that control with message 108. Every change is told to the editor (message 56)
// and shown on the information line as "RGBA: %X".
// The view owns no colour: they live in the view manager's list until the view manager goes; the control
// that asked is forgotten when it is destroyed.
//
// Threads: [GUI thread] for everything.
class AM_View_ColourView : public AM_ViewControl {
public:
    enum ListenerPort : int32_t { kPortRed = 0, kPortGreen = 1, kPortBlue = 2, kPortAlpha = 3 };
    // Context 0: tag 18 picks a colour (the item's data; none makes one), tag 5 the view's own items.
    static constexpr int32_t kCommandPickColour = 18;
    static constexpr int32_t kCommandRename = 0x10005;
    static constexpr int32_t kCommandNewGradient = 0x20005;
    static constexpr int32_t kCommandAddElement = 0x30005;
    static constexpr int32_t kCommandDuplicate = 0x40005;
    // Edit menu (context kEditMenuTag): the "MainEditor" switch.
    static constexpr int32_t kCommandMainEditor = 0x10005;
    // The rows a main editor lays out per element, and the most elements it knows rows of.
    static constexpr int32_t kRowsPerElement = 5;
    static constexpr int32_t kMaxElementRows = 16;

    AM_View_ColourView(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "ColourView"; }
    // 56: redraw for the shown colour; 57: a colour answering the menu's roll call; 107: show a colour
    // (argument >= 0: for that slot of the sender, which becomes the requester; -1: another view's choice,
    // followed only when slider-driven or the main editor); 109 from a component field: refresh; 67: the
    // end of a colour rename; 38 from the requester: forget it.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Sets red, green, blue or alpha of the shown colour (limited to 0..1).
    void listenerValueChanged(int32_t index, const float* value) override;
    // A plain click on a free-standing view or the main editor toggles the HSV rows (and opens the menu
    // when no colour is shown); any other click opens the menu. Starts no drag.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    // Steps through the colour list (forward wraps to the first, back stops at the first); 0 refreshes.
    void mouseWheel(int32_t kind, float delta) override;
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    // The base edit menu, a separator and the checkable "MainEditor" item.
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;
    // The base's lines, then "editColour" with the shown colour and "MainEditor" when set.
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    // Sets the listened controls to the colour, tells the editor, and as main editor lays out the rows.
    virtual void validateColourChange();
    // Recomputes hue, saturation and value of the shown colour (and of the colours after it) from RGB.
    virtual void updateHsv();

    AM_Colour* getCurrentColour() const { return currentColour; }
    AM_ViewControl* getRequester() const { return requester; }
    bool isHsvMode() const { return hsvMode; }
    bool isMainEditor() const { return mainEditor; }
    bool isSliderDriven() const;

private:
    // The colour becomes the shown one, with its name on the label; null shows "no colour".
    void showColour(AM_Colour* colour);
    void openMenu(AM_Point point);
    void broadcastChoice();
    void tellRequester();
    void publishColourInfo();
    void layOutRows();
    void bindElementRows(AM_Colour* element, int32_t index, float width);
    void unbindSurplusRows(int32_t firstUnused);
    // Adopts a new colour into the view manager's list; false (and the colour freed) when it takes none.
    bool adopt(AM_Colour* colour);
    AM_Colour* makeElement();
    void beginRenameColour();
    void finishRenameColour(bool cancelled);

    AM_Colour* currentColour = nullptr;
    AM_ViewControl* requester = nullptr;
    int32_t requesterSlot = 0;
    bool hsvMode = false;
    bool mainEditor = false;
    // The colour being renamed and the text entry's bounded buffer.
    AM_Colour* renaming = nullptr;
    char renameBuffer[32] = {};
};
