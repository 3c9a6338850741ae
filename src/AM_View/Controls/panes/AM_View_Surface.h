#pragma once

#include <cstdint>
#include <memory>

#include "AM_View/base/AM_ViewControl.h"

class AM_AGG_Context;

// A child of an offscreen pane (type "Surface") that chooses how the pane's children after it are
// composited: 0 "switch blendmode" paints them into the pane's buffer with the surface's blend mode, 1
// "offscreen buffer" paints them into a buffer of the surface's own, composited into the pane's buffer
// with that blend mode (and kept while nothing changes, with keepOffscreenCached), 2 "live drawing"
// paints them straight into the pane's target. Its first graphic is drawn over the pane's bounds.
// [GUI thread] for everything.
class AM_View_Surface : public AM_ViewControl {
public:
    enum Compositing : int32_t { kSwitchBlendMode = 0, kOffscreenBuffer = 1, kLiveDrawing = 2 };

    AM_View_Surface(AM_ViewControlHost* host, const AM_Rect& bounds);
    ~AM_View_Surface() override;
    // The registered creator: named "Surface <instance number>".
    static AM_ViewControl* create(AM_ViewControlHost* host, const AM_Rect* bounds);

    const char* getTypeName() const override { return "Surface"; }
    // The first graphic over the parent's bounds at value 1.
    void draw(AM_Context* context) override;
    AM_Context* getOffScreenContext() const override;
    // Logs and makes nothing without a parent; otherwise a context of the parent's bounds.
    void addOffScreenContext();
    // Sizes the context as the pane sizes its own: from the view's corner to the parent's far corner in
    // device pixels at `scale`. True when it was made or resized (and so lost its pixels).
    bool placeContext(float scale);
    void boundsChanged() override;

    int32_t getCompositing() const { return compositing; }
    // The blend mode the surface's children are composited with; 0 keeps the destination's.
    int32_t getBlendMode() const { return blendMode; }
    bool keepsCache() const { return keepOffscreenCached; }
    bool isCacheValid() const { return cacheValid; }
    void setCacheValid(bool valid) { cacheValid = valid; }

    int32_t getPropertyList(AM_View_PropertyInfo* list) override;

private:
    std::unique_ptr<AM_AGG_Context> offscreen;
    int32_t compositing = kSwitchBlendMode;
    int32_t blendMode = 0;
    bool cacheValid = false;
    bool keepOffscreenCached = true;
};
