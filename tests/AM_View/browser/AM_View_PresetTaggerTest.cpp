// The preset tagger over a real preset library in the product's headless editor: the port chooses the
// group, clicks switch the current preset's tags in the database and its file by the rules of the pair
// group and of two-level groups, a refusal of the database is undone and told, a two-level tagger tells the
// editor when it shows, and with the database gone it draws and changes nothing. One editor serves the
// suite; each test starts from presets without tags. A catalogue that hides the categories' sub-groups (flat
// mode) is tried on a bare library and a small view host instead, so no second editor starts.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/browser/AM_View_PresetTagger.h"
#include "AM_View/browser/PresetViewsEditor.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/AM_PresetManager.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetLibraryRig.h"
#include "support/ControlRig.h"
#include "support/ProductHost.h"
#include "support/ScanPatience.h"
#include "support/SharedEditorSuite.h"
#include "support/TempHome.h"

namespace {

// The editor's view manager, keeping the message boxes it is asked to show ("headline|text|button").
class BoxKeepingViewMan : public AM_Linux_ViewMan {
public:
    using AM_Linux_ViewMan::AM_Linux_ViewMan;
    // Joins the three parts with "|" so a test can compare a whole box with one string. The base
    // is not called, so the box is recorded in place of being queued. Each pointer must be
    // non-null, since std::string is built from them.
    void queueMessageBox(const char* headline, const char* text, const char* button) override {
        boxes.push_back(std::string(headline) + "|" + text + "|" + button);
    }
    // In order of arrival. SetUp empties it, because the view manager outlives the single test and
    // a count must cover that test's boxes alone.
    std::vector<std::string> boxes;
};

// Every message 195 the editor's controls hear: the argument, and whether the sender was `tagger`.
class TaggerShownProbe : public AM_ViewControl {
public:
    using AM_ViewControl::AM_ViewControl;
    const char* getTypeName() const override { return "Probe"; }
    // The pointer kept is the message's data, not its sender. After recording, the message goes on
    // to the base, so the probe still behaves like an ordinary control in the tree.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == kMessageTaggerShown) heard.emplace_back(argument, data);
        AM_ViewControl::receiveMessage(sender, message, argument, data);
    }
    // Pairs of argument and data pointer. The pointers are compared with a tagger's address and
    // never dereferenced.
    std::vector<std::pair<int32_t, void*>> heard;
};

