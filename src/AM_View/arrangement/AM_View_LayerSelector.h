#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "AM_View/Controls/panes/AM_View_PaneSlots.h"
#include "AM_View/base/AM_ViewControl.h"

// The control of type "LayerSelector": a tab bar with one button per layer of the attached panes (up to
// eight, driven together), labelled with the first pane's layer names; a click shows that layer and writes
// its index (from the parameter's minimum) to the stepped parameter "integer". Without a pane it is a
// stepped-value selector labelled with the parameter's value texts. A parameter whose minimum and default
// are both -1 means "no choice made": the first pane then shows the layer the user stored with "Set as
// Default View" (the preference "default" in the section named after the control), in every editor of the
// product.
//
// Threads: [GUI thread], setParameterValue included (host values reach controls on the editor's tick).
class AM_View_LayerSelector : public AM_ViewControl {
public:
    AM_View_LayerSelector(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "LayerSelector"; }
    // Message 45 from the first pane redraws; 74 (preferences or set-up loaded) selects the stored layer when
    // the value leaves the choice to it; 38 drops a pane that goes.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Range, default and one value text per whole value of a stepped parameter.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Shows the value's layer (value - minimum) in the panes; -1 in the no-choice mode the stored one.
    void setParameterValue(int32_t port, const float* value) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    // With "scrolling": the next or previous layer, wrapping round; otherwise, and over no layers, nothing.
    void mouseWheel(int32_t kind, float delta) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    void buildEditMenu(AM_Point point, bool open) override;
    void draw(AM_Context* context) override;
    bool passesClicksThroughMidiLearn() const override { return throughMidiLearn; }

    // "throughMidiLearn" and "alwaysSyncToPrefs" (every click stores the layer as the preferred one).
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, then "clientpane" per pane and the switches that are on.
    void outputProperties(std::FILE* file) override;
    // "clientpane" (ids 0 to 7), "skipselected", "vertical", "scrolling", "throughMidiLearn".
    void setProperty(const char* name, int32_t id, const char* text) override;

    // Selects in every pane the first pane's layer named `layerName` and sends its value; false when no
    // layer bears the name.
    bool selectByName(const char* layerName);
    // Slot 1 to 7 with a first pane present stores `pane` there as it stands; otherwise null clears every
    // slot, an attached pane is detached and any other takes the first free slot (the first pane then shows
    // the current value's layer).
    void attachPane(AM_ViewControl* pane, int32_t slot);

    const AM_View_PaneSlots& getPanes() const { return panes; }
    bool isMinusOneMode() const { return minusOneMode; }

private:
    // The layer of a button index, the selected one skipped with "skipselected"; -1 outside.
    int32_t layerAt(float along, float length, int32_t layers, int32_t current) const;
    void showLayer(int32_t layer);
    // The first pane's current layer name as the preferred one.
    void storePreferredLayer();
    const char* preferredLayer();
    // A connected parameter outside the no-choice mode decides the layer, never the preference.
    bool parameterDecides();
    void drawButtons(AM_Context* context, const AM_Rect& frame);
    void drawValueButtons(AM_Context* context, const AM_Rect& frame);

    float minValue = 0;
    float maxValue = 16;
    float defaultValue = 0;
    float value = 0;
    bool minusOneMode = false;
    std::vector<AM_Name32> valueTexts;
    AM_View_PaneSlots panes;
    bool skipSelected = false;
    bool vertical = false;
    bool scrolling = false;
    bool throughMidiLearn = false;
    bool alwaysSyncToPrefs = false;
};
