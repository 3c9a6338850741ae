// The preferences page in the product's editor over the real preferences store of the product: its groups,
// names and ignore lists from setup lines, the special keys of a choice, scrolling and setup lines read
// back.
#include "AM_View/panels/AM_View_PreferencesMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_PreferencesView.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"
#include "support/LogCapture.h"
#include "support/PreferencesRig.h"

namespace {

const AM_Name32 kPreferencesTestYesNo[] = {"YES", "NO"};
const AM_Name32 kPreferencesTestWeights[] = {"1", "2", "3"};

// A control that counts the cable-style message.
class CableStyleListener : public AM_ViewControl {
public:
    CableStyleListener(AM_ViewControlHost* host) : AM_ViewControl(host, {0, 0, 4, 4}) { setup({}); }
    const char* getTypeName() const override { return "CableStyleListener"; }
    // Counts and then passes each message on, so that the control otherwise behaves like its base
    // class.
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == 101) ++heard;
        AM_ViewControl::receiveMessage(sender, message, argument, data);
    }
    int heard = 0;
};

// Puts a real page into an editor and applies the setup lines before the page leaves edit mode and
// is shown. Records live in the product's store and not in the page, so one page can add records
// that a later page shows, even in another editor of the same product.
struct PreferencesPage {
    explicit PreferencesPage(EditorRig& editor,
                             const std::vector<std::pair<const char*, const char*>>& lines = {})
        : editor(editor) {
        // The editor's and the engine's preferences with their values, as an opened editor has them.
        editor.viewMan->setPreferenceUIInfo();
        AM_Rect bounds{20, 60, 430, 300};
        page =
            static_cast<AM_View_PreferencesMenu*>(editor.viewMan->createControl("PreferencesMenu", &bounds));
        editor.viewMan->getRootControl()->addChildControl(page, kAllLayers, false);
        for (const auto& [name, value] : lines)
            page->setProperty(name, 0, value);
        page->setEditMode(false, false);
        page->setVisible(true, kAllLayers, false);
    }
    AM_PreferencesView& store() const { return *editor.viewMan->getPreferencesView(); }
    // Stores the value first and then, if there are any, the values on offer. A count of 0 leaves
    // a record that has a value but no choices, which the page does not show.
    void addRecord(const char* group, const char* key, const char* value, const AM_Name32* values,
                   int32_t count) {
        store().setSetupPreferences(group, key, value, 0, kPreferencePlain, nullptr, false, false);
        if (count > 0)
            store().setPreferenceUIInfo(group, key, 0,
                                        PreferenceGUIInfo(group, key, value, 0, 0, values, count, false));
    }
    // Points into the page's own groups, so the result is good only until these are built anew. It
    // is null when no group has that title.
    const AM_View_PreferencesMenu::Group* group(const std::string& title) const {
        for (const auto& g : page->getGroups())
            if (g.title == title) return &g;
        return nullptr;
    }
    // The page ends at 450 by 360, inside the 500 by 400 surface.
    void paint() const {
        AM_AGG_Context context(500, 400);
        page->draw(&context);
    }
    // Opens the popup of `key` and chooses the item showing `text`.
    void choose(const char* group, const char* key, const char* text) const {
        // Opening the popup fills the editor's shared menu table, which is searched right after.
        // Its items count from 1, and an entry may have no text. The search stops once the command
        // has run, as the table need not survive it.
        page->openValuePopup({group, key, 0});
        const AM_MenuTable& table = editor.viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i)
            if (const AM_MenuEntry* entry = table.getEntry(i);
                entry->text != nullptr && std::string(entry->text) == text) {
                page->performMenuCommand(0, 0, 0, entry);
                return;
            }
        // Marks the test as failed but lets it go on; the checks after the call still run.
        ADD_FAILURE() << "no item " << text;
    }
    // A missing record gives a text that no test stores, so a comparison fails with a readable
    // message instead of following a null pointer.
    std::string value(const char* group, const char* key) const {
        const AM_PreferenceEntry* record = store().getSetupPreferences(group, key, 0);
        return record != nullptr ? record->value : "<none>";
    }

    EditorRig& editor;
    AM_View_PreferencesMenu* page = nullptr;
};

} // namespace

