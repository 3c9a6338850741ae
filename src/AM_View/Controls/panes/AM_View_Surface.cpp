/*
 * Keeps an offscreen buffer that reaches to the far corner of the parent's bounds, and paints one
 * graphic over those bounds. placeContext() makes or resizes the buffer and marks the cached
 * picture invalid when it does. addOffScreenContext() and boundsChanged() both go through it, so
 * the size is worked out in one place. Compositing, blend mode and caching are plain settings
 * here, exposed as properties and read through the getters.
 */
#include "AM_View/Controls/panes/AM_View_Surface.h"

#include <cmath>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/PixelMap.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_GraphicTables.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

const AM_Name32 kSurfaceColourNames[] = {"SurfaceBackground"};
const AM_Name32 kSurfaceGraphicNames[] = {"SurfaceGraphic"};
// In the order of Compositing, so that its values 0 to 2 pick the matching text.
const AM_Name32 kCompositingNames[] = {"switch blendmode", "offscreen buffer", "live drawing", ""};

} // namespace

AM_View_Surface::AM_View_Surface(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setup({.guiFlags = kGuiSurfaceBit,
           .numColours = 1,
           .colourNames = kSurfaceColourNames,
           .numGraphics = 1,
           .graphicNames = kSurfaceGraphicNames});
}

AM_View_Surface::~AM_View_Surface() = default;

AM_ViewControl* AM_View_Surface::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    auto* surface = new AM_View_Surface(host, *bounds);
    surface->setNumberedName("Surface");
    return surface;
}

void AM_View_Surface::draw(AM_Context* context) {
    AM_Graphic* graphic = getGraphic(0);
    AM_ViewControl* parent = getParentControl();
    if (graphic == nullptr || parent == nullptr) return;
    graphic->draw(*context, parent->getBounds(), 1, 0, 1, nullptr, nullptr);
}

AM_Context* AM_View_Surface::getOffScreenContext() const {
    return offscreen.get();
}

void AM_View_Surface::addOffScreenContext() {
    if (getParentControl() == nullptr) {
        AM_STD::debugPrint("AM_View_Surface::addOffScreenContext() with parent NULL");
        return;
    }
    if (offscreen == nullptr) offscreen = std::make_unique<AM_AGG_Context>(1, 1);
    placeContext(offscreen->getScale());
}

bool AM_View_Surface::placeContext(float scale) {
    AM_ViewControl* parent = getParentControl();
    if (parent == nullptr) return false;
    const bool made = offscreen == nullptr;
    if (made) offscreen = std::make_unique<AM_AGG_Context>(1, 1);
    const AM_Rect& bounds = parent->getBounds();
    // Measured from the view's origin, so the parent's offset counts as well: x 10, width 100.5
    // and scale 2 give ceil(221) = 221 pixels.
    const float w = std::ceil((bounds.x + bounds.width) * scale);
    const float h = std::ceil((bounds.y + bounds.height) * scale);
    // Written as a negated range test so that NaN is refused too. On refusal an existing buffer
    // keeps its size and pixels.
    if (!(w >= 1 && h >= 1 && w <= PixelMap::kMaxSide && h <= PixelMap::kMaxSide)) return false;
    const AM_Rect& placed = offscreen->getBufferRect();
    // An unchanged scale and size leaves the buffer alone, which keeps its pixels and the cache
    // valid.
    if (!made && offscreen->getScale() == scale && placed.width == w && placed.height == h) return false;
    offscreen->setScale(scale, 0, 0);
    offscreen->setBufferRect(0, 0, w, h);
    cacheValid = false;
    return true;
}

void AM_View_Surface::boundsChanged() {
    // Only resizes a buffer that exists; a change of bounds does not create one.
    if (offscreen != nullptr) placeContext(offscreen->getScale());
}

int32_t AM_View_Surface::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    // The surface's entries follow those of the base, so the list needs room for three more. They
    // point at the members themselves and must not be used after the surface is gone.
    own[0] = {PropertyType::integer, "BlendMode", kBlendModeNames, &blendMode, 0, 12, 0, 1, 0};
    own[1] = {PropertyType::integer, "compositing", kCompositingNames, &compositing, 0, 2, 0, 1, 0};
    own[2] = {PropertyType::boolean, "keepOffscreenCached", nullptr, &keepOffscreenCached, 0, 1, 1, 1, 0};
    return count + 3;
}
