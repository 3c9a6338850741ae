/*
 * Trades text with other X clients through the clipboard selection. As owner it keeps the text in
 * a shared string; processEvents feeds queued events to handle, which answers requests and sends a
 * running transfer's next chunk each time the requestor deletes the property. As reader, getText
 * goes through convert, and on to readIncremental when the owner announces its text in pieces. The
 * time stamp, the answer and the chunks all use one property of the hidden window, so convert
 * clears leftovers before it asks. A running transfer needs further calls of processEvents, even
 * after the selection is lost.
 */
#include "platform/x11/X11Clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <utf8.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "platform/x11/X11ErrorTrap.h"

namespace x11 {

namespace {

using Clock = std::chrono::steady_clock;

struct Match {
    int type;
    Window window;
    Atom atom; // SelectionNotify: the selection; PropertyNotify: the property
};

// Xlib runs this on queued events while it searches them, and a predicate must not call back into
// Xlib, so it compares fields and nothing more. Events that do not fit stay queued for
// processEvents or a later wait.
Bool matches(Display*, XEvent* event, XPointer arg) {
    const Match& m = *reinterpret_cast<const Match*>(arg);
    if (event->type != m.type) return False;
    if (m.type == SelectionNotify)
        return event->xselection.requestor == m.window && event->xselection.selection == m.atom;
    // A deletion of the same property raises PropertyNotify too; without the state check our own
    // XDeleteProperty would pass for an answer.
    return event->xproperty.window == m.window && event->xproperty.atom == m.atom &&
           event->xproperty.state == PropertyNewValue;
}

// Takes the first event that fits `match` out of the queue, waiting for the connection until `deadline`.
bool waitForEvent(Display* display, const Match& match, Clock::time_point deadline, XEvent& out) {
    for (;;) {
        // Sends our buffered requests before the wait: the other side cannot answer a request that
        // still sits in this process.
        XEventsQueued(display, QueuedAfterFlush);
        if (XCheckIfEvent(display, &out, &matches, reinterpret_cast<XPointer>(const_cast<Match*>(&match))))
            return true;
        // Recomputed on each round, so unrelated events that wake the poll do not stretch the
        // wait. Whole milliseconds are kept: with 0.6 ms left this gives 0 and the wait ends.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    }
}

} // namespace

std::string selectionText(const unsigned char* bytes, std::size_t size, bool latin1) {
    std::string result;
    if (bytes == nullptr) return result;
    const auto* end = static_cast<const unsigned char*>(std::memchr(bytes, 0, size));
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - bytes) : size;
    const char* begin = reinterpret_cast<const char*>(bytes);
    if (!latin1) {
        utf8::replace_invalid(begin, begin + length, std::back_inserter(result));
        return result;
    }
    // Each Latin-1 byte is its own code point: 0xE9 is U+00E9 and goes out as the two bytes C3 A9.
    for (std::size_t i = 0; i < length; ++i)
        utf8::append(static_cast<uint32_t>(bytes[i]), std::back_inserter(result));
    return result;
}

struct X11Clipboard::Impl {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = None, utf8 = None, targets = None, timestamp = None, incr = None, property = None;
};

std::unique_ptr<X11Clipboard> X11Clipboard::open(const char* displayName) {
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(displayName);
    if (impl->display == nullptr) return nullptr;
    Display* display = impl->display;
    // The window is never mapped; it exists to own the selection, to receive answers and to carry
    // the property. PropertyChangeMask on it is what lets setText see its time stamp and
    // readIncremental its chunks.
    impl->window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, impl->window, PropertyChangeMask);
    impl->clipboard = XInternAtom(display, "CLIPBOARD", False);
    impl->utf8 = XInternAtom(display, "UTF8_STRING", False);
    impl->targets = XInternAtom(display, "TARGETS", False);
    impl->timestamp = XInternAtom(display, "TIMESTAMP", False);
    impl->incr = XInternAtom(display, "INCR", False);
    impl->property = XInternAtom(display, "WENDELGRAM_CLIPBOARD", False);
    return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::move(impl)));
}

X11Clipboard::X11Clipboard(std::unique_ptr<Impl> impl) : impl(std::move(impl)) {}

X11Clipboard::~X11Clipboard() {
    Display* display = impl->display;
    {
        X11ErrorTrap trap(display);
        while (!transfers.empty())
            endTransfer(transfers.size() - 1);
        XDestroyWindow(display, impl->window);
    }
    XCloseDisplay(display);
}

int X11Clipboard::getFileDescriptor() const {
    return ConnectionNumber(impl->display);
}

