// Drag and drop with other X clients under an X server of the test's own: a small XDND source drops a
// file on the editor (the status panel telling what a drop would do meanwhile), and a small XDND target
// takes a promised file dragged out of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "AM_View/host/AM_LinuxDragDrop.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AM_View/host/AM_WindowsWindow.h"
#include "AM_View/panels/AM_View_InfoDisplay.h"
#include "AudioModulesFrame/base/AM_DragDrop.h"
#include "support/ViewManRig.h"
#include "support/XdndPeer.h"
#include "support/XvfbServer.h"

namespace {

using namespace AM_DragDrop;

// Plays both ends of an XDND exchange on one thread, with a real editor window on one side and a
// hand-driven peer on the other. The fixture builds the server, host window, view manager and
// editor window in that order; a test then adds controls, sends messages or moves the pointer, and
// pumps until the awaited sign shows. Receiver controls write what they hear into a journal they
// share, while peers keep the messages and answers they got. Nothing advances between pumps, so
// expectations about the other side belong after one.
class ReceiverControl : public ScriptControl, public Receiver {
public:
    ReceiverControl(AM_ViewMan* viewMan, const AM_Rect& bounds, std::string* journal)
        : ScriptControl(viewMan, bounds), journal(journal) {}
    void dragEnter(Session&) override { note("enter"); }
    DropAction dragOver(Session& session) override {
        // Notes a run of moves once, since the number of position messages depends on timing:
        // after "A:enter,A:over" another move over A adds nothing. The shortest entry, "A:over",
        // has 6 characters, and the size test also keeps size() - 4 from wrapping on a short
        // journal.
        if (journal->size() < 6 || journal->substr(journal->size() - 4) != "over") note("over");
        DropAction answer;
        answer.actionText = "Copy To %1";
        answer.insertText = getName();
        // Both copy and move are wanted with copy preferred, so an unmodified drag that allows
        // both gets copy, and one that allows just move gets move.
        selectDropOperation(answer, session, kOperationCopy | kOperationMove, false);
        return answer;
    }
    void dragLeave(Session&) override { note("leave"); }
    bool drop(Session& session) override {
        note("drop");
        for (const auto& item : session.getCore().getClipboard().items)
            for (const auto& path : *item->getPaths())
                dropped.push_back(path.string());
        return true;
    }
    // Paths from all items in one flat list, in clipboard order; stays empty until a drop arrives.
    std::vector<std::string> dropped;

private:
    // Puts the comma before an entry, not after it, so the journal can be compared as a whole, as
    // in "A:enter,A:over,A:leave".
    void note(const char* what) {
        if (!journal->empty()) *journal += ",";
        *journal += std::string(getName()) + ":" + what;
    }
    // Points at the fixture's journal, which several receivers share so that the order of events
    // between them shows too. It must outlive the control.
    std::string* journal;
};

// A control that offers one promised preset when pressed.
class PromiseControl : public ScriptControl, public AM_Clipboard::Initiator, public AM_Clipboard::Promiser {
public:
    PromiseControl(AM_ViewMan* viewMan, const AM_Rect& bounds) : ScriptControl(viewMan, bounds) {}
    // Offers the items at the press itself; whether this turns into a system drag is decided
    // later, by how the pointer moves.
    bool mouseDown(AM_Point, uint32_t) override {
        getControlHost()->beginClipboardOperation(kOperationCopy, this);
        return true;
    }
    void provideItems(AM_Clipboard::Clipboard& clipboard) override {
        // The item names its promiser instead of paths, so no file exists until getPromisedPaths
        // is called.
        clipboard.items.push_back(std::make_unique<AM_Clipboard::Item>(this, 3));
    }
    int32_t getAllowedOperations() override { return kOperationCopy; }
    AM_Clipboard::PathList getPromisedPaths(const AM_Clipboard::Item&,
                                            const std::filesystem::path& folder) override {
        // Kept in a member so that the test can look for the file during the drag and compare its
        // path with what the target received.
        made = folder / "Promised Preset.h2p";
        // The stream is a temporary, closed at the end of this statement, so the file is fully
        // written before its path is returned.
        std::ofstream(made) << "#AM=Wendelgram\n#cm=main\n";
        return {made};
    }
    std::filesystem::path made;
};

// A control that offers a file it holds, to be moved.
class FileControl : public ScriptControl, public AM_Clipboard::Initiator {
public:
    FileControl(AM_ViewMan* viewMan, const AM_Rect& bounds, std::filesystem::path file)
        : ScriptControl(viewMan, bounds), file(std::move(file)) {}
    bool mouseDown(AM_Point, uint32_t) override {
        getControlHost()->beginClipboardOperation(kOperationMove, this);
        return true;
    }
    void provideItems(AM_Clipboard::Clipboard& clipboard) override {
        // Unlike a promise, this item carries the path of a file that already exists, so no
        // promises folder is needed to hand it over.
        clipboard.items.push_back(std::make_unique<AM_Clipboard::Item>(3, AM_Clipboard::PathList{file}));
    }
    int32_t getAllowedOperations() override { return kOperationMove; }
    // Keeps what the source is told at the end of the drag: the paths concerned and whether the
    // drop landed in the same editor.
    void finished(const AM_Clipboard::PathList& paths, bool droppedHere) override {
        finishedPaths = paths;
        finishedHere = droppedHere;
    }
    std::filesystem::path file;
    AM_Clipboard::PathList finishedPaths;
    bool finishedHere = false;
};

class DragDropGui : public ::testing::Test {
protected:
    // The order matters: the host window needs a running server, and the editor window needs both
    // the host window as parent and the view manager. A failed assertion here skips the test body
    // but still runs TearDown, which copes with members that are still null.
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "Xvfb did not start";
        host = std::make_unique<X11TestHost>(400, 300);
        rig = std::make_unique<BasicViewManRig<AM_Linux_ViewMan>>();
        rig->viewMan->getRootControl()->setEditMode(false, false);
        window = AM_WindowsWindow::create(400, 300, host->window, rig->viewMan.get());
        ASSERT_TRUE(window);
    }
    // Takes things down against the order of SetUp, as the editor window was given a raw pointer
    // to the view manager and lives in the host window. The controls' journal is still alive at
    // this point.
    void TearDown() override {
        window.reset();
        rig.reset();
        host.reset();
    }
    // Builds a control of type C from the view manager, the bounds and the extra arguments, then
    // names, attaches and shows it. For instance add<ReceiverControl>("A", bounds, &journal) calls
    // ReceiverControl(viewMan, bounds, &journal). The name matters, since it appears in journal
    // entries and drop texts.
    template <class C, class... A> C* add(const char* name, const AM_Rect& bounds, A... args) {
        auto* control = new C(rig->viewMan.get(), bounds, args...);
        control->setName(name);
        rig->viewMan->getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
        control->setVisible(true, 0xFFFFFFFFu, false);
        rig->viewMan->getRootControl()->setEditMode(false, false); // the new control leaves edit mode too
        return control;
    }
    // Gives the editor and the peer a turn each until `done` holds. Both live on this thread, so
    // waiting on one alone would leave the other unable to answer. The tests take false as a
    // failure.
    bool pump(XdndPeer& peer, const std::function<bool()>& done) {
        return pumpUntil(
            [&] {
                window->idle();
                peer.pump();
            },
            done);
    }

