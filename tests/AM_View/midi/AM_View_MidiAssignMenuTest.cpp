// The MIDI-assign table over a real engine and its "Preferences" receiver, with the product's
// MIDI-assign file on disk: the names its cells show (14-bit pairs, values an old file may hold), channel
// drags and the one change message of a release, the pending row's parameter, the offered modes, deleting
// rows (the right entry goes at once, the file and a second editor follow) and the module order.
#include "AM_View/midi/AM_View_MidiAssignMenu.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"
#include "AudioModulesFrame/prefs/AM_PreferencesAudio.h"
#include "support/LogCapture.h"
#include "support/PreferencesRig.h"

namespace {

// A context that records the texts drawn.
class MidiTableTextContext final : public AM_AGG_Context {
public:
    MidiTableTextContext() : AM_AGG_Context(900, 600) {}
    // The text is noted before the base class draws it, so painting goes on as usual.
    void drawText(const char* text, const AM_Rect* rect, int32_t alignment, bool centre) override {
        texts.emplace_back(text);
        AM_AGG_Context::drawText(text, rect, alignment, centre);
    }
    // Compares whole texts: a cell showing "07+39" does not count as "07".
    bool drew(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::vector<std::string> texts;
};

// One editor of the product with the table "MidiAssignMenu" and the engine's preferences attached, over a
// MIDI-assign file holding `lines`.
struct MidiTableRig {
    // Brings file, engine and table to the same content. The file is written before the
    // preferences are attached, the engine's map is read again from it, and only then is the table
    // made and told to load.
    explicit MidiTableRig(PreferencesSupport& support, const std::vector<std::string>& lines = {})
        : editor(support.identity) {
        write(support, lines);
        EXPECT_TRUE(editor.engine.attachPreferencesOf(support.identity));
        // The engine reads its copy of the file as its first instance starts; the preferences of a product
        // outlive a test.
        MidiAssignMap& engineMap = editor.engine.getAudioPreferences()->getMidiAssignMap();
        // Without the clear, entries left in the map by an earlier test would stand beside those
        // of this file.
        engineMap.clear();
        MidiAssignMap::readMidiAssignFile(support.folder.path / "com.zivo.Wendelgram.midiassign.txt",
                                          engineMap, &editor.engine);
        editor.read("CONTROL type='MidiAssignMenu' name='MidiAssignMenu' bounds='10 10 430 12' "
                    "parent='editRootControl'\n");
        editor.viewMan->getRootControl()->setEditMode(false, false);
        table = dynamic_cast<AM_View_MidiAssignMenu*>(
            AM_GuiObject::findByName(editor.viewMan->getRootControl(), "MidiAssignMenu"));
        table->setVisible(true, kAllLayers, false);
        // Hands the table the change message with the present counter, so it takes up the file's
        // rows now; tests check the row count right after construction.
        table->receiveCom("MIDI_ASSIGN_MAP_CHANGED", std::to_string(MidiAssignMap::changeCounter()).c_str());
        // Drops what the set-up sent, so tests count just the messages they cause.
        editor.engine.sent.clear();
    }
    // Opening the stream empties an existing file, so no lines means an empty file. The stream
    // closes on return, which puts the full text on disk before anyone reads it.
    static void write(PreferencesSupport& support, const std::vector<std::string>& lines) {
        std::ofstream file(support.folder.path / "com.zivo.Wendelgram.midiassign.txt");
        for (const std::string& line : lines)
            file << line << "\n";
    }
    // Builds one line of the file: line(1, 7, "Cont") gives "1:7=Knobs:Cont, normal, 0,
    // Continuous7bit, No".
    static std::string line(int32_t channel, int32_t controller, const char* parameter,
                            const char* mode = "normal", const char* type = "Continuous7bit") {
        return std::to_string(channel) + ":" + std::to_string(controller) + "=Knobs:" + parameter + ", " +
               mode + ", 0, " + type + ", No";
    }
    // This is the editor's own map, not the engine's. A change made in the table shows here before
    // deliverToEngine has passed it on.
    MidiAssignMap& copy() { return editor.viewMan->getPreferencesView()->getMidiAssignMap(); }
    std::vector<int32_t> controllers() {
        std::vector<int32_t> list;
        // Held for the whole loop, so the count and the entries read belong to the same content.
        const std::lock_guard<std::mutex> guard(copy().lock());
        for (int32_t i = 0; i < copy().getCount(); ++i)
            list.push_back(copy().at(i).controller);
        return list;
    }
    // The messages the editor sent to the engine, without the addressee.
    std::vector<std::string> sent() const {
        std::vector<std::string> list;
        for (const std::string& text : editor.engine.sent) {
            // Cuts up to and including the two characters "\#", so "\@Preferences\#NAME\+data"
            // becomes "NAME\+data". A text without the mark is kept whole.
            const auto mark = text.find("\\#");
            list.push_back(mark == std::string::npos ? text : text.substr(mark + 2));
        }
        return list;
    }
    // A point in the middle of the column and 2 pixels below the row's top edge. Lines count from
    // 0 beneath the header; the number just past the last entry hits the pending row.
    AM_Point cell(int32_t column, int32_t line) const {
        const auto& c = *table->getColumns()[static_cast<std::size_t>(column)];
        return {table->getBounds().x + c.getX() + c.getWidth() / 2,
                table->getBounds().y + table->getHeaderOffsetY() +
                    static_cast<float>(line) * table->getRowPitch() + 2};
    }
    // Hands the messages the editor sent since the last call to the engine's own "Preferences" receiver
    // (the test engine only journals what its InterCom delivers there); the engine's answer reaches the
    // editor at the next tick.
    void deliverToEngine() {
        // The index lives on between calls, so no message reaches the engine twice. Messages
        // skipped below count as delivered too.
        for (; delivered < editor.engine.sent.size(); ++delivered) {
            const std::string& text = editor.engine.sent[delivered];
            const auto message = text.find("\\#");
            const auto data = text.find("\\+");
            if (text.rfind("\\@Preferences", 0) != 0 || message == std::string::npos ||
                data == std::string::npos)
                continue;
            // The qualified name avoids the virtual call, which would end in the test engine's
            // journal. Both marks are two characters long: in
            // "\@Preferences\#ADD_MIDI_ASSIGN\+..." they stand at 13 and 30, so the name is the 15
            // characters from 15 on and the data starts at 32.
            editor.engine.AM_AudioMan::receivePreferencesCom(
                text.substr(message + 2, data - message - 2).c_str(), text.substr(data + 2).c_str());
        }
    }
    // Delivers first, so clearing loses nothing for the engine. The index has to return to 0
    // together with the emptied journal, or the next messages would be passed over.
    void clearSent() {
        deliverToEngine();
        editor.engine.sent.clear();
        delivered = 0;
    }
    void press(AM_Point p) { editor.viewMan->handleMouseDown(p, 0); }
    void drag(AM_Point p) { editor.viewMan->handleMouseDrag(p); }
    void release(AM_Point p) { editor.viewMan->handleMouseUp(p); }
    // Picks an item by its exact text from the menu that a press has opened and hands it straight
    // to the table, without a click in the menu. Entries count from 1 and may have no text; an
    // item that is not found fails the test.
    void choose(const char* text) {
        const AM_MenuTable& menu = editor.viewMan->getMenuTable();
        for (int32_t i = 1; i <= menu.getItemCount(); ++i) {
            const AM_MenuEntry* entry = menu.getEntry(i);
            if (entry->text != nullptr && std::string(entry->text) == text) {
                table->performMenuCommand(0, 0, 0, entry);
                return;
            }
        }
        ADD_FAILURE() << "no item " << text;
    }
    std::vector<std::string> menuTexts() const {
        std::vector<std::string> texts;
        const AM_MenuTable& menu = editor.viewMan->getMenuTable();
        for (int32_t i = 1; i <= menu.getItemCount(); ++i)
            if (menu.getEntry(i)->text != nullptr) texts.emplace_back(menu.getEntry(i)->text);
        return texts;
    }