TEST(PreferencesMenu, GroupsJoinUnderOneTitleAndRecordsWithoutValuesStayOutWithALogLine) {
    PreferencesSupport support;
    LogCapture log;
    EditorRig editor(support.identity);
    // Only serves to put the records into the store. The page under test is built after that and
    // so finds them there.
    PreferencesPage probe(editor);
    probe.addRecord("AudioPrefs", "Zeta", "YES", kPreferencesTestYesNo, 2);
    probe.addRecord("AllViews", "Alpha", "NO", kPreferencesTestYesNo, 2);
    probe.addRecord("Knob 3", "NoValues", "x", nullptr, 0);
    // Two groups are given the same title and have to become one. The last line has no "->" and
    // must be skipped with a log line, without harm to those before it.
    PreferencesPage p(editor, {{"AddToGroup", "AudioPrefs->Audio & Views"},
                               {"AddToGroup", "AllViews->Audio & Views"},
                               {"PreferenceDisplayName", "Zeta->A first"},
                               {"AddToGroup", "no delimiter"}});
    const auto* shared = p.group("Audio & Views");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(std::count_if(p.page->getGroups().begin(), p.page->getGroups().end(),
                            [](const auto& g) { return g.title == "Audio & Views"; }),
              1);
    std::vector<std::string> keys;
    // The joined group also takes in the product's own records of both groups, so the keys of this
    // test are picked out before their order is compared.
    for (const auto& record : shared->records)
        if (record.key == "Zeta" || record.key == "Alpha") keys.push_back(record.key);
    // Both names start with "A", and the space that follows in "A first" sorts before "l". By
    // their keys alone the order would be the reverse.
    EXPECT_EQ(keys, (std::vector<std::string>{"Zeta", "Alpha"}))
        << "sorted by the shown name: \"A first\" < \"Alpha\"";
    EXPECT_EQ(p.group("Knob 3"), nullptr);
    EXPECT_TRUE(
        log.contains("preference NoValues for control Knob 3 will not be shown in menu because there are "
                     "no values defined"));
    EXPECT_TRUE(log.contains(
        "AM_View_PreferencesMenu::setProperty no delimiter '->' found, will ignore: no delimiter"));
}

TEST(PreferencesMenu, AllRelabelsEveryValueAndAKeysOwnEntryWins) {
    PreferencesSupport support;
    EditorRig editor(support.identity);
    // "All" stands for any key, and a key's own entry beats it although it comes later in the
    // list. "broken->x" names no key and value, and the results below hold in spite of it.
    PreferencesPage p(editor, {{"ValueDisplayName", "All:YES->On"},
                               {"ValueDisplayName", "BaseLatencyBuffer16:YES->16 samples"},
                               {"ValueDisplayName", "broken->x"}});
    EXPECT_EQ(p.page->valueDisplayName("Some Key", "YES"), "On");
    EXPECT_EQ(p.page->valueDisplayName("BaseLatencyBuffer16", "YES"), "16 samples");
    // A value without an entry is shown as it is.
    EXPECT_EQ(p.page->valueDisplayName("Some Key", "NO"), "NO");
}

TEST(PreferencesMenu, ChoicesApplyAtOnceAndReachEveryEditorsPage) {
    PreferencesSupport support;
    EditorRig editor(support.identity);
    EditorRig second(support.identity);
    PreferencesPage p(editor);
    p.choose("AllViews", "DefaultUISize", "150%");
    EXPECT_FLOAT_EQ(editor.viewMan->getGuiScale(), 1.5f);
    EXPECT_EQ(p.value("AllViews", "DefaultUISize"), "150%");
    // No save is asked for here: the choice itself has to reach the file.
    EXPECT_NE(support.preferencesFile().find("value='AllViews:DefaultUISize:150%'"), std::string::npos)
        << "stored in the preferences file";

    const float before = editor.viewMan->getGuiScale();
    // chooseValue() acts on the record whose popup was opened last, so the popup comes first even
    // though the value is not one of its items.
    p.page->openValuePopup({"AllViews", "DefaultUISize", 0});
    p.page->chooseValue("333%");
    EXPECT_FLOAT_EQ(editor.viewMan->getGuiScale(), before) << "a size that is not offered changes no scale";

    // Joins the tree only after the size was chosen, so it hears nothing of that change and the
    // count of 1 belongs to the wire weight alone.
    auto* listener = new CableStyleListener(editor.viewMan.get());
    editor.viewMan->getRootControl()->addChildControl(listener, kAllLayers, false);
    p.addRecord("AllViews", "WireWeight", "1", kPreferencesTestWeights, 3);
    p.choose("AllViews", "WireWeight", "3");
    EXPECT_EQ(listener->heard, 1);

    // This editor existed before the choices were made and was told nothing; it has the same
    // identity and therefore reads the same store.
    PreferencesPage other(second);
    other.paint();
    EXPECT_EQ(other.value("AllViews", "WireWeight"), "3") << "one store for every editor of the product";
}

