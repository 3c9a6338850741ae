/*
 * Keeps the window's drawing context at the size of the skin and orders the work of each tick.
 * Bounds are held in GUI units and become whole pixels in applyWindowBounds, which each change of
 * the bounds passes through. A tick lays out first, then issues any delayed redraw, runs the base
 * and ends with the image loader. Presses are checked against the last one before the base sees
 * them.
 */
#include "AM_View/man/AM_AGG_ViewMan.h"

#include <chrono>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "AM_View/base/AM_ViewControl.h"

namespace {

// Clears the flag when the tick ends, also by an exception.
class TickGuard {
public:
    // Holds a reference, so the flag has to outlive the guard; copies are ruled out because the
    // first one destroyed would clear the flag early.
    explicit TickGuard(bool& flag) : flag(flag) { flag = true; }
    ~TickGuard() { flag = false; }
    TickGuard(const TickGuard&) = delete;
    TickGuard& operator=(const TickGuard&) = delete;

private:
    bool& flag;
};

} // namespace

AM_AGG_ViewMan::AM_AGG_ViewMan(AM_View_Interface* bridge)
    : AM_ViewMan(bridge), context(std::make_unique<AM_AGG_Context>()) {}

AM_AGG_ViewMan::~AM_AGG_ViewMan() {
    stopImageLoader();
}

void AM_AGG_ViewMan::initialize(AM_Rect& rect) {
    // Text without a font of its own is drawn with the face of the skin's fonts folder.
    if (const std::optional<std::filesystem::path> fonts = getPath(kPathFonts))
        AM_AGG_Context::setFallbackFontFolder(*fonts);
    AM_ViewMan::initialize(rect);
    // Read after the base sequence, which fits the root pane to the skin.
    const AM_Rect& root = getRootControl()->getBounds();
    setWindowBounds({rect.x, rect.y, root.width, root.height});
}

void AM_AGG_ViewMan::skinRefitted() {
    const AM_Rect& root = getRootControl()->getBounds();
    setWindowBounds({windowBounds.x, windowBounds.y, root.width, root.height});
}

void AM_AGG_ViewMan::applyWindowBounds() {
    const float scale = getGuiScale();
    // Rounded down after scaling: a width of 333 at scale 1.5 gives 499 pixels. The origin is
    // passed on unscaled.
    const float w = std::floor(windowBounds.width * scale);
    const float h = std::floor(windowBounds.height * scale);
    context->setBufferRect(windowBounds.x, windowBounds.y, w, h);
    context->setScale(scale, w, h);
}

std::unique_ptr<AM_AGG_Context> AM_AGG_ViewMan::createOffscreenContext(const AM_Rect& rect) {
    // A negative size becomes 0 and fractions are dropped.
    const auto w = static_cast<int32_t>(std::max(0.0f, std::floor(rect.width)));
    const auto h = static_cast<int32_t>(std::max(0.0f, std::floor(rect.height)));
    return std::make_unique<AM_AGG_Context>(w, h);
}

void AM_AGG_ViewMan::presentPainted(const std::vector<AM_IntRect>& painted) {
    if (presenter != nullptr) presenter->present(context->getPixelMap(), painted);
}

void AM_AGG_ViewMan::timerTick() {
    if (tickGuard) return;
    const TickGuard guard(tickGuard);
    // Indexed, with the size read anew each time, because a client may add or remove clients in
    // its pass and that would invalidate iterators.
    for (std::size_t i = 0; i < layoutClients.size(); ++i)
        layoutClients[i]->layoutPass();
    if (pendingRedrawCountdown != 0) {
        // Starting from 10, the ninth tick finds 2 and redraws; the tenth only brings the count to
        // 0.
        if (pendingRedrawCountdown-- == 2) redrawAll();
    }
    AM_ViewMan::timerTick();
    serviceImageLoader();
}

bool AM_AGG_ViewMan::isTickWanted() const {
    return AM_ViewMan::isTickWanted() || !layoutClients.empty() || pendingRedrawCountdown != 0 ||
           imageLoader.isRunning() || (isPresetDatabaseReady() && areImagesWanted());
}

void AM_AGG_ViewMan::removeLayoutClient(AM_LayoutClient* client) {
    layoutClients.erase(std::remove(layoutClients.begin(), layoutClients.end(), client), layoutClients.end());
}

bool AM_AGG_ViewMan::handleMouseDown(AM_Point& point, uint32_t modifiers) {
    const uint64_t time = now ? now()
                              : static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          std::chrono::steady_clock::now().time_since_epoch())
                                                          .count());
    if (hasLastPress && point.x == lastPressPoint.x && point.y == lastPressPoint.y &&
        time - lastPressTime <= kDoubleClickMilliseconds) {
        // The remembered press stays unchanged, so further presses are still measured from the
        // first: at 0, 200 and 450 ms the last two both count as double clicks.
        handleDoubleClick(point, modifiers);
        return false;
    }
    hasLastPress = true;
    lastPressPoint = point;
    lastPressTime = time;
    return AM_ViewMan::handleMouseDown(point, modifiers);
}
