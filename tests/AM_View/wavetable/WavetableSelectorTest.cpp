// The wavetable selector on the headless view manager over a real engine parameter and a real wavetables
// folder in a home of its own: stepping by folder and table, the records it sends, the undo step, its two
// lines, its menu (chosen files, unloading, a rebuild under an open menu, content installed), and the
// two-level menus of a large collection, which stay for the rest of the process (the last test here).
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/wavetable/AM_View_WavetableSelector.h"
#include "AM_View/wavetable/AM_WaveTableTree.h"
#include "support/ControlFamiliesRig.h"
#include "support/FreshProcess.h"
#include "support/GoldenImage.h"
#include "support/LogCapture.h"
#include "support/RecordingOpener.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// A module "WT" with the record ("File") and the load progress ("Status"), a selector "Sel" at
// (20, 20), 120 x 30, connected to both, and the wavetables folder of a fresh home holding `files`.
struct WavetableRig {
    // The steps depend on each other: the data folder and product name must be in place before the
    // library looks for its folder, the parameters must be declared before the module is engaged,
    // and the files must be written and scanned before the script creates the selector that
    // browses them.
    explicit WavetableRig(const std::vector<std::string>& files) : bridge(engine) {
        TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
        // The data folder is looked up by the instance's product name.
        ProcessDescription* identity = engine.getProcessDescription();
        // Clearing the whole field first is what terminates the name, since the copy below takes
        // only its ten letters and no terminator.
        std::memset(identity->componentName, 0, sizeof identity->componentName);
        std::memcpy(identity->componentName, "Wendelgram", std::strlen("Wendelgram"));
        module = new RecordingModule(&engine, "WT: WT");
        module->declare(ParamInfo("File", "File", 0x4, 0, sizeof(WavetableFileRecord), 0), 0x4);
        // The index of the cell is kept because progress() writes the value straight into the
        // module's memory.
        statusCell = module->declare(ParamInfo("Status", "Status", ParamKind::Display, 0, 1, 0), 0x4);
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        folder =
            AM_WaveTableLibrary::wavetablesFolder(viewMan->getPresetLibraryIdentity()).value_or(fs::path());
        EXPECT_EQ(folder, home.pluginFolder() / "Wendelgram.data" / "Wavetables");
        for (const std::string& name : files)
            add(name);
        // The scan comes after the files are written, because a file added later stays unknown
        // until the next scan; the test with late.wav relies on that.
        AM_WaveTableLibrary::rebuild(viewMan->getPresetLibraryIdentity());
        // The control comes first because both PARAMETER lines refer to it by name. Its bounds run
        // from y = 20 to 50, so a press at y = 22 or 25 falls in the upper half and one at y = 45
        // in the lower.
        read("CONTROL type='WavetableSelector On-Off' name='Sel' bounds='20 20 120 30' "
             "parent='editRootControl'\n"
             "PARAMETER control='Sel' port='Wavetable File' module='WT' parameter='File'\n"
             "PARAMETER control='Sel' port='Wavetable Status' module='WT' parameter='Status'\n");
        viewMan->getRootControl()->setEditMode(false, false);
        // The cast gives null both when no control has the name and when it is of another class,
        // hence the ASSERT_NE after a rig is built.
        selector = dynamic_cast<AM_View_WavetableSelector*>(
            AM_GuiObject::findByName(viewMan->getRootControl(), "Sel"));
    }
    // The view manager was given the bridge's address, so it has to go while the bridge and the
    // engine still live. The order of the fields gives the same result, as members are destroyed
    // in reverse.
    ~WavetableRig() { viewMan.reset(); }

