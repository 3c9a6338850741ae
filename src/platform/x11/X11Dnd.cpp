/*
 * Carries file drags in both directions between one window and other X clients, by the XDND
 * protocol. filterX11Event sorts the connection's events into two independent halves: `in` follows
 * a drag over our window from Enter through the fetched file list to Drop, and `out` follows our
 * own drag from startDrag to the target's Finished. The halves share only the connection, the
 * window and the atoms, so a drag over our own window uses both and passes its messages through
 * the server. checkTimeouts has to be called regularly, since a silent peer sends no event that
 * would end the drag.
 */
#include "platform/x11/X11Dnd.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/x11/X11ErrorTrap.h"
#include "platform/x11/X11UriList.h"

namespace x11 {

namespace {

constexpr int kMaxTreeDepth = 64;
constexpr long kMaxTypeListItems = 64;

} // namespace

// Outside the anonymous namespace: the drag and drop state of a window keeps one.
struct XdndAtoms {
    // Interned with False, so each name yields a real atom even when no client has used it yet.
    // None equals none of them, and actionOf maps it to no action.
    Atom aware, enter, position, status, leave, drop, finished, selection, typeList, actionList;
    Atom actionCopy, actionMove, actionLink, uriList, targets, transfer;
    explicit XdndAtoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)), enter(XInternAtom(d, "XdndEnter", False)),
          position(XInternAtom(d, "XdndPosition", False)), status(XInternAtom(d, "XdndStatus", False)),
          leave(XInternAtom(d, "XdndLeave", False)), drop(XInternAtom(d, "XdndDrop", False)),
          finished(XInternAtom(d, "XdndFinished", False)), selection(XInternAtom(d, "XdndSelection", False)),
          typeList(XInternAtom(d, "XdndTypeList", False)),
          actionList(XInternAtom(d, "XdndActionList", False)),
          actionCopy(XInternAtom(d, "XdndActionCopy", False)),
          actionMove(XInternAtom(d, "XdndActionMove", False)),
          actionLink(XInternAtom(d, "XdndActionLink", False)),
          uriList(XInternAtom(d, "text/uri-list", False)), targets(XInternAtom(d, "TARGETS", False)),
          transfer(XInternAtom(d, "WENDELGRAM_XDND_DATA", False)) {}
};

struct X11Dnd::Impl {
    X11ChildWindow& owner;
    // Members are initialised in the order of declaration: `atoms` needs `display`, so it must
    // stay below it.
    Display* display;
    Window window;
    XdndAtoms atoms;
    X11DndTargetSink* targetSink;
    X11DndSourceSink* sourceSink;

    // ---- target: a drag from another window (or our own) over ours
    struct Incoming {
        bool active = false;
        Window source = 0;
        int32_t version = 0;
        // These rise in this order. `entered` records that the sink was told of the drag and is
        // owed a leave or a drop; for a drag without a file list all three stay false.
        bool dataAsked = false, dataReady = false, entered = false;
        bool positionSeen = false, dropPending = false;
        int32_t x = 0, y = 0;
        Time time = CurrentTime;
        DndAction requested = DndAction::none;
        Clock::time_point askedAt, lastMessage;
    } in;

    // ---- source: our drag over other windows
    struct Outgoing {
        bool active = false;
        std::string list;
        bool move = false, copy = false, link = false;
        Window target = 0;
        int32_t version = 0;
        // At most one Position to a target is unanswered at a time (statusPending). `moved` and
        // `released` note what happened meanwhile, and onStatus acts on them when the answer
        // comes.
        bool statusPending = false, accepted = false, dropSent = false, moved = false, released = false;
        DndAction answered = DndAction::none;
        int32_t rootX = 0, rootY = 0;
        Time time = CurrentTime;
        Clock::time_point waitingSince;
    } out;

    Impl(X11ChildWindow& owner, X11DndTargetSink* target, X11DndSourceSink* source)
        : owner(owner), display(static_cast<Display*>(owner.getDisplay())), window(owner.getWindow()),
          atoms(display), targetSink(target), sourceSink(source) {}

