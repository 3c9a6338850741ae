#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/man/AM_ImageLoader.h"
#include "AM_View/man/AM_ViewMan.h"

class AM_AGG_Graphic;
class AM_MultiFrameGraphic;

// The view manager of the editor window: it owns the offscreen drawing context the window shows, runs the
// layout clients before each tick and follows the window's paint messages with one delayed full redraw.
// [GUI thread] for everything.
class AM_AGG_ViewMan : public AM_ViewMan {
public:
    // The countdown a paint message sets: the full redraw follows 9 ticks after the last one.
    static constexpr int32_t kPaintMessageCountdown = 10;

    using AM_ViewMan::AM_ViewMan;
    // Stops the image loader before anything goes.
    ~AM_AGG_ViewMan() override;

    // A context of the root's size times the GUI scale, replacing any earlier one; false without a root.
    bool createOffscreenContext();
    AM_Context* getContext() override { return context.get(); }
    const AM_AGG_Context* getOffscreenContext() const { return context.get(); }

    // The layout pass, the delayed full redraw, then the base tick; a tick entered within a tick (from a
    // layout client, a timer or a paint) does nothing.
    void timerTick() override;
    // The window received a paint message.
    void notePaintMessage() { pendingRedrawCountdown = kPaintMessageCountdown; }

    void addLayoutClient(AM_LayoutClient* client) { layoutClients.push_back(client); }
    // Removes every occurrence of `client`.
    void removeLayoutClient(AM_LayoutClient* client);

    // ---- Skin image folders (AM_AGG_ViewMan_Images.cpp)
    // The graphic groups that folder names give, index 0 to 8; a name outside the table gives 0.
    static int32_t getPathIndex(const char* folderName);
    static const char* getPathName(int32_t index);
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
    bool tickGuard = false;
    int32_t pendingRedrawCountdown = 0;
    std::vector<AM_LayoutClient*> layoutClients;
};