    // Declared first and so destroyed last, after everything that holds a connection to it.
    XvfbServer server;
    std::unique_ptr<X11TestHost> host;
    std::unique_ptr<BasicViewManRig<AM_Linux_ViewMan>> rig;
    std::unique_ptr<AM_WindowsWindow> window;
    std::string journal;
};

TEST_F(DragDropGui, AFileFromAnotherClientReachesTheReceiverUnderThePointer) {
    ReceiverControl* a = add<ReceiverControl>("A", {10, 10, 100, 100}, &journal);
    add<ReceiverControl>("B", {200, 10, 100, 100}, &journal);
    const std::string preset = std::string(WENDELGRAM_TEST_FIXTURES) + "/presets/kinds/main.h2p";
    XdndPeer source(0, 0, false);
    // Adds a web address to the list, which must be skipped: the receiver is expected to get the
    // preset path alone.
    source.list = x11::buildUriList({preset}) + "http://example.com/ignored\r\n";
    // The source must own the selection before it announces the drag, because the editor asks the
    // selection's owner for the file list.
    XSetSelectionOwner(source.display, source.atoms.selection, source.window, CurrentTime);
    const Window target = window->getHandle();
    const long self = static_cast<long>(source.window);
    // The top byte carries protocol version 5. The lowest bit stays clear, which says that the
    // offered types fit in the message itself, here the URI list alone.
    source.send(target, source.atoms.enter, self, 5L << 24, static_cast<long>(source.atoms.uriList), 0, 0);
    const auto position = [&](int x, int y) {
        // Counts the answers before sending, so that one to an earlier position can't end the
        // wait.
        const std::size_t seen = source.statuses.size();
        // Packs x into the upper 16 bits and y into the lower ones: 50, 50 becomes 50 * 65536 + 50
        // = 3276850.
        source.send(target, source.atoms.position, self, 0, (x << 16) | y, CurrentTime,
                    static_cast<long>(source.atoms.copy));
        return pump(source, [&] {
            return source.statuses.size() > seen && journal.find("over") != std::string::npos;
        });
    };
    ASSERT_TRUE(position(50, 50));
    // An answer sent before the file list has arrived can be a refusal, so this waits until the
    // latest one accepts a copy.
    ASSERT_TRUE(pump(
        source, [&] { return !source.statuses.empty() && source.statuses.back() == source.atoms.copy; }));
    // Crosses to B, whose bounds run from x = 200 to 300, and then back to A, so that A has to be
    // entered a second time before the drop.
    ASSERT_TRUE(position(250, 50));
    ASSERT_TRUE(position(60, 60));
    source.send(target, source.atoms.drop, self, 0, CurrentTime, 0, 0);
    ASSERT_TRUE(pump(source, [&] { return source.finished; }));
    EXPECT_TRUE(source.finishedAccepted);
    EXPECT_EQ(a->dropped, std::vector<std::string>{preset});
    // The second visit to A starts with a fresh enter, and the drop is followed by a leave, so a
    // receiver can end its highlighting in dragLeave in either case.
    EXPECT_EQ(journal, "A:enter,A:over,A:leave,B:enter,B:over,B:leave,A:enter,A:over,A:drop,A:leave");
    EXPECT_EQ(rig->viewMan->getSessionCore().state, SessionCore::idle);
}

