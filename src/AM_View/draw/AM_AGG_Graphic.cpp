/*
 * Loads a PNG through the shared image cache, keeps a pointer to the decoded pixels and draws them
 * at the width the target needs. Size queries and draws load on demand through loadPng, which
 * publishes the pointer under the cache's lock; a draw then goes through drawingPixels, which
 * applies adjustments, to a 1:1, pre-scaled or transformed blit. Scaled copies and adjusted pixels
 * derive from the cached map and the current properties, so a change to either must be followed by
 * clearSizeCache. The load methods return true on failure.
 */
#include "AM_View/draw/AM_AGG_Graphic.h"

#include <cmath>
#include <cstring>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_GraphicTables.h"
#include "AM_View/draw/AM_ImageBlit.h"
#include "AM_View/draw/AM_ImageCache.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// The graphic's name from its file name: without the extension, or the first 30 characters of a long name.
std::string graphicNameFor(const char* fileName) {
    const std::string name = fileName != nullptr ? fileName : "";
    if (name.size() > 30) return name.substr(0, 30);
    // The size test keeps the unsigned subtraction from wrapping on very short names: "knob.png"
    // gives "knob", while "ab" stays "ab".
    return name.size() >= 4 ? name.substr(0, name.size() - 4) : name;
}

// Screen gamma by graphics-gamma setting; any other setting gives 2.2.
constexpr double kScreenGammas[] = {2.6, 2.4, 2.2, 2.05, 1.9};

} // namespace

AM_AGG_Graphic::AM_AGG_Graphic(AM_ViewOwner* owner, const std::filesystem::path& filePath,
                               const char* fileName, int32_t imagePathIndex)
    : AM_PngGraphic(owner, imagePathIndex), filePath(filePath) {
    setFileName(fileName);
    setName(graphicNameFor(fileName).c_str());
}

AM_AGG_Graphic::~AM_AGG_Graphic() {
    releasePixels();
}

void AM_AGG_Graphic::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageClearSizeCache) clearSizeCache();
    AM_PngGraphic::receiveMessage(sender, message, argument, data);
}

float AM_AGG_Graphic::getWidth() {
    if (!isLoaded()) load();
    // One read of the atomic serves both the null test and the width, so both see the same
    // pointer.
    const AM_PixelMap* map = pixels.load();
    return map != nullptr ? static_cast<float>(map->width) : AM_PngGraphic::getWidth();
}

float AM_AGG_Graphic::getHeight() {
    if (!isLoaded()) load();
    const AM_PixelMap* map = pixels.load();
    return map != nullptr ? static_cast<float>(map->height) : AM_PngGraphic::getHeight();
}

bool AM_AGG_Graphic::reload(bool includeSiblings) {
    bool failed = false;
    // An image that is not loaded is left so; it picks up the gamma of the moment when it first
    // loads.
    if (isLoaded()) {
        releasePixels();
        failed = loadPng(getScreenGamma());
        sendMessage(kGuiControlBit, kMessageGraphicChanged, 0, this);
    }
    // The base call stands first so that the walk over the other graphics runs even when this
    // image failed; with the operands swapped, || would skip it.
    return AM_PngGraphic::reload(includeSiblings) || failed;
}

bool AM_AGG_Graphic::ensureLoaded() {
    // A failure flag left over from an earlier attempt also leads to loadPng, which returns false
    // at once for a loaded image and so clears the flag.
    if (!loadFailed && isLoaded()) return false;
    loadFailed = loadPng(getScreenGamma());
    return loadFailed;
}

bool AM_AGG_Graphic::load() {
    if (!isLoaded()) loadFailed = loadPng(getScreenGamma());
    return loadFailed;
}

double AM_AGG_Graphic::getScreenGamma() const {
    const AM_ViewOwner* owner = getViewMan();
    if (owner == nullptr) return 2.2;
    const int32_t setting = owner->getGraphicsGamma();
    return setting >= 0 && setting <= 4 ? kScreenGammas[setting] : 2.2;
}

bool AM_AGG_Graphic::loadPng(double screenGamma) {
    const auto lock = AM_ImageCache::lock();
    // Tested again under the lock: the other thread may have finished the load since the caller
    // looked, and going on would acquire the map a second time for a single release.
    if (isLoaded()) return false;
    const std::string path = filePath.string();
    const AM_PixelMap* map = AM_ImageCache::acquire(path, getFileName(), screenGamma);
    if (map == nullptr) {
        AM_PixelMap decoded;
        std::string error;
        if (!AM_PngImage::loadFile(filePath, screenGamma, decoded, error)) {
            if (error == "can't open")
                AM_STD::debugPrintf("Can't open '%s'", path.c_str());
            else
                AM_STD::debugPrintf("problem reading '%s': %s", path.c_str(), error.c_str());
            return true;
        }
        map = AM_ImageCache::add(path, getFileName(), screenGamma, std::move(decoded));
    }
    // The size comes from the map itself (getWidth, getHeight): the stored size is the GUI thread's.
    bool transparent = AM_PngImage::hasTransparency(*map);
    // While the edit pane is visible an opaque image is flagged as having alpha too; its pixels
    // are not changed.
    if (!transparent && getViewMan() != nullptr && getViewMan()->isEditPaneVisible()) {
        transparent = true;
        AM_STD::debugPrintf("overriding Alpha - %s\n", getFileName());
    }
    // The flag is set before the pointer is stored, because isLoaded turns true with the store and
    // a thread that sees the pixels must find the matching flag.
    setHasAlpha(transparent);
    pixels.store(map);
    return false;
}