    void read(const std::string& script) {
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
    }
    // Creates the parent folders, then a file of four bytes, as the tests here look at names and
    // not at sound. The stream is a temporary, so the file is closed when the statement ends.
    // Nothing is rescanned here.
    void add(const std::string& name) {
        fs::create_directories((folder / name).parent_path());
        std::ofstream(folder / name) << "RIFF";
    }
    // The record the engine holds.
    WavetableFileRecord record() {
        WavetableFileRecord held;
        const int32_t id = bridge.findParameter("WT", "File")->ParamID;
        // Copies the bytes out, so a record that a test keeps does not change when the selector
        // sends the next one.
        std::memcpy(&held, engine.getParameterValueComplex(id), sizeof held);
        return held;
    }
    std::string path() { return AM_WavetableRecord::pathOf(record()); }
    // A record from the engine's side (a preset load), shown in the selector.
    void receive(const WavetableFileRecord& value) {
        // Both sides are told: the engine, which record() and path() read, and then the selector,
        // whose lines and current path follow what it was given. The record travels through the
        // float pointer of the parameter interface although it is a struct.
        bridge.view_setParameter(bridge.findParameter("WT", "File")->ParamID,
                                 reinterpret_cast<const float*>(&value));
        selector->setParameterValue(0, reinterpret_cast<const float*>(&value));
    }
    // Acts as a click on one of the step buttons; a value of 0 stands for no press and must change
    // nothing.
    void fire(int32_t listener, float value = 1) { selector->listenerValueChanged(listener, &value); }
    // Opens the menu with a press at `at` and flattens its table into titles, leaving it ready for
    // choose(). The items of a submenu follow its title in the same list. The default point lies
    // in the upper half of the selector.
    std::vector<std::string> menu(AM_Point at = {30, 25}) {
        selector->mouseDown(at, 0);
        std::vector<std::string> titles;
        const AM_MenuTable& table = viewMan->getMenuTable();
        // Entries are numbered from 1, so the count itself is the last valid index.
        for (int32_t i = 1; i <= table.getItemCount(); ++i) {
            const AM_MenuEntry* entry = table.getEntry(i);
            std::string title = entry->text != nullptr ? entry->text : "-";
            // The star goes on before the brackets, so a checked submenu would read "[Name *]"; an
            // entry without text, such as a separator, reads "-".
            if ((entry->flags & kMenuChecked) != 0) title += " *";
            if ((entry->flags & kMenuSubMenu) != 0) title = "[" + title + "]";
            titles.push_back(title);
        }
        return titles;
    }
    // Takes the plain title, without the star or brackets that menu() adds. A menu has to be
    // opened first, and the tests make several choices after a single menu() call.
    bool choose(const std::string& title) { return chooseMenuItem(*viewMan, selector, title); }

    // The load progress as the module writes it.
    void progress(float value) {
        // Writes the cell directly, past the engine and the bridge, so the selector is not told
        // and can notice the value only when its timer runs.
        std::memcpy(module->cells[static_cast<std::size_t>(statusCell)].data(), &value, sizeof value);
    }

    // The order of the fields matters: the bridge is built on the engine, and the temporary home,
    // declared first, outlives everything that uses its files.
    TempHome home;
    TestAudioMan engine;
    RecordingBridge bridge;
    RecordingModule* module = nullptr;
    int32_t statusCell = 0;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    fs::path folder;
    AM_View_WavetableSelector* selector = nullptr;
};

WavetableFileRecord fileRecord(const char* path, int32_t location, int32_t kind) {
    // Starting from a fresh record sets the tag and gives the fields that are not passed in their
    // initial values.
    WavetableFileRecord record = AM_WavetableRecord::fresh();
    AM_WavetableRecord::setPath(record, path);
    record.location = location;
    record.kind = kind;
    return record;
}

} // namespace