    Atom actionAtom(DndAction action) const {
        switch (action) {
        case DndAction::copy:
            return atoms.actionCopy;
        case DndAction::move:
            return atoms.actionMove;
        case DndAction::link:
            return atoms.actionLink;
        case DndAction::none:
            break;
        }
        return None;
    }
    DndAction actionOf(Atom atom) const {
        if (atom == atoms.actionCopy) return DndAction::copy;
        if (atom == atoms.actionMove) return DndAction::move;
        if (atom == atoms.actionLink) return DndAction::link;
        return DndAction::none;
    }

    // Callers put our window in l0, by which the peer tells who speaks; the handlers below compare
    // that field with the window they deal with.
    void send(Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = to;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = l0;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        X11ErrorTrap trap(display);
        XSendEvent(display, to, False, NoEventMask, &event);
    }

    // ---------------------------------------------------------------- target
    bool offersUriList(const XClientMessageEvent& e) {
        // Bit 0 of l1 says that the source has more than three types and keeps them in a property.
        // When it is clear, all of them are in l2 to l4 and no round trip is needed.
        if ((e.data.l[1] & 1) == 0) {
            for (int i = 2; i < 5; ++i)
                if (static_cast<Atom>(e.data.l[i]) == atoms.uriList) return true;
            return false;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        X11ErrorTrap trap(display);
        const int result =
            XGetWindowProperty(display, static_cast<Window>(e.data.l[0]), atoms.typeList, 0,
                               kMaxTypeListItems, False, XA_ATOM, &type, &format, &count, &after, &data);
        bool found = false;
        // Type and format come from another client, so the bytes are read as atoms only after both
        // are checked.
        if (result == Success && !trap.failed() && type == XA_ATOM && format == 32 && data != nullptr) {
            const auto* list = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i)
                found = found || list[i] == atoms.uriList;
        }
        if (data != nullptr) XFree(data);
        return found;
    }

    void onEnter(const XClientMessageEvent& e) {
        if (in.active) endIncoming(false);
        // The version sits in the top byte: l1 = 0x05000001 gives 5. The mask removes sign bits,
        // as a long may be 64 bits wide.
        const int32_t version = static_cast<int32_t>((e.data.l[1] >> 24) & 0xFF);
        if (version < 3) return; // too old to know the time stamps and the actions we rely on
        in = Incoming{};
        in.active = true;
        in.source = static_cast<Window>(e.data.l[0]);
        in.version = std::min(version, kVersion);
        in.lastMessage = Clock::now();
        // Without a file list the drag stays active with dataAsked false, so its positions are
        // still answered, with a refusal, and a drop is finished at once instead of waiting for
        // data.
        if (!offersUriList(e)) {
            AM_STD::debugPrint("Warning: drop: the drag offers no file list");
            return;
        }
        X11ErrorTrap trap(display);
        // The list is fetched on Enter and not on Drop, so the sink can know the files while the
        // pointer still moves. The answer arrives later, in onSelectionNotify.
        XConvertSelection(display, atoms.selection, atoms.uriList, atoms.transfer, window, CurrentTime);
        in.dataAsked = true;
        in.askedAt = Clock::now();
    }

    // Position messages carry no modifier keys, so the server is asked. The buttons are masked out
    // because one of them holds the drag, and editorModifiers would report the right one as
    // kModSecondary.
    uint32_t pointerModifiers() {
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        X11ErrorTrap trap(display);
        XQueryPointer(display, window, &root, &child, &rx, &ry, &wx, &wy, &mask);
        return editorModifiers(mask & ~(Button1Mask | Button2Mask | Button3Mask));
    }

    // Routes the last position to the editor and tells the source the answer.
    void answerPosition() {
        DndAction answer = DndAction::none;
        if (in.entered && targetSink != nullptr)
            answer = targetSink->dndPosition(in.x, in.y, pointerModifiers(), in.requested);
        // 3 accepts and 2 refuses; before the sink has entered it is a refusal. The rectangle that
        // follows is left empty, so the source gets no area in which it could stop reporting
        // positions.
        const long flags =
            (answer != DndAction::none ? 1 : 0) | 2; // accept; positions also inside a rectangle
        send(in.source, atoms.status, static_cast<long>(window), flags, 0, 0,
             static_cast<long>(actionAtom(answer)));
    }

