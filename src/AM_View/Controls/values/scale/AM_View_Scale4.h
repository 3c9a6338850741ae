#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"

// The control of type "Scale4": a scaling curve of four points that maps an input (a MIDI key, or a
// velocity) to a 7-bit output, for key and velocity scaling of a parameter. The control holds both curves
// in one 16-byte block, the value of its complex parameter ("Scale"): four 32-bit words, the key curve's x
// and y, then the velocity curve's x and y; point i of a word lies in bits 24 - 8i to 30 - 8i (point 0 in
// the most significant byte), 7 bits each. It shows the curve its mode selects ("secondary" in the edit
// menu, the setup property "scaleVal": the velocity curve) and lets the user drag the points, which stay
// ordered by x.
//
// Keys 20 to 110 span the width (keys beyond are drawn at the edges); dragging maps the width to keys 21 to
// 109 and to velocities 0 to 127. The view sends the whole block as one value; what arrives is copied at
// most 16 bytes whatever the parameter's declared size (a shorter parameter fills the block's start). A
// parameter declared larger than the block gets the block followed by zeros, never bytes read beyond it.
// Threads: [GUI thread] for everything.
class AM_View_Scale4 : public AM_ViewControl {
public:
    static constexpr int32_t kScalePort = 0;
    static constexpr int32_t kMeterPort = 1;
    static constexpr int32_t kNumPoints = 4;
    static constexpr int32_t kBlockBytes = 16;
    static constexpr float kInset = 5;
    // A point farther from the press than this (squared pixels) is not grabbed.
    static constexpr float kGrabDistanceSquared = 49;
    // The edit menu's "secondary".
    static constexpr int32_t kSecondaryCommand = 0x10005;
    static constexpr uint32_t kInitialX = 0x30405060u;
    static constexpr uint32_t kInitialY = 0x7f7f7f7fu;

    using Block = std::array<uint32_t, 4>;

    AM_View_Scale4(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Scale4"; }
    // Port 0: the block arrives (at most 16 bytes are taken). Then the base.
    void setParameterValue(int32_t port, const float* value) override;
    // Port 0: the block goes to the engine, then the point's information is shown.
    void sendValue(int32_t port, const float* value) override;
    // Port 0: the grabbed (else the hovered) point's information instead of a number.
    void showValueInfo(int32_t port, const float* value) override;
    // Grabs the nearest point within 7 pixels and sends the block; nothing nearer: the click is not taken.
    bool mouseDown(AM_Point point, uint32_t modifiers) override;
    void mouseDrag(int32_t kind, float dx, float dy, AM_Point point) override;
    // A last drag step at `point`; the point is let go.
    void mouseUp(AM_Point point) override;
    // The wheel does nothing here.
    void mouseWheel(int32_t, float) override {}
    bool hoverEnter(AM_Point previous, AM_Point point) override;
    void hoverMove(AM_Point previous, AM_Point point) override;
    void hoverLeave() override;
    void draw(AM_Context* context) override;
    void buildEditMenu(AM_Point point, bool open) override;
    bool performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) override;
    // The base's lines, and "scaleVal" in velocity mode.
    void outputControl(std::FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* text) override;
    // "line width", "dot size", "dot shape".
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // Point `index` (0..3) of a word, through its 7-bit mask; the word with point `index` set to `v` (7
    // bits).
    static int32_t pointOf(uint32_t word, int32_t index);
    static uint32_t withPoint(uint32_t word, int32_t index, int32_t v);
    // The information text of a point: "Vel<x> -> <y>", or the note name and octave of key x ("C2" for 60).
    static std::string pointText(bool velocity, int32_t x, int32_t y);
    // The pixel position of point `index` of the curve (x word, y word) in the inner rectangle.
    AM_Point velocityToPoint(uint32_t xWord, uint32_t yWord, int32_t index) const;
    AM_Point keyToPoint(uint32_t xWord, uint32_t yWord, int32_t index) const;

    const Block& getBlock() const { return block; }
    bool isVelocityMode() const { return velocityMode; }
    void setVelocityMode(bool on);
    int32_t getGrabbed() const { return grabbed; }
    int32_t getHovered() const { return hovered; }

private:
    AM_Rect inner() const;
    uint32_t& xWord() { return block[velocityMode ? 2 : 0]; }
    uint32_t& yWord() { return block[velocityMode ? 3 : 1]; }
    AM_Point pointAt(int32_t index) const;
    // The nearest point within the grab distance, -1 when none.
    int32_t nearestPoint(AM_Point point) const;
    // Where `pixel` lies across (or down) the inner rectangle, 0..1; the nearest edge when it has no room.
    static float across(float pixel, float start, float length);
    void moveGrabbed(AM_Point position);
    void swapPoints(int32_t a, int32_t b);
    void sendBlock();
    void publishPoint(int32_t index);
    const ParamInfo* scaleParameter() const;

    Block block{kInitialX, kInitialY, kInitialX, kInitialY};
    std::vector<uint8_t> sendBuffer; // the block padded to a larger parameter's declared size
    bool velocityMode = false;
    int32_t grabbed = -1;
    int32_t hovered = -1;
    AM_Point grabbedPosition{};
    AM_Point lastMouse{};
    float lineWidth = 1;
    float dotSize = 5;
    int32_t dotShape = 0;
};
