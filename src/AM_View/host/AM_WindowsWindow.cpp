#include "AM_View/host/AM_WindowsWindow.h"

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/host/AM_LinuxDragDrop.h"
#include "AM_View/host/AM_Linux_ViewMan.h"

std::unique_ptr<AM_WindowsWindow> AM_WindowsWindow::create(int32_t width, int32_t height,
                                                           unsigned long parent, AM_Linux_ViewMan* viewMan) {
    if (viewMan == nullptr) return nullptr;
    std::unique_ptr<AM_WindowsWindow> self(new AM_WindowsWindow(width, height, viewMan));
    self->window = x11::X11ChildWindow::open(parent, width, height, self.get());
    if (!self->window) return nullptr;
    viewMan->attachWindow(self->window->getWindow());
    self->dragDrop = std::make_unique<AM_LinuxDragDrop>(*self->window, *viewMan);
    return self;
}

AM_WindowsWindow::AM_WindowsWindow(int32_t width, int32_t height, AM_Linux_ViewMan* viewMan)
    : viewMan(viewMan), width(width), height(height), now([] { return std::chrono::steady_clock::now(); }),
      nextTick(now()) {}

void AM_WindowsWindow::setClock(Clock clock) {
    now = std::move(clock);
    nextTick = now();
}

AM_WindowsWindow::~AM_WindowsWindow() {
    viewMan->attachWindow(0);
}

void AM_WindowsWindow::idle() {
    takeEvents(!connectionWatched);
    dragDrop->checkTimeouts();
    if (!window->isShown()) return;
    const TimePoint time = now();
    if (time < nextTick) {
        presentExposed();
        return;
    }
    int32_t owed = static_cast<int32_t>((time - nextTick) / kTickPeriod) + 1;
    if (owed > kMaxOwedTicks) {
        // Long stalls are not made up: the clock restarts from now, and the tick after this call's comes one
        // period on, so that what changed meanwhile shows as soon as after any other tick.
        owed = kMaxOwedTicks;
        nextTick = time + kTickPeriod;
    } else {
        nextTick += owed * kTickPeriod;
    }
    for (int32_t i = 0; i < owed; ++i)
        tickIfWanted();
    tickCount += owed;
    unchangedPeriods += owed;
    presentPainted();
    resting = resting || unchangedPeriods >= kPeriodsBeforeRest;
}

void AM_WindowsWindow::wake() {
    unchangedPeriods = 0;
    resting = false;
}

// A resting window asks only whether a value was set, by the host or in the engine: a host that processes
// silence renders blocks all the time, each of which would make the tick wanted, and the walk over every
// control that asks costs more than the rest saves.
bool AM_WindowsWindow::isTickWanted() const {
    if (!resting) return viewMan->isTickWanted();
    const AM_View_Interface* bridge = viewMan->getViewInterface();
    return bridge != nullptr && bridge->hasEngineNews();
}

void AM_WindowsWindow::tickIfWanted() {
    if (!eventSinceTick && quietTicksInARow < kMaxQuietTicks && !isTickWanted()) {
        ++quietTicksInARow;
        ++quietTickCount;
        return;
    }
    eventSinceTick = false;
    quietTicksInARow = 0;
    viewMan->timerTick();
}

void AM_WindowsWindow::processEvents() {
    takeEvents(true);
    presentExposed();
}

void AM_WindowsWindow::takeEvents(bool readConnection) {
    if (readConnection)
        window->processEvents();
    else
        window->processQueuedEvents();
    viewMan->processWindowSystemEvents();
}

void AM_WindowsWindow::forceTick() {
    eventSinceTick = false;
    quietTicksInARow = 0;
    viewMan->timerTick();
    ++tickCount;
    presentPainted();
}

void AM_WindowsWindow::presentPainted() {
    viewMan->takePaintedRects(painted);
    if (!painted.empty()) wake();
    present(painted, exposed);
    exposed.clear();
}

void AM_WindowsWindow::presentExposed() {
    if (exposed.empty()) return;
    painted.clear();
    present(painted, exposed);
    exposed.clear();
}