TEST_F(DragDropGui, TheStatusPanelShowsWhatADropWouldDoWhileTheDragIsOverTheEditor) {
    add<ReceiverControl>("A", {10, 10, 100, 100}, &journal);
    add<ReceiverControl>("B", {200, 10, 100, 100}, &journal);
    auto* panel = add<AM_View_InfoDisplay>("Status", {10, 200, 300, 30});
    // Looks at the texts the panel really drew, so a text that was set but never painted doesn't
    // count.
    const auto painted = [&](const std::string& text) {
        const std::vector<std::string>& drawn = panel->getDrawnTexts();
        return std::find(drawn.begin(), drawn.end(), text) != drawn.end();
    };
    const auto shows = [&](XdndPeer& source, const std::string& text) {
        return pump(source,
                    [&] { return panel->getView() == AM_View_InfoDisplay::View::dragText && painted(text); });
    };
    // Cleared once a paint after the drag's end no longer shows the text it showed last.
    const auto cleared = [&](XdndPeer& source, const std::string& last) {
        return pump(source, [&] {
            return panel->getView() != AM_View_InfoDisplay::View::dragText && !painted(last);
        });
    };
    const std::string preset = std::string(WENDELGRAM_TEST_FIXTURES) + "/presets/kinds/main.h2p";
    const Window target = window->getHandle();
    // The first drag leaves the editor, the second drops: each ends with the panel's own texts again.
    for (const bool dropped : {false, true}) {
        // A new peer for each round, so that answers and the finished flag of the first drag can't
        // satisfy the waits of the second.
        XdndPeer source(0, 0, false);
        source.offer({preset});
        source.enter(target);
        // Visits A, B, a point in neither receiver, and A again. The third point must bring back
        // the default refusal, and the last gives the second round a receiver to drop on.
        const struct {
            int x, y;
            const char* shown;
        } path[] = {
            {50, 50, "Copy To A"}, {250, 50, "Copy To B"}, {500, 300, "Not Allowed"}, {60, 60, "Copy To A"}};
        for (const auto& step : path) {
            source.position(target, step.x, step.y);
            EXPECT_TRUE(shows(source, step.shown)) << step.shown << (dropped ? " (second drag)" : "");
        }
        if (dropped)
            source.drop(target);
        else
            source.send(target, source.atoms.leave, static_cast<long>(source.window), 0, 0, 0, 0);
        EXPECT_TRUE(cleared(source, "Copy To A")) << (dropped ? "after the drop" : "after leaving");
        if (dropped) {
            // Checked in the second round alone, as a target reports the finish in reply to a drop
            // and not to a leave.
            EXPECT_TRUE(pump(source, [&] { return source.finished && source.finishedAccepted; }));
        }
    }
}