// The product's editor over a library whose "Local" holds "Tags" with the presets p1, p2 and p3.
struct TaggerEditor {
    // Member initialisers have already made the home and data folders when the body runs. The body
    // fills the library and sets the paths before initialize(), so the view manager starts with
    // its script, skin and fonts in place.
    TaggerEditor() : host(48000), bridge(host.engine) {
        namespace fs = std::filesystem;
        // With skip_existing, whatever makeDataFolder already put there stays, and a file present
        // in both places raises no error.
        fs::copy(fs::path(WENDELGRAM_SOURCE_DATA_FOLDER) / "Data", data / "Data",
                 fs::copy_options::recursive | fs::copy_options::skip_existing);
        fs::create_directories(data / "Scripts");
        // The headers name an author and no tags, so a tag found later in a file or in the
        // database was put there by a test.
        for (const char* name : {"p1", "p2", "p3"}) {
            fs::create_directories(local / "Tags");
            std::ofstream(file(name), std::ios::binary)
                << "/*@Meta\nAuthor:\n'A'\n*/\n#AM=Wendelgram\n#cm=main\n";
        }
        viewMan = std::make_unique<BoxKeepingViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        viewMan->setPath(AM_ViewMan::kPathScripts, data / "Scripts");
        viewMan->setPath(AM_ViewMan::kPathMainScript,
                         fs::path(WENDELGRAM_TEST_FIXTURES) / "skin" / "NoControls.txt");
        viewMan->setPath(AM_ViewMan::kPathFonts, WENDELGRAM_TEST_FONTS);
        viewMan->initialize(AM_Rect{0, 0, 1200, 600});
        viewMan->getRootControl()->setEditMode(false, false);
    }
    // The view manager goes first, while the bridge and host its controls refer to still exist.
    // The databases are released next, before the members go in reverse order and the temporary
    // home last.
    ~TaggerEditor() {
        viewMan.reset();
        AM_PresetManager::getInstance().releaseDatabases();
    }
    ModulePresetList* presets() const { return bridge.getModulePresetList("Presets"); }
    // Drives the editor's timer by hand until the list exists, its database is ready and p3 has a
    // row. The tests of the order matter: impl() goes through the list and its database, so it may
    // be asked only after the two checks before it. Returns false once kScanPatience has passed.
    bool tickUntilReady() {
        const auto until = std::chrono::steady_clock::now() + kScanPatience;
        while (presets() == nullptr || !presets()->isDatabaseReady() ||
               !impl().presetRows().getPresetID(file("p3")).has_value()) {
            if (std::chrono::steady_clock::now() > until) return false;
            viewMan->timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    std::filesystem::path file(const std::string& name) const { return local / "Tags" / (name + ".h2p"); }
    // Goes through the list's current database, so it must not be called while a test has detached
    // it.
    AM_Presets::DatabaseImpl& impl() const { return presets()->getDatabase()->getImpl(); }
    const AM_Tags::Description& catalogue() const { return impl().tagCatalogue(); }
    // Gives -1 for a file the database has no row for.
    int64_t id(const std::string& name) const {
        return impl().presetRows().getPresetID(file(name)).value_or(-1);
    }
    // Flattens the preset's tags from their groups into one ascending list, leaving out the
    // entries under group 0. Expected lists in the tests must therefore be ascending too, whatever
    // order the clicks came in.
    std::vector<int64_t> tagsOf(const std::string& name) const {
        std::vector<int64_t> held;
        for (const auto& [group, tags] : impl().presetRows().getPresetMeta(id(name)).tags)
            if (group != 0) held.insert(held.end(), tags.begin(), tags.end());
        std::sort(held.begin(), held.end());
        return held;
    }
    // Reads in binary, so that comparing two results compares the exact file contents. A file that
    // cannot be opened gives an empty string.
    static std::string bytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    ParamInfo* meta(const char* name) {
        return host.engine.getParameterInfo(host.index("PCore", name), false);
    }

    // The order of these members matters: data is built from home and local from data, and all
    // three must exist before the host and bridge are constructed.
    TempHome home;
    std::filesystem::path data = TempHome::makeDataFolder(home.pluginFolder() / "Wendelgram.data");
    std::filesystem::path local = data / "Presets/Wendelgram";
    ProductHost host;
    RecordingBridge bridge;
    std::unique_ptr<BoxKeepingViewMan> viewMan;
};

// The editor is shared, so whatever a test changes in the library, the current preset or the
// control tree is still there for the next one. SetUp restores tags and boxes, not the current
// preset.
class PresetTagger : public SharedEditorSuite<TaggerEditor> {
protected:
    // tagsOf returns a copy, so removing tags inside the loop does not disturb the iteration.
    void SetUp() override {
        ASSERT_TRUE(ready);
        for (const char* name : {"p1", "p2", "p3"})
            for (const int64_t tag : editor->tagsOf(name))
                editor->presets()->tags().removePresetTag(editor->id(name), tag, true);
        editor->viewMan->boxes.clear();
    }
    // A tagger in the editor's tree (which deletes it with the editor), its port on the core's meta text
    // `parameter`.
    AM_View_PresetTagger* tagger(const char* parameter, AM_Rect bounds = {20, 20, 300, 160}) {
        // Allocated with plain new because the root control takes ownership; a test must not
        // delete it. The port is connected after the tagger has joined the tree.
        auto* made = new AM_View_PresetTagger(editor->viewMan.get(), bounds);
        editor->viewMan->getRootControl()->addChildControl(made, 0xFFFFFFFFu, false);
        made->connectParameterPort(0, editor->meta(parameter));
        this->made.push_back(made);
        return made;
    }
    // Loads through the list, as a user's choice would, and then runs one timer tick before the
    // caller looks at the tagger.
    void makeCurrent(const char* name) {
        editor->presets()->loadPresetFile(editor->file(name));
        editor->viewMan->timerTick();
    }
    static AM_Point centre(const AM_Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
    // Column 0 of cellRect is the left list, column 1 the right. The click goes straight to the
    // given tagger, because taggers share the same default bounds and one sent through the root
    // could reach another.
    static void clickLeft(AM_View_PresetTagger& t, int32_t item) {
        t.mouseDown(centre(t.cellRect(0, item)), 0);
    }
    static void clickRight(AM_View_PresetTagger& t, int32_t item) {
        t.mouseDown(centre(t.cellRect(1, item)), 0);
    }
    // The name must exist in the catalogue, as the result is dereferenced unchecked. The reference
    // points into the catalogue, so it must not be kept beyond the database's life.
    const AM_Tags::TagGroup& group(const char* name) const {
        return *editor->catalogue().findGroupByName(name, AM_Tags::compareExactly);
    }

    // The controls in the order this test made them. The fixture object is new for each test, so
    // index 0 is the test's own first control, while the tree owns the objects.
    std::vector<AM_ViewControl*> made;
};

std::vector<std::string> textsOf(const std::vector<AM_View_PresetTagger::Item>& items) {
    std::vector<std::string> texts;
    for (const auto& item : items)
        texts.push_back(item.text);
    return texts;
}

// The order of the cases fixes the later indexes: made[0] shows the categories, made[1] the
// features and made[2] the characters.
TEST_F(PresetTagger, ThePortChoosesTheGroupAndItsTextTheCellsThatAreOn) {
    const struct {
        const char* parameter;
        const char* group;
        bool twoLevel;
    } cases[] = {
        {"MetaCat", "Categories", true}, {"MetaF", "Features", false}, {"MetaCha", "Character", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        AM_View_PresetTagger* t = tagger(c.parameter);
        ASSERT_NE(t->shownGroup(), nullptr);
        EXPECT_EQ(t->shownGroup()->name, c.group);
        EXPECT_EQ(t->isTwoLevel(), c.twoLevel);
        EXPECT_TRUE(t->getSelectedTags().empty()) << "an empty text: no cell is on";
    }
    EXPECT_EQ(textsOf(static_cast<AM_View_PresetTagger*>(made[1])->leftItems()),
              (std::vector<std::string>{"Vocals", "Guitar", "Drums", "Keys", "Synth", "Bass", "Mix Bus",
                                        "Sound Design"}));
    EXPECT_EQ(textsOf(static_cast<AM_View_PresetTagger*>(made[0])->leftItems()),
              (std::vector<std::string>{"Echo", "Space", "Rhythm", "Modulation"}))
        << "a sub-group stands for itself by its first tag";

    // The text names the cells that are on; unknown names are skipped.
    auto* character = static_cast<AM_View_PresetTagger*>(made[2]);
    // Dark and Wide are the second and seventh tags of the group, hence indexes 1 and 6 below.
    // Nonsense lies between them to show that an unknown name does not stop the reading of those
    // after it.
    const std::string text = "Dark, Nonsense, Wide";
    // A text parameter's value travels through the float pointer of the port interface, so the
    // cast passes the characters themselves, not a number.
    character->setParameterValue(0, reinterpret_cast<const float*>(text.c_str()));
    const AM_Tags::TagGroup& pairs = group("Character");
    EXPECT_EQ(character->getSelectedTags(), (std::vector<int64_t>{pairs.tags[1].tagID, pairs.tags[6].tagID}));
    // The pair group lays its cells out in two columns, partners side by side.
    const AM_Rect first = character->cellRect(0, 0), second = character->cellRect(0, 1);
    // Item 2 opens the second row: same x as item 0, but lower.
    const AM_Rect third = character->cellRect(0, 2);
    EXPECT_EQ(second.y, first.y);
    EXPECT_EQ(second.x, first.x + first.width);
    EXPECT_EQ(third.x, first.x);
    EXPECT_GT(third.y, first.y);
}

// Partners are an even tag ID and the odd one after it. The test goes even, odd, even, off, and
// after each switch between partners compares the database with the preset's file.
TEST_F(PresetTagger, SwitchingOnOneTagOfAPairSwitchesItsPartnerOffInTheDatabaseAndTheFile) {
    AM_View_PresetTagger* t = tagger("MetaCha");
    makeCurrent("p1");
    const AM_Tags::TagGroup& pairs = group("Character");
    ASSERT_EQ(pairs.mode, 1);
    // Finds the first even ID of the group: a low ID of 40 stays 40 with index 0, while 41 becomes
    // 42 with index 1. The index serves both the tag list and the cells, which relies on the
    // group's IDs running on without gaps.
    const int64_t even = pairs.lowTagID + pairs.lowTagID % 2;
    const auto index = static_cast<int32_t>(even - pairs.lowTagID);
    const std::string evenName = pairs.tags[static_cast<std::size_t>(index)].name;
    const std::string oddName = pairs.tags[static_cast<std::size_t>(index) + 1].name;

    clickLeft(*t, index);
    EXPECT_EQ(editor->tagsOf("p1"), std::vector<int64_t>{even});
    clickLeft(*t, index + 1);
    EXPECT_EQ(editor->tagsOf("p1"), std::vector<int64_t>{even + 1})
        << "the odd tag switches the even one off";
    EXPECT_EQ(t->getSelectedTags(), std::vector<int64_t>{even + 1});
    // The file is read afresh after a click, as the string is only a snapshot. The partner's name
    // must appear nowhere in the text, which works because the preset's few lines contain no tag
    // name of their own.
    std::string written = TaggerEditor::bytes(editor->file("p1"));
    EXPECT_NE(written.find(oddName), std::string::npos) << written;
    EXPECT_EQ(written.find(evenName), std::string::npos) << written;
    clickLeft(*t, index);
    EXPECT_EQ(editor->tagsOf("p1"), std::vector<int64_t>{even}) << "and back";
    written = TaggerEditor::bytes(editor->file("p1"));
    EXPECT_NE(written.find(evenName), std::string::npos) << written;
    EXPECT_EQ(written.find(oddName), std::string::npos) << written;
    // Switching off does not bring the partner on: the pair may be empty.
    clickLeft(*t, index);
    EXPECT_TRUE(editor->tagsOf("p1").empty()) << "a click on a tag that is on switches it off";
}

// Follows one sub-group through its states. A new tagger starts with nothing expanded, and p2
// starts without tags, so each expected list results from the clicks above it alone.
TEST_F(PresetTagger, InTwoLevelsASubGroupExpandsFirstAndItsOwnTagGivesWayToItsSpecificOnes) {
    AM_View_PresetTagger* t = tagger("MetaCat");
    makeCurrent("p2");
    const AM_Tags::TagGroup& echo = group("Echo");
    // A sub-group's first tag stands for the sub-group itself; those after it are its specific
    // tags.
    const int64_t own = echo.tags[0].tagID, tape = echo.tags[1].tagID, slap = echo.tags[2].tagID;
    ASSERT_EQ(t->getExpandedSubGroup(), -1);
    EXPECT_GE(t->getRows(), 4) << "every sub-group has a row";

    clickLeft(*t, 0);
    EXPECT_EQ(t->getExpandedSubGroup(), 0);
    EXPECT_TRUE(editor->tagsOf("p2").empty()) << "the first click only expands";
    // The own tag is left out of the right list, so right item i is tag i + 1: item 0 is tape and
    // item 1 is slap.
    EXPECT_EQ(textsOf(t->rightItems()).front(), echo.tags[1].name);
    clickLeft(*t, 0);
    EXPECT_EQ(editor->tagsOf("p2"), std::vector<int64_t>{own});

    clickRight(*t, 0);
    EXPECT_EQ(editor->tagsOf("p2"), std::vector<int64_t>{tape})
        << "a specific tag replaces the sub-group's own";
    // Specific tags of one sub-group add up, unlike partners of a pair.
    clickRight(*t, 1);
    EXPECT_EQ(editor->tagsOf("p2"), (std::vector<int64_t>{tape, slap}));
    clickRight(*t, 0);
    EXPECT_EQ(editor->tagsOf("p2"), std::vector<int64_t>{slap});
    clickRight(*t, 1);
    EXPECT_EQ(editor->tagsOf("p2"), std::vector<int64_t>{own})
        << "the last specific tag off: its own on again";

    // The sub-group's own tag off with a specific one on: the click switches the specific ones off only.
    clickRight(*t, 0);
    // Here tape is on and the own tag is off. A left click clears tape without setting the own
    // tag, whereas clearing the last specific tag from the right list sets it.
    clickLeft(*t, 0);
    EXPECT_TRUE(editor->tagsOf("p2").empty());
    // Another sub-group: the first click expands it, whatever is on elsewhere.
    clickLeft(*t, 1);
    EXPECT_EQ(t->getExpandedSubGroup(), 1);
    EXPECT_TRUE(editor->tagsOf("p2").empty());
}

// The limit is reached in the database first and then exceeded by a click. The order matters: the
// ten tags are in place before p3 becomes current.
TEST_F(PresetTagger, TheEleventhCategoryTagIsRefusedSwitchedBackOffAndTold) {
    const std::vector<const AM_Tags::TagGroup*> subGroups =
        editor->catalogue().getSubGroups(group("Categories"));
    // Ten category tags of the first sub-groups; the last sub-group stays free.
    std::vector<int64_t> ten;
    // Takes tags in catalogue order until there are ten. The list is later compared with the
    // sorted result of tagsOf, so it relies on these IDs ascending.
    for (const AM_Tags::TagGroup* sub : subGroups)
        for (const AM_Tags::Tag& tag : sub->tags)
            if (ten.size() < 10 && sub != subGroups.back()) ten.push_back(tag.tagID);
    ASSERT_EQ(ten.size(), 10u);
    // Each of the ten must be accepted, which places the limit between the tenth and the eleventh
    // tag.
    for (const int64_t tag : ten)
        ASSERT_TRUE(editor->impl().presetRows().addTag(editor->id("p3"), tag));
    AM_View_PresetTagger* t = tagger("MetaCat");
    makeCurrent("p3");
    // Left items are numbered like the sub-groups: with four of them the free one is item 3.
    const auto last = static_cast<int32_t>(subGroups.size()) - 1;

    clickLeft(*t, last);
    ASSERT_EQ(t->getExpandedSubGroup(), last);
    // The sub-group is expanded by now, so this second click asks for its own tag, the eleventh.
    clickLeft(*t, last);
    const int64_t refused = subGroups.back()->tags.front().tagID;
    // The binary search needs the selection in ascending order, and both iterators must come from
    // the same vector.
    EXPECT_FALSE(std::binary_search(t->getSelectedTags().begin(), t->getSelectedTags().end(), refused));
    EXPECT_EQ(editor->tagsOf("p3"), ten);
    EXPECT_EQ(editor->viewMan->boxes,
              std::vector<std::string>{"Tag could not be set.|Preset exceeded maximum "
                                       "number of category tags.|OK"});
    // The own tag was refused, so there is nothing for the specific tag to replace and it would
    // again be the eleventh. Boxes add up within a test, so the second refusal makes two.
    clickRight(*t, 0);
    EXPECT_EQ(editor->tagsOf("p3"), ten) << "a specific tag likewise";
    EXPECT_EQ(editor->viewMan->boxes.size(), 2u);
}

// A tagger that stays shown follows every change of the current preset: a load by the list, and a preset
// the host loaded into the engine and then named to the list. The tag comes from the preset's file.
TEST_F(PresetTagger, AShownTaggerFollowsThePresetsLoadedMeanwhile) {
    const AM_Tags::TagGroup& pairs = group("Character");
    const int64_t tag = pairs.tags[1].tagID;
    ASSERT_TRUE(editor->presets()->tags().addPresetTag(editor->id("p1"), tag, 1));
    AM_View_PresetTagger* t = tagger("MetaCha");
    t->setVisible(true, 0xFFFFFFFFu, false);
    // An earlier test may have left any preset current. Loading the untagged p2 first gives a
    // known empty selection and makes the load of p1 a real change.
    makeCurrent("p2");
    EXPECT_TRUE(t->getSelectedTags().empty());
    makeCurrent("p1");
    EXPECT_EQ(t->getSelectedTags(), std::vector<int64_t>{tag}) << "a load by the list";
    makeCurrent("p2");
    EXPECT_TRUE(t->getSelectedTags().empty());

    std::string failure;
    // Loads past the list, straight into the engine, so the tagger still shows p2's empty
    // selection until the list is told.
    ASSERT_TRUE(editor->host.engine.loadPreset(editor->file("p1"), &failure)) << failure;
    EXPECT_TRUE(t->getSelectedTags().empty()) << "the engine tells the editor nothing by itself";
    // The name and the extension are passed separately. The change is only queued here and is
    // looked for after the next tick.
    editor->presets()->queuePresetChange("p1", ".h2p");
    editor->viewMan->timerTick();
    EXPECT_EQ(t->getSelectedTags(), std::vector<int64_t>{tag}) << "the host's preset, once named to the list";
}

// A tag only the library holds (a shipped preset keeps its bytes, so its header never says it) is lit
// whenever its preset is current again, by the list or by the host, and a click on the lit cell takes it
// off the preset.
TEST_F(PresetTagger, ATagOnlyTheLibraryHoldsIsLitWheneverItsPresetIsCurrentAgain) {
    const AM_Tags::TagGroup& features = group("Features");
    // Guards the index 3 used next.
    ASSERT_GE(features.tags.size(), 4u);
    const int64_t tag = features.tags[3].tagID;
    const std::string header = editor->bytes(editor->file("p1"));
    ASSERT_TRUE(editor->presets()->tags().addPresetTag(editor->id("p1"), tag, 0));
    // The file is byte for byte the same after tagging, so a lit cell further down can only come
    // from the database.
    ASSERT_EQ(editor->bytes(editor->file("p1")), header);
    AM_View_PresetTagger* t = tagger("MetaF");
    t->setVisible(true, 0xFFFFFFFFu, false);
    makeCurrent("p2");
    makeCurrent("p1");
    EXPECT_EQ(t->getSelectedTags(), std::vector<int64_t>{tag}) << "a load by the list";

    makeCurrent("p2");
    std::string failure;
    ASSERT_TRUE(editor->host.engine.loadPreset(editor->file("p1"), &failure)) << failure;
    editor->presets()->queuePresetChange("p1", ".h2p");
    editor->viewMan->timerTick();
    EXPECT_EQ(t->getSelectedTags(), std::vector<int64_t>{tag}) << "the host's preset, once named to the list";

    // Looks the cell up by tag ID and turns its position in the list into the item number that
    // cellRect takes, so the test does not depend on where the tag is laid out.
    const std::vector<AM_View_PresetTagger::Item> items = t->leftItems();
    const auto cell =
        std::find_if(items.begin(), items.end(), [tag](const auto& item) { return item.tag == tag; });
    ASSERT_NE(cell, items.end());
    clickLeft(*t, static_cast<int32_t>(cell - items.begin()));
    EXPECT_TRUE(editor->tagsOf("p1").empty());
    EXPECT_TRUE(t->getSelectedTags().empty());
}

// Hiding and then showing must give the arguments 0 and 1 in that order, each with the tagger's
// address as data.
TEST_F(PresetTagger, ATwoLevelTaggerTellsTheEditorWhenItShowsAndHides) {
    auto* probe = new TaggerShownProbe(editor->viewMan.get(), AM_Rect{0, 0, 1, 1});
    editor->viewMan->getRootControl()->addChildControl(probe, 0xFFFFFFFFu, false);
    made.push_back(probe);
    AM_View_PresetTagger* categories = tagger("MetaCat");
    AM_View_PresetTagger* features = tagger("MetaF");
    // Drops whatever was heard while the taggers were being made, so that the exact comparison
    // below covers the visibility switches alone.
    probe->heard.clear();
    categories->setVisible(false, 0xFFFFFFFFu, false);
    categories->setVisible(true, 0xFFFFFFFFu, false);
    features->setVisible(false, 0xFFFFFFFFu, false);
    EXPECT_EQ(probe->heard, (std::vector<std::pair<int32_t, void*>>{{0, categories}, {1, categories}}))
        << "only the two-level tagger tells";
}

// Takes the database away from the shared editor for a while. Use no ASSERT between detaching and
// attaching: it would leave the test early, and the later tests would run without a database.
TEST_F(PresetTagger, WithTheDatabaseGoneItDrawsAndChangesNothing) {
    AM_View_PresetTagger* t = tagger("MetaCha");
    makeCurrent("p1");
    ModulePresetList& list = *editor->presets();
    // Holds the database alive while the list has let go of it, so that the same one can be
    // attached again.
    const std::shared_ptr<AM_Presets::Database> database = list.getDatabase();
    const int state = list.getDatabaseState();
    list.attachDatabase(nullptr);
    PresetViewsTextContext context;
    t->draw(&context);
    clickLeft(*t, 0);
    // The same name lights a cell when the catalogue is there; without it the text must light
    // none.
    const std::string text = "Dark";
    t->setParameterValue(0, reinterpret_cast<const float*>(text.c_str()));
    // A group asked for now cannot be looked up. The last check shows that the tagger comes back
    // with the group of its port, not with this one.
    t->setTagGroup("Features");
    // Must come before the checks, since tagsOf reaches the database through the list.
    list.attachDatabase(database);
    list.databaseStateChanged(*database, state, 1);
    EXPECT_TRUE(context.texts.empty());
    EXPECT_TRUE(t->getSelectedTags().empty());
    EXPECT_TRUE(editor->tagsOf("p1").empty());
    ASSERT_NE(t->shownGroup(), nullptr);
    EXPECT_EQ(t->shownGroup()->name, "Character") << "the group is found again in the catalogue";
}

// "CategoriesHidden" in the tag list: the categories' sub-groups show their tags one after the other in as
// many columns of "Rows" cells as they need, all inside the control, and a click on the last cell, past
// what one column per sub-group would hold, switches its tag in the database.
TEST(PresetTaggerFlat, EveryTagOfTheHiddenSubGroupsHasACellInsideTheControl) {
    PresetLibraryRig rig;
    const std::filesystem::path tagList = rig.data / "Data" / "Wendelgram_Presets.tags";
    std::string text = TaggerEditor::bytes(tagList);
    // The leading newline ties the match to the start of a line, so the word inside another entry
    // is not taken for the heading.
    const std::size_t at = text.find("\nCategories:");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen("\nCategories:"), "\nCategoriesHidden:");
    // The temporary stream closes at the end of the statement, so the changed list is completely
    // on disk before the library is created from it.
    std::ofstream(tagList, std::ios::binary | std::ios::trunc) << text;
    rig.writePreset("Presets/Wendelgram/Tags/p1.h2p");
    std::unique_ptr<ModulePresetList> made = rig.create("Presets", "main");
    ASSERT_TRUE(PresetLibraryRig::tickUntilReady(*made));
    ControlRig controls;
    // Ownership moves to the bridge and the unique_ptr is empty from here on; the raw pointer is
    // what the test goes on using.
    ModulePresetList* list = controls.bridge.adoptModulePresetList(std::move(made));
    const AM_Tags::Description& tags = list->getDatabase()->getImpl().tagCatalogue();
    // Confirms that the edited heading was understood. Otherwise the layout checks would run on
    // the two-level form.
    ASSERT_FALSE(tags.displaysGroups);
    const AM_Tags::TagGroup* categories = tags.findGroupByName("Categories", AM_Tags::compareExactly);
    ASSERT_NE(categories, nullptr);
    // Sub-group by sub-group, each in its own tag order, which is the order the cells must have.
    std::vector<int64_t> expected;
    for (const AM_Tags::TagGroup* sub : tags.getSubGroups(*categories))
        for (const AM_Tags::Tag& tag : sub->tags)
            expected.push_back(tag.tagID);
    // More than ten tags at five rows need at least three columns: eleven tags would fill 5, 5 and
    // 1.
    ASSERT_GT(expected.size(), 10u);

    // No port is connected and no group is named, yet the tagger is expected to show the category
    // tags.
    auto* t = new AM_View_PresetTagger(&controls.host, {10, 10, 300, 100});
    controls.root->addChildControl(t, 0xFFFFFFFFu, false);
    t->setProperty("Rows", 0, "5");
    ASSERT_EQ(t->getRows(), 5);
    EXPECT_FALSE(t->isTwoLevel());
    std::vector<int64_t> shown;
    for (const AM_View_PresetTagger::Item& item : t->leftItems())
        shown.push_back(item.tag);
    EXPECT_EQ(shown, expected);
    const AM_Rect& b = t->getBounds();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const AM_Rect cell = t->cellRect(0, static_cast<int32_t>(i));
        // The lower edge alone has a small tolerance, for rounding when row heights are added up
        // in floating point.
        EXPECT_TRUE(cell.width > 0 && cell.x >= b.x && cell.y >= b.y &&
                    cell.x + cell.width <= b.x + b.width && cell.y + cell.height <= b.y + b.height + 0.01f)
            << "cell " << i;
    }

    const std::filesystem::path file = rig.data / "Presets/Wendelgram/Tags/p1.h2p";
    // The click below switches a tag of the current preset, so one has to be loaded first.
    list->loadPresetFile(file);
    AM_Presets::DatabaseImpl& impl = list->getDatabase()->getImpl();
    const int64_t preset = impl.presetRows().getPresetID(file).value_or(-1);
    const AM_Rect last = t->cellRect(0, static_cast<int32_t>(expected.size()) - 1);
    // Clicks the centre of the last cell, which is item n - 1 of n.
    t->mouseDown({last.x + last.width / 2, last.y + last.height / 2}, 0);
    EXPECT_EQ(t->getSelectedTags(), std::vector<int64_t>{expected.back()});
    // Gathered as in tagsOf, without sorting, since exactly one tag is expected.
    std::vector<int64_t> held;
    for (const auto& [group, ids] : impl.presetRows().getPresetMeta(preset).tags)
        if (group != 0) held.insert(held.end(), ids.begin(), ids.end());
    EXPECT_EQ(held, std::vector<int64_t>{expected.back()});
}

} // namespace
