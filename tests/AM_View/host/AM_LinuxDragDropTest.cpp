// Drag and drop without a window: the choice of the operation, the routing of a drag between receiver
// controls, the start of a system drag from a press, the grouping of dropped files and the private folder
// of promised files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AudioModulesFrame/base/AM_DragDrop.h"
#include "platform/posix/PrivateFolder.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/ViewManRig.h"

namespace {

using namespace AM_DragDrop;

// A receiver control that notes what it hears and wants `wanted`.
class ReceiverControl : public ScriptControl, public Receiver {
public:
    ReceiverControl(AM_ViewMan* viewMan, const AM_Rect& bounds, std::string* journal, int32_t wanted)
        : ScriptControl(viewMan, bounds), journal(journal), wanted(wanted) {}
    bool mouseDown(AM_Point, uint32_t) override { return true; } // the press is tracked
    void dragEnter(Session&) override { note("enter"); }
    DropAction dragOver(Session& session) override {
        // Notes each call without merging repeats, since these tests call the routing directly and
        // the number of calls is fixed.
        note("over");
        DropAction answer;
        answer.actionText = "Copy to %1";
        answer.insertText = getName();
        // Stores the chosen operation in the answer and in the session; with `wanted` at 0 the
        // receiver takes part in the routing but accepts nothing.
        selectDropOperation(answer, session, wanted, false);
        return answer;
    }
    void dragLeave(Session&) override { note("leave"); }
    bool drop(Session& session) override {
        note("drop");
        for (const auto& item : session.getCore().getClipboard().items)
            if (item->getPaths() != nullptr)
                for (const auto& path : *item->getPaths())
                    dropped.push_back(path.string());
        return true;
    }
    std::vector<std::string> dropped;

private:
    void note(const char* what) {
        if (!journal->empty()) *journal += ",";
        *journal += std::string(getName()) + ":" + what;
    }
    std::string* journal;
    // Bit mask of the operations this receiver would accept; 0x3F sets all six operation bits.
    int32_t wanted;
};

// Counts the requests for a system drag and starts none, so the start rule can be tested without a
// window.
struct Starter : AM_SystemDragStarter {
    void startSystemDrag() override { ++starts; }
    int starts = 0;
};

// Puts no items into the clipboard, yet beginning an operation with it is enough to arm a drag.
struct Offer : AM_Clipboard::Initiator {
    void provideItems(AM_Clipboard::Clipboard&) override {}
    int32_t getAllowedOperations() override { return kOperationCopy; }
};

struct DragRig : BasicViewManRig<AM_Linux_ViewMan> {
    DragRig() {
        viewMan->getRootControl()->setEditMode(false, false);
        viewMan->setSystemDragStarter(&starter);
        // Replaces the clock by `now`, read afresh at each call, so a test moves time by changing
        // the member. The lambda holds `this`, so the rig must stay where it was built.
        viewMan->setDragClock([this] { return now; });
    }
    ReceiverControl* add(const char* name, const AM_Rect& bounds, int32_t wanted) {
        auto* control = new ReceiverControl(viewMan.get(), bounds, &journal, wanted);
        control->setName(name);
        viewMan->getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
        control->setVisible(true, 0xFFFFFFFFu, false);
        viewMan->getRootControl()->setEditMode(false, false); // the new control leaves edit mode too
        return control;
    }
    // Moves the pointer of the session and routes one drag-over, returning the operation chosen.
    // beginDragSession must have run first, because the drag session is dereferenced here.
    int32_t over(float x, float y) {
        SessionCore& core = viewMan->getSessionCore();
        core.pointerX = x;
        core.pointerY = y;
        return viewMan->handleDragOver(*viewMan->getDragSession());
    }
    // An arbitrary starting point; the tests depend on the time that passes from here, not on the
    // value.
    std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
    Starter starter;
    std::string journal;
};

} // namespace