TEST_F(DragDropGui, LeavingTheEditorEndsTheSessionCleanly) {
    add<ReceiverControl>("A", {10, 10, 100, 100}, &journal);
    XdndPeer source(0, 0, false);
    source.list = x11::buildUriList({"/tmp/x.h2p"});
    XSetSelectionOwner(source.display, source.atoms.selection, source.window, CurrentTime);
    const Window target = window->getHandle();
    const long self = static_cast<long>(source.window);
    source.send(target, source.atoms.enter, self, 5L << 24, static_cast<long>(source.atoms.uriList), 0, 0);
    source.send(target, source.atoms.position, self, 0, (50 << 16) | 50, CurrentTime,
                static_cast<long>(source.atoms.copy));
    // The leave is held back until A has heard the drag, otherwise the session could end before
    // any receiver was entered.
    ASSERT_TRUE(pump(source, [&] { return journal.find("over") != std::string::npos; }));
    source.send(target, source.atoms.leave, self, 0, 0, 0, 0);
    ASSERT_TRUE(pump(source, [&] { return journal.find("leave") != std::string::npos; }));
    EXPECT_EQ(journal, "A:enter,A:over,A:leave");
    EXPECT_EQ(rig->viewMan->getSessionCore().state, SessionCore::idle);
    // The items of a drag that left must not remain for the next session.
    EXPECT_TRUE(rig->viewMan->getSessionCore().getClipboard().items.empty());
}

TEST_F(DragDropGui, APromisedPresetDraggedOutIsCreatedForTheTargetAndRemovedAfterTheDrop) {
    PromiseControl* offer = add<PromiseControl>("Offer", {10, 10, 100, 100});
    XdndPeer target(1300, 0, true); // beyond the root view (1200 x 600), so the drag starts at once
    host->moveTo(50, 50);
    host->button(1, true);
    ASSERT_TRUE(pump(target, [&] { return rig->viewMan->getMouseDownCount() > 0; }));
    // The pointer moves on only once the press has put the item on offer; an earlier move would
    // find nothing to drag.
    ASSERT_TRUE(pump(target, [&] { return rig->viewMan->getSessionCore().state == SessionCore::offered; }));
    host->moveTo(1360, 60);
    ASSERT_TRUE(pump(target, [&] { return target.messages.find("position") != std::string::npos; }));
    // Read while the drag is running, because the path is needed after the drop to check that the
    // folder is gone.
    const std::filesystem::path folder = window->getDragDrop().getPromisesFolder();
    ASSERT_FALSE(folder.empty());
    // The promised file is there as soon as the target hears of the drag, well before the button
    // is released.
    EXPECT_TRUE(std::filesystem::exists(offer->made));
    host->moveTo(1370, 70);
    host->button(1, false); // the source waits for the answer to its last position before it drops
    ASSERT_TRUE(pump(target, [&] { return !window->getDragDrop().isDragging(); }));
    EXPECT_EQ(target.messages, "enter,position,drop,");
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_EQ(target.received[0], offer->made.string());
    // Tells that the file was still there when the target got its path; the folder may go only
    // after that.
    EXPECT_TRUE(target.receivedExisted);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(rig->viewMan->getSessionCore().state, SessionCore::idle);
}

