// The text clipboard between our X11Clipboard and another X client of the test's own, on an X server of
// the test's own: texts go both ways, large ones incrementally, and a silent or misbehaving owner costs at
// most the time limit.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/X11Clipboard.h"
#include "support/XvfbServer.h"

namespace {

using namespace std::chrono_literals;

// How the test client answers a request for the clipboard while it owns it.
enum class Answer { text, silent, wrongFormat, refuseUtf8 };

// Another program on the display: it asks for the clipboard (following an incremental answer), or owns it
// and answers on a thread of its own.
class SelectionClient {
public:
    // If the display cannot be opened, the window and the atoms keep their empty values; the
    // fixture checks `display` before a test uses them.
    SelectionClient() {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        // Chunks of an incremental answer are announced by property changes on this window, which
        // arrive only if selected.
        XSelectInput(display, window, PropertyChangeMask);
        clipboard = XInternAtom(display, "CLIPBOARD", False);
        utf8 = XInternAtom(display, "UTF8_STRING", False);
        targets = XInternAtom(display, "TARGETS", False);
        incr = XInternAtom(display, "INCR", False);
        property = XInternAtom(display, "TEST_CLIENT", False);
    }
    ~SelectionClient() {
        // The thread reads from this connection, so it has to end before the connection is closed.
        stopServing();
        if (display != nullptr) XCloseDisplay(display);
    }

    // Asks the owner for `target`, running `serve` (the owner's side) while it waits. The bytes arrive in
    // `out`, the property's type in `type`; `incremental` tells whether they came in chunks.
    bool request(Atom target, const std::function<void()>& serve, std::vector<unsigned char>& out, Atom& type,
                 bool& incremental) {
        out.clear();
        incremental = false;
        XConvertSelection(display, clipboard, target, property, window, CurrentTime);
        // Sends the request now, so that the owner's side can find it the first time waitFor runs
        // it.
        XFlush(display);
        XEvent event;
        if (!waitFor(serve, event, [](const XEvent& e) { return e.type == SelectionNotify; })) return false;
        // No property in the reply means that the owner refuses the target.
        if (event.xselection.property == None) return false;
        int format = 0;
        if (!take(out, type, format)) return false;
        // Any type other than INCR means that the whole answer was in the property.
        if (type != incr) return true;
        incremental = true;
        // An INCR property holds a size hint, not text, so its bytes are dropped. Having read it
        // with deletion in take() is the owner's signal to send the first chunk.
        out.clear();
        for (;;) {
            // Only new values count, because deleting the property in take() raises a
            // PropertyNotify as well. The notice for the INCR property came before the
            // SelectionNotify, and waitFor has already thrown it away.
            if (!waitFor(serve, event, [this](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.atom == property &&
                           e.xproperty.state == PropertyNewValue;
                }))
                return false;
            std::vector<unsigned char> chunk;
            if (!take(chunk, type, format)) return false;
            // An empty chunk ends the transfer; each earlier one was deleted as it was read, which
            // asks for the next.
            if (chunk.empty()) return true;
            out.insert(out.end(), chunk.begin(), chunk.end());
        }
    }