    void onPosition(const XClientMessageEvent& e) {
        if (!in.active || static_cast<Window>(e.data.l[0]) != in.source) return;
        in.lastMessage = Clock::now();
        // Both coordinates share one field: 0x012C00C8 is x 300 and y 200. sendPosition packs them
        // the same way.
        const int rootX = static_cast<int>((e.data.l[2] >> 16) & 0xFFFF);
        const int rootY = static_cast<int>(e.data.l[2] & 0xFFFF);
        int x = 0, y = 0;
        Window child = 0;
        {
            // In a block of its own, so that the trap has ended when answerPosition calls the
            // sink.
            X11ErrorTrap trap(display);
            XTranslateCoordinates(display, DefaultRootWindow(display), window, rootX, rootY, &x, &y, &child);
        }
        in.x = x;
        in.y = y;
        in.time = static_cast<Time>(e.data.l[3]);
        in.requested = actionOf(static_cast<Atom>(e.data.l[4]));
        in.positionSeen = true;
        answerPosition();
    }

    void onLeave(const XClientMessageEvent& e) {
        if (!in.active || static_cast<Window>(e.data.l[0]) != in.source) return;
        endIncoming(false);
    }

    void finishIncoming(bool accepted, DndAction performed) {
        send(in.source, atoms.finished, static_cast<long>(window), accepted ? 1 : 0,
             accepted ? static_cast<long>(actionAtom(performed)) : 0, 0, 0);
    }

    void performDrop() {
        DndAction performed = DndAction::none;
        bool accepted = false;
        if (in.entered && targetSink != nullptr) {
            // Repeats the last position so that the sink drops with the modifiers held now; they
            // may have changed since the last Position message.
            if (in.positionSeen) targetSink->dndPosition(in.x, in.y, pointerModifiers(), in.requested);
            accepted = targetSink->dndDrop(performed);
        }
        // Finished goes out even when the sink never heard of the drag, because the source waits
        // for it. A sink that accepts but names no action counts as refusing.
        finishIncoming(accepted && performed != DndAction::none, performed);
        in = Incoming{};
    }

    void onDrop(const XClientMessageEvent& e) {
        if (!in.active || static_cast<Window>(e.data.l[0]) != in.source) return;
        in.lastMessage = Clock::now();
        // Only an outstanding list holds the drop back. onSelectionNotify then performs it when
        // the answer comes, or checkTimeouts refuses it when none does.
        if (in.dataAsked && !in.dataReady) {
            in.dropPending = true; // the file list is on its way
            return;
        }
        performDrop();
    }

    // The drag ended without a drop (`cancelled`: a peer that stopped answering).
    void endIncoming(bool cancelled) {
        if (in.entered && targetSink != nullptr) targetSink->dndLeave();
        if (cancelled && in.dropPending) finishIncoming(false, DndAction::none);
        in = Incoming{};
    }

    void onSelectionNotify(const XSelectionEvent& e) {
        if (!in.active || !in.dataAsked || in.dataReady || e.selection != atoms.selection) return;
        std::vector<std::string> paths;
        if (e.property == None) {
            AM_STD::debugPrint("Warning: drop: the source did not hand over its file list");
        } else {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            X11ErrorTrap trap(display);
            // True removes the property once it is read to the end. A list longer than the limit
            // is used as far as it was read.
            const int result = XGetWindowProperty(display, window, atoms.transfer, 0,
                                                  static_cast<long>(kMaxUriListBytes / 4), True,
                                                  AnyPropertyType, &type, &format, &count, &after, &data);
            if (result == Success && !trap.failed() && format == 8 && data != nullptr) {
                if (after > 0) AM_STD::debugPrint("Warning: drop: file list too long, cut");
                paths = parseUriList(std::string_view(reinterpret_cast<const char*>(data), count));
            } else {
                AM_STD::debugPrint("Warning: drop: the file list could not be read");
            }
            if (data != nullptr) XFree(data);
        }
        in.dataReady = true;
        // Reached after a failed read too: the sink then enters with no paths and decides for
        // itself, and positions, leave or drop follow as usual.
        in.entered = true;
        if (targetSink != nullptr) targetSink->dndEnter(paths);
        if (in.dropPending) {
            performDrop();
            return;
        }
        // Positions that came before the list were refused. Without this unasked Status a pointer
        // at rest would be left with that refusal.
        if (in.positionSeen) answerPosition();
    }

