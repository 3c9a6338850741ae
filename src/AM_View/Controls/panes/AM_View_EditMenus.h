#pragma once

#include <cstdint>
#include <cstdio>

#include "AM_View/AM_View_Property.h"
#include "AM_View/base/AM_ViewControl.h"

// The control of type "EditMenus": the one-line value field of the skin editor's own panels. Code binds it
// to one property of another object (its reference object) and the field shows and edits it: an integer
// (optionally named by option texts; a 0-1 range toggles on click, larger ones drag one step per 5 pixels
// or open the option menu), the names of what a control's colour slot, graphic slot or parameter port
// holds, a text (edited in the window's text entry on a double click), one component of a colour (drawn as
// a colour strip with a marker or as a bar; dragged one step per pixel, wheeled, copied and pasted through
// one colour clipboard shared by every field of the process), a layer of a layered control, or a float or
// boolean record of a property list (wheel steps within its range, double click to its default).
// Every edit is limited to the range and tells the reference object (message 109). The field never owns
// what it points to: the panel that binds it rebinds it before the object goes; a reference control that
// is destroyed first is dropped together with the colour it lent.
//
// Threads: [GUI thread] for everything.
class AM_View_EditMenus : public AM_ViewControl {
public:
    enum Mode : int32_t {
        k_EditmenuMode_Integer = 0,
        k_EditmenuMode_ColourSlot = 1,
        k_EditmenuMode_GraphicSlot = 2,
        k_EditmenuMode_ParameterPort = 3,
        k_EditmenuMode_Text = 4,
        k_EditmenuMode_ColourComponent = 6,
        k_EditmenuMode_Layer = 7,
        k_EditmenuMode_Property = 8,
    };
    // The components of a colour that mode 6 edits.
    enum Component : int32_t {
        kComponentRed = 0,
        kComponentGreen = 1,
        kComponentBlue = 2,
        kComponentAlpha = 3,
        kComponentLocation = 4,
        kComponentHue = 5,
        kComponentSaturation = 6,
        kComponentValue = 7,
    };
    // Context 0, tag 5: the colour clipboard's items of a component field.
    static constexpr int32_t kCommandCopyColour = 0x10005;
    static constexpr int32_t kCommandPasteColour = 0x20005;

    AM_View_EditMenus(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "EditMenus"; }
    // Message 67 (the text entry closed): the text is shown again. Message 38 from the reference control:
    // the field lets go of it and of its colour.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    // `delta` steps per notch (integers, float records by their step).
    void mouseWheel(int32_t kind, float delta) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // Follows the bound value while visible.
    void timer() override;
    // Context 0, tag 23: option k is chosen; tag 5: a component field's "copy" (index 1) and "paste" (2).
    // The edit menu's "iterate" item toggles the flag.
    bool performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) override;
    // The base edit menu, a separator and the checkable "iterate" item.
    void buildEditMenu(AM_Point point, bool open) override;
    // A clone keeps "iterate", the alignments, the font size and the text offset.
    void copyStateTo(AM_ViewControl* copy) override;
    void draw(AM_Context* context) override;
    // The base's lines, then "iterate" when set.
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    // Bindings; each replaces the previous one.
    virtual void setPropertyReference(AM_ViewControl* object, const AM_View_PropertyInfo& record);
    virtual void setIntReference(AM_ViewControl* object, const char* label, int32_t* target,
                                 const AM_Name32* names, int32_t minimum, int32_t maximum);
    virtual void setColourSlotReference(AM_ViewControl* object, int32_t slot);
    // Mode 6: component `component` of `colour` (an unknown number edits red); `object` is told of every
    // edit. Hue runs 0 to 360 in steps of 1, the others 0 to 255 in steps of 1/255. The text colour slot
    // takes the skin colour that marks the component. Without a colour nothing is edited.
    virtual void setColourComponentReference(AM_ViewControl* object, AM_Colour* colour, int32_t component);
    virtual void setGraphicSlotReference(AM_ViewControl* object, int32_t slot);
    virtual void setParameterPortReference(AM_ViewControl* object, int32_t port);
    virtual void setLayerReference(AM_ViewControl* object, int32_t layer);
    virtual void setTextReference(AM_ViewControl* object, char* text, int32_t length, const char* label);
    // The names of what a slot or port holds, or the text (modes 1 to 4).
    virtual void updateMenuText();
    // Writes the value back within its range and tells the reference object.
    virtual void applyValue();
    // Lists the option texts of an integer field in the menu being built (checkable, the current value's
    // checked); the checked item's index, 0 when none is.
    virtual int32_t addOptionItems();

    int32_t getMode() const { return menuMode; }
    int32_t getIntValue() const { return intValue; }
    bool isIterate() const { return iterate; }
    const char* getMenuText() const { return menuText; }
    // The text the field draws.
    void getShownText(char* text, std::size_t capacity);

private:
    const void* slotContent() const;
    // Mode 6: the bound component as the field's whole steps.
    int32_t componentSteps() const;
    void writeComponent();
    bool referenceMenu(AM_Point point);
    bool colourComponentMenu(AM_Point point);
    bool colourClipboardCommand(int32_t index);
    void drawComponent(AM_Context* context);

    int32_t menuMode = k_EditmenuMode_Integer;
    AM_ViewControl* referenceObject = nullptr;
    const void* referencePointer = nullptr;
    int32_t slotIndex = 0;
    AM_Colour* componentColour = nullptr;
    int32_t component = kComponentRed;
    bool componentIsHsv = false;
    int32_t intValue = 0;
    int32_t* intTarget = nullptr;
    int32_t minValue = 0;
    int32_t maxValue = 16;
    const AM_Name32* optionNames = nullptr;
    char* textTarget = nullptr;
    int32_t textLength = 64;
    char menuText[64] = {};
    int32_t hAlign = 1;
    int32_t vAlign = 1;
    float fontSize = 9;
    float textOffset = -2;
    AM_Point lastPoint{};
    AM_View_PropertyInfo property;
    bool iterate = false;
};
