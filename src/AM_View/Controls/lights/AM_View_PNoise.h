#pragma once

#include <cstdint>
#include <vector>

#include "AM_View/Controls/lights/AM_View_ImageFilter.h"

// The control of type "PNoise": fills the composed shapes of its parent pane with fractal gradient noise,
// grey scaled by each pixel's alpha, or sampled from the "NoiseGradient" colour. [GUI thread] for
// everything.
class AM_View_PNoise : public AM_View_ImageFilter {
public:
    AM_View_PNoise(AM_ViewControlHost* host, const AM_Rect& bounds);
    // The registered creator.
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "PNoise"; }
    // The parent's bounds when ParentBounds is set and there is a parent.
    AM_Rect getDrawBounds() const override { return parentBounds ? parentBoundsOrOwn() : getBounds(); }
    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

    // Classic 2-D gradient noise on a lattice of 256 cells. [GUI thread]: fills the tables once.
    static float noise(float x, float y);
    // The sum of `octaves` octaves, each `beta` times the frequency and 1 / `alpha` times the amplitude
    // of the one before.
    static float fractalNoise(float x, float y, float alpha, float beta, int32_t octaves);
    // The noise of `region` normalised to 0..1 by its smallest and largest value (at most 0 and at least
    // 1 apart from the values themselves); 0 everywhere when they are equal.
    void paintNoise(AM_Context& region);

    int32_t octaves = 8;
    float alpha = 2;
    float beta = 2;
    float zoomX = 1;
    float zoomY = 1;
    bool parentBounds = true;

protected:
    void process(AM_Context& region) override { paintNoise(region); }
    const char* nullTargetText() const override { return "Perlin on NULL"; }

private:
    std::vector<float> values; // the noise of the last region, reused from pass to pass
};