    // ---------------------------------------------------------------- source
    void serveSelection(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // None is the refusal, for other targets and once the drag has ended. `out` stays active
        // between Drop and Finished, so the target can still fetch the list then.
        reply.xselection.property = None;
        const Atom property = request.property != None ? request.property : request.target;
        X11ErrorTrap trap(display);
        if (out.active && request.target == atoms.uriList) {
            XChangeProperty(display, request.requestor, property, atoms.uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(out.list.data()),
                            static_cast<int>(out.list.size()));
            reply.xselection.property = property;
        } else if (out.active && request.target == atoms.targets) {
            const Atom list[2] = {atoms.targets, atoms.uriList};
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list), 2);
            reply.xselection.property = property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    }

    int32_t awareVersion(Window w) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        X11ErrorTrap trap(display);
        const int result = XGetWindowProperty(display, w, atoms.aware, 0, 1, False, XA_ATOM, &type, &format,
                                              &count, &after, &data);
        int32_t version = 0;
        if (result == Success && !trap.failed() && type == XA_ATOM && format == 32 && count == 1 &&
            data != nullptr)
            version = static_cast<int32_t>(*reinterpret_cast<const Atom*>(data));
        if (data != nullptr) XFree(data);
        return version;
    }

    // The deepest XDND-aware window under the root point, walking down the window tree.
    Window findTarget(int32_t rootX, int32_t rootY, int32_t& version) {
        const Window root = DefaultRootWindow(display);
        Window current = root, found = 0;
        version = 0;
        X11ErrorTrap trap(display);
        // Each step asks which child of `current` lies under the point and ends at a window
        // without one. The walk goes on past an aware window, so an editor inside an aware host
        // window wins over the host: with aware windows at levels 1 and 3 the result is level 3.
        for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
            int x = 0, y = 0;
            Window child = 0;
            if (XTranslateCoordinates(display, root, current, rootX, rootY, &x, &y, &child) == 0 ||
                child == 0)
                break;
            current = child;
            const int32_t v = awareVersion(current);
            if (v >= 3) {
                found = current;
                version = std::min(v, kVersion);
            }
        }
        return found;
    }

    // Copy is preferred, then move. With no flag set this names link, which `offered` denies, so a
    // target that agrees to it still counts as refusing.
    DndAction wantedAction() const {
        if (out.copy) return DndAction::copy;
        if (out.move) return DndAction::move;
        return DndAction::link;
    }
    bool offered(DndAction action) const {
        return (action == DndAction::copy && out.copy) || (action == DndAction::move && out.move) ||
               (action == DndAction::link && out.link);
    }

    void sendPosition() {
        send(out.target, atoms.position, static_cast<long>(window), 0,
             (out.rootX << 16) | (out.rootY & 0xFFFF), static_cast<long>(out.time),
             static_cast<long>(actionAtom(wantedAction())));
        out.statusPending = true;
        out.moved = false;
        out.waitingSince = Clock::now();
    }

    void leaveTarget() {
        if (out.target != 0) send(out.target, atoms.leave, static_cast<long>(window), 0, 0, 0, 0);
        out.target = 0;
        out.accepted = false;
        out.statusPending = false;
    }

    void onMotion(int32_t rootX, int32_t rootY, Time time) {
        out.rootX = rootX;
        out.rootY = rootY;
        out.time = time;
        int32_t version = 0;
        const Window target = findTarget(rootX, rootY, version);
        // The old target gets Leave before the new one gets Enter, and Enter goes ahead of the
        // Position below. leaveTarget also clears statusPending, so the new target does not wait
        // for an answer the old one owes.
        if (target != out.target) {
            leaveTarget();
            out.target = target;
            out.version = version;
            if (target == 0) return;
            // Bit 0 of the second field stays clear, as our single type fits in the message
            // itself; offersUriList reads it the same way.
            send(target, atoms.enter, static_cast<long>(window), static_cast<long>(version) << 24,
                 static_cast<long>(atoms.uriList), 0, 0);
        }
        if (out.target == 0) return;
        if (out.statusPending) {
            out.moved = true; // sent when the Status of the last one arrives
            return;
        }
        sendPosition();
    }

    void onStatus(const XClientMessageEvent& e) {
        // A Status from a window the pointer has already left is dropped, or it would decide for
        // the current target.
        if (!out.active || static_cast<Window>(e.data.l[0]) != out.target || out.dropSent) return;
        out.statusPending = false;
        const DndAction action = actionOf(static_cast<Atom>(e.data.l[4]));
        // The accept bit alone is not enough: a target that answers move when only copy was
        // offered counts as refusing.
        out.accepted = (e.data.l[1] & 1) != 0 && offered(action);
        out.answered = out.accepted ? action : DndAction::none;
        // statusPending is already false here, so onRelease now goes through to the drop or to the
        // end instead of waiting again.
        if (out.released) {
            onRelease(out.time); // the button went up while this answer was on its way
            return;
        }
        if (out.moved) sendPosition();
    }

    void onRelease(Time time) {
        // Whether to drop depends on the Status still to come, so the release is kept and onStatus
        // calls back with the same time. If no Status comes, checkTimeouts ends the drag.
        if (out.target != 0 && out.statusPending) {
            out.released = true;
            out.time = time;
            return;
        }
        if (out.target != 0 && out.accepted) {
            send(out.target, atoms.drop, static_cast<long>(window), 0, static_cast<long>(time), 0, 0);
            out.dropSent = true;
            out.waitingSince = Clock::now();
            return;
        }
        leaveTarget();
        endOutgoing(DndAction::none);
    }

    void onFinished(const XClientMessageEvent& e) {
        if (!out.active || !out.dropSent || static_cast<Window>(e.data.l[0]) != out.target) return;
        // Before version 5 Finished carries no result, so the drop counts as done with the action
        // of the last Status. From 5 on, bit 0 tells of success and l2 names the action.
        const bool accepted = out.version < 5 || (e.data.l[1] & 1) != 0;
        DndAction performed = out.version < 5 ? out.answered : actionOf(static_cast<Atom>(e.data.l[2]));
        if (!accepted || !offered(performed)) performed = DndAction::none;
        endOutgoing(performed);
    }

    void endOutgoing(DndAction performed) {
        {
            X11ErrorTrap trap(display);
            XUngrabPointer(display, CurrentTime);
            // Given up only while it is still ours: clearing it without asking could take the
            // selection from another client's new drag.
            if (XGetSelectionOwner(display, atoms.selection) == window)
                XSetSelectionOwner(display, atoms.selection, None, CurrentTime);
        }
        // Reset before the sink is told, so isDragging is already false there and a new drag is
        // not refused as a second one.
        out = Outgoing{};
        if (sourceSink != nullptr) sourceSink->dndSourceFinished(performed);
    }
};

