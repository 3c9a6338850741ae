#pragma once

#include <cstdint>
#include <vector>

#include "AM_View/Controls/lights/AM_View_ImageFilter.h"

// The control of type "Shadow": an inner highlight and shade along the edges of the composed shapes that
// face towards and away from `angle`, and a blurred black drop shadow `distance` pixels away from the
// light, behind the existing pixels. [GUI thread] for everything.
class AM_View_Shadow : public AM_View_ImageFilter {
public:
    AM_View_Shadow(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Shadow"; }
    // The parent's bounds when ParentBounds is set and there is a parent.
    AM_Rect getDrawBounds() const override { return parentBounds ? parentBoundsOrOwn() : getBounds(); }
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // The whole effect on `region`, in place.
    void paintShadow(AM_Context& region);
    // The offset of the drop shadow's source pixel: integer parts of -distance * sin and -distance * cos.
    static void shadowOffset(float angle, float distance, int32_t& dx, int32_t& dy);

    float angle = 45;
    float distance = 3;
    float blur = 0.5f;
    float alpha = 0.8f;
    bool inside = false; // stored and saved; the effect does not read it
    bool parentBounds = true;
    float highLight = 0;
    float shade = 0;
    float depth = 0;
    float softness = 0;

protected:
    AM_Context* filterTarget(AM_Context* painted) override { return paintedOrOffscreen(painted); }
    AM_Rect triggerArea() const override { return parentBoundsOrOwn(); }
    void process(AM_Context& region) override { paintShadow(region); }
    const char* nullTargetText() const override {
        return "AM_View_Shadow::paintShadow without OffScreenContext";
    }

private:
    // Each pixel's alpha, smeared along rows and columns towards `direction` (a fraction of a turn).
    void makeEdgeMask(const AM_Context& region, float direction);
    void paintHighlight(AM_Context& region);
    void paintShade(AM_Context& region);
    void paintDropShadow(AM_Context& region);
    // Four one-pole passes (rows both ways, then columns both ways), each scaling by `gain`.
    void blurMask(float coefficient, float gain);

    int32_t maskWidth = 0;
    int32_t maskHeight = 0;
    std::vector<uint8_t> mask;
    std::vector<uint8_t> secondMask; // allocated with the first and left at 0
};