    // Owns the clipboard and answers every request as `answer` says, on a thread, until stopServing.
    void own(const std::string& text, Answer answer) {
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        // Makes sure the server has recorded the new owner before own() returns, so that a reader
        // asking next reaches this client.
        XSync(display, False);
        // Set before the thread starts; otherwise its loop could see false and end at once.
        serving = true;
        // Text and answer are captured by value because own() returns while the thread is still
        // using them. Until stopServing, request() must not be called: both would take events from
        // the same queue.
        server = std::thread([this, text, answer] {
            while (serving) {
                pollfd fd{ConnectionNumber(display), POLLIN, 0};
                // Wakes after 5 ms even without an event, so that the loop soon notices that
                // `serving` was cleared.
                poll(&fd, 1, 5);
                while (XPending(display) > 0) {
                    XEvent event;
                    XNextEvent(display, &event);
                    if (event.type == SelectionRequest) answerRequest(event.xselectionrequest, text, answer);
                }
            }
        });
    }
    // Works without a thread and may be called repeatedly. It must come before another own(),
    // since assigning to a std::thread that is still joinable ends the program. The client remains
    // the selection's owner but no longer answers.
    void stopServing() {
        serving = false;
        if (server.joinable()) server.join();
    }

    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = None, utf8 = None, targets = None, incr = None, property = None;

private:
    // Runs the owner's side and reads this client's events in turn on one thread, for up to five
    // seconds. Events that do not fit are discarded, so a caller has to wait for them in the order
    // in which they arrive.
    bool waitFor(const std::function<void()>& serve, XEvent& event,
                 const std::function<bool(const XEvent&)>& fits) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < end) {
            serve();
            while (XPending(display) > 0) {
                XNextEvent(display, &event);
                if (fits(event)) return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    bool take(std::vector<unsigned char>& out, Atom& type, int& format) {
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is in units of four bytes: 1 << 24 of them is 64 MiB, more than the texts
        // here need, so one read takes everything. The server deletes the property only when
        // nothing is left to read.
        if (XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success)
            return false;
        // Xlib hands over format 32 items as longs, whatever their size. Where a long has 8 bytes,
        // three atoms take 24 bytes, not 12. A missing property has format 0 and gives no bytes.
        const size_t bytes = format == 32 ? count * sizeof(long) : count * static_cast<size_t>(format / 8);
        if (data != nullptr) out.assign(data, data + bytes);
        if (data != nullptr) XFree(data);
        XFlush(display);
        return true;
    }
    void answerRequest(const XSelectionRequestEvent& request, const std::string& text, Answer answer) {
        // Not even a refusal is sent, so the requestor can only wait until its time runs out.
        if (answer == Answer::silent) return;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // The answer is written to the requestor's property before the reply naming it is sent, so
        // the data is there when the reply arrives.
        reply.property = request.property;
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        if (answer == Answer::wrongFormat) {
            // Xlib expects an array of longs for format 32. The property carries the requested
            // type, so only its format shows that it is not text.
            const long values[] = {0x41414141, 0x42424242};
            XChangeProperty(display, request.requestor, request.property, request.target, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(values), 2);
        } else if (request.target == utf8 && answer == Answer::text) {
            XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace, bytes,
                            static_cast<int>(text.size()));
        } else if (request.target == XA_STRING && answer == Answer::refuseUtf8) {
            XChangeProperty(display, request.requestor, request.property, XA_STRING, 8, PropModeReplace,
                            bytes, static_cast<int>(text.size()));
        } else {
            // Each answering mode serves a single text target. Everything else is refused here,
            // TARGETS included, so a reader cannot depend on a list of targets from this client.
            reply.property = None;
        }
        // With an empty event mask the server delivers to the client that created the window, so
        // the requestor need not have selected anything.
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display);
    }

    // Written by the test's thread and read by the serving thread.
    std::atomic<bool> serving{false};
    std::thread server;
};

// 1,000 characters of one, two, three and four bytes each in UTF-8.
std::string thousandCharacters() {
    // Eight pieces of 15 bytes together; 1000 characters are 125 rounds, so the text has 1875
    // bytes.
    const char* pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E", " ", "Z", "\xC3\x9F", "\n"};
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += pieces[i % 8];
    return text;
}

// Before any other Xlib call: the test client answers on a thread of its own.
struct ThreadedXlib {
    ThreadedXlib() { XInitThreads(); }
};

// Member order matters. Thread support comes first, then the server, and the client connects while
// the fixture is being built. Destruction runs backwards: the client's thread ends and both
// connections close before the server stops.
class X11ClipboardGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "Xvfb did not start";
        ours = x11::X11Clipboard::open();
        ASSERT_NE(ours, nullptr);
        ASSERT_NE(client.display, nullptr);
    }

    ThreadedXlib threaded;
    XvfbServer server;
    std::unique_ptr<x11::X11Clipboard> ours;
    SelectionClient client;
};

