// The status panel over a small rig: its four views and their countdowns with a hand-driven tick and
// clock, what it draws, its setup lines and the text of the initial state.
#include "AM_View/panels/AM_View_InfoDisplay.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_Files/archive/AM_FileArchiveProgress.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "presets/files/AM_MetaParser.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "support/ControlRig.h"
#include "support/TempFolder.h"

namespace {

using View = AM_View_InfoDisplay::View;

// Time reaches the panel by two separate roads: tick() runs its countdowns, and `seconds` is the
// clock it reads. A test can therefore advance one while the other stands still. Records and names
// go in through receiveMessage(), and paint() gives back what the panel drew.
struct InfoDisplayRig {
    InfoDisplayRig() {
        display = static_cast<AM_View_InfoDisplay*>(AM_View_InfoDisplay::create(&rig.host, &bounds));
        rig.root->addChildControl(display, 0xFFFFFFFFu, false);
        display->setEditFlags(0);
        // The clock lambda captures `this`, so a rig has to stay where it was built; a copied or
        // moved one would leave the panel reading the old object's `seconds`.
        display->setClock([this] { return seconds; });
    }
    void tick(int count = 1) {
        for (int i = 0; i < count; ++i)
            display->timer();
    }
    // The message carries only the kind, so the host's record has to be filled before it is sent.
    // `kind` indexes the host's array unchecked: tests of kinds out of range send the message
    // themselves. snprintf copies the texts, so a temporary string may be passed.
    void publish(int32_t kind, const char* title, const char* text) {
        AM_ViewInfoRecord& record = rig.host.info[kind];
        std::snprintf(record.title, sizeof record.title, "%s", title);
        std::snprintf(record.text, sizeof record.text, "%s", text);
        display->receiveMessage(nullptr, kMessageInfoRecord, kind, nullptr);
    }
    // The message data is an untyped, non-const pointer, hence the cast. Tests pass string
    // literals, so the receiver must not write through it.
    void presetName(const char* name) {
        display->receiveMessage(nullptr, AM_PresetListMessage::kCurrentPresetName, 0,
                                const_cast<char*>(name));
    }
    // The texts are read only after draw() and belong to that one painting; earlier ones do not
    // add up. The 220 by 40 surface is larger than the panel's 200 by 24, so the panel's edges lie
    // inside it.
    std::vector<std::string> paint() {
        AM_AGG_Context context(220, 40);
        display->draw(&context);
        return display->getDrawnTexts();
    }

    ControlRig rig;
    AM_Rect bounds{0, 0, 200, 24};
    AM_View_InfoDisplay* display = nullptr;
    double seconds = 100;
};

// The editor side of the list "Presets": the preset files it was asked to load.
class LoadRecordingOwner : public AM_PresetListOwner {
public:
    void requestInterfaceUpdate() override {}
    // Reports success for any file, so the list carries on as after a real load. Only the file
    // name is kept, which lets tests compare without the temporary folder's path.
    bool loadPresetIntoEngine(const std::filesystem::path& file, std::string&) override {
        loaded.push_back(file.filename().string());
        return true;
    }
    std::vector<std::string> loaded;
};

// The list "Presets" over a folder of its own with two presets and `more` numbered ones, showing that folder.
struct DropListRig {
    // Writes the files before the list shows the folder, so the two named presets and the numbered
    // ones are there to be found. The folder "outside" is never adopted by the list; it serves as
    // the source of dragged files.
    explicit DropListRig(InfoDisplayRig& r, std::size_t more = 0) {
        std::filesystem::create_directories(folder / "Local");
        std::filesystem::create_directories(folder / "outside");
        folder.write("Local/Tape.h2p", "#cm=main\n");
        folder.write("Local/Spring.h2p", "#cm=main\n");
        for (std::size_t i = 0; i < more; ++i)
            folder.write("Local/P" + std::to_string(i) + ".h2p", "#cm=main\n");
        // Has the name of a preset in Local but one line more, so that the bytes tell which of the
        // two files ended up where.
        folder.write("outside/Tape.h2p", "#cm=main\nCcOp=1\n");
        folder.write("outside/Dub.h2p", "#cm=main\n");
        auto owned =
            std::make_unique<ModulePresetList>(&owner, "Wendelgram", "Presets", "P", PresetListKind::plugin);
        // Taken before the list moves into the bridge, because `owned` is null from then on.
        list = owned.get();
        list->createRootFolder();
        PresetFolder* local =
            list->getRootFolder()->adoptChild(std::make_unique<PresetFSFolder>("Local", folder / "Local"));
        list->showFolder(local, false);
        r.rig.bridge.adoptModulePresetList(std::move(owned));
        bridge = &r.rig.bridge;
    }
    // The list goes before its owner.
    ~DropListRig() { bridge->clearPresetLists(); }
    // Describes a drag as one clipboard item with all its paths, then asks the panel. The item and
    // the modifiers stay in `core`, where a following drop() finds them.
    AM_DragDrop::DropAction over(InfoDisplayRig& r, std::vector<std::filesystem::path> paths,
                                 int32_t modifiers, AM_Clipboard::Type kind = 3) {
        // One rig plays several drags in a row, so each begins from a reset core instead of adding
        // its item to the previous drag's.
        core.reset();
        core.getClipboard().items.push_back(std::make_unique<AM_Clipboard::Item>(kind, std::move(paths)));
        core.modifiers = modifiers;
        AM_DragDrop::Session session(core);
        return r.display->dragOver(session);
    }
    // Opens a new session on the core that over() filled and resets nothing, so over() has to come
    // first and its paths and modifiers decide what is dropped.
    bool drop(InfoDisplayRig& r) {
        AM_DragDrop::Session session(core);
        return r.display->drop(session);
    }