TEST(PreferencesMenu, ADefaultSkinOfTheListSwitchesTheSkinAndAnyOtherIsStoredAsItIs) {
    PreferencesSupport support;
    EditorRig editor(support.identity, {"Dark", "Light"});
    PreferencesPage p(editor);
    // "Gone" is offered as a value but is not among the editor's skins, which separates a value on
    // offer from a skin that can be switched to.
    const AM_Name32 skins[] = {"Dark", "Light", "Gone"};
    p.addRecord("AllViews", "DefaultSkin", "Dark", skins, 3);
    p.choose("AllViews", "DefaultSkin", "Light");
    // Stops the test if nothing was switched, since back() on an empty vector is undefined.
    ASSERT_FALSE(editor.viewMan->switchedTo.empty());
    // Skins are switched by their position in the editor's list, where "Light" is 1.
    EXPECT_EQ(editor.viewMan->switchedTo.back(), 1);
    EXPECT_EQ(p.value("AllViews", "DefaultSkin"), "Light");
    const std::size_t switches = editor.viewMan->switchedTo.size();
    p.choose("AllViews", "DefaultSkin", "Gone");
    EXPECT_EQ(editor.viewMan->switchedTo.size(), switches) << "no skin of that name: a plain preference";
    EXPECT_EQ(p.value("AllViews", "DefaultSkin"), "Gone");
}

TEST(PreferencesMenu, ShortContentNeverScrollsAndTheThumbFillsTheTrack) {
    PreferencesSupport support;
    EditorRig editor(support.identity);
    // Leaves out the product's two groups to keep the content short enough for the page.
    PreferencesPage p(editor, {{"AddToGroupIgnoreList", "AllViews"}, {"AddToGroupIgnoreList", "AudioPrefs"}});
    // Looks at the group stored in the record and not at the shown title, which a setup line can
    // change.
    for (const auto& group : p.page->getGroups())
        for (const auto& record : group.records)
            EXPECT_NE(record.group, "AllViews");
    p.page->mouseWheel(0, -5);
    EXPECT_EQ(p.page->getScrollOffset(), 0.0f);
    // What remains depends on the product's own preferences, so the thumb is checked only if all
    // of it fits. It then starts at 0 and is as long as the track of 200.
    if (p.page->contentHeight() <= p.page->visibleHeight()) {
        const auto thumb = p.page->thumbOf(200);
        EXPECT_EQ(thumb.offset, 0.0f);
        EXPECT_EQ(thumb.height, 200.0f);
    }
}

TEST(PreferencesMenu, SetupLinesReadBackUnchangedAndAlignmentsStopAtTwo) {
    PreferencesSupport support;
    EditorRig editor(support.identity);
    const std::vector<std::pair<const char*, const char*>> lines = {
        {"nameTextAlignment", "5"},
        {"showExpandButtons", "YES"},
        {"AddToGroup", "AudioPrefs->Audio"},
        {"PreferenceDisplayName", "BaseLatencyBuffer16->Base Latency"},
        {"ValueDisplayName", "All:YES->On"},
        {"AddToGroupIgnoreList", "Knob 7"},
        {"AddToPreferenceIgnoreList", "Secret"}};
    PreferencesPage p(editor, lines);
    EXPECT_EQ(p.page->getNameTextAlignment(), 2);
    // Returns the page's setup lines with its own name replaced by "PAGE", because two pages have
    // different names and their texts could otherwise never be equal.
    auto written = [](AM_View_PreferencesMenu& page) {
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* file = open_memstream(&text, &size);
        page.outputProperties(file);
        std::fclose(file);
        std::string lines(text, size);
        std::free(text);
        std::string named = page.getName();
        // The search goes on at the place just replaced, so the control's name must be neither
        // empty nor a part of "PAGE", or the loop would not end.
        for (std::size_t at = 0; (at = lines.find(named, at)) != std::string::npos;)
            lines.replace(at, named.size(), "PAGE");
        return lines;
    };
    const std::string first = written(*p.page);
    // The limited value is written, not the 5 that was set, so reading it back changes nothing
    // more.
    EXPECT_NE(first.find("name='nameTextAlignment' id='0' value='2'"), std::string::npos) << first;
    EXPECT_NE(first.find("name='ValueDisplayName' id='0' value='All:YES->On'"), std::string::npos) << first;
    EXPECT_NE(first.find("name='AddToGroup' id='0' value='AudioPrefs->Audio'"), std::string::npos) << first;

    // Keeps copies of names and values, since setProperty() needs each as a terminated string of
    // its own. The loop cuts them out at the quotes: "All:YES->On" stays whole because it contains
    // none.
    std::vector<std::pair<std::string, std::string>> parsed;
    for (std::size_t at = 0; (at = first.find("name='", at)) != std::string::npos;) {
        const std::size_t end = first.find('\'', at + 6);
        const std::size_t value = first.find("value='", end) + 7;
        parsed.emplace_back(first.substr(at + 6, end - at - 6),
                            first.substr(value, first.find('\'', value) - value));
        at = value;
    }
    // Starts without setup lines, so what it writes differs from a plain page only through the
    // lines read back.
    PreferencesPage copy(editor);
    for (const auto& [name, value] : parsed)
        copy.page->setProperty(name.c_str(), 0, value.c_str());
    // Compares the complete text, so a line lost, doubled or moved on the way fails as well as a
    // changed value.
    EXPECT_EQ(written(*copy.page), first);
}