// The tables in order are x1, x2, y1. A folder step forward from x1 skips x2 and lands on y1, a
// folder step back takes the last table of X, and table steps go one by one and wrap at both ends.
TEST(WavetableSelector, StepsByFolderAndTableWrappingAndSendsAFreshRecordInOneUndoStep) {
    WavetableRig rig({"X/x1.wav", "X/x2.wav", "Y/y1.wav"});
    ASSERT_NE(rig.selector, nullptr);
    rig.receive(fileRecord("X/x1.wav", WavetableFileRecord::kWavetablesFolder, 0));
    // Counted after the record is received, so that only the step itself can account for the one
    // added entry.
    const int32_t undoBefore = rig.viewMan->getUndoHistory().getNumEntries();

    rig.fire(AM_View_WavetableSelector::kNextFolder);
    EXPECT_EQ(rig.path(), "Y/y1.wav");
    const WavetableFileRecord sent = rig.record();
    EXPECT_EQ(sent.location, WavetableFileRecord::kWavetablesFolder);
    EXPECT_EQ(sent.kind, WavetableFileRecord::kFile);
    // The tag is written as a number, so a change to the bytes that are sent fails here even if
    // the constant changes along with them.
    EXPECT_EQ(sent.tag, 0x53464472u);
    EXPECT_EQ(rig.selector->getCurrentPath(), (rig.folder / "Y" / "y1.wav").string());
    EXPECT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), undoBefore + 1) << "one step, closed";
    EXPECT_EQ(rig.viewMan->getUndoHistory().getOpenGroup(), nullptr);

    rig.fire(AM_View_WavetableSelector::kPrevFolder);
    EXPECT_EQ(rig.path(), "X/x2.wav") << "the last table of the folder before";
    rig.fire(AM_View_WavetableSelector::kNextTable);
    EXPECT_EQ(rig.path(), "Y/y1.wav");
    rig.fire(AM_View_WavetableSelector::kNextTable);
    EXPECT_EQ(rig.path(), "X/x1.wav") << "wraps to the first";
    rig.fire(AM_View_WavetableSelector::kPrevTable);
    EXPECT_EQ(rig.path(), "Y/y1.wav") << "wraps to the last";

    // Counted afresh, because the steps since the first count may have added entries of their own.
    const int32_t undoNow = rig.viewMan->getUndoHistory().getNumEntries();
    rig.fire(AM_View_WavetableSelector::kPrevFolder, 0);
    EXPECT_EQ(rig.path(), "Y/y1.wav") << "a value of 0 changes nothing";
    EXPECT_EQ(rig.viewMan->getUndoHistory().getNumEntries(), undoNow) << "and opens no undo step";
}

TEST(WavetableSelector, AStepThatFindsNoFileSendsNothingAndClosesItsUndoStep) {
    WavetableRig rig({});
    ASSERT_NE(rig.selector, nullptr);
    // No record has been received, so the path is whatever the engine starts with; the test asks
    // only that it stays the same.
    const std::string before = rig.path();
    rig.fire(AM_View_WavetableSelector::kNextTable);
    EXPECT_EQ(rig.path(), before);
    EXPECT_EQ(rig.viewMan->getUndoHistory().getOpenGroup(), nullptr) << "closed also without a file";
    // A later gesture starts a step of its own rather than joining a group left open.
    rig.add("late.wav");
    // late.wav was written after the rig's scan, so without this message the step would find no
    // file again.
    rig.selector->receiveMessage(nullptr, AM_PresetListMessage::kContentInstalled, 0, nullptr);
    rig.fire(AM_View_WavetableSelector::kNextTable);
    EXPECT_EQ(rig.path(), "late.wav") << "message 198 rescans";
    EXPECT_EQ(rig.viewMan->getUndoHistory().getOpenGroup(), nullptr);
}

TEST(WavetableSelector, TheTwoLinesFollowTheRecord) {
    WavetableRig rig({"Pads/Glass.wav"});
    ASSERT_NE(rig.selector, nullptr);
    rig.selector->updateDisplayStrings();
    EXPECT_STREQ(rig.selector->getUpperText(), "File Not Found") << "before the first value";
    EXPECT_STREQ(rig.selector->getLowerText(), "Factory");

    struct Case {
        WavetableFileRecord record;
        const char* upper;
        const char* lower;
    };
    // The same path under several locations shows that the location picks the upper line. Gone.wav
    // was never created, so its folder reads "<empty>". A formula is cut to 20 characters,
    // "sin(pi*2*phase)*cos(", and the dots follow even a short one such as "sin(x)".
    const Case cases[] = {
        {fileRecord("sin(x)", 0, WavetableFileRecord::kFormula), "<formula>", "sin(x)..."},
        {fileRecord("sin(pi*2*phase)*cos(phase*3)", 0, WavetableFileRecord::kFormula), "<formula>",
         "sin(pi*2*phase)*cos(..."},
        {fileRecord("", 0, WavetableFileRecord::kNothing), "Click here to", "Browse Wavetables"},
        {fileRecord("Pads/Glass.wav", WavetableFileRecord::kPresetFolder, 0), "Preset Diretcory",
         "Glass.wav"},
        {fileRecord("Pads/Glass.wav", WavetableFileRecord::kEmbedded, 0), "Embedded in Preset", "Glass.wav"},
        {fileRecord("Pads/Glass.wav", WavetableFileRecord::kWavetablesFolder, 0), "Pads", "Glass.wav"},
        {fileRecord("Pads/Gone.wav", WavetableFileRecord::kWavetablesFolder, 0), "<empty>", "Gone.wav"},
        {fileRecord("Pads/Glass.wav", WavetableFileRecord::kNotFound, 0), "File Not Found", "Glass.wav"},
    };
    for (const Case& c : cases) {
        rig.receive(c.record);
        rig.selector->updateDisplayStrings();
        EXPECT_STREQ(rig.selector->getUpperText(), c.upper) << c.record.path;
        EXPECT_STREQ(rig.selector->getLowerText(), c.lower) << c.record.path;
    }
    // A record whose path fills the field without a terminator is read within it.
    WavetableFileRecord full = fileRecord("", WavetableFileRecord::kWavetablesFolder, 0);
    std::memset(full.path, 'n', sizeof full.path);
    rig.receive(full);
    rig.selector->updateDisplayStrings();
    // The path has no slash, so all 512 bytes count as the file name; the line keeps what fits
    // beside its terminator.
    EXPECT_EQ(std::strlen(rig.selector->getLowerText()), AM_View_WavetableSelector::kLineSize - 1);
}

