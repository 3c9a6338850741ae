#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace x11 {

// The text of a selection as another client handed it over: UTF-8 (`latin1` false) with every invalid
// sequence replaced by U+FFFD, or ISO 8859-1 (STRING) turned into UTF-8; cut at the first NUL, which no
// C text of the editor could carry. [any thread]
std::string selectionText(const unsigned char* bytes, std::size_t size, bool latin1);

// The text clipboard of X: the CLIPBOARD selection, on a connection and a small unmapped window of its own.
// setText owns the selection and keeps the text; processEvents serves other clients' requests for it
// (TARGETS, TIMESTAMP and UTF8_STRING; texts above kChunkBytes go incrementally, INCR, one chunk per deletion
// of the requestor's property) until another client takes the selection. getText asks the owner for
// UTF8_STRING (STRING when that is refused) and waits at most the time limit for the answer and for each
// chunk of an incremental one, so a silent or vanished owner never hangs the caller. Whatever another client
// sends is checked: the property's type and format, and at most kMaxTextBytes in all. Calls on other clients'
// windows run inside error traps: they may be gone. [GUI thread] for everything.
class X11Clipboard {
public:
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    static constexpr std::size_t kMaxTextBytes = 16 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kDefaultTimeout{500};
    // An incremental transfer whose requestor stops asking for this long is dropped.
    static constexpr std::chrono::seconds kTransferTimeout{5};

    // Null when the display cannot be opened. `display` null: $DISPLAY.
    static std::unique_ptr<X11Clipboard> open(const char* display = nullptr);
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // Owns the CLIPBOARD selection with `text`; false when the server did not give it to us.
    bool setText(const std::string& text);
    // The clipboard's text: our own while we own it, else the owner's answer within `timeout`; false when
    // there is no owner, it refused, sent something else or was silent too long.
    bool getText(std::string& out, std::chrono::milliseconds timeout = kDefaultTimeout);
    // Serves the requests that arrived; never waits.
    void processEvents();
    bool ownsSelection() const { return owned; }
    // Incremental transfers still under way.
    std::size_t getTransferCount() const { return transfers.size(); }
    int getFileDescriptor() const;

private:
    struct Impl;
    struct Transfer {
        unsigned long requestor = 0;
        unsigned long property = 0;
        unsigned long target = 0;
        std::shared_ptr<const std::string> data; // the text when the request came
        std::size_t offset = 0;
        std::chrono::steady_clock::time_point lastActivity;
    };
    explicit X11Clipboard(std::unique_ptr<Impl> impl);
    void handle(void* event);
    void serveRequest(void* request);
    void continueTransfer(unsigned long window, unsigned long property);
    void dropStaleTransfers();
    void endTransfer(std::size_t index);
    enum class Conversion { done, refused, failed };
    Conversion convert(unsigned long target, std::string& out, std::chrono::milliseconds timeout);
    bool readIncremental(unsigned long target, std::string& out, std::chrono::milliseconds timeout);

    std::unique_ptr<Impl> impl;
    std::shared_ptr<const std::string> text;
    bool owned = false;
    unsigned long ownedSince = 0;
    std::vector<Transfer> transfers;
};

} // namespace x11