TEST(DragDropOperation, TheChoiceFollowsWantedAllowedCtrlAndTheMoveFirstFlag) {
    // With copy and move both allowed and wanted, copy wins, Ctrl turns that into move, and
    // moveFirst swaps the two. The label pair runs the other way: moveFirst false picks the move
    // label, true the copy label. An operation that is not both allowed and wanted is never
    // chosen, so a move wanted where copy alone is allowed gives 0, and Shift and Alt don't change
    // that.
    const struct {
        int32_t allowed, wanted;
        bool moveFirst;
        int32_t modifiers, chosen;
    } cases[] = {
        {kOperationCopy | kOperationMove, kOperationCopy | kOperationMove, false, 0, kOperationCopy},
        {kOperationCopy | kOperationMove, kOperationCopy | kOperationMove, false, kModifierCtrl,
         kOperationMove},
        {kOperationCopy | kOperationMove, kOperationCopy | kOperationMove, true, 0, kOperationMove},
        {kOperationCopy | kOperationMove, kOperationCopy | kOperationMove, true, kModifierCtrl,
         kOperationCopy},
        {allowedFromEffects(false, false, true), kOperationAny, false, 0, kOperationAny},
        {allowedFromEffects(false, false, true), kOperationCopy | kOperationMove, false, 0, 0},
        {kOperationMoveLabel | kOperationCopyLabel, 0x3F, false, 0, kOperationMoveLabel},
        {kOperationMoveLabel | kOperationCopyLabel, 0x3F, true, 0, kOperationCopyLabel},
        {kOperationCopy, kOperationMove, false, kModifierShift | kModifierAlt, 0},
    };
    for (const auto& c : cases) {
        // A new core for each case, so that no answer is carried over from the one before.
        SessionCore core;
        core.getClipboard().allowedOperations = c.allowed;
        core.modifiers = c.modifiers;
        Session session(core);
        DropAction answer;
        // The choice has to agree in three places: the return value, the receiver's own answer and
        // the answer kept in the session.
        EXPECT_EQ(selectDropOperation(answer, session, c.wanted, c.moveFirst), c.chosen);
        EXPECT_EQ(answer.operation, c.chosen);
        EXPECT_EQ(core.answer.operation, c.chosen);
    }
    // A source that offers just a link also allows kOperationAny, which is why the fifth case
    // above finds a match and the sixth, wanting copy or move, finds none.
    EXPECT_EQ(allowedFromEffects(false, false, true), kOperationLink | kOperationAny);
    EXPECT_EQ(allowedFromEffects(false, false, false), 0);
}

TEST(DragDropOperation, EachOperationHasOneSystemEffectAndNotAllowedHasNone) {
    // An effect belongs to a single known operation bit. Combined bits such as 6 = 2 + 4, the
    // unknown bit 64, zero and -1 with all bits set give none rather than a guess.
    const struct {
        int32_t operation;
        DropEffect effect;
    } cases[] = {{1, DropEffect::move},  {2, DropEffect::move},  {4, DropEffect::copy}, {8, DropEffect::link},
                 {16, DropEffect::move}, {32, DropEffect::copy}, {0, DropEffect::none}, {6, DropEffect::none},
                 {64, DropEffect::none}, {-1, DropEffect::none}};
    for (const auto& c : cases)
        EXPECT_EQ(toDropEffect(c.operation), c.effect) << c.operation;
    // A default action is already a refusal, so a receiver that fills in nothing accepts nothing.
    const DropAction fresh;
    EXPECT_EQ(fresh.actionText, "Not Allowed");
    EXPECT_EQ(toDropEffect(fresh.operation), DropEffect::none);
}

TEST(DragDropSession, TheDescriptionIsMarkedChangedOnlyWhenItsTextsChange) {
    SessionCore core;
    // Cleared by hand, here and further down, so that each check sees the effect of the one call
    // before it.
    core.descriptionChanged = false;
    DropAction answer = core.answer;
    // Hands back a copy of the current answer: the texts are equal, so the flag must stay clear.
    core.updateDropAction(answer);
    EXPECT_FALSE(core.descriptionChanged);
    answer.insertText = "x";
    core.updateDropAction(answer);
    EXPECT_TRUE(core.descriptionChanged);
    core.descriptionChanged = false;
    // Going back from "x" to the empty insert text is a change of text too, so a reset also has to
    // be reported.
    core.resetDropAction();
    EXPECT_TRUE(core.descriptionChanged);
    EXPECT_EQ(core.answer.insertText, "");
}

