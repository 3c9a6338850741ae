#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "Rec_Knob": a knob turned by a vertical drag that can also record. Alt at the press
// arms recording; from the next tick on, while the button is held, the knob's movement is written into one
// of a row of parameters: the parameter "RecParam" + step x "recParamOffset", where the step follows the
// running step "RecStep" (one ahead of it, wrapping to its minimum above its maximum). The release ends
// recording. An optional list parameter ("Menu") names entries shown in the label ("..." for "none") and
// chosen from the context popup.
//
// A target outside the engine's parameters, or of a type the row does not take, is not written (logged).
// Ticks paint only when something was written.
// Threads: [GUI thread] for everything.
class AM_View_Rec_Knob : public AM_ViewControl {
public:
    static constexpr int32_t kValuePort = 0;
    static constexpr int32_t kMenuPort = 1;
    static constexpr int32_t kRecParamPort = 2;
    static constexpr int32_t kRecStepPort = 3;
    // The command of a list entry in the popup and of an offset in the edit menu (the number in the high 16
    // bits).
    static constexpr int32_t kEntryCommand = 5;
    static constexpr int32_t kMaxOffset = 16;
    enum class Recording : int32_t { off = 0, armed = 1, running = 2 };

    AM_View_Rec_Knob(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Rec_Knob"; }
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    void setParameterValue(int32_t port, const float* value) override;
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    // One last evaluation at `point`, then recording ends.
    void mouseUp(AM_Point point) override;
    void doubleClick(AM_Point point, uint32_t modifiers) override;
    // While recording and visible: the step advances and the recorded value is written when it changed.
    void timer() override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    // The base's items, a separator and the submenu "Rec Param Offset" ("Param +1" to "Param +16").
    void buildEditMenu(AM_Point point, bool open) override;
    void addChildControl(AM_ViewControl* child, uint32_t layerMask, bool offsetToParent) override;
    void draw(AM_Context* context) override;
    // The base's lines and "recParamOffset".
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* text) override;

    float getKnobValue() const { return value; }
    float getRecordedValue() const { return recorded; }
    Recording getRecording() const { return recording; }
    int32_t getStep() const { return step; }
    int32_t getRecParamOffset() const { return recParamOffset; }
    float getSensitivity() const { return sensitivity; }
    // The label's text: the current entry, "..." for "none".
    const char* getShownName() const;

private:
    struct Range {
        float minimum = 0;
        float maximum = 100;
        float defaultValue = 0;
    };

    ParamInfo* parameterOf(int32_t port) const;
    void evaluateDrag(AM_Point point);
    void writeRecorded();
    int32_t nextStep() const;
    bool openEntryMenu(AM_Point point);
    void showNameInLabel();

    Range valueRange;
    float value = 0;
    Range menuRange{0, 0, 0};
    float menuValue = 0;
    std::vector<AM_Name32> names;
    bool nameValid = false;
    Range recRange;
    int32_t recParamOffset = 0;
    Recording recording = Recording::off;
    float recorded = 0;
    int32_t step = 0;
    float lastWritten = 1000;
    int32_t lastStep = -1;
    AM_Point pressPoint{};
    float dragBase = 0;
    bool fine = false;
    float sensitivity = 1;
};
