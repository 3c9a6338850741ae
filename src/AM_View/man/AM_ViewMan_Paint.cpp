// The view manager's paint pass.
#include <algorithm>
#include <cmath>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/man/AM_ViewMan.h"

void AM_ViewMan::paint(const AM_Rect& area, bool overlaysInStrips) {
    AM_Context* context = getContext();
    if (context == nullptr || rootView == nullptr) return;
    const AM_Rect& e = paintExclusion;
    const bool excluded = e.width > 0 && area.x <= e.x + e.width && e.x <= area.x + area.width &&
                          area.y <= e.y + e.height && e.y <= area.y + area.height;
    if (!excluded) {
        const AM_Rect aligned = alignToDevicePixels(area, guiScale, rootView->getBounds());
        context->pushClip();
        context->setClipRect(&aligned);
        context->intersectClipRect(&aligned);
        if (!drawOverlays(aligned)) rootView->paintTree(context, aligned, true, true, true);
        paintOverlays(aligned, aligned);
        context->popClip();
        notePainted(aligned);
        return;
    }
    AM_Rect strips[4];
    const int32_t count = exclusionStrips(area, paintExclusion, strips);
    for (int32_t i = 0; i < count; ++i) {
        context->pushClip();
        context->intersectClipRect(&strips[i]);
        rootView->paintTree(context, strips[i], true, true, true);
        if (overlaysInStrips) paintOverlays(area, strips[i]);
        context->popClip();
        notePainted(strips[i]);
    }
}

bool AM_ViewMan::drawOverlays(const AM_Rect& area) {
    if (overlays.empty() || overlaySuspendCount > 0) return false;
    for (const AM_ViewControl* overlay : overlays)
        if ((overlay->getDrawBounds().touches(area) || (overlay->getEditFlags() & kEditMode) != 0) &&
            overlay->coversRect(area))
            return true;
    return false;
}

// Overlays whose drawing area meets `area` (or that are in edit mode) paint themselves within `clip`, above
// the tree; the drawing area, not the bounds: a patch cable reaches far beyond its socket.
void AM_ViewMan::paintOverlays(const AM_Rect& area, const AM_Rect& clip) {
    if (overlays.empty() || overlaySuspendCount > 0) return;
    AM_Context* context = getContext();
    // A copy: painting may change the list, which the next pass then shows.
    const std::vector<AM_ViewControl*> listed = overlays;
    for (AM_ViewControl* overlay : listed) {
        if (!overlay->getDrawBounds().touches(area) && (overlay->getEditFlags() & kEditMode) == 0) continue;
        context->intersectClipRect(&clip);
        overlay->drawOverlay(context, clip);
    }
}

// Records the device pixels (of the offscreen buffer) that `area` covers, for the window side.
void AM_ViewMan::notePainted(const AM_Rect& area) {
    // Aligned rectangles lie on whole device pixels up to float rounding, which the tolerance absorbs.
    constexpr float kTolerance = 0.001f;
    const float x = area.x - rootView->getBounds().x;
    const float y = area.y - rootView->getBounds().y;
    // Kept inside what a pixel map can hold before the conversion to integers.
    const auto pixel = [](float value) {
        const float limit = static_cast<float>(PixelMap::kMaxSide);
        return static_cast<int32_t>(std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, limit));
    };
    const AM_IntRect device{pixel(std::floor(x * guiScale + kTolerance)),
                            pixel(std::floor(y * guiScale + kTolerance)),
                            pixel(std::ceil((x + area.width) * guiScale - kTolerance)),
                            pixel(std::ceil((y + area.height) * guiScale - kTolerance))};
    if (device.width() > 0 && device.height() > 0) painted.push_back(device);
}

void AM_ViewMan::finishPass() {
    if (painted.empty()) return;
    ++paintPasses;
    presentPainted(painted);
    painted.clear();
}

void AM_ViewMan::setGuiScale(float scale) {
    if (!(scale > 0) || rootView == nullptr) return;
    guiScale = scale;
    const float w = std::floor(rootView->getBounds().width * scale);
    const float h = std::floor(rootView->getBounds().height * scale);
    if (AM_Context* context = getContext()) context->setScale(scale, w, h);
    objects.broadcast(nullptr, 0, kMessageGuiScaleChanged, 0, nullptr);
    redrawAll();
}

void AM_ViewMan::setWindowOrigin(float x, float y) {
    if (rootView != nullptr) {
        windowOriginX = x - rootView->getBounds().x;
        windowOriginY = y - rootView->getBounds().y;
    }
    if (AM_Context* context = getContext()) context->setDeviceOffset(x, y);
}

void AM_ViewMan::setInvalidationClip(const AM_Rect* clip) {
    dirtyRects.setClip(clip != nullptr ? *clip : AM_Rect{});
}

void AM_ViewMan::setPaintExclusionRect(const AM_Rect* area) {
    paintExclusion = area != nullptr ? *area : AM_Rect{};
}

bool AM_ViewMan::isTickWanted() const {
    return tick.isWanted() || dirtyRects.count() > 0 || userInput.isWheelGestureOpen() ||
           commands.hasPendingPresetSteps();
}

void AM_ViewMan::draw() {
    if (absolutelyNoDrawing) return;
    AM_Context* context = getContext();
    AM_Rect area;
    if (context == nullptr) {
        // Without a context the recorded rectangles are dropped: nothing can show them.
        while (dirtyRects.takeNext(area)) {
        }
        return;
    }
    context->beginDraw();
    for (int32_t n = 0; n < AM_DirtyRects::kSlots && dirtyRects.takeNext(area); ++n)
        paint(area, false);
    context->endDraw();
    finishPass();
}

void AM_ViewMan::drawRect(const AM_Rect& area) {
    AM_Context* context = getContext();
    if (context == nullptr) return;
    context->beginDraw();
    paint(area, true);
    context->endDraw();
    finishPass();
}

void AM_ViewMan::redrawAll() {
    if (rootView != nullptr) drawRect(rootView->getBounds());
}