    TempFolder folder{"info-drop"};
    LoadRecordingOwner owner;
    ModulePresetList* list = nullptr;
    // Kept for the destructor, which clears the lists while `owner` still exists, since members go
    // only after the destructor's body. The bridge belongs to the InfoDisplayRig, which must
    // therefore be declared before this rig.
    AM_View_Interface* bridge = nullptr;
    AM_DragDrop::SessionCore core;
};

// Compares whole texts, not parts: "42" is not found in a drawn "42 %".
bool contains(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& drawn : texts)
        if (drawn == text) return true;
    return false;
}

} // namespace

TEST(InfoDisplay, ARecordShowsForItsTicksAndAPresetNameHoldsParameterRecordsBack) {
    InfoDisplayRig r;
    // Lets a full hold time pass, so that no hold can keep the first parameter record back.
    r.tick(AM_View_InfoDisplay::kHoldTicks);
    EXPECT_EQ(r.display->getView(), View::idle);
    r.publish(0, "Feedback", "42 %");
    EXPECT_EQ(r.display->getView(), View::infoRecord);
    EXPECT_EQ(r.display->getCurrentInfoKind(), 0);
    // Checks both sides of the limit: after kInfoTicks - 1 ticks the record still shows, and one
    // more tick ends it.
    r.tick(AM_View_InfoDisplay::kInfoTicks - 1);
    EXPECT_EQ(r.display->getView(), View::infoRecord);
    r.tick();
    EXPECT_EQ(r.display->getView(), View::idle);

    r.presetName("Tape Echo");
    EXPECT_EQ(r.display->getPresetName(), "Tape Echo");
    // Publishes before each tick, so the last refused record arrives when one tick of the hold is
    // left, and the loop ends just as the hold runs out.
    for (int i = 0; i < AM_View_InfoDisplay::kHoldTicks; ++i) {
        r.publish(0, "Feedback", "43 %");
        EXPECT_EQ(r.display->getView(), View::idle) << "tick " << i << ": the new name stays in view";
        r.tick();
    }
    r.publish(1, "Bounds", "x/y 1/2 w/h 3x4");
    EXPECT_EQ(r.display->getView(), View::infoRecord) << "edit records are never held back";
    r.presetName("Tape Echo");
    r.tick(AM_View_InfoDisplay::kHoldTicks);
    r.publish(0, "Feedback", "44 %");
    EXPECT_EQ(r.display->getView(), View::infoRecord);
    // The view alone could still be that of the edit record of kind 1; kind 0 proves that the new
    // parameter record took its place.
    EXPECT_EQ(r.display->getCurrentInfoKind(), 0);
}