TEST(WavetableSelector, TheMenuNestsTheTreeSendsTheChosenFileAndUnloads) {
    WavetableRig rig({"Basic/Saw.wav", "Basic/Square.WAV", "Vox/Ah.zim", "Top.wav"});
    ASSERT_NE(rig.selector, nullptr);
    rig.receive(fileRecord("Vox/Ah.zim", WavetableFileRecord::kWavetablesFolder, 0));
    // Files come before folders at each level, so Top.wav leads although B sorts before T. The
    // star marks the table of the received record.
    EXPECT_EQ(rig.menu(), (std::vector<std::string>{"Top.wav", "[Basic]", "Saw.wav", "Square.WAV", "[Vox]",
                                                    "Ah.zim *", "-", "Refresh Wavetables",
                                                    "Show in File Manager", "Unload Current"}));
    ASSERT_TRUE(rig.choose("Square.WAV"));
    EXPECT_EQ(rig.path(), "Basic/Square.WAV");
    EXPECT_EQ(rig.record().location, WavetableFileRecord::kWavetablesFolder);

    // A rebuild while the menu is open leaves its items pointing at paths, not at freed nodes.
    rig.menu();
    ASSERT_TRUE(rig.choose("Refresh Wavetables"));
    ASSERT_TRUE(rig.choose("Saw.wav"));
    EXPECT_EQ(rig.path(), "Basic/Saw.wav");

    ASSERT_TRUE(rig.choose("Unload Current"));
    // Unloading is sent as a record too, one that holds nothing and has no location, and the next
    // menu then leaves out its unload item.
    EXPECT_EQ(rig.record().kind, WavetableFileRecord::kNothing);
    EXPECT_EQ(rig.record().location, WavetableFileRecord::kNotFound);
    EXPECT_EQ(rig.menu().back(), "Show in File Manager") << "nothing left to unload";

    // A single folder at the top is skipped down to where the tree branches.
    WavetableRig single({"Only/Inner/a.wav", "Only/Inner/b.wav"});
    // Only and Inner have a single child each, so the list starts with the files of Inner. This
    // rig has received no record, and the unload item is offered all the same.
    EXPECT_EQ(single.menu(), (std::vector<std::string>{"a.wav", "b.wav", "-", "Refresh Wavetables",
                                                       "Show in File Manager", "Unload Current"}));
}

