#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "AM_View/base/AM_ViewControl.h"

// The value of a level-record parameter: up to eight channel levels (0 to full scale, 255: no such
// channel) and the level that fills the meter.
struct AM_MultiMeterRecord {
    uint8_t levels[8];
    int32_t fullScale;
};

// The control of type "Meter": shows engine read-outs the editor cannot change. A display-only value
// ("Meter Value") as a bar from the value 0, a frame of a multi-frame graphic or a sliding handle; a
// level record ("MultiMeter") as one level line per channel; or the record as eight columns of two lamps
// ("SurroundVU"). A row of meters on one value can act as a running light, each lit for its own window of
// the value. Meters poll in their timer on every tick and redraw only when the picture changes; a level
// record found unchanged is read again five ticks later.
//
// Threads: [GUI thread] for everything; the engine memory it reads may be in the middle of an update, which
// affects one picture only.
class AM_View_Meter : public AM_ViewControl {
public:
    AM_View_Meter(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Meter"; }
    void connectParameterPort(int32_t port, ParamInfo* info) override;
    float* getValuePointer(int32_t) override { return &value; }
    void setParameterValue(int32_t port, const float* value) override;
    // Reads the value and the level records (see the class comment).
    void timer() override;
    // Its timer reads only what a rendered block or a set value brings.
    bool isTimerQuiet() const override { return true; }
    void draw(AM_Context* context) override;
    // The base's items, then "vertical", "ModuleUpdate", "Dimming" and "RunningLight", each checked while
    // its flag is set; choosing one toggles it.
    void buildEditMenu(AM_Point point, bool open) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    bool isVertical() const { return vertical; }
    bool isModuleUpdate() const { return moduleUpdate; }
    bool isDimming() const { return dimming; }
    bool isRunningLight() const { return runningLight; }
    // The base's lines, then "direction" and the meter's switches.
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    // A copy made from this meter continues a running light: the next window of the same value.
    void copySettingsTo(AM_View_Meter& copy);

    float getMeterValue() const { return value; }
    // The bar drawn for the current value: from the position of 0 to the value's (limited to the range).
    AM_Rect getBarRect() const;
    // A running light's strength: 0 outside its window, else 1, or fading towards the window's top with
    // "Dimming".
    float getLightStrength() const;

private:
    const AM_MultiMeterRecord* readRecord(int32_t port);
    bool pollRecord(int32_t port, bool withFullScale);
    void refreshModule(const ParamInfo& info);
    bool insideWindow(float v) const;
    float range() const { return maxValue == minValue ? 1.0f : maxValue - minValue; }

    float minValue = 0;
    float maxValue = 1;
    float defaultValue = 0;
    float value = 0;
    std::array<uint8_t, 8> levels{};
    int32_t fullScale = 0;
    int32_t pollDelay = 0;
    bool vertical = false;
    bool moduleUpdate = false;
    bool dimming = false;
    bool runningLight = false;
    float runningStep = 0;
    float runningRange = 1;
};