bool X11Clipboard::setText(const std::string& newText) {
    Display* display = impl->display;
    // The selection wants the server's time of the change, not CurrentTime: an empty append to our own
    // window makes the server tell it.
    XChangeProperty(display, impl->window, impl->property, impl->utf8, 8, PropModeAppend, nullptr, 0);
    XEvent stamp;
    const Match match{PropertyNotify, impl->window, impl->property};
    const Time time = waitForEvent(display, match, Clock::now() + kDefaultTimeout, stamp)
                          ? stamp.xproperty.time
                          : CurrentTime;
    XSetSelectionOwner(display, impl->clipboard, impl->window, time);
    // XSetSelectionOwner reports nothing, and the server silently ignores a time older than the
    // last change of owner, so the server is asked who owns the selection now.
    owned = XGetSelectionOwner(display, impl->clipboard) == impl->window;
    if (!owned) return false;
    ownedSince = time;
    // A new string instead of a change in place: transfers under way share the old one and must
    // finish with the text they announced.
    text = std::make_shared<const std::string>(newText);
    return true;
}

bool X11Clipboard::getText(std::string& out, std::chrono::milliseconds timeout) {
    // A queued SelectionClear has to be handled first, or text that another client has since
    // replaced would be returned as ours.
    processEvents();
    if (owned) {
        out = *text;
        return true;
    }
    if (XGetSelectionOwner(impl->display, impl->clipboard) == None) return false;
    // Only an owner that answered, without UTF-8, is asked again: a silent one costs the time limit once.
    const Conversion utf8 = convert(impl->utf8, out, timeout);
    if (utf8 == Conversion::refused) return convert(XA_STRING, out, timeout) == Conversion::done;
    return utf8 == Conversion::done;
}