TEST(DragDropRouting, TheReceiversUnderThePointerHearEnterOverAndLeaveInOrder) {
    DragRig rig;
    ReceiverControl* a = rig.add("A", {10, 10, 100, 100}, kOperationCopy | kOperationMove);
    rig.add("B", {200, 10, 100, 100}, kOperationAny);
    SessionCore& core = rig.viewMan->getSessionCore();
    core.state = SessionCore::systemDrag;
    // These effects allow both kOperationCopy and kOperationAny, which lets A and B each get the
    // operation they want from the same drag.
    core.getClipboard().allowedOperations = allowedFromEffects(false, true, false);
    // Opens the session that over(), handleDrop and handleDragEnd work on, so it comes before all
    // of them.
    rig.viewMan->beginDragSession(core);
    EXPECT_EQ(rig.over(50, 50), kOperationCopy);
    EXPECT_EQ(rig.over(60, 50), kOperationCopy);
    EXPECT_EQ(core.answer.insertText, "A");
    EXPECT_EQ(rig.over(250, 50), kOperationAny);
    // This point lies in neither receiver: B is left, and the answer returns to the default
    // refusal instead of keeping B's.
    EXPECT_EQ(rig.over(500, 500), 0);
    EXPECT_EQ(core.answer.actionText, "Not Allowed");
    // A hears one enter for two moves, and the leave of the old receiver comes before the enter of
    // the new one.
    EXPECT_EQ(rig.journal, "A:enter,A:over,A:over,A:leave,B:enter,B:over,B:leave");
    rig.journal.clear();
    rig.over(50, 50);
    EXPECT_TRUE(rig.viewMan->handleDrop(*rig.viewMan->getDragSession()));
    // The leave after a drop comes from ending the drag, not from the drop, so the caller has to
    // make both calls in this order.
    rig.viewMan->handleDragEnd(*rig.viewMan->getDragSession());
    EXPECT_EQ(rig.journal, "A:enter,A:over,A:drop,A:leave");
    EXPECT_EQ(core.answer.operation, 0);
    // The drop reached A, as the journal shows, but the clipboard holds no items, so no paths were
    // collected.
    EXPECT_TRUE(a->dropped.empty());
}

TEST(DragDropRouting, ADragOfSoundSetsGoesToTheArchiveReceiverNeverToAControl) {
    DragRig rig;
    // A wants every operation and lies under the pointer used below, so an empty journal can only
    // come from the routing.
    rig.add("A", {10, 10, 100, 100}, 0x3F);
    SessionCore& core = rig.viewMan->getSessionCore();
    core.getClipboard().allowedOperations = 0x3F;
    core.getClipboard().items.push_back(std::make_unique<AM_Clipboard::Item>(
        AM_Clipboard::kTypeSoundSet, AM_Clipboard::PathList{"/x.ziv-soundset"}));
    // Must be in place before the session begins, because the archive is opened, and its failure
    // logged, at that moment.
    LogCapture log;
    rig.viewMan->beginDragSession(core);
    ASSERT_NE(rig.viewMan->getArchiveReceiver(), nullptr);
    EXPECT_TRUE(log.contains("reader could not open path '/x.ziv-soundset'")) << log.text();
    // Without a preset library the database counts as still scanning.
    EXPECT_EQ(rig.over(50, 50), 0);
    EXPECT_EQ(core.answer.actionText, "blocked during preset scan");
    // The block holds for the drop itself and not just for the hover text, so a source that
    // ignores the refusal gets nowhere.
    EXPECT_FALSE(rig.viewMan->handleDrop(*rig.viewMan->getDragSession()));
    EXPECT_TRUE(log.contains("ERROR: on drop blocked."));
    EXPECT_EQ(rig.journal, "");
}