void AM_AGG_Graphic::releasePixels() {
    clearSizeCache();
    const auto lock = AM_ImageCache::lock();
    // The exchange takes the pointer and leaves null in one step, so a repeated call cannot give
    // the same map back twice.
    AM_ImageCache::release(pixels.exchange(nullptr));
}

void AM_AGG_Graphic::clearSizeCache() {
    for (auto& copy : scaledCopies)
        copy.reset();
    adjusted.reset();
}

void AM_AGG_Graphic::setProperty(const char* name, int32_t id, const char* text) {
    // The property is changed first and the caches dropped after it, so the next draw rebuilds
    // them from the new value.
    AM_PngGraphic::setProperty(name, id, text);
    clearSizeCache();
}

int32_t AM_AGG_Graphic::getScaledCopyCount() const {
    int32_t count = 0;
    for (const auto& copy : scaledCopies)
        count += copy != nullptr ? 1 : 0;
    return count;
}

const AM_PixelMap* AM_AGG_Graphic::drawingPixels() {
    const AM_PixelMap* map = pixels.load();
    if (map == nullptr || !hasAdjustments()) return map;
    if (adjusted != nullptr) return adjusted.get();
    // The adjustment pass works on premultiplied pixels; the blits take straight ones.
    adjusted = std::make_unique<AM_PixelMap>(*map);
    for (Pixel32& p : adjusted->pixels)
        p = Pixel32::fromWord(AM_ImageBlit::premultipliedWord(p));
    // The whole image is passed as a single row, its pixel count as the width and 1 as the height.
    processPixels(adjusted->pixels.data(), static_cast<int32_t>(adjusted->pixels.size()), 1);
    for (Pixel32& p : adjusted->pixels) {
        p.blue = unpremultiply(p.blue, p.alpha);
        p.green = unpremultiply(p.green, p.alpha);
        p.red = unpremultiply(p.red, p.alpha);
    }
    return adjusted.get();
}

void AM_AGG_Graphic::draw(const AM_PixelView& target, const AM_Rect& rect, float value, float rotation,
                          float alpha, const AM_Colour*, const AM_Colour*) {
    if (!isLoaded()) ensureLoaded();
    const AM_PixelMap* map = drawingPixels();
    if (map == nullptr) return;
    // This path keeps fractional device coordinates, whereas drawScaled snaps to whole pixels.
    if (alpha != 1 || rotation != 0) {
        AM_ImageBlit::drawTransformed(target, *map, rect.x * target.scale, rect.y * target.scale,
                                      rect.width * target.scale, rect.height * target.scale, rotation, alpha);
        return;
    }
    drawScaled(target, rect, value);
}

void AM_AGG_Graphic::drawScaled(const AM_PixelView& target, const AM_Rect& rect, float) {
    if (!isLoaded()) ensureLoaded();
    const AM_PixelMap* map = drawingPixels();
    if (map == nullptr || map->width <= 0) return;
    // Positions round to the nearest pixel and the width rounds up: at scale 2, x 10.3 becomes 21
    // (from 20.6) and width 50.2 becomes 101 (from 100.4).
    const auto x = static_cast<int32_t>(std::lround(rect.x * target.scale));
    const auto y = static_cast<int32_t>(std::lround(rect.y * target.scale));
    const auto width = static_cast<int32_t>(std::ceil(target.scale * rect.width));
    // Width alone decides; the height of `rect` is not used, as the image keeps its own
    // proportions.
    if (width == map->width) {
        AM_ImageBlit::composite(target, *map, false, x, y);
        return;
    }
    // Slots fill from the front and are emptied together, so the first empty one proves that no
    // later slot holds this width, and the copy is made there.
    for (auto& copy : scaledCopies) {
        if (copy == nullptr) {
            // The height follows the image's proportions, rounded up: a 200 x 101 image at width
            // 50 gives 25.25, so 26 rows.
            const auto height =
                static_cast<int32_t>(std::ceil(static_cast<double>(map->height) * width / map->width));
            copy = std::make_unique<AM_PixelMap>(AM_ImageBlit::scaledCopy(*map, width, height));
        }
        if (copy->width == width) {
            AM_ImageBlit::composite(target, *copy, true, x, y);
            return;
        }
    }
    AM_STD::debugPrintf("no cache for %s", getName());
    AM_ImageBlit::drawTransformed(target, *map, x, y, width,
                                  std::ceil(static_cast<double>(map->height) * width / map->width), 0, 1);
}
