#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AM_View/host/AM_WindowsWindow.h"

class AM_View_Interface;

// The editor that every host format shows, whatever the format: the view manager over a bridge, its
// offscreen context and our window inside the host's. A format's bridge (the VST3 view, the VST 2.4 editor,
// the AAX GUI) only translates its host's calls into these. The size is the skin's editor size times the
// host's content scale, applied once; the scale may change before or after the editor opens.
// [GUI thread] for everything.
class AM_EditorBase {
public:
    // The editor rectangle given to a view manager before its skin sets its own.
    static constexpr int32_t kDefaultWidth = 1200;
    static constexpr int32_t kDefaultHeight = 600;

    AM_EditorBase() = default;
    ~AM_EditorBase() { close(); }
    AM_EditorBase(const AM_EditorBase&) = delete;
    AM_EditorBase& operator=(const AM_EditorBase&) = delete;

    // Builds the view manager over `bridge` (which outlives it) and reads the skin's size, before any
    // window: the host's first size question (before it gives a parent window) then answers the size the
    // editor opens at, and open() goes on with this view manager. Does nothing while one exists.
    void prepare(AM_View_Interface* bridge);
    // Opens the editor in `parent` (an X11 window id) for `bridge`, which outlives it: view manager (the
    // prepared one when it serves `bridge`), context, window, the first paint and its present. False
    // (nothing left open) when the display or the parent cannot be had. An open editor is closed first.
    bool open(unsigned long parent, AM_View_Interface* bridge);
    // Closes the window, the bridge's preset lists and the view manager; nothing of X is left.
    void close();
    bool isOpen() const { return window != nullptr; }

    // The host's idle call or timer: events, the ticks owed, the present, and the engine's idle work when
    // it is due (the engine's own timer stands by while the editor is open: AM_AudioMan::beginEditorIdle).
    void idle();
    // The X connection became readable.
    void processEvents();
    // The host calls processEvents whenever the X connection (getFileDescriptor) is readable: idle leaves
    // the connection unread. Holds until the editor closes.
    void setConnectionWatched(bool watched) {
        if (window) window->setConnectionWatched(watched);
    }
    // A key the host passes on; false when the editor did not use it.
    bool keyDown(int32_t code, uint32_t modifiers);

    // Sets the host's content scale (refused unless above 0 and finite). Returns whether the size changed.
    bool setContentScale(float scale);
    float getContentScale() const { return contentScale; }
    // The editor's size in device pixels: the skin's size (the default before the skin was read) times the
    // scale the editor shows it at.
    void getSize(int32_t& width, int32_t& height) const;

    // Called after the editor resized itself because the user chose a GUI scale in its menu: the format
    // asks its host for the new size (getSize).
    void setResizeListener(std::function<void()> listener) { resizeListener = std::move(listener); }

    AM_Linux_ViewMan* getViewMan() const { return viewMan.get(); }
    AM_WindowsWindow* getWindow() const { return window.get(); }
    // The X descriptor of the open editor, -1 when closed.
    int getFileDescriptor() const { return window ? window->getFileDescriptor() : -1; }
    // The host destroyed our parent before it closed the editor.
    bool isWindowGone() const { return window && window->isGone(); }

private:
    // The window takes the skin's size at `scale`.
    void resizeToScale(float scale);
    // The content scale, or, at a content scale of 1, the GUI scale the user chose before (stored with the
    // instance), which the editor opens at.
    float openingScale() const;

    std::unique_ptr<AM_Linux_ViewMan> viewMan;
    std::unique_ptr<AM_WindowsWindow> window;
    std::function<void()> resizeListener;
    AM_View_Interface* idleBridge = nullptr; // the bridge to the engine whose idle work the open editor runs
    float contentScale = 1;
    float guiWidth = kDefaultWidth;
    float guiHeight = kDefaultHeight;
};