TEST(DragDropRouting, FoldersAreArchivesOnlyWhenEveryOneHoldsAnUnpackedArchive) {
    TempFolder folder("dnd-archives");
    std::filesystem::create_directories(folder / "set/a");
    std::filesystem::create_directories(folder / "plain");
    folder.write("set/a/config.json", "{}");
    std::filesystem::create_directories(folder / "set2");
    folder.write("set2/config.json", "{}");
    // One plain folder next to an unpacked archive is enough to make the drag an ordinary one. An
    // empty list counts as archives, since no folder in it fails the test.
    const struct {
        AM_Clipboard::PathList paths;
        bool archives;
    } cases[] = {{{folder / "set2"}, true}, {{folder / "set2", folder / "plain"}, false}, {{}, true}};
    for (const auto& c : cases) {
        DragRig rig;
        SessionCore& core = rig.viewMan->getSessionCore();
        core.getClipboard().items.push_back(
            std::make_unique<AM_Clipboard::Item>(AM_Clipboard::kTypeFolder, c.paths));
        rig.viewMan->beginDragSession(core);
        EXPECT_EQ(rig.viewMan->isArchiveDrag(), c.archives) << c.paths.size();
        // The archive receiver exists exactly when the drag counts as one of archives; for other
        // drags it must be null.
        EXPECT_EQ(rig.viewMan->getArchiveReceiver() != nullptr, c.archives) << c.paths.size();
    }
}

TEST(DragDropStart, ASystemDragStartsFarEnoughAfterThePressOrOutsideTheEditor) {
    // Inside the editor both limits have to be passed. The cases place the delay limit above 100
    // and at most 300 ms, and the distance limit above 9 and at most 12 units. Distance is the sum
    // of both axes: 4 and 5 make 9. Outside the editor neither limit counts.
    const struct {
        int delayMs;
        float dx, dy;
        int starts;
    } cases[] = {
        {100, 5, 0, 0},  // too soon and too near
        {300, 12, 0, 1}, // late and far enough
        {100, 12, 0, 0}, // far but too soon
        {300, 4, 5, 0},  // late but only 9 units
        {0, 0, 2000, 1}, // outside the editor at once
    };
    for (const auto& c : cases) {
        DragRig rig;
        Offer offer;
        rig.add("A", {10, 10, 100, 100}, 0);
        rig.viewMan->inputMouseDown({50, 50}, 0, 1);
        // Arms the drag after the press and before the clock moves, so the whole delay passes
        // between the press and the move.
        rig.viewMan->beginClipboardOperation(kOperationCopy, &offer);
        rig.now += std::chrono::milliseconds(c.delayMs);
        rig.viewMan->inputMouseMove({50 + c.dx, 50 + c.dy});
        EXPECT_EQ(rig.starter.starts, c.starts) << c.delayMs << " " << c.dx << " " << c.dy;
        // Releasing the button returns the session to idle whether or not a system drag was
        // requested.
        rig.viewMan->inputMouseUp({50, 50});
        EXPECT_EQ(rig.viewMan->getSessionCore().state, SessionCore::idle);
    }
}

TEST(DragDropStart, NothingStartsWithoutArmedItems) {
    DragRig rig;
    rig.add("A", {10, 10, 100, 100}, 0);
    rig.viewMan->inputMouseDown({50, 50}, 0, 1);
    rig.now += std::chrono::seconds(1);
    // A second has passed and the pointer is outside the editor, so both ways to start a drag
    // would apply; what is missing is beginClipboardOperation.
    rig.viewMan->inputMouseMove({50, 2000});
    EXPECT_EQ(rig.starter.starts, 0);
}

