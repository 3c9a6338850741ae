#include "AM_View/graphics/AM_AGG_Graphic.h"

#include <cmath>
#include <cstring>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_GraphicTables.h"
#include "AM_View/graphics/AM_ImageCache.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

// The graphic's name from its file name: without the extension, or the first 30 characters of a long name.
std::string graphicNameFor(const char* fileName) {
    const std::string name = fileName != nullptr ? fileName : "";
    if (name.size() > 30) return name.substr(0, 30);
    return name.size() >= 4 ? name.substr(0, name.size() - 4) : name;
}

// Screen gamma by graphics-gamma setting; any other setting gives 2.2.
constexpr double kScreenGammas[] = {2.6, 2.4, 2.2, 2.05, 1.9};

// The image operations are the AGG engine's: a context of another kind has none.
AM_AGG_Context* engineContext(AM_Context& context, const char* graphicName) {
    auto* engine = dynamic_cast<AM_AGG_Context*>(&context);
    if (engine == nullptr)
        AM_STD::debugPrintf("graphic %s not drawn: the context has no image engine", graphicName);
    return engine;
}

// A scaled copy may be as large as a decoded image, no larger: a hostile rectangle must not make the
// editor allocate gigabytes.
bool copySizeAllowed(double width, double height) {
    return width <= AM_PngImage::kMaxPngSide && height <= AM_PngImage::kMaxPngSide &&
           width * height <= static_cast<double>(AM_PngImage::kMaxPngPixels);
}

// An offscreen context of w x h pixels holding the image resampled to that size by the context's blit.
std::unique_ptr<AM_AGG_Context> makeScaledCopy(const AM_PixelImage& image, int32_t w, int32_t h) {
    auto copy = std::make_unique<AM_AGG_Context>(w, h);
    if (copy->getPixels() == nullptr || copy->getWidth() != w || copy->getHeight() != h) return nullptr;
    const AM_Rect whole{0, 0, static_cast<float>(w), static_cast<float>(h)};
    copy->drawGraphic(image, &whole);
    return copy;
}

// Composites the copy into the rectangle's device pixels, where the target's drawGraphic puts an image:
// the corner moved into the buffer, scaled and rounded to a device pixel, the size scaled and rounded. A
// copy within a pixel of that size goes 1:1, as drawGraphic blits an image of about the rectangle's
// size; any other (a rectangle of another aspect than the image) is scaled into it. Either way the
// rectangle is filled and nothing lands outside it, whatever the scale. blendContext adds the target's
// origin, which the engine's image operations leave out; it is taken off here so that every path lands
// on the same pixels.
void compositeCopy(AM_AGG_Context& copy, AM_AGG_Context& target, const AM_Rect& rect) {
    const double scale = target.getScale();
    const AM_Rect& buffer = target.getBufferRect();
    const double x = std::floor((double{rect.x} - buffer.x) * scale + 0.5) - target.getOrigin().x;
    const double y = std::floor((double{rect.y} - buffer.y) * scale + 0.5) - target.getOrigin().y;
    double w = std::floor(double{rect.width} * scale + 0.5);
    double h = std::floor(double{rect.height} * scale + 0.5);
    if (std::abs(copy.getWidth() - w) <= 1 && std::abs(copy.getHeight() - h) <= 1) {
        w = copy.getWidth();
        h = copy.getHeight();
    }
    if (!(std::abs(x) < AM_AGG_Context::kMaxCoordinate && std::abs(y) < AM_AGG_Context::kMaxCoordinate &&
          w >= 1 && h >= 1))
        return;
    const AM_Rect device{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                         static_cast<float>(h)};
    copy.blendContext(&target, &device, static_cast<int32_t>(BlendMode::normal));
}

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
    if (message == kMessageViewInitialised) clearSizeCache();
    AM_PngGraphic::receiveMessage(sender, message, argument, data);
}

float AM_AGG_Graphic::getWidth() {
    if (!isLoaded()) load();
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
    if (isLoaded()) {
        releasePixels();
        failed = loadPng(getScreenGamma());
        sendMessage(kGuiControlBit, kMessageGraphicChanged, 0, this);
    }
    return AM_PngGraphic::reload(includeSiblings) || failed;
}