TEST(InfoDisplay, KindsOutsideTheMaskOrItsBitsAreIgnored) {
    InfoDisplayRig r;
    r.tick(AM_View_InfoDisplay::kHoldTicks);
    // The mask has one bit for each kind. "1" sets bit 0 alone, so kind 1 is refused while kind 0
    // still shows at the end of the test.
    r.display->setProperty("infodisplaytype", 0, "1");
    r.publish(1, "Bounds", "x");
    EXPECT_EQ(r.display->getView(), View::idle) << "infodisplaytype 1 shows parameter records only";
    // A 32-bit mask has no bit for these kinds, and shifting by them is undefined. Where the
    // processor takes the count modulo 32, kind 32 would even hit bit 0, which is set here. They
    // are sent directly because publish() would index the host's records with them.
    for (const int32_t kind : {-1, 32, 40, 1 << 20}) {
        r.display->receiveMessage(nullptr, kMessageInfoRecord, kind, nullptr);
        EXPECT_EQ(r.display->getView(), View::idle) << kind;
    }
    r.publish(0, "Mix", "50 %");
    EXPECT_EQ(r.display->getView(), View::infoRecord);
}

TEST(InfoDisplay, ShortValuesDrawLargeAndTheHiddenPresetNamesShowTheProductTexts) {
    InfoDisplayRig r;
    r.tick(AM_View_InfoDisplay::kHoldTicks);
    // The limit lies between 13 and 14 characters. isValueLarge() is asked after painting each
    // time, so it speaks of the value just drawn.
    r.publish(0, "Time", std::string(13, '1').c_str());
    EXPECT_TRUE(contains(r.paint(), std::string(13, '1')));
    EXPECT_TRUE(r.display->isValueLarge());
    r.publish(0, "Time", std::string(14, '1').c_str());
    EXPECT_TRUE(contains(r.paint(), std::string(14, '1')));
    EXPECT_FALSE(r.display->isValueLarge());

    // Each name arrives while something else was in view and has to bring back the idle panel,
    // whose two product texts are then the only ones drawn.
    for (const char* hidden : {"-- INIT --", "initialize", ""}) {
        r.presetName(hidden);
        const std::vector<std::string> texts = r.paint();
        if (*hidden != '\0') {
            EXPECT_FALSE(contains(texts, hidden)) << hidden;
        }
        EXPECT_EQ(texts.size(), 2u) << "the two product texts";
    }
    r.presetName("Dub Spring");
    // Comparing the whole vector also shows that the product texts are gone as soon as there is a
    // name to show.
    EXPECT_EQ(r.paint(), std::vector<std::string>{"Dub Spring"});
}

TEST(InfoDisplay, ProgressShowsItsItemsAndBarAndGoesSixSecondsAfterFinishing) {
    InfoDisplayRig r;
    auto shared = AM_FileArchive::makeSharedProgress();
    // The message data is untyped and is read as a pointer to exactly this shared_ptr type, so a
    // variable of that type is passed whatever makeSharedProgress() returns.
    std::shared_ptr<AM_FileArchive::Progress> progress = shared;
    shared->setMessage("Installing");
    shared->setItemCount(1);
    r.display->receiveMessage(nullptr, kMessageProgress, 0, &progress);
    EXPECT_EQ(r.display->getView(), View::progress);
    // A single item gets no counter, and the percentage is padded to three places, so 0 becomes "
    // 0%".
    EXPECT_EQ(r.paint(), (std::vector<std::string>{"Installing", "  0%"}));

    // No second message is sent: the panel reads the shared object again. Item 2 of 5 puts "2/5:"
    // before the message, and 37.4 is drawn as " 37%".
    shared->setItemCount(5);
    shared->setCurrentItem(2);
    shared->setProgress(37.4f);
    r.tick();
    EXPECT_EQ(r.paint(), (std::vector<std::string>{"2/5:Installing", " 37%"}));

    // The tick at 100 seconds lets the panel notice the end. At 105.9 the progress is still in
    // view, and at 106.1 the six seconds are over and the next tick removes it.
    shared->setFinished();
    r.tick();
    r.seconds += 5.9;
    r.tick();
    EXPECT_EQ(r.display->getView(), View::progress);
    r.seconds += 0.2;
    r.tick();
    // Asks only that the progress is gone and leaves open which view follows.
    EXPECT_NE(r.display->getView(), View::progress);
}

TEST(InfoDisplay, AnIdlePanelRepaintsNothing) {
    InfoDisplayRig r;
    // The first 200 ticks let the countdowns started by construction run out; their repaints are
    // in `before` and do not count.
    r.tick(200);
    const int32_t before = r.display->getRedrawCount();
    r.tick(200);
    EXPECT_EQ(r.display->getRedrawCount(), before);
}

