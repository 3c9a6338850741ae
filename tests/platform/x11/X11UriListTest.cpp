// The file lists of drag and drop: what another program sends is read as untrusted bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/X11UriList.h"
#include "support/LogCapture.h"

// Runs hand-written address lists through parseUriList and compares the whole result, so a refused
// address must drop out without disturbing the order or number of its neighbours. Later tests
// check the log entry for a refusal, the cap on paths, and that buildUriList and parseUriList are
// inverses.
TEST(X11UriList, OnlyFileAddressesOfThisHostWithCleanEscapesBecomePaths) {
    const struct {
        const char* list;
        std::vector<std::string> paths;
    } cases[] = {
        {"file:///home/a/Preset.h2p\r\n", {"/home/a/Preset.h2p"}},
        {"file:///a%20b/%C3%A4.h2p\r\nfile:///c\r\n", {"/a b/\xC3\xA4.h2p", "/c"}},
        {"# a comment\r\nfile:///x\n\nfile:///y", {"/x", "/y"}},
        {"file://localhost/x\r\nfile://thishost/y\r\nFILE://ThisHost/z\r\n", {"/x", "/y", "/z"}},
        {"file://otherhost/x\r\n", {}},
        {"http://example.com/x.h2p\r\nsmb://server/share\r\n", {}},
        {"file:relative\r\nfile://\r\n", {}},
        {"file:///bad%2\r\nfile:///bad%zz\r\nfile:///nul%00x\r\n", {}},
        {"file:///q?x=1\r\nfile:///f#frag\r\nfile:///tab\tx\r\n", {}},
        {"file:///ok\r\nfile:///bad%\r\nfile:///also-ok\r\n", {"/ok", "/also-ok"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(x11::parseUriList(c.list, "thishost"), c.paths) << c.list;
}

TEST(X11UriList, RefusedAddressesAreLogged) {
    LogCapture log;
    EXPECT_TRUE(x11::parseUriList("http://example.com/x\r\n", "h").empty());
    EXPECT_TRUE(log.contains("address ignored (not a file address): http://example.com/x"));
}

TEST(X11UriList, TooManyAddressesAreCut) {
    std::string list;
    // The same path repeats on purpose: duplicates are kept and each counts towards the limit.
    for (std::size_t i = 0; i < x11::kMaxUriListPaths + 10; ++i)
        list += "file:///p\r\n";
    EXPECT_EQ(x11::parseUriList(list, "h").size(), x11::kMaxUriListPaths);
}

TEST(X11UriList, BuiltListsReadBackToTheSamePaths) {
    // Left raw, the percent sign would start a bad escape, and # or ? would get the address
    // refused.
    const std::vector<std::string> paths{"/tmp/a b/\xC3\xA4%.h2p", "/x/#?;&=+", "/plain-._~"};
    const std::string list = x11::buildUriList(paths);
    EXPECT_EQ(list.find(' '), std::string::npos);
    EXPECT_EQ(x11::parseUriList(list, "h"), paths);
    EXPECT_EQ(x11::fileUri("/a b"), "file:///a%20b");
}
