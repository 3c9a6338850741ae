#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "AM_View/Controls/labels/AM_FontControl.h"

// The control of type "ValueDisplay": a read-only readout of a parameter or a meter on its port 0. It shows
// the value with a fixed number of decimals ("Decimal Places"), as a time ("Text Format" "Seconds": "2s",
// and below one second "250ms"), or, when the port's PARAMETER line names a formatter, in that formatter's
// units ("-6.00dB", "50%"); with a "DisplayValue" graphic it draws that strip's frame for the value
// instead of text. It follows drags, the wheel, typed values and the host's automation alike: a parameter's
// changes reach it through the bridge, as they reach a knob, and only a meter's value (which the signal
// processing writes without telling anyone) is polled by its timer, which redraws only when the value
// changed. An idle editor's tick thus walks no readout of a parameter.
// [GUI thread]
class AM_View_ValueDisplay : public AM_FontControl {
public:
    // Named "ValueDisplay <n>".
    AM_View_ValueDisplay(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);
    const char* getTypeName() const override { return "ValueDisplay"; }

    // Port 0: takes the parameter's range and default, and runs the timer for a meter only. The value starts
    // at the one the engine has, so that the first paint shows it (a meter such as the delay time need not
    // wait for the first tick); at the default without a bridge.
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    // Port 0: shows `value`, the engine's.
    void setParameterValue(int32_t port, const float* value) override;
    // A PARAMETER line that names a formatter makes the readout show that formatter's text.
    void connectParameter(const char* portName, const char* moduleName, const char* parameterName,
                          const char* formatterName) override;
    // Reads the meter's value when visible; redraws when it changed.
    void timer() override;
    bool isTimerQuiet() const override { return true; }
    void draw(AM_Context* context) override;

    // The text the readout shows for `shown`.
    std::string valueText(float shown);
    float getShownValue() const { return value; }

    // The font control's records, "Decimal Places" and "Text Format".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;
    // "displayTextAlignment", "displayTextVAlignment", "displayTextSize", "displayTextVOffset",
    // "Decimal Places" and "Text Format" besides the records.
    void setProperty(const char* name, int32_t id, const char* value) override;

private:
    // Takes the engine's current value of `info`; false when there is none (no bridge, no float value, not
    // finite) or it is the one shown.
    bool takeEngineValue(const ParamInfo& info);

    float minimum = 0;
    float maximum = 1;
    float defaultValue = 0;
    float value = 0;
    int32_t decimalPlaces = 0;
    int32_t textFormat = 0;
    bool formatterNamed = false;
};