// Rectangles inside another of the list are left out: an exposure of the whole window and the first
// paint of it are one copy, not two. A rectangle that meets an exposed one is marked exposed: the window
// lost pixels there that may not have changed in the buffer.
void AM_WindowsWindow::present(const std::vector<AM_IntRect>& paintedRects,
                               const std::vector<AM_IntRect>& exposedRects) {
    const AM_AGG_Context* context = viewMan->getOffscreenContext();
    if ((paintedRects.empty() && exposedRects.empty()) || context == nullptr ||
        context->getPixels() == nullptr)
        return;
    const auto inside = [](const AM_IntRect& a, const AM_IntRect& b) {
        return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
    };
    const auto meets = [](const AM_IntRect& a, const AM_IntRect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    presented.assign(paintedRects.begin(), paintedRects.end());
    presented.insert(presented.end(), exposedRects.begin(), exposedRects.end());
    std::vector<x11::X11Rect> list;
    list.reserve(presented.size());
    for (std::size_t i = 0; i < presented.size(); ++i) {
        const AM_IntRect& r = presented[i];
        bool covered = false;
        for (std::size_t j = 0; j < presented.size() && !covered; ++j)
            covered = j != i && inside(r, presented[j]) && (!inside(presented[j], r) || j < i);
        if (covered) continue;
        bool exposedHere = false;
        for (const AM_IntRect& e : exposedRects)
            exposedHere = exposedHere || meets(r, e);
        list.push_back(x11::X11Rect{r.left, r.top, r.width(), r.height(), exposedHere});
    }
    window->present(context->getPixels(), context->getStride() * 4, context->getBufferWidth(),
                    context->getBufferHeight(), list.data(), static_cast<int32_t>(list.size()));
}

AM_Point AM_WindowsWindow::windowPoint(int32_t x, int32_t y) {
    return AM_Point{static_cast<float>(x), static_cast<float>(y)};
}

bool AM_WindowsWindow::handleX11Event(const x11::X11Event& event) {
    // Whatever came from the server may have changed what the next tick shows.
    eventSinceTick = true;
    wake();
    switch (event.kind) {
    case x11::X11EventKind::expose:
        viewMan->notePaintMessage();
        exposed.push_back(AM_IntRect{event.x, event.y, event.x + event.width, event.y + event.height});
        break;
    case x11::X11EventKind::buttonDown:
        // A second press while one is held goes nowhere until the release.
        if (buttonDown) break;
        buttonDown = viewMan->inputMouseDown(windowPoint(event.x, event.y), event.modifiers, event.timeMs);
        break;
    case x11::X11EventKind::buttonUp:
        viewMan->inputMouseUp(windowPoint(event.x, event.y));
        buttonDown = false;
        forceTick();
        break;
    case x11::X11EventKind::motion:
        viewMan->inputMouseMove(windowPoint(event.x, event.y));
        if (event.buttonHeld) forceTick();
        break;
    case x11::X11EventKind::wheel:
        viewMan->inputMouseWheel(windowPoint(event.x, event.y), event.modifiers, event.wheelStep);
        break;
    case x11::X11EventKind::keyDown: {
        // A text field takes the typed characters; the key goes on only when nothing took them, and to the
        // host when the editor has no use for it either.
        if (event.text[0] != '\0' && viewMan->inputText(event.text)) return true;
        const int32_t code = event.keyCode != 0 || event.text[1] != '\0'
                                 ? event.keyCode
                                 : typedCharacterCode(static_cast<unsigned char>(event.text[0]));
        return viewMan->inputKeyDown(code, event.modifiers);
    }
    case x11::X11EventKind::windowGone:
        buttonDown = false;
        break;
    case x11::X11EventKind::focusIn:
        viewMan->editorGainedFocus();
        break;
    case x11::X11EventKind::hidden:
        // A menu outlives no hidden editor: hosts often hide the editor's window instead of closing it.
        if (viewMan->getPopupMenu() != nullptr) viewMan->closePopupMenu();
        break;
    case x11::X11EventKind::shown:
        // What changed while no tick ran shows at once: every control's value again, then the whole window.
        nextTick = now();
        viewMan->requestInterfaceUpdate();
        viewMan->notePaintMessage();
        break;
    }
    return true;
}

void AM_WindowsWindow::setSize(int32_t newWidth, int32_t newHeight) {
    width = newWidth;
    height = newHeight;
    window->resize(newWidth, newHeight);
}
