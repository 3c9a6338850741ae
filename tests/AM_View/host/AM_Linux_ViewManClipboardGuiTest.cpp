// The editors' clipboard on an X server of the test's own: what one editor copies, another pastes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AM_View/host/AM_Linux_ViewMan.h"
#include "support/ViewManRig.h"
#include "support/XvfbServer.h"

namespace {

TEST(LinuxViewManClipboardGui, TwoEditorsOfOneProcessShareTheClipboard) {
    XvfbServer server;
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    auto first = std::make_unique<BasicViewManRig<AM_Linux_ViewMan>>();
    auto second = std::make_unique<BasicViewManRig<AM_Linux_ViewMan>>();
    ASSERT_TRUE(first->viewMan->setClipboardText("Delay \xE2\x80\x93 1/8 dot"));
    // Asking the server would wait for the first editor's answer on this very thread.
    std::string text;
    ASSERT_TRUE(second->viewMan->getClipboardText(text));
    EXPECT_EQ(text, "Delay \xE2\x80\x93 1/8 dot");
    first.reset();
    text.clear();
    ASSERT_TRUE(second->viewMan->getClipboardText(text)) << "the copy outlives the editor it came from";
    EXPECT_EQ(text, "Delay \xE2\x80\x93 1/8 dot");
    EXPECT_FALSE(second->viewMan->setClipboardText(nullptr));
}

TEST(LinuxViewManClipboardGui, AShownEditorKeepsACopyMadeInAnEditorClosedSince) {
    XvfbServer server;
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    auto shown = std::make_unique<BasicViewManRig<AM_Linux_ViewMan>>();
    shown->viewMan->attachWindow(1); // only its being shown matters here
    {
        BasicViewManRig<AM_Linux_ViewMan> closing;
        ASSERT_TRUE(closing.viewMan->setClipboardText("copied"));
    }
    std::string text;
    ASSERT_TRUE(shown->viewMan->getClipboardText(text));
    EXPECT_EQ(text, "copied");
    shown->viewMan->attachWindow(0);
}

} // namespace