TEST(DragDropItems, DroppedFilesAreGroupedByProductModuleAndTypeInTheOrderFirstSeen) {
    const std::filesystem::path kinds = std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "presets" / "kinds";
    TempFolder folder("dnd-group");
    // Product and module are read from these header lines, so the two files are told apart by
    // content and not by name or folder.
    folder.write("second-main.h2p", "#AM=Wendelgram\n#cm=main\n");
    folder.write("other-product.h2p", "#AM=Other\n#cm=main\n");
    // Ten paths mixed on purpose: files of one group are apart, module.h2p comes twice, and two
    // entries, nomodule.h2p and missing.h2p, are expected in no group.
    const AM_Clipboard::PathList paths{
        kinds / "module.h2p",       kinds / "main.h2p",   kinds / "scale.tun",  folder / "second-main.h2p",
        kinds / "nomodule.h2p",     kinds / "song.mid",   kinds / "module.h2p", folder / "other-product.h2p",
        kinds / "set.ziv-soundset", kinds / "missing.h2p"};
    DragRig rig;
    std::vector<std::unique_ptr<AM_Clipboard::Item>> items;
    rig.viewMan->dropClipboardItem(paths, items);
    // Groups stand in the order of their first file. second-main.h2p joins main.h2p although it
    // comes from another folder, the same module under another product forms a group of its own,
    // and the repeated module.h2p is kept twice. Files that are no presets have empty product and
    // module texts.
    const struct {
        int type;
        const char* product;
        const char* module;
        AM_Clipboard::PathList paths;
    } expected[] = {
        {5, "Wendelgram", "Delay", {kinds / "module.h2p", kinds / "module.h2p"}},
        {3, "Wendelgram", "main", {kinds / "main.h2p", folder / "second-main.h2p"}},
        {6, "", "", {kinds / "scale.tun"}},
        {7, "", "", {kinds / "song.mid"}},
        {3, "Other", "main", {folder / "other-product.h2p"}},
        {10, "", "", {kinds / "set.ziv-soundset"}},
    };
    // Stops the test on a wrong count, as the loop uses the item index on the expected table too.
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const AM_Clipboard::Item& item = *items[i];
        EXPECT_EQ(item.getItemClass(), AM_Clipboard::kItemClassFile);
        EXPECT_FALSE(item.isPromised());
        EXPECT_EQ(item.getType(), expected[i].type) << i;
        EXPECT_EQ(item.getString(AM_Clipboard::kKeyProduct), expected[i].product) << i;
        EXPECT_EQ(item.getString(AM_Clipboard::kKeyShortModuleType), expected[i].module) << i;
        EXPECT_TRUE(item.hasUserData(AM_Clipboard::kKeyDropSource));
        // Has to stop the test on null, because the next line dereferences the paths.
        ASSERT_NE(item.getPaths(), nullptr);
        EXPECT_EQ(*item.getPaths(), expected[i].paths) << i;
    }
}

TEST(PromisesFolder, IsPrivateUnderTheRuntimeFolderAndItsRemovalFollowsNoLinks) {
    TempFolder runtime("dnd-runtime");
    TempFolder outside("dnd-outside");
    const std::filesystem::path kept = outside.write("kept.h2p", "x");
    std::filesystem::create_directories(outside / "keptFolder");
    outside.write("keptFolder/inner.h2p", "y");
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    // Copies the value, since the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    // Called twice with the same prefix to show that each call makes a folder of its own.
    const std::filesystem::path first = platform::makePrivateFolder("wendelgram-promises");
    const std::filesystem::path second = platform::makePrivateFolder("wendelgram-promises");
    // Restored before the first assertion, so that a failure below can't leave the changed
    // variable to later tests in this process.
    if (previous != nullptr)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), runtime.path);
    struct stat info {};
    ASSERT_EQ(stat(first.c_str(), &info), 0);
    // Masks out everything but the permission bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::ofstream(first / "Promised.h2p") << "#AM=Wendelgram\n";
    // One link to a file and one to a folder, both leading outside. Following the second during
    // removal would delete inner.h2p, so the check on that file below is the one that matters
    // most.
    std::filesystem::create_symlink(kept, first / "link.h2p");
    std::filesystem::create_directory_symlink(outside / "keptFolder", first / "linkedFolder");
    // Has to remove the links themselves, otherwise the folder would not be empty and could not
    // go.
    EXPECT_TRUE(platform::removeFolderTree(first));
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_TRUE(std::filesystem::exists(outside / "keptFolder/inner.h2p"));
    EXPECT_TRUE(platform::removeFolderTree(second));
    EXPECT_TRUE(platform::removeFolderTree(second)); // already gone
}