TEST(WavetableSelector, ShowInFileManagerOpensTheTablesFolderAndAFormulaIsEnteredAsText) {
    WavetableRig rig({"Pads/Glass.wav"});
    ASSERT_NE(rig.selector, nullptr);
    rig.receive(fileRecord("Pads/Glass.wav", WavetableFileRecord::kWavetablesFolder, 0));
    // Has to exist before the item is chosen, since it records the arguments which that choice
    // passes on.
    RecordingOpener opener;
    rig.menu();
    ASSERT_TRUE(rig.choose("Show in File Manager"));
    const auto arguments = opener.arguments();
    ASSERT_TRUE(arguments.has_value());
    // The single argument is the folder of the current table, neither the table itself nor the top
    // folder.
    EXPECT_EQ(*arguments, std::vector<std::string>{(rig.folder / "Pads").string()});

    // The formula entry ends as message 67: sent unless cancelled.
    rig.selector->receiveMessage(nullptr, kMessageTextInputClosed, 1, nullptr);
    EXPECT_EQ(rig.path(), "Pads/Glass.wav") << "cancelled";
    // The same message with 0 instead of 1 accepts the entry. No text was typed, so the formula
    // sent is the one the entry starts with.
    rig.selector->receiveMessage(nullptr, kMessageTextInputClosed, 0, nullptr);
    EXPECT_EQ(rig.path(), AM_View_WavetableSelector::kFirstFormula);
    EXPECT_EQ(rig.record().kind, WavetableFileRecord::kFormula);
}

TEST(WavetableSelector, ARelativePathTooLongForTheRecordIsRefusedWithALogLine) {
    WavetableRig rig({"a.wav"});
    ASSERT_NE(rig.selector, nullptr);
    rig.receive(fileRecord("a.wav", WavetableFileRecord::kWavetablesFolder, 0));
    LogCapture log;
    // The path has 300 + 1 + 250 + 4 = 555 bytes, more than the 512 of the record's field. No such
    // file is created, as the length alone decides.
    rig.selector->selectFile(std::string(300, 'd') + "/" + std::string(250, 'f') + ".wav");
    EXPECT_EQ(rig.path(), "a.wav") << "never cut to another file's name";
    EXPECT_TRUE(log.contains("refused"));
}

TEST(WavetableSelector, TheLoadProgressReachingOneShowsTheRecordAgain) {
    WavetableRig rig({"a.wav", "b.wav"});
    ASSERT_NE(rig.selector, nullptr);
    rig.receive(fileRecord("a.wav", WavetableFileRecord::kWavetablesFolder, 0));
    // The module changes its record without telling the editor, then reports its load.
    const WavetableFileRecord loaded = fileRecord("b.wav", WavetableFileRecord::kWavetablesFolder, 0);
    // Set on the engine and not through receive(), so the selector goes on showing a.wav until
    // something makes it read the record again.
    rig.engine.setParameterValueComplex(rig.bridge.findParameter("WT", "File")->ParamID, &loaded,
                                        sizeof loaded);
    rig.progress(0.5f);
    // A tick at 0.5 must leave the display alone; this shows that the value reaching 1, and not
    // the timer as such, brings the new record in.
    rig.selector->timer();
    EXPECT_EQ(rig.selector->getCurrentPath(), (rig.folder / "a.wav").string()) << "still loading";
    rig.progress(1.0f);
    rig.selector->timer();
    EXPECT_EQ(rig.selector->getCurrentPath(), (rig.folder / "b.wav").string());
}