bool AM_AGG_Graphic::ensureLoaded() {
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
    const std::string path = filePath.string();
    auto lock = AM_ImageCache::lock();
    if (isLoaded()) return false;
    const AM_PixelMap* map = AM_ImageCache::acquire(path, getFileName(), screenGamma);
    if (map == nullptr) {
        // The file is read and decoded without the cache's lock: the lock is the whole process's, and every
        // editor would wait for one slow disk.
        lock.unlock();
        AM_PixelMap decoded;
        std::string error;
        if (!AM_PngImage::loadFile(filePath, screenGamma, decoded, error)) {
            if (error == "can't open")
                AM_STD::debugPrintf("Can't open '%s'", path.c_str());
            else
                AM_STD::debugPrintf("problem reading '%s': %s", path.c_str(), error.c_str());
            return true;
        }
        lock.lock();
        // Another thread may have loaded this graphic, or put the same image in, while this one read it.
        if (isLoaded()) return false;
        map = AM_ImageCache::acquire(path, getFileName(), screenGamma);
        if (map == nullptr) map = AM_ImageCache::add(path, getFileName(), screenGamma, std::move(decoded));
    }
    // The size comes from the map itself (getWidth, getHeight): the stored size is the GUI thread's.
    bool transparent = AM_PngImage::hasTransparency(*map);
    if (!transparent && getViewMan() != nullptr && getViewMan()->isEditPaneVisible()) {
        transparent = true;
        AM_STD::debugPrintf("overriding Alpha - %s\n", getFileName());
    }
    setHasAlpha(transparent);
    pixels.store(map);
    return false;
}

void AM_AGG_Graphic::releasePixels() {
    clearSizeCache();
    const auto lock = AM_ImageCache::lock();
    AM_ImageCache::release(pixels.exchange(nullptr));
}

void AM_AGG_Graphic::clearSizeCache() {
    for (auto& copy : scaledCopies)
        copy.reset();
    adjusted.reset();
}

void AM_AGG_Graphic::refresh(bool includeSiblings) {
    clearSizeCache();
    AM_PngGraphic::refresh(includeSiblings);
}

void AM_AGG_Graphic::setProperty(const char* name, int32_t id, const char* text) {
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
    // The adjustment pass works on premultiplied pixels; the context's blits take straight ones.
    adjusted = std::make_unique<AM_PixelMap>(*map);
    for (Pixel32& p : adjusted->pixels)
        p = p.premultiplied();
    processPixels(adjusted->pixels.data(), static_cast<int32_t>(adjusted->pixels.size()), 1);
    for (Pixel32& p : adjusted->pixels) {
        p.blue = unpremultiply(p.blue, p.alpha);
        p.green = unpremultiply(p.green, p.alpha);
        p.red = unpremultiply(p.red, p.alpha);
    }
    return adjusted.get();
}

bool AM_AGG_Graphic::drawingImage(AM_PixelImage& out) {
    if (!isLoaded()) ensureLoaded();
    const AM_PixelMap* map = drawingPixels();
    if (map == nullptr || map->width <= 0 || map->height <= 0) return false;
    out = AM_PixelImage{map->pixels.data(), map->width, map->height, map->width, hasAlpha()};
    return true;
}

AM_AGG_Context* AM_AGG_Graphic::scaledCopy(const AM_PixelImage& image, double width) {
    const double height = std::ceil(static_cast<double>(image.height) * width / image.width);
    if (!copySizeAllowed(width, height)) {
        AM_STD::debugPrintf("no scaled copy of %s at %.0f x %.0f pixels: too large", getName(), width,
                            height);
        return nullptr;
    }
    const auto w = static_cast<int32_t>(width);
    for (auto& copy : scaledCopies) {
        if (copy == nullptr) {
            copy = makeScaledCopy(image, w, static_cast<int32_t>(height));
            if (copy == nullptr) {
                AM_STD::debugPrintf("no scaled copy of %s: no memory for %d x %.0f pixels", getName(), w,
                                    height);
                return nullptr;
            }
        }
        if (copy->getWidth() == w) return copy.get();
    }
    AM_STD::debugPrintf("no cache for %s", getName());
    return nullptr;
}

void AM_AGG_Graphic::draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
                          const AM_Colour*, const AM_Colour*) {
    if (alpha == 1 && rotation == 0) {
        drawScaled(context, rect, value);
        return;
    }
    AM_PixelImage image;
    if (!drawingImage(image)) return;
    if (AM_AGG_Context* engine = engineContext(context, getName()))
        engine->drawGraphicTransformed(image, &rect, rotation, alpha);
}

void AM_AGG_Graphic::drawScaled(AM_Context& context, const AM_Rect& rect, float) {
    AM_PixelImage image;
    if (!drawingImage(image)) return;
    AM_AGG_Context* engine = engineContext(context, getName());
    if (engine == nullptr) return;
    const double width = std::ceil(double{engine->getScale()} * rect.width);
    // A rectangle without width (or not a number) shows nothing.
    if (!(width >= 1)) return;
    if (width == static_cast<int32_t>(getWidth())) {
        engine->drawGraphic(image, &rect);
        return;
    }
    if (AM_AGG_Context* copy = scaledCopy(image, width)) {
        compositeCopy(*copy, *engine, rect);
        return;
    }
    engine->drawGraphic(image, &rect);
}