X11Clipboard::Conversion X11Clipboard::convert(unsigned long target, std::string& out,
                                               std::chrono::milliseconds timeout) {
    Display* display = impl->display;
    XEvent notify;
    const Match match{SelectionNotify, impl->window, impl->clipboard};
    // A late answer to an earlier request that ran out of time is not this one's.
    while (XCheckIfEvent(display, &notify, &matches, reinterpret_cast<XPointer>(const_cast<Match*>(&match))))
        continue;
    // Removes what an earlier exchange may have left in the property, so that it does not stay to
    // pass for this answer.
    XDeleteProperty(display, impl->window, impl->property);
    XConvertSelection(display, impl->clipboard, target, impl->property, impl->window, CurrentTime);
    if (!waitForEvent(display, match, Clock::now() + timeout, notify)) return Conversion::failed;
    // The owner answered but does not supply this target. This is kept apart from `failed` because
    // getText tries STRING only in this case.
    if (notify.xselection.property == None) return Conversion::refused;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A read of length 0 returns the type, the format and, in `after`, the full size in bytes,
    // without moving any text. The size can then be held against the limit before the data is
    // fetched.
    if (XGetWindowProperty(display, impl->window, impl->property, 0, 0, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
        return Conversion::failed;
    if (data != nullptr) XFree(data);
    if (type == impl->incr)
        return readIncremental(target, out, timeout) ? Conversion::done : Conversion::failed;
    if (type != target || format != 8 || after > kMaxTextBytes) {
        XDeleteProperty(display, impl->window, impl->property);
        return Conversion::failed;
    }
    // Lengths count 32-bit units, rounded up: for 10 bytes (10 + 3) / 4 asks for 3 units, which
    // cover them. Type and format are checked again below, because the owner could rewrite the
    // property between the two reads.
    if (XGetWindowProperty(display, impl->window, impl->property, 0, static_cast<long>((after + 3) / 4), True,
                           target, &type, &format, &count, &after, &data) != Success)
        return Conversion::failed;
    const bool ok = type == target && format == 8 && data != nullptr;
    if (ok) out = selectionText(data, count, target == XA_STRING);
    if (data != nullptr) XFree(data);
    return ok ? Conversion::done : Conversion::failed;
}

bool X11Clipboard::readIncremental(unsigned long target, std::string& out,
                                   std::chrono::milliseconds timeout) {
    Display* display = impl->display;
    std::vector<unsigned char> bytes;
    const Match match{PropertyNotify, impl->window, impl->property};
    // The announcement's own new value is no chunk.
    XEvent stale;
    while (XCheckIfEvent(display, &stale, &matches, reinterpret_cast<XPointer>(const_cast<Match*>(&match))))
        continue;
    // Deleting the announcement asks for the first chunk; deleting each chunk asks for the next.
    XDeleteProperty(display, impl->window, impl->property);
    for (;;) {
        XEvent event;
        if (!waitForEvent(display, match, Clock::now() + timeout, event)) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Units of 4 bytes for what may still come, plus one. With the limit used up this is still
        // 1, enough to read the empty closing chunk, and an owner that sends more is caught by
        // `fits` instead of being cut unnoticed.
        const long limit = static_cast<long>((kMaxTextBytes - bytes.size()) / 4 + 1);
        if (XGetWindowProperty(display, impl->window, impl->property, 0, limit, True, AnyPropertyType, &type,
                               &format, &count, &after, &data) != Success)
            return false;
        const bool fits =
            type == target && format == 8 && after == 0 && bytes.size() + count <= kMaxTextBytes;
        if (fits && data != nullptr) bytes.insert(bytes.end(), data, data + count);
        if (data != nullptr) XFree(data);
        if (!fits) return false;
        if (count == 0) break;
    }
    // Decoded only once complete, because a chunk may end in the middle of a UTF-8 character.
    out = selectionText(bytes.data(), bytes.size(), target == XA_STRING);
    return true;
}

void X11Clipboard::processEvents() {
    // Only the owner is asked for the text or told of its loss, and only a transfer under way waits for
    // deletions: without either nothing can come that needs an answer, and an idle editor's tick leaves
    // the connection unread (XPending reads its socket on every call).
    if (!owned && transfers.empty()) return;
    Display* display = impl->display;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        handle(&event);
    }
    dropStaleTransfers();
}

void X11Clipboard::handle(void* raw) {
    XEvent& event = *static_cast<XEvent*>(raw);
    switch (event.type) {
    case SelectionClear:
        if (event.xselectionclear.selection != impl->clipboard) return;
        owned = false;
        text.reset();
        break;
    case SelectionRequest:
        serveRequest(&event.xselectionrequest);
        break;
    case PropertyNotify:
        if (event.xproperty.state == PropertyDelete)
            continueTransfer(event.xproperty.window, event.xproperty.atom);
        break;
    default:
        break;
    }
}

void X11Clipboard::serveRequest(void* raw) {
    const XSelectionRequestEvent& request = *static_cast<XSelectionRequestEvent*>(raw);
    Display* display = impl->display;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Stays None unless a branch below writes the property. None tells the requestor that we
    // refuse, so it gets an answer either way.
    reply.property = None;
    // Old clients name no property: the target then serves as one.
    const Atom property = request.property != None ? request.property : request.target;
    // A request stamped before we took the selection was meant for an earlier owner: with
    // ownedSince 1000, one stamped 990 is refused. CurrentTime on either side leaves nothing to
    // compare, so the request passes.
    const bool ours =
        owned && text != nullptr && request.selection == impl->clipboard &&
        (request.time == CurrentTime || ownedSince == CurrentTime || request.time >= ownedSince);
    bool started = false;
    X11ErrorTrap trap(display);
    if (ours && request.target == impl->targets) {
        const Atom offered[] = {impl->targets, impl->timestamp, impl->utf8};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
        reply.property = property;
    } else if (ours && request.target == impl->timestamp) {
        // The time we took the selection, which requestors use to tell stale owners apart.
        const long since = static_cast<long>(ownedSince);
        XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&since), 1);
        reply.property = property;
    } else if (ours && request.target == impl->utf8 && text->size() <= kChunkBytes) {
        XChangeProperty(display, request.requestor, property, impl->utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
        reply.property = property;
    } else if (ours && request.target == impl->utf8) {
        // Too large for one request: announce the size, then one chunk per deletion of the property.
        XSelectInput(display, request.requestor, PropertyChangeMask);
        const long size = static_cast<long>(text->size());
        XChangeProperty(display, request.requestor, property, impl->incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers.push_back(Transfer{request.requestor, property, impl->utf8, text, 0, Clock::now()});
        reply.property = property;
        started = true;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    // The requestor went away before it heard of the transfer.
    if (trap.failed() && started) transfers.pop_back();
}

// Sends the next chunk after the requestor deleted the last one, or the announcement. 150000 bytes
// go as 65536, 65536 and 18928, then an empty one; exactly 131072 bytes need the empty third chunk
// too, since a full chunk does not say it is the last.
void X11Clipboard::continueTransfer(unsigned long window, unsigned long property) {
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        Transfer& transfer = transfers[i];
        if (transfer.requestor != window || transfer.property != property) continue;
        const std::size_t size = std::min(kChunkBytes, transfer.data->size() - transfer.offset);
        X11ErrorTrap trap(impl->display);
        XChangeProperty(impl->display, window, property, transfer.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(transfer.data->data() + transfer.offset),
                        static_cast<int>(size));
        transfer.offset += size;
        transfer.lastActivity = Clock::now();
        // The empty chunk closes the transfer.
        if (trap.failed() || size == 0) endTransfer(i);
        // Must follow at once: after endTransfer has erased the entry, `transfer` and `i` no
        // longer name it.
        return;
    }
}

void X11Clipboard::dropStaleTransfers() {
    const auto now = Clock::now();
    // Runs from the back, because endTransfer moves the entries behind the erased one down and a
    // forward loop would skip the next. The index is tested before it is lowered, so an empty list
    // ends the loop at once.
    for (std::size_t i = transfers.size(); i-- > 0;)
        if (now - transfers[i].lastActivity > kTransferTimeout) endTransfer(i);
}

void X11Clipboard::endTransfer(std::size_t index) {
    const unsigned long requestor = transfers[index].requestor;
    transfers.erase(transfers.begin() + static_cast<std::ptrdiff_t>(index));
    // Our event selection on a requestor's window covers all its properties. Dropping it while
    // another transfer to that window runs would leave that one without the deletions that drive
    // it.
    for (const Transfer& other : transfers)
        if (other.requestor == requestor) return;
    X11ErrorTrap trap(impl->display);
    XSelectInput(impl->display, requestor, NoEventMask);
}

} // namespace x11