TEST(WavetableSelectorPaint, AFileAFormulaAndNothingLoadedMatchTheirReferenceImagesAtScalesOneAndTwo) {
    for (const float scale : {1.0f, 2.0f}) {
        WavetableRig rig({"Pads/Glass Harmonics Long Name.wav"});
        ASSERT_NE(rig.selector, nullptr);
        AM_Colour fill(nullptr, "Background", 0x1E2229FFu), border(nullptr, "Border", 0x59606EFFu),
            ink(nullptr, "Text", 0xE8D9B0FFu);
        rig.selector->setColour(&fill, 0);
        rig.selector->setColour(&border, 1);
        rig.selector->setColour(&ink, 2);
        rig.selector->setFontSize(10);
        // Three selectors of 30 stand at y = 4, 40 and 76 and end at 106, which leaves a margin of
        // 4; across, 4 + 120 + 4 gives 128.
        constexpr int32_t kWidth = 128, kHeight = 110;
        AM_AGG_Context context(static_cast<int32_t>(scale) * kWidth, static_cast<int32_t>(scale) * kHeight);
        // The bitmap grows with the scale while all coordinates below stay unscaled, so one layout
        // serves both images.
        context.setScale(scale, 0, 0);
        const AM_Rect all{0, 0, kWidth, kHeight};
        context.setPaintColourRGBA(0x101010FFu);
        context.fillRect(&all);
        // moveBy takes a distance, so the current position is subtracted: from (20, 20) to (4, 4)
        // is a move of -16 each way.
        rig.selector->moveBy(4 - rig.selector->getBounds().x, 4 - rig.selector->getBounds().y, false, false);
        const WavetableFileRecord shown[] = {
            fileRecord("Pads/Glass Harmonics Long Name.wav", WavetableFileRecord::kWavetablesFolder, 0),
            fileRecord("sin(pi*2*phase)*cos(phase*3)", 0, WavetableFileRecord::kFormula),
            fileRecord("", 0, WavetableFileRecord::kNothing)};
        for (const WavetableFileRecord& record : shown) {
            rig.receive(record);
            // One selector is painted three times into the same image, moved down by its height of
            // 30 and a gap of 6 after each. updateDisplayStrings is not called here, so drawing
            // has to bring the lines up to date.
            rig.selector->draw(&context);
            rig.selector->moveBy(0, 36, false, false);
        }
        // The colours are declared after the rig and so are destroyed before it; emptying the
        // slots first leaves the selector without pointers to them.
        for (int32_t slot = 0; slot < 3; ++slot)
            rig.selector->setColour(nullptr, slot);
        expectMatchesGoldenImage(scale == 2 ? "WavetableSelectorScale2.png" : "WavetableSelector.png",
                                 toPng(context));
    }
}

// The switch to the two-level menus lasts for the rest of the process: a process of its own keeps it from
// the other tests, in any order.
TEST(WavetableSelector, ALargeCollectionSwitchesEverySelectorToFolderAndFileListsForGood) {
    expectInFreshProcess([] {
        std::vector<std::string> files;
        // The loop includes the limit itself, which makes one folder more than kLargeFolderCount.
        // Counting from 1000 keeps the numbers equally wide, so that the order by name is also the
        // order by number.
        for (int32_t folder = 0; folder <= AM_WaveTableLibrary::kLargeFolderCount; ++folder)
            files.push_back("F" + std::to_string(1000 + folder) + "/t.wav");
        WavetableRig rig(files);
        ASSERT_NE(rig.selector, nullptr);
        EXPECT_TRUE(AM_WaveTableLibrary::isLargeCollection());
        rig.receive(fileRecord("F1001/t.wav", WavetableFileRecord::kWavetablesFolder, 0));
        const std::vector<std::string> folders = rig.menu({30, 22});
        // One entry for the top folder, one for each folder (each holds one file, so files.size()
        // counts them) and four to end the menu, as many as the separator and three commands of
        // the nested menu.
        ASSERT_EQ(folders.size(), 1 + files.size() + 4u) << "the upper half lists the folders, flat";
        EXPECT_EQ(folders[0], "Wavetables") << "the top folder's own tables can be browsed too";
        EXPECT_EQ(folders[1], "F1000");
        EXPECT_EQ(folders[2], "F1001 *");
        ASSERT_TRUE(rig.choose("F1005"));
        // The browsed folder is the selector's own state, apart from the record: it decides what
        // the lower half lists, and choosing a file there ends it.
        EXPECT_TRUE(rig.selector->isBrowsingFolder());
        EXPECT_EQ(rig.path(), "F1001/t.wav") << "picking a folder sends nothing";
        EXPECT_EQ(rig.menu({30, 45}).front(), "t.wav") << "the lower half lists the browsed folder's files";
        ASSERT_TRUE(rig.choose("t.wav"));
        EXPECT_EQ(rig.path(), "F1005/t.wav");
        EXPECT_FALSE(rig.selector->isBrowsingFolder());

        // A refresh that finds a small collection keeps the lists, for every selector of the process.
        WavetableRig small({"A/a.wav", "B/b.wav"});
        EXPECT_TRUE(AM_WaveTableLibrary::isLargeCollection());
        const std::vector<std::string> smallFolders = small.menu({30, 22});
        // Stops the test before the entries are indexed if the menu is shorter than expected.
        ASSERT_GE(smallFolders.size(), 3u);
        EXPECT_EQ(smallFolders[1], "A");
        EXPECT_EQ(smallFolders[2], "B");
    });
}