TEST_F(X11ClipboardGui, AThousandCharacterTextGoesToAnotherClientAndComesBack) {
    const std::string text = thousandCharacters();
    ASSERT_TRUE(ours->setText(text));
    EXPECT_TRUE(ours->ownsSelection());
    // Both sides share this thread: request() calls this while it waits, and without it our
    // clipboard would not get to answer.
    const auto serve = [this] { ours->processEvents(); };

    std::vector<unsigned char> bytes;
    Atom type = None;
    bool incremental = true;
    ASSERT_TRUE(client.request(client.targets, serve, bytes, type, incremental));
    EXPECT_EQ(type, XA_ATOM);
    // The atoms arrive as longs, so the byte count is divided by sizeof(long) and each is
    // converted back.
    std::vector<Atom> offered(bytes.size() / sizeof(long));
    for (size_t i = 0; i < offered.size(); ++i)
        offered[i] = static_cast<Atom>(reinterpret_cast<const long*>(bytes.data())[i]);
    EXPECT_NE(std::find(offered.begin(), offered.end(), client.utf8), offered.end());
    const Atom timestamp = XInternAtom(client.display, "TIMESTAMP", False);
    EXPECT_NE(std::find(offered.begin(), offered.end(), timestamp), offered.end());
    ASSERT_TRUE(client.request(timestamp, serve, bytes, type, incremental));
    EXPECT_EQ(type, XA_INTEGER);
    ASSERT_EQ(bytes.size(), sizeof(long));
    EXPECT_NE(*reinterpret_cast<const long*>(bytes.data()), 0) << "the server's time, never CurrentTime";
    ASSERT_FALSE(
        client.request(XInternAtom(client.display, "image/png", False), serve, bytes, type, incremental))
        << "a target we do not offer is refused";

    ASSERT_TRUE(client.request(client.utf8, serve, bytes, type, incremental));
    EXPECT_EQ(type, client.utf8);
    EXPECT_FALSE(incremental);
    const std::string received(bytes.begin(), bytes.end());
    EXPECT_EQ(received, text);

    // The other client copies it back: we lose the selection and read its text.
    client.own(received, Answer::text);
    // Our clipboard learns of the new owner only by handling its events. Waiting for that makes
    // sure the text read next comes from the other client, not from what setText stored.
    ASSERT_TRUE(pumpUntil([this] { ours->processEvents(); }, [this] { return !ours->ownsSelection(); }));
    std::string back;
    ASSERT_TRUE(ours->getText(back));
    EXPECT_EQ(back, text);
}

TEST_F(X11ClipboardGui, ALargeTextGoesInChunksBothWays) {
    std::string text;
    // Ends with the first line that reaches 1 MiB. The numbered lines make a lost, repeated or
    // swapped chunk visible, and the three-byte character may be split between two chunks.
    for (int i = 0; text.size() < 1024 * 1024; ++i)
        text += "line " + std::to_string(i) + " \xE2\x82\xAC\n";
    ASSERT_TRUE(ours->setText(text));
    std::vector<unsigned char> bytes;
    Atom type = None;
    bool incremental = false;
    ASSERT_TRUE(client.request(
        client.utf8, [this] { ours->processEvents(); }, bytes, type, incremental));
    EXPECT_TRUE(incremental);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
    // The client's deletion of the last, empty chunk may still be waiting; once it has been
    // handled, no transfer may be left open.
    ours->processEvents();
    EXPECT_EQ(ours->getTransferCount(), 0u);

    // A second clipboard of ours reads the first one's text incrementally while it answers on a thread.
    auto reader = x11::X11Clipboard::open();
    ASSERT_NE(reader, nullptr);
    std::atomic<bool> serving{true};
    // getText blocks this thread until the text is complete, so the owner has to answer on another
    // one. Only that thread touches `ours` until it is joined.
    std::thread owner([&] {
        while (serving) {
            ours->processEvents();
            std::this_thread::sleep_for(1ms);
        }
    });
    std::string read;
    const bool ok = reader->getText(read, 2000ms);
    // The thread is joined before the result is asserted: a failed assertion returns from the
    // test, and destroying a joinable std::thread ends the program.
    serving = false;
    owner.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(read, text);
}

TEST_F(X11ClipboardGui, ASilentOrMisbehavingOwnerGivesNoTextWithinTheTimeLimit) {
    // Covers the conversions as well as the failures. The single byte E9 becomes C3 A9, and a byte
    // that is not valid UTF-8 becomes the replacement character EF BF BD. The explicit length 8
    // keeps the zero byte in the string, and the text read ends before it.
    const struct {
        Answer answer;
        std::string text;
        bool ok;
        std::string expected;
    } cases[] = {
        {Answer::silent, "never sent", false, ""},
        {Answer::wrongFormat, "ignored", false, ""},
        {Answer::refuseUtf8, "caf\xE9", true, "caf\xC3\xA9"}, // ISO 8859-1 becomes UTF-8
        {Answer::text, std::string("cut\0here", 8), true, "cut"},
        {Answer::text, "bad \xFF byte", true, "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) {
        client.own(c.text, c.answer);
        const auto start = std::chrono::steady_clock::now();
        std::string text = "untouched";
        EXPECT_EQ(ours->getText(text, 300ms), c.ok) << c.text;
        // Ten times the limit passed to getText, which leaves room for a slow machine and for
        // asking about more than one target.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "the caller is never held for long";
        if (c.ok) {
            EXPECT_EQ(text, c.expected);
        }
        // Joins the thread before the next round calls own() again.
        client.stopServing();
    }
    // Reading, whether it worked or not, must not make our clipboard the owner.
    EXPECT_FALSE(ours->ownsSelection());
}

} // namespace
