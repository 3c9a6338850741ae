#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"

// What a control link's offer (kMessageLinkOffer) carries: the link, its submenu and the control checked
// in it.
struct AM_View_LinkOffer {
    AM_ViewControl* link = nullptr;
    int32_t menu = 0;
    const AM_ViewControl* current = nullptr;
    // The command of an offered control: the submenu's index in the high 16 bits, 16 the object choice.
    static constexpr int32_t kObjectChoice = 16;
    // Adds `control` to the offer's submenu unless it is disposed. [GUI thread]
    static void answer(AM_ViewControl& control, int32_t message, void* data);
};

// The control of type "ControlLink": couples two other controls ("linked control 1" and "2", knobs,
// sliders or rotary switches) so that one gesture on the link moves both: a press, drag, release,
// double-click or wheel notch is passed to each as if it had happened on it. With
// "switchProportionalCtrl" (or Alt held at the press, for that gesture) control 1 moves against the
// gesture: its drags are mirrored at the press point and its wheel negated (Alt never negates the wheel).
// A press on a linked control's modulation spot reaches that control alone. A secondary click opens the
// MIDI-learn menu of the linked knobs' and sliders' parameters, or with "forwardRightClick" the menu of the
// linked control under the pointer. The link draws its background and, while pressed and three ticks
// after the last event, its active state.
//
// A link never links itself or another link; a linked control that goes is dropped (message 38), and the
// names read from setup lines are looked up again once the whole setup has been read (message 74), so a
// link written before its controls still finds them.
// Threads: [GUI thread] for everything.
class AM_View_ControlLink : public AM_ViewControl {
public:
    // Ticks the active state lasts after the last event.
    static constexpr int32_t kActivityTicks = 3;

    AM_View_ControlLink(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "ControlLink"; }
    // MIDI learn takes the linked parameters together.
    bool learnsParametersTogether() const override { return true; }
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // The link has no value of its own.
    void setParameterValue(int32_t, const float*) override {}
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    void mouseWheel(int32_t kind, float delta) override;
    bool hoverEnter(AM_Point previous, AM_Point point) override;
    void hoverLeave() override;
    // Counts the active state down.
    void timer() override;
    // The link choice of the edit menu and the lock item of the MIDI-learn menu; the rest goes to the base.
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    // The base's items, then "Linked Control 1" and "Linked Control 2" (filled by message 190).
    void buildEditMenu(AM_Point point, bool open) override;
    // Those of linked control 1, then those of control 2.
    void collectLearnableParams(std::vector<ParamInfo*>& list) override;
    void draw(AM_Context* context) override;

    // "isMidiLearnable", "switchProportionalCtrl", "forwardRightClick".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // The base's lines, "linkedControl1", "linkedControl2" and, when off, "isMidiLearnable" 'no'.
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* text) override;

    // Links `control` as control 1 or 2 (`which`); null unlinks. Refuses the link itself and other links.
    bool setLinkedControl(int32_t which, AM_ViewControl* control);
    AM_ViewControl* getLinkedControl(int32_t which) const { return which == 1 ? linked1 : linked2; }
    bool isActiveShown() const { return pressed || activityCount > 0; }
    bool isLearnable() const { return midiLearnable; }
    // The port-0 parameters of the linked knobs and sliders, control 1 first, ordered by long name.
    std::vector<ParamInfo*> linkedParameters() const;

private:
    void testSpots(AM_Point point);
    void endPress();
    bool openLinkMenu(AM_Point point);
    void lockLinkedKnobs(bool lock);
    void resolveNames();

    AM_ViewControl* linked1 = nullptr;
    AM_ViewControl* linked2 = nullptr;
    // The names from setup lines, looked up again when the setup has been read.
    std::string linkedName1;
    std::string linkedName2;
    AM_Point mouseDownPoint{};
    bool secondaryGesture = false;
    bool pressed = false;
    int32_t activityCount = 0;
    int32_t linkMenu1 = 0;
    int32_t linkMenu2 = 0;
    bool invertFirst = false;
    bool midiLearnable = true;
    bool switchProportionalCtrl = false;
    bool forwardRightClick = false;
    bool spotHit1 = false;
    bool spotHit2 = false;
};