TEST_F(DragDropGui, ASourceThatNeverHandsOverItsFilesGetsARefusedDropAfterTheTimeLimit) {
    add<ReceiverControl>("A", {10, 10, 100, 100}, &journal);
    XdndPeer source(0, 0, false);
    // The source owns the selection but won't hand over its data, so the editor knows of a drag
    // without knowing its files.
    source.silent = true;
    XSetSelectionOwner(source.display, source.atoms.selection, source.window, CurrentTime);
    const Window target = window->getHandle();
    const long self = static_cast<long>(source.window);
    source.send(target, source.atoms.enter, self, 5L << 24, static_cast<long>(source.atoms.uriList), 0, 0);
    source.send(target, source.atoms.position, self, 0, (50 << 16) | 50, CurrentTime,
                static_cast<long>(source.atoms.copy));
    ASSERT_TRUE(pump(source, [&] { return !source.statuses.empty(); }));
    EXPECT_EQ(source.statuses.back(), None); // nothing to offer the receiver yet
    source.send(target, source.atoms.drop, self, 0, CurrentTime, 0, 0);
    window->idle();
    EXPECT_FALSE(source.finished);
    // Passes a time two limits ahead instead of sleeping, so the pending request expires at once.
    window->getDragDrop().checkTimeouts(x11::X11Dnd::Clock::now() + x11::X11Dnd::kReplyTimeout * 2);
    ASSERT_TRUE(pump(source, [&] { return source.finished; }));
    EXPECT_FALSE(source.finishedAccepted);
    // Receivers hear nothing of a drag whose files never arrived, not even an enter.
    EXPECT_EQ(journal, "");
    EXPECT_EQ(rig->viewMan->getSessionCore().state, SessionCore::idle);
}

TEST_F(DragDropGui, ATargetThatStopsAnsweringEndsTheDragAsCancelledAfterTheTimeLimit) {
    add<PromiseControl>("Offer", {10, 10, 100, 100});
    XdndPeer target(1300, 0, true);
    // The target still records what it is sent but answers nothing, which leaves the editor's
    // position message open.
    target.silent = true;
    host->moveTo(50, 50);
    host->button(1, true);
    ASSERT_TRUE(pump(target, [&] { return rig->viewMan->getSessionCore().state == SessionCore::offered; }));
    host->moveTo(1360, 60);
    ASSERT_TRUE(pump(target, [&] { return target.messages.find("position") != std::string::npos; }));
    const std::filesystem::path folder = window->getDragDrop().getPromisesFolder();
    host->button(1, false);
    window->idle();
    EXPECT_TRUE(window->getDragDrop().isDragging()); // waiting for the answer to its position
    // The drag ends inside this call, as the next line checks without pumping; just the leave
    // message still has to travel to the target.
    window->getDragDrop().checkTimeouts(x11::X11Dnd::Clock::now() + x11::X11Dnd::kReplyTimeout * 2);
    EXPECT_FALSE(window->getDragDrop().isDragging());
    ASSERT_TRUE(pump(target, [&] { return target.messages.find("leave") != std::string::npos; }));
    // An unanswered position ends in a leave, never in a drop, and the promised files are removed
    // just as after a successful drag.
    EXPECT_EQ(target.messages, "enter,position,leave,");
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(rig->viewMan->getSessionCore().state, SessionCore::idle);
}

TEST_F(DragDropGui, AFileDraggedFarEnoughOntoAReceiverOfTheSameEditorIsMovedThroughTheSystemDrag) {
    const std::filesystem::path preset =
        std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "presets/kinds/main.h2p";
    FileControl* offer = add<FileControl>("Offer", {10, 10, 100, 100}, preset);
    ReceiverControl* receiver = add<ReceiverControl>("B", {200, 10, 100, 100}, &journal);
    // Takes no part in the drag; pump needs a peer to serve.
    XdndPeer nobody(0, 0, false);
    host->moveTo(50, 50);
    host->button(1, true);
    ASSERT_TRUE(pump(nobody, [&] { return rig->viewMan->getSessionCore().state == SessionCore::offered; }));
    // This view manager runs on the real clock, so the test has to wait out the drag delay. The
    // following move of 200 units then starts the system drag although the pointer stays in the
    // editor.
    std::this_thread::sleep_for(AM_Linux_ViewMan::kDragDelay + std::chrono::milliseconds(50));
    host->moveTo(250, 50);
    ASSERT_TRUE(pump(nobody, [&] { return journal.find("B:over") != std::string::npos; }));
    host->moveTo(251, 51);
    host->button(1, false);
    ASSERT_TRUE(pump(nobody, [&] { return !window->getDragDrop().isDragging(); }));
    // The source allows a move alone, so the receiver's copy-first choice falls back to move. Its
    // drop only records the path and leaves the fixture file where it is.
    EXPECT_EQ(receiver->dropped, std::vector<std::string>{preset.string()});
    EXPECT_EQ(offer->finishedPaths, AM_Clipboard::PathList{preset});
    EXPECT_TRUE(offer->finishedHere);
    EXPECT_EQ(rig->viewMan->getSessionCore().state, SessionCore::idle);
}

} // namespace