X11Dnd::X11Dnd(X11ChildWindow& window, X11DndTargetSink* target, X11DndSourceSink* source)
    : impl(std::make_unique<Impl>(window, target, source)) {
    // The property's presence tells sources that this window takes drops, and its value is the
    // version. It has to be a long, as Xlib reads format 32 items in that size.
    const long version = kVersion;
    X11ErrorTrap trap(impl->display);
    XChangeProperty(impl->display, impl->window, impl->atoms.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    window.addEventFilter(this);
}

X11Dnd::~X11Dnd() {
    // The window calls this object through the pointer it was given, so the filter goes first,
    // while `impl` still exists. The window therefore has to outlive this object.
    impl->owner.removeEventFilter(this);
    if (impl->out.active) {
        impl->leaveTarget();
        X11ErrorTrap trap(impl->display);
        XUngrabPointer(impl->display, CurrentTime);
    }
    if (impl->in.dropPending) impl->finishIncoming(false, DndAction::none);
}

bool X11Dnd::startDrag(const std::vector<std::string>& paths, bool move, bool copy, bool link) {
    if (paths.empty() || impl->out.active || impl->owner.isGone()) return false;
    Impl::Outgoing& out = impl->out;
    out = Impl::Outgoing{};
    out.active = true;
    out.list = buildUriList(paths);
    out.move = move;
    out.copy = copy;
    out.link = link;
    Display* display = impl->display;
    X11ErrorTrap trap(display);
    XSetSelectionOwner(display, impl->atoms.selection, impl->window, CurrentTime);
    std::vector<long> actions;
    for (const DndAction a : {DndAction::copy, DndAction::move, DndAction::link})
        if (impl->offered(a)) actions.push_back(static_cast<long>(impl->actionAtom(a)));
    XChangeProperty(display, impl->window, impl->atoms.actionList, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(actions.data()), static_cast<int>(actions.size()));
    // The pointer is already held by the press in our window; the grab keeps it when the button was
    // pressed elsewhere. A refused grab leaves the implicit one.
    XGrabPointer(display, impl->window, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    // Treats the present pointer position as a first motion, so the window under it gets Enter
    // without waiting for the pointer to move.
    if (XQueryPointer(display, impl->window, &root, &child, &rx, &ry, &wx, &wy, &mask) != 0)
        impl->onMotion(rx, ry, CurrentTime);
    return true;
}

bool X11Dnd::isDragging() const {
    return impl->out.active;
}

bool X11Dnd::isTargetActive() const {
    return impl->in.active;
}

void X11Dnd::checkTimeouts(Clock::time_point now) {
    Impl::Outgoing& out = impl->out;
    // Only a wait for a peer can run out: a drag held still with nothing outstanding, or over no
    // target, may last as long as the user likes.
    if (out.active && (out.dropSent || out.statusPending) && now - out.waitingSince > kReplyTimeout) {
        AM_STD::debugPrint(out.dropSent ? "Warning: drag: the target did not finish the drop in time"
                                        : "Warning: drag: the target did not answer in time");
        if (!out.dropSent) impl->leaveTarget();
        impl->endOutgoing(DndAction::none);
    }
    Impl::Incoming& in = impl->in;
    if (!in.active) return;
    const bool dataLate = in.dataAsked && !in.dataReady && now - in.askedAt > kReplyTimeout;
    // A source has nothing more to send after Drop, so silence is no sign then. A pending drop
    // waits for the list alone, and dataLate covers that.
    const bool silent = !in.dropPending && now - in.lastMessage > kSilenceTimeout;
    if (!dataLate && !silent) return;
    AM_STD::debugPrint(dataLate ? "Warning: drop: the source did not send its file list in time"
                                : "Warning: drop: the drag source went silent");
    impl->endIncoming(true);
}

bool X11Dnd::filterX11Event(void* raw) {
    XEvent& event = *static_cast<XEvent*>(raw);
    Impl& d = *impl;
    switch (event.type) {
    case ClientMessage: {
        const XClientMessageEvent& e = event.xclient;
        if (e.window != d.window || e.format != 32) return false;
        if (e.message_type == d.atoms.enter)
            d.onEnter(e);
        else if (e.message_type == d.atoms.position)
            d.onPosition(e);
        else if (e.message_type == d.atoms.leave)
            d.onLeave(e);
        else if (e.message_type == d.atoms.drop)
            d.onDrop(e);
        else if (e.message_type == d.atoms.status)
            d.onStatus(e);
        else if (e.message_type == d.atoms.finished)
            d.onFinished(e);
        else
            return false;
        return true;
    }
    case SelectionNotify:
        if (event.xselection.requestor != d.window || event.xselection.selection != d.atoms.selection)
            return false;
        d.onSelectionNotify(event.xselection);
        return true;
    case SelectionRequest:
        if (event.xselectionrequest.selection != d.atoms.selection) return false;
        d.serveSelection(event.xselectionrequest);
        return true;
    case MotionNotify:
        // While a drag runs, motion is kept from the editor. After the release it no longer
        // changes the target either, since the drop belongs to the window that was under the
        // pointer.
        if (!d.out.active) return false;
        if (!d.out.dropSent && !d.out.released)
            d.onMotion(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
        return true;
    case ButtonRelease:
        // The release still reaches the editor, which ends the press.
        if (d.out.active && !d.out.dropSent && !d.out.released) d.onRelease(event.xbutton.time);
        return false;
    case KeyPress:
        // Index 0 reads the key without its modifiers, so Shift+Escape cancels as well.
        if (!d.out.active || XLookupKeysym(&event.xkey, 0) != XK_Escape) return false;
        d.leaveTarget();
        d.endOutgoing(DndAction::none);
        return true;
    default:
        return false;
    }
}

} // namespace x11