TEST(InfoDisplay, SetupLinesReadBackUnchanged) {
    InfoDisplayRig r;
    // The mask is hexadecimal: "1F" is 31, the bits of kinds 0 to 4.
    r.display->setProperty("infodisplaytype", 0, "1F");
    r.display->setProperty("channel", 0, "YES");
    r.display->setProperty("bigFontScale", 0, "2.5");
    char* text = nullptr;
    std::size_t size = 0;
    // The stream's buffer and size are final only after fclose(), so the string is built after it.
    // The buffer is malloc'd by the stream and freed here.
    std::FILE* file = open_memstream(&text, &size);
    r.display->outputProperties(file);
    std::fclose(file);
    const std::string lines(text, size);
    std::free(text);
    const std::string name = r.display->getName();
    EXPECT_NE(lines.find("\nPROPERTY control='" + name + "' name='infodisplaytype' id='0' value='1F'"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("name='channel' id='0' value='YES'"), std::string::npos) << lines;
    // The scale is written with two decimals, so "2.5" comes back as "2.50".
    EXPECT_NE(lines.find("name='bigFontScale' id='0' value='2.50'"), std::string::npos) << lines;

    InfoDisplayRig second;
    std::size_t at = 0;
    // Steps from one "name='" to the next. The name starts 6 characters on and ends at the next
    // quote; 7 is the length of "value='". In "name='channel' id='0' value='YES'" this yields
    // channel and YES. It relies on a value following each name.
    while ((at = lines.find("name='", at)) != std::string::npos) {
        const std::size_t nameEnd = lines.find('\'', at + 6);
        const std::size_t value = lines.find("value='", nameEnd) + 7;
        second.display->setProperty(lines.substr(at + 6, nameEnd - at - 6).c_str(), 0,
                                    lines.substr(value, lines.find('\'', value) - value).c_str());
        at = value;
    }
    EXPECT_EQ(second.display->getInfoKindMask(), 0x1Fu);
    EXPECT_TRUE(second.display->isChannelMenuOn());
}

TEST(InfoDisplay, TheInitialStatesAuthorCanNeitherEndItsQuotesNorTheHeader) {
    EXPECT_EQ(AM_View_InfoDisplay::buildInitPatchText(""), "\n#cm=main\nCcOp=100.00\n \n");
    EXPECT_EQ(AM_View_InfoDisplay::buildInitPatchText("Bus 1"),
              "\n/*@meta\nAuthor:\n'Bus 1'\n*/\n#cm=main\nCcOp=100.00\n \n");
    // Each name holds one thing that could break the text: the quote that ends the author, the end
    // of the comment, a line break and the escape character.
    for (const char* name : {"it's 'mine'", "a */ b", "two\nlines", "back\\slash"}) {
        const std::string patch = AM_View_InfoDisplay::buildInitPatchText(name);
        // Drops the leading line break, so that the text handed to the parser begins with the
        // header itself.
        const std::string header = patch.substr(1);
        EXPECT_EQ(header.find("*/"), header.find("\n*/\n") + 1) << patch;
        EXPECT_NE(patch.find("\n#cm=main\nCcOp=100.00\n \n"), std::string::npos);
        AM_Presets::PresetMeta meta;
        AM_Parser::MetaDelegate delegate(meta);
        ASSERT_TRUE(AM_Parser::parseMetaData(header.data(), header.size(), delegate)) << patch;
        std::string expected = name;
        // The parser gives a line break back as "\r\n". Replacing one is enough because no name
        // here has more.
        if (const std::size_t at = expected.find('\n'); at != std::string::npos)
            expected.replace(at, 1, "\r\n");
        EXPECT_EQ(meta.author, expected) << patch;
    }
}

TEST(InfoDisplay, OnePresetFileLoadsAndWithCtrlIsCopiedUnderAFreeNameFirst) {
    InfoDisplayRig r;
    DropListRig d(r);
    const auto outside = d.folder / "outside";
    AM_DragDrop::DropAction answer = d.over(r, {outside / "Dub.h2p"}, 0);
    EXPECT_EQ(answer.actionText, "Load Preset");
    EXPECT_EQ(answer.operation, 1);
    EXPECT_TRUE(d.drop(r));
    EXPECT_EQ(d.owner.loaded, std::vector<std::string>{"Dub.h2p"});

    answer = d.over(r, {outside / "Tape.h2p"}, AM_DragDrop::kModifierCtrl);
    EXPECT_EQ(answer.actionText, "Load & Copy to %1");
    // The folder travels apart from the text, which keeps its %1. The literal stands for \Local,
    // with a single backslash.
    EXPECT_EQ(answer.insertText, "\\Local");
    EXPECT_EQ(answer.operation, 4);
    EXPECT_TRUE(d.drop(r));
    EXPECT_EQ(readFileBytes(d.folder / "Local/Tape.h2p"), "#cm=main\n") << "a taken name is never replaced";
    EXPECT_EQ(readFileBytes(d.folder / "Local/Tape 2.h2p"), "#cm=main\nCcOp=1\n");
    // The copy is loaded, not the dragged file: its name is the free one found for it.
    EXPECT_EQ(d.owner.loaded.back(), "Tape 2.h2p");

    // Two presets at once are refused just like none, and a drop after such an answer reports that
    // nothing was done.
    for (const auto& refused : {std::vector<std::filesystem::path>{outside / "Dub.h2p", outside / "Tape.h2p"},
                                std::vector<std::filesystem::path>{}}) {
        answer = d.over(r, refused, 0);
        EXPECT_EQ(answer.actionText, "Not Allowed");
        EXPECT_EQ(answer.operation, 0);
        EXPECT_FALSE(d.drop(r));
    }
    answer = d.over(r, {outside / "Dub.h2p"}, 0, 6);
    EXPECT_EQ(answer.operation, 0) << "a tuning file is no preset";
}

TEST(InfoDisplay, ThePopupListsThePresetsAndLoadsOnlyARememberedPath) {
    InfoDisplayRig r;
    DropListRig d(r);
    r.display->mouseDown({10, 10}, 0);
    ASSERT_EQ(r.display->getPopupPaths().size(), 2u);
    AM_MenuEntry chosen;
    // The command sits in the low 16 bits and the part of the popup above them.
    chosen.value = AM_View_InfoDisplay::kCommandPopup | (AM_View_InfoDisplay::kPopupPreset << 16);
    // userData holds an index, not an address. Only 0 and 1 are valid with two remembered paths,
    // so 5 is out of range.
    chosen.userData = reinterpret_cast<void*>(static_cast<intptr_t>(5));
    r.display->performMenuCommand(0, 0, 0, &chosen);
    EXPECT_TRUE(d.owner.loaded.empty()) << "an index beyond the remembered paths loads nothing";
    r.display->mouseDown({10, 10}, 0);
    // The expected name is read before the command runs, as the paths need not outlast it. Taking
    // it from the popup also leaves the order of the presets open.
    const std::string second = std::filesystem::path(r.display->getPopupPaths()[1]).filename().string();
    chosen.userData = reinterpret_cast<void*>(static_cast<intptr_t>(1));
    r.display->performMenuCommand(0, 0, 0, &chosen);
    EXPECT_EQ(d.owner.loaded, std::vector<std::string>{second});
    r.display->performMenuCommand(0, 0, 0, nullptr);
    EXPECT_TRUE(r.display->getPopupPaths().empty()) << "nothing chosen forgets the paths";
}

// The menu table holds 8,191 items: the presets, a disabled "…" when they do not all fit, the separator and
// "init" fill it to the last entry and never past it.
TEST(InfoDisplay, ALongPresetListFillsThePopupToTheMenuTablesLastItem) {
    const auto room = static_cast<std::size_t>(AM_View_InfoDisplay::kMaxPopupPresets);
    // The two further items are the separator and "init". With 8,191 usable items, `room` is
    // 8,189.
    EXPECT_EQ(room + 2, static_cast<std::size_t>(AM_MenuTable::kMaxItems - 1));
    InfoDisplayRig r;
    // 8,188 numbered presets and the two named ones make 8,190, one above `room`. The popup then
    // takes 8,188 presets, the "…", the separator and "init", which is 8,191 again.
    DropListRig d(r, room - 1); // with the two named presets, one more than fits
    ASSERT_EQ(d.list->getPresets().size(), room + 1);
    r.display->mouseDown({10, 10}, 0);
    EXPECT_EQ(r.display->getPopupPaths().size(), room - 1) << "one entry gives way to the \xE2\x80\xA6";
}
