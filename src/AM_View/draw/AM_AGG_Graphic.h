#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "AM_View/draw/AM_Graphic.h"
#include "AM_View/draw/AM_PngImage.h"

// The bitmap image of the editor: an image read from a PNG file, whose decoded pixels are shared through
// the process-wide image cache with every graphic that shows the same file, and drawn 1:1, from one of up
// to 16 pre-scaled copies (made once per target width), or stretched, turned and faded. Images load
// lazily: on the image-loader thread (message 127), on the first size query or on the first draw; a file
// that fails is retried on each later draw or size query, the stored size (256 x 256) standing in.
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
    // Stretched, turned and faded when `rotation` or `alpha` asks for it, else drawScaled.
    void draw(const AM_PixelView& target, const AM_Rect& rect, float value, float rotation, float alpha,
              const AM_Colour* fill, const AM_Colour* frame) override;
    // 1:1 when the target width in device pixels is the image's width, else through a scaled copy of that
    // width (made on first use, one of 16 slots); with every slot taken by other widths, logs
    // "no cache for <name>" and stretches directly.
    void drawScaled(const AM_PixelView& target, const AM_Rect& rect, float value);

    bool isLoaded() const override { return pixels.load() != nullptr; }
    bool ensureLoaded() override;
    bool load() override;
    // Gives the cached pixels back (the last graphic frees them); the graphic is unloaded afterwards.
    void releasePixels();
    // Drops the scaled copies and the adjusted pixels.
    void clearSizeCache();
    // As a graphic's; a changed adjustment takes effect at the next draw.
    void setProperty(const char* name, int32_t id, const char* text) override;
    // The screen gamma of the owner's graphics-gamma setting: 0 2.6, 1 2.4, 3 2.05, 4 1.9, else 2.2.
    double getScreenGamma() const;
    // Loads the image under the cache's lock, from the cache when another graphic holds the same file at
    // the same gamma, else from the file (logging "Can't open '<path>'" or "problem reading '<path>'").
    // True on failure.
    bool loadPng(double screenGamma);

    const AM_PixelMap* getPixels() const { return pixels.load(); }
    bool hasFailed() const { return loadFailed; }
    // How many scaled copies exist.
    int32_t getScaledCopyCount() const;

private:
    static constexpr int32_t kScaledCopySlots = 16;

    // The pixels that are drawn: the cached ones, or with adjustments (own or inherited) a copy of them
    // passed through processPixels once, until the size cache is cleared.
    const AM_PixelMap* drawingPixels();

    // Set by a load on either thread, read by the GUI thread.
    std::atomic<const AM_PixelMap*> pixels{nullptr};
    std::filesystem::path filePath;
    std::atomic<bool> loadFailed{false};
    std::array<std::unique_ptr<AM_PixelMap>, kScaledCopySlots> scaledCopies;
    std::unique_ptr<AM_PixelMap> adjusted;
};
