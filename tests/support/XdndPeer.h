#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/x11/X11UriList.h"

// Another X client speaking XDND with the editor under the test's X server (XvfbServer): as a source it
// enters, moves over and drops on the editor's window and hands over its file list; as a target it answers
// a drag out of the editor and takes the files dropped on it.

// Xlib's headers define bare words as macros that are also names in our own headers.
#undef Complex

// The XDND atoms a peer uses.
struct XdndAtoms {
    explicit XdndAtoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)), enter(XInternAtom(d, "XdndEnter", False)),
          position(XInternAtom(d, "XdndPosition", False)), status(XInternAtom(d, "XdndStatus", False)),
          leave(XInternAtom(d, "XdndLeave", False)), drop(XInternAtom(d, "XdndDrop", False)),
          finished(XInternAtom(d, "XdndFinished", False)), selection(XInternAtom(d, "XdndSelection", False)),
          copy(XInternAtom(d, "XdndActionCopy", False)), uriList(XInternAtom(d, "text/uri-list", False)),
          property(XInternAtom(d, "TEST_DROP", False)) {}
    Atom aware, enter, position, status, leave, drop, finished, selection, copy, uriList, property;
};

// Another X client: a window of a connection of its own that speaks XDND, as a file manager does. As a
// source it offers `list` (a text/uri-list) and its test sends the messages; as a target (`aware`) it
// answers every position with copy and takes the file list of a drop.
struct XdndPeer {
    XdndPeer(int32_t x, int32_t y, bool aware) : display(XOpenDisplay(nullptr)), atoms(display) {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 200, 200, 0, 0, 0xFFFFFF);
        if (aware) {
            const long version = 5;
            XChangeProperty(display, window, atoms.aware, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&version), 1);
            XMapWindow(display, window);
        }
        XSync(display, False);
    }
    ~XdndPeer() {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    void send(Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = to;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = l0;
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(display, to, False, NoEventMask, &e);
        XSync(display, False);
    }
    // ---- As a source: `paths` offered, then the messages of a drag over `target` at window points.
    void offer(const std::vector<std::string>& paths) {
        list = x11::buildUriList(paths);
        XSetSelectionOwner(display, atoms.selection, window, CurrentTime);
    }
    void enter(Window target) {
        send(target, atoms.enter, static_cast<long>(window), 5L << 24, static_cast<long>(atoms.uriList), 0,
             0);
    }
    void position(Window target, int x, int y) {
        send(target, atoms.position, static_cast<long>(window), 0, (x << 16) | y, CurrentTime,
             static_cast<long>(atoms.copy));
    }
    void drop(Window target) { send(target, atoms.drop, static_cast<long>(window), 0, CurrentTime, 0, 0); }

    // Handles what arrived: serves the file list as a source, answers as a target.
    void pump() {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == SelectionRequest && !silent) {
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                reply.xselection.property = r.property;
                XChangeProperty(display, r.requestor, r.property, atoms.uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()),
                                static_cast<int>(list.size()));
                XSendEvent(display, r.requestor, False, NoEventMask, &reply);
            } else if (e.type == ClientMessage) {
                const XClientMessageEvent& m = e.xclient;
                if (m.message_type == atoms.status) {
                    statuses.push_back((m.data.l[1] & 1) != 0 ? static_cast<Atom>(m.data.l[4]) : None);
                } else if (m.message_type == atoms.finished) {
                    finished = true;
                    finishedAccepted = (m.data.l[1] & 1) != 0;
                } else if (m.message_type == atoms.enter) {
                    source = static_cast<Window>(m.data.l[0]);
                    messages += "enter,";
                } else if (m.message_type == atoms.position) {
                    if (messages.find("position") == std::string::npos) messages += "position,";
                    if (!silent)
                        send(source, atoms.status, static_cast<long>(window), 3, 0, 0,
                             static_cast<long>(atoms.copy));
                } else if (m.message_type == atoms.leave) {
                    messages += "leave,";
                } else if (m.message_type == atoms.drop) {
                    messages += "drop,";
                    XConvertSelection(display, atoms.selection, atoms.uriList, atoms.property, window,
                                      static_cast<Time>(m.data.l[2]));
                }
            } else if (e.type == SelectionNotify && e.xselection.property != None) {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(display, window, atoms.property, 0, 65536, True, AnyPropertyType, &type,
                                   &format, &count, &after, &data);
                received = x11::parseUriList(std::string(reinterpret_cast<char*>(data), count));
                for (const auto& path : received)
                    receivedExisted = receivedExisted || std::filesystem::exists(path);
                if (onReceived) onReceived(received);
                XFree(data);
                send(source, atoms.finished, static_cast<long>(window), 1, static_cast<long>(atoms.copy), 0,
                     0);
            }
        }
    }

    Display* display;
    XdndAtoms atoms;
    Window window = 0, source = 0;
    std::string list, messages;
    std::vector<Atom> statuses;
    bool finished = false, finishedAccepted = false, receivedExisted = false;
    bool silent = false; // a peer that stopped answering
    std::vector<std::string> received;
    // Called with the received paths while they exist (promised files go when the drag ends).
    std::function<void(const std::vector<std::string>&)> onReceived;
};