    EditorRig editor;
    AM_View_MidiAssignMenu* table = nullptr;
    // How many messages of editor.engine.sent the engine has been given; it is valid only as long
    // as that journal is cleared through clearSent.
    std::size_t delivered = 0;
};

} // namespace

TEST(MidiAssignMenu, CellsShowFourteenBitPairsAndAQuestionMarkForValuesOutsideTheNames) {
    PreferencesSupport support;
    MidiTableRig rig(support);
    rig.copy().clear();
    const ParamInfo* cutoff = rig.editor.parameter("Cont");
    // With type 3, controller 7 shows its partner 32 higher, "07+39", while 40 lies above the
    // first 32 controllers and stands alone. The third entry has channel and controller 0, the
    // fourth a mode and a type without a name.
    const struct {
        uint8_t channel, controller, mode, type;
    } entries[] = {{1, 7, 1, 3}, {2, 40, 1, 3}, {0, 0, 1, 2}, {3, 5, 20, 9}};
    for (const auto& e : entries) {
        AM_MidiAssign assign;
        assign.channel = e.channel;
        assign.controller = e.controller;
        assign.parameter = cutoff->ParamID;
        assign.stepMode = e.mode;
        assign.controllerType = e.type;
        // The lock ends with each pass, so it is no longer held when the table draws.
        const std::lock_guard<std::mutex> guard(rig.copy().lock());
        rig.copy().append(assign);
    }
    MidiTableTextContext context;
    rig.table->draw(&context);
    EXPECT_TRUE(context.drew("07+39"));
    EXPECT_TRUE(context.drew("40"));
    // A search within the texts, so the cell may show more than the parameter's name.
    EXPECT_TRUE(std::any_of(context.texts.begin(), context.texts.end(), [](const std::string& text) {
        return text.find("Cutoff") != std::string::npos;
    }));
    EXPECT_TRUE(context.drew("Continuous14bit"));
    // Channel 0, controller 0 of a 7-bit type, mode 20 and type 9: four cells show "?".
    EXPECT_EQ(std::count(context.texts.begin(), context.texts.end(), "?"), 4);
}

TEST(MidiAssignMenu, AChannelDragStopsAtItsLimitsAndItsReleaseSendsOneChange) {
    PreferencesSupport support;
    MidiTableRig rig(support, {MidiTableRig::line(5, 7, "Cont")});
    ASSERT_EQ(rig.table->getRowCount(), 1);
    // Travel counts pixels upwards: 200 up takes channel 5 to the limit 16, then 400 down takes 16
    // to the limit 1. The second case starts from what the first one left.
    const struct {
        float travel;
        int32_t channel;
    } cases[] = {{200, 16}, {-400, 1}};
    for (const auto& c : cases) {
        rig.clearSent();
        AM_Point p = rig.cell(AM_View_MidiAssignMenu::kChannelColumn, 0);
        rig.press(p);
        // Ten steps of a tenth each, so many drags stand against the single message expected
        // below.
        for (int32_t step = 1; step <= 10; ++step) {
            AM_Point moved{p.x, p.y - c.travel * static_cast<float>(step) / 10};
            rig.drag(moved);
        }
        // The release comes at the point of the press, not where the drag ended, so the channel
        // must come from the drags and not from the place of the release.
        rig.release(p);
        AM_MidiAssign entry;
        ASSERT_TRUE(rig.table->readEntry(0, entry));
        EXPECT_EQ(entry.channel, c.channel);
        const std::vector<std::string> sent = rig.sent();
        ASSERT_EQ(sent.size(), 1u) << c.travel;
        // Only the start is compared: the row, then the new line up to the parameter, as in
        // "0->16:7=Knobs:Cont".
        EXPECT_EQ(sent[0].rfind(
                      "SINGLE_MIDI_ASSIGN_CHANGED\\+0->" + std::to_string(c.channel) + ":7=Knobs:Cont", 0),
                  0u)
            << sent[0];
    }
}

TEST(MidiAssignMenu, ThePendingRowTakesAParameterAndASelectedRowTurnsNormal) {
    PreferencesSupport support;
    MidiTableRig rig(support, {"1:9=Knobs:Other, selected, 0, Continuous7bit, No"});
    ASSERT_EQ(rig.table->getRowCount(), 1);

    // A "selected" row given a parameter turns "normal".
    rig.press(rig.cell(AM_View_MidiAssignMenu::kParameterColumn, 0));
    rig.choose("Cutoff");
    AM_MidiAssign entry;
    ASSERT_TRUE(rig.table->readEntry(0, entry));
    EXPECT_EQ(entry.stepMode, kStepNormal);
    EXPECT_EQ(entry.parameter, rig.editor.parameter("Cont")->ParamID);
    ASSERT_EQ(rig.sent().size(), 1u);
    EXPECT_EQ(rig.sent()[0].rfind("SINGLE_MIDI_ASSIGN_CHANGED\\+0->1:9=Knobs:Cont, normal", 0), 0u);

    // The pending row: a parameter adds the entry, with the pending line.
    rig.clearSent();
    rig.table->setAddingRow(true);
    rig.press(rig.cell(AM_View_MidiAssignMenu::kParameterColumn, 1));
    // Read before the choice, because choosing a parameter ends the adding. The test then puts in
    // the parameter itself to form the line it expects; "Resonance" is the shown name of "Other".
    AM_MidiAssign pending = rig.table->getPendingEntry();
    rig.choose("Resonance");
    pending.parameter = rig.editor.parameter("Other")->ParamID;
    EXPECT_FALSE(rig.table->isAddingRow());
    ASSERT_EQ(rig.sent().size(), 1u);
    EXPECT_EQ(rig.sent()[0], "ADD_MIDI_ASSIGN\\+" + MidiAssignMap::printLine(pending, &rig.editor.bridge));
    // The engine takes it and rewrites the file; the next tick's message reloads the table.
    rig.deliverToEngine();
    // The row count grows by way of the engine: its answer to the delivered message reaches the
    // editor with this tick.
    rig.editor.viewMan->timerTick();
    EXPECT_EQ(rig.table->getRowCount(), 2);
}

TEST(MidiAssignMenu, ModesOfferedFollowTheKindOfPlugIn) {
    PreferencesSupport support;
    MidiTableRig rig(support, {MidiTableRig::line(1, 7, "Cont")});
    const AM_Point mode = rig.cell(AM_View_MidiAssignMenu::kModeColumn, 0);
    rig.press(mode);
    rig.release(mode);
    EXPECT_EQ(rig.menuTexts(), (std::vector<std::string>{"normal", "integer", "fine"}));
    // The flag changes while the table exists, so the second press has to build the menu anew
    // instead of showing the earlier one.
    rig.editor.engine.getProcessDescription()->isInstrument = 1;
    rig.press(mode);
    rig.release(mode);
    EXPECT_EQ(rig.menuTexts(),
              (std::vector<std::string>{"normal", "integer", "fine", "octaves", "semitone"}));
    rig.choose("semitone");
    AM_MidiAssign entry;
    ASSERT_TRUE(rig.table->readEntry(0, entry));
    EXPECT_EQ(entry.stepMode, kStepSemitone);
    // Put back, so the flag does not outlast the part of the test that needs it.
    rig.editor.engine.getProcessDescription()->isInstrument = 0;
}

TEST(MidiAssignMenu, DeletingRowsRemovesTheRightEntryAndTheFileAndASecondEditorFollow) {
    LogCapture log;
    PreferencesSupport support;
    MidiTableRig rig(support, {MidiTableRig::line(1, 7, "Cont"), MidiTableRig::line(1, 8, "Other"),
                               MidiTableRig::line(1, 9, "Cont")});
    ASSERT_EQ(rig.controllers(), (std::vector<int32_t>{7, 8, 9}));

    // The pending row's delete only ends the adding.
    rig.table->setAddingRow(true);
    rig.press(rig.cell(AM_View_MidiAssignMenu::kDeleteColumn, 3));
    EXPECT_FALSE(rig.table->isAddingRow());
    EXPECT_TRUE(rig.sent().empty());

    rig.press(rig.cell(AM_View_MidiAssignMenu::kDeleteColumn, 0));
    // The editor's copy loses the entry before the engine has seen the message, so the remaining
    // rows move up at once.
    EXPECT_EQ(rig.controllers(), (std::vector<int32_t>{8, 9})) << "the first entry goes before any reload";
    EXPECT_EQ(rig.sent(), std::vector<std::string>{"SINGLE_MIDI_ASSIGN_DELETED\\+0"});
    EXPECT_EQ(rig.table->getSelectedRow(), -1);
    // The engine rewrites the file on this delivery, so the file can be opened only afterwards.
    rig.deliverToEngine();
    std::ifstream file(support.folder.path / "com.zivo.Wendelgram.midiassign.txt");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("1:7="), std::string::npos);
    EXPECT_NE(text.find("1:9="), std::string::npos);

