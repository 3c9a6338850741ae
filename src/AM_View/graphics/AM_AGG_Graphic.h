#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphics/AM_PngImage.h"

class AM_AGG_Context;
struct AM_PixelImage;

// The bitmap image of the editor: an image read from a PNG file, whose decoded pixels are shared through
// the process-wide image cache with every graphic that shows the same file, and drawn through the AGG
// drawing context: 1:1, from one of up to 16 pre-scaled copies (offscreen contexts made once per target
// width), or stretched, turned and faded. A context of another kind has no image engine and draws nothing
// (logged). Images load lazily: on the image-loader thread (message 127), on the first size query or on
// the first draw; a file that fails is retried on each later draw or size query, the stored size
// (256 x 256) standing in.
// [GUI thread] for everything but load (and message 127), which may also run on the image-loader thread;
// the cache's lock serialises loads.
class AM_AGG_Graphic : public AM_PngGraphic {
public:
    // Named after the file name without its last four characters (".png"), or its first 30 characters
    // when the file name is longer than 30 characters.
    AM_AGG_Graphic(AM_ViewOwner* owner, const std::filesystem::path& filePath, const char* fileName,
                   int32_t imagePathIndex);
    ~AM_AGG_Graphic() override;

    // Message 74 drops the scaled copies; then as a bitmap graphic.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Load if needed; the image's size once loaded, else the stored size.
    float getWidth() override;
    float getHeight() override;
    // Loaded images release their pixels, load again with the current screen gamma and tell the controls;
    // then the walk over children (and siblings) continues. True when any load failed.
    bool reload(bool includeSiblings) override;
    // The whole image stretched into `rect`, turned by `rotation` degrees and faded by `alpha` through the
    // context's transformed blit when either asks for it, else drawScaled.
    void draw(AM_Context& context, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;
    // The context's blit of the image into `rect` when the rectangle's width in device pixels (rounded
    // up) is the image's width; else a copy of that width and proportional height (made on first use, one
    // of 16 slots) composited into the rectangle's device pixels (1:1 when its size agrees within a pixel,
    // else scaled). With every slot taken by other widths, logs "no cache for <name>" and the context
    // resamples the image into `rect`, as for a copy that would be larger than an image may be. Every
    // path fills the rectangle and draws nothing outside it.
    void drawScaled(AM_Context& context, const AM_Rect& rect, float value);

    bool isLoaded() const override { return pixels.load() != nullptr; }
    bool ensureLoaded() override;
    bool load() override;
    // Gives the cached pixels back (the last graphic frees them); the graphic is unloaded afterwards.
    void releasePixels();
    // Drops the scaled copies and the adjusted pixels.
    void clearSizeCache();
    // The adjusted pixels are made again from the current adjustments at the next draw; then as a graphic's.
    void refresh(bool includeSiblings) override;
    // As a graphic's; a changed adjustment takes effect at the next draw.
    void setProperty(const char* name, int32_t id, const char* text) override;
    // The screen gamma of the owner's graphics-gamma setting: 0 2.6, 1 2.4, 3 2.05, 4 1.9, else 2.2.
    double getScreenGamma() const;
    // Loads the image under the cache's lock, from the cache when another graphic holds the same file at
    // the same gamma, else from the file (logging "Can't open '<path>'" or "problem reading '<path>'").
    // True on failure.
    bool loadPng(double screenGamma);

    const AM_PixelMap* getPixels() const { return pixels.load(); }
    const std::filesystem::path& getFilePath() const { return filePath; }
    bool hasFailed() const { return loadFailed; }
    // How many scaled copies exist.
    int32_t getScaledCopyCount() const;

private:
    static constexpr int32_t kScaledCopySlots = 16;

    // The pixels that are drawn: the cached ones, or with adjustments (own or inherited) a copy of them
    // passed through processPixels once, until the size cache is cleared.
    const AM_PixelMap* drawingPixels();
    // The drawing pixels as the context takes them, loaded first when needed; false when there are none.
    bool drawingImage(AM_PixelImage& out);
    // The copy `width` device pixels wide, made in the first empty slot when none is; null (logged) when
    // every slot holds another width or the copy would be too large.
    AM_AGG_Context* scaledCopy(const AM_PixelImage& image, double width);

    // Set by a load on either thread, read by the GUI thread.
    std::atomic<const AM_PixelMap*> pixels{nullptr};
    std::filesystem::path filePath;
    std::atomic<bool> loadFailed{false};
    std::array<std::unique_ptr<AM_AGG_Context>, kScaledCopySlots> scaledCopies;
    std::unique_ptr<AM_PixelMap> adjusted;
};
