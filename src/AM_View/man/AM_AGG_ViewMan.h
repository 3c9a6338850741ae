#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/man/AM_ImageLoader.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AM_View/man/AM_WindowPresenter.h"

class AM_AGG_Graphic;
class AM_MultiFrameGraphic;

// The view manager of the editor window: it owns the offscreen drawing context the window shows, hands
// what each paint pass painted to the window side, runs the layout clients before each tick, follows the
// window's paint messages with one delayed full redraw and decodes the skin's images in the background.
// [GUI thread] for everything.
class AM_AGG_ViewMan : public AM_ViewMan {
public:
    // The countdown a paint message sets: the full redraw follows 9 ticks after the last one.
    static constexpr int32_t kPaintMessageCountdown = 10;

    // Two presses at the same window point at most this far apart are a double click.
    static constexpr uint64_t kDoubleClickMilliseconds = 500;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<uint64_t()>;

    // A press at exactly the window point of the last press, within kDoubleClickMilliseconds of it, goes to
    // handleDoubleClick (false); any other press is remembered and goes to the base. [GUI thread]
    bool handleMouseDown(AM_Point& point, uint32_t modifiers) override;
    // Replaces the steady clock (tests drive one by hand). [GUI thread]
    void setClock(Clock clock) { now = std::move(clock); }

    // The window context is made at once, without pixels until initialize gives it the editor's bounds.
    explicit AM_AGG_ViewMan(AM_View_Interface* bridge);
    // Stops the image loader before anything goes.
    ~AM_AGG_ViewMan() override;

    // The skin's fonts folder (path 5, when set) becomes the text's fallback face folder; then the base
    // sequence (which fits the window to the skin), and the fitted window becomes the context's window
    // bounds: the rectangle's origin and the root pane's size.
    void initialize(AM_Rect& rect) override;
    using AM_ViewMan::initialize;
    // Gives the context the window bounds: their origin, and their size times the GUI scale in pixels.
    virtual void applyWindowBounds();
    // Takes `bounds` (GUI units) as the window bounds and applies them.
    void setWindowBounds(const AM_Rect& bounds) {
        windowBounds = bounds;
        applyWindowBounds();
    }
    const AM_Rect& getWindowBounds() const { return windowBounds; }
    // A new offscreen context of `rect`'s size in pixels, the caller's.
    static std::unique_ptr<AM_AGG_Context> createOffscreenContext(const AM_Rect& rect);
    AM_Context* getContext() override { return context.get(); }
    const AM_AGG_Context* getOffscreenContext() const { return context.get(); }
    // The window side that shows each pass's painted rectangles; null (the default) shows nothing. The
    // presenter outlives its use here or is set to null first.
    void setPresenter(AM_WindowPresenter* windowSide) { presenter = windowSide; }

    // The layout pass, the delayed full redraw, then the base tick; a tick entered within a tick (from a
    // layout client, a timer or a paint) does nothing.
    void timerTick() override;
    // The base's reasons, layout clients, the delayed redraw and the image loader's work.
    bool isTickWanted() const override;
    // The window received a paint message.
    void notePaintMessage() { pendingRedrawCountdown = kPaintMessageCountdown; }

    void addLayoutClient(AM_LayoutClient* client) { layoutClients.push_back(client); }
    // Removes every occurrence of `client`.
    void removeLayoutClient(AM_LayoutClient* client);

    // ---- Skin image folders (AM_AGG_ViewMan_Images.cpp)
    // Every PNG below `folder` (the images path when empty) becomes a graphic of image set
    // `imagePathIndex`, whose pixels load later: a PNG at the top has group 0, one in a subfolder the
    // group of its name; the PNGs of each folder inside "Animations" or "Stickers" become the frames of
    // one multi-frame graphic named after the folder. Only names ending exactly in ".png" are images.
    void scanImageFolder(const std::filesystem::path& folder, int32_t imagePathIndex) override;
    // A bitmap graphic for the file; the caller adds it.
    virtual AM_AGG_Graphic* createImageGraphic(const std::filesystem::path& file, const char* fileName,
                                               int32_t imagePathIndex);
    // Starts the background decoding of the images that are used and not loaded, when the preset
    // database is ready and images are wanted; attaches what was decoded since the last tick.
    void serviceImageLoader();
    // Stops the loader and waits for its thread; nothing happens when none runs.
    void stopImageLoader() { imageLoader.stop(); }
    bool isImageLoaderRunning() const { return imageLoader.isRunning(); }

protected:
    void presentPainted(const std::vector<AM_IntRect>& painted) override;
    // The window keeps its origin and takes the root pane's new size.
    void skinRefitted() override;

private:
    void scanGraphicsFolder(const std::filesystem::path& folder, const std::string& name, int32_t depth);
    void attachDecodedImages();

    struct ImageScan {
        int32_t imagePathIndex = 0;
        int32_t group = 0;
        bool loadPngs = true;
        AM_MultiFrameGraphic* frames = nullptr;
    };
    ImageScan scan;
    AM_ImageLoader imageLoader;
    // The graphics whose files the loader decodes, in the order of its jobs.
    std::vector<AM_AGG_Graphic*> loaderGraphics;
    std::unique_ptr<AM_AGG_Context> context;
    Clock now;
    bool hasLastPress = false;
    AM_Point lastPressPoint{};
    uint64_t lastPressTime = 0;
    AM_Rect windowBounds{};
    AM_WindowPresenter* presenter = nullptr;
    bool tickGuard = false;
    int32_t pendingRedrawCountdown = 0;
    std::vector<AM_LayoutClient*> layoutClients;
};