    // Without a delete-all pane "Delete All" only logs.
    rig.table->deleteAllMidiAssigns();
    EXPECT_TRUE(log.contains("AM_View_MidiAssignMenu::deleteAllMidiAssigns -> no pane attached!"));
}

TEST(MidiAssignMenu, ASecondEditorsTableFollowsTheFileWithinTwentyFiveTicks) {
    PreferencesSupport support;
    const std::vector<std::string> lines = {MidiTableRig::line(1, 7, "Cont"),
                                            MidiTableRig::line(1, 8, "Other")};
    MidiTableRig first(support, lines);
    // Writes the same lines to the same file again, so both editors start from equal content.
    MidiTableRig second(support, lines);
    // A full poll interval first, so the second table is known to stand at two rows before the
    // file changes.
    for (int32_t tick = 0; tick < AM_View_MidiAssignMenu::kPollTicks; ++tick)
        second.table->timer();
    ASSERT_EQ(second.table->getRowCount(), 2);
    first.press(first.cell(AM_View_MidiAssignMenu::kDeleteColumn, 1));
    // Only the first rig's engine gets the message. The second table receives nothing by hand and
    // has to notice the change through its own timer.
    first.deliverToEngine();
    for (int32_t tick = 0; tick < AM_View_MidiAssignMenu::kPollTicks; ++tick)
        second.table->timer();
    EXPECT_EQ(second.controllers(), std::vector<int32_t>{7});
    EXPECT_EQ(second.table->getRowCount(), 1);
}

TEST(MidiAssignMenu, ModuleNamesSortShorterNumberedNamesFirst) {
    // A plain text comparison would put "Osc10" before "Osc9", because '1' sorts before '9'; here
    // the shorter name wins. Equal names must give false both ways round, as a sort needs a strict
    // order.
    const struct {
        const char* a;
        const char* b;
        bool before;
    } cases[] = {
        {"Osc9", "Osc10", true}, {"Osc10", "Osc9", false}, {"Delay", "Filter", true},
        {"LFO", "LFO1", true},   {"Mix", "Mix", false},    {"Amp", "Delay", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AM_View_MidiAssignMenu::moduleNameBefore(c.a, c.b), c.before) << c.a << " " << c.b;
}
