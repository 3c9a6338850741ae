// The editor's preferences of one product: the registry of views, records, listeners and the file.
#include "AM_View/base/AM_PreferencesView.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioModulesFrame/prefs/AM_View_IPreferenceListener.h"
#include "support/LogCapture.h"
#include "support/PreferencesRig.h"

namespace {

// Exercises the registry of preference views by product name, the records inside a view and the
// text file written from them. A view is shared by all callers that name the same product and
// stays in the registry until it is destroyed, so a test has to give back the slots it takes. A
// record is found by group, name and id; listeners attach to it and hear later changes. The
// listener here writes what it hears into a journal shared with others, which shows who was told
// and in which order.
struct Listener : AM_View_IPreferenceListener {
    Listener(std::string listenerName, std::vector<std::string>& sharedJournal)
        : name(std::move(listenerName)), journal(sharedJournal) {}
    void notifyPreferenceChanged(const char* key, const char* value) override {
        // Written before the callback runs, so the call is on record even when the callback
        // unregisters this listener.
        journal.push_back(name + ":" + key + "=" + value);
        // Calling an empty std::function throws, and most listeners here are left without a
        // callback.
        if (onChange) onChange();
    }
    std::string name;
    // A reference to one vector for several listeners, so that the order between them can be read
    // off. The vector has to outlive them.
    std::vector<std::string>& journal;
    std::function<void()> onChange;
};

} // namespace

TEST(PreferencesView, OneViewPerProductAndNoneBeyondThe32nd) {
    LogCapture log;
    std::vector<std::string> names;
    // Views of products that earlier tests of the process made take slots too.
    const int32_t others = AM_PreferencesView::getNumViews();
    // Takes one slot itself, which is why the loop below starts at 1.
    AM_PreferencesView* first = AM_PreferencesView::forProduct("Product 0");
    EXPECT_EQ(AM_PreferencesView::forProduct("Product 0"), first);
    EXPECT_TRUE(log.contains("found existing AM_PreferencesView"));
    // With 2 views already present the loop makes products 1 to 29; together with "Product 0" that
    // fills all 32 slots.
    for (int32_t i = 1; i < AM_PreferencesView::kMaxViews - others; ++i)
        EXPECT_NE(AM_PreferencesView::forProduct(("Product " + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(AM_PreferencesView::getNumViews(), AM_PreferencesView::kMaxViews);
    // A full registry answers null and logs an error, so callers have to check the result.
    EXPECT_EQ(AM_PreferencesView::forProduct("One too many"), nullptr);
    EXPECT_TRUE(log.contains("ERROR more than 32 One too many AM_PreferencesView instances!"));
    AM_PreferencesView::destroy("Product 0");
    EXPECT_NE(AM_PreferencesView::forProduct("One too many"), nullptr) << "a freed slot is taken again";
    // Gives back the remaining slots. The registry lasts as long as the process, and a later test
    // could otherwise find it full.
    for (int32_t i = 1; i < AM_PreferencesView::kMaxViews - others; ++i)
        AM_PreferencesView::destroy(("Product " + std::to_string(i)).c_str());
    AM_PreferencesView::destroy("One too many");
    EXPECT_EQ(AM_PreferencesView::getNumViews(), others);
}

TEST(PreferencesView, ChangesNotifyTheListenersInOrderAndNewRecordsNobody) {
    PreferencesSupport support;
    AM_PreferencesView* view = AM_PreferencesView::forProduct(support.identity.productName);
    std::vector<std::string> journal;
    Listener a("a", journal);
    Listener b("b", journal);
    // This first call creates the record. The journal compared further down holds no entry for
    // "YES", as nobody could have registered yet.
    view->setSetupPreferences("All", "MouseWheel Raster", "YES", 0, kPreferenceEditor, nullptr, false, true);
    AM_PreferenceEntry* raster = view->getSetupPreferences("All", "MouseWheel Raster", 0);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(view->getSetupPreferences("All", "MouseWheel Raster", 1), nullptr)
        << "the id is part of the key";
    view->registerListenerToPreference(raster, &a);
    view->registerListenerToPreference(raster, &b);
    // Registering a listener twice has no effect; otherwise it would be told twice about one
    // change.
    view->registerListenerToPreference(raster, &a);
    EXPECT_EQ(raster->listeners.size(), 2u);

    // A listener that leaves while told, taking the next one with it, stops that one from hearing.
    a.onChange = [&] {
        // Both listeners leave while the view is still going through the list, so that walk must
        // not rely on the list staying as it was.
        view->unregisterListenerToPreference(raster, &a);
        // Takes b out without naming a record. b comes after a in the list and has not been told
        // yet.
        view->unregisterListenerEverywhere(&b);
    };
    view->setSetupPreferences("All", "MouseWheel Raster", "NO", 0, kPreferenceEditor, nullptr, false, true);
    EXPECT_EQ(journal, std::vector<std::string>{"a:MouseWheel Raster=NO"});
    EXPECT_TRUE(raster->listeners.empty());
    // The pointer fetched before the change shows the new value, so the record was updated in
    // place and not replaced.
    EXPECT_STREQ(raster->value, "NO");

    LogCapture log;
    view->registerListenerToPreference(nullptr, &a);
    EXPECT_TRUE(log.contains("registerListenerToPreference: why are you passing NULLs?"));
    // Static, so the array lives on after the test, whatever keeps a pointer to it.
    static const AM_Name32 values[] = {"NO", "YES"};
    // The 2 is the number of entries in `values` and has to match the array.
    const PreferenceGUIInfo description("All", "Missing", "NO", 0, kPreferenceEditor, values, 2, true);
    // Describing a record that does not exist logs a message and is otherwise ignored; the call
    // below succeeds because its record is there.
    view->setPreferenceUIInfo("All", "Missing", 0, description);
    EXPECT_TRUE(log.contains("can't set description because preference is null: Missing"));
    view->setPreferenceUIInfo("All", "MouseWheel Raster", 0, description);
    EXPECT_EQ(raster->guiState, AM_PreferenceEntry::kDescribed);
    ASSERT_EQ(raster->valueNames.size(), 2u);
    EXPECT_STREQ(raster->valueNames[1].text, "YES");
}

TEST(PreferencesView, TheFileHoldsTheAuthorThenTheSavedRecordsNewestFirst) {
    PreferencesSupport support;
    AM_PreferencesView* view = AM_PreferencesView::forProduct(support.identity.productName);
    AM_PreferencesView::setAuthor("someone");
    view->setSetupPreferences("All", "MouseWheel Raster", "YES", 0, kPreferenceEditor, &support.identity,
                              false, false);
    // This is the one record set as memory-only. It is missing from the file and turns up in the
    // user list instead.
    view->setSetupPreferences("All", "Scroll Horizontal", "inverted", 0, kPreferenceMemoryOnly,
                              &support.identity, true, false);
    view->setSetupPreferences("AudioPrefs", "SmoothMidiCtrls", "OFF", 0, kPreferenceAudio, &support.identity,
                              false, false);
    // Has the same two closing flags as "Scroll Horizontal" but is saved, so it is the kind of
    // preference that keeps a record out of the file, not those flags.
    view->setSetupPreferences("AllViews", "Graphics Gamma", "dark", 0, kPreferenceEditor, &support.identity,
                              true, false);
    // Each value joins group, name and value with colons. "Graphics Gamma" was set last and stands
    // first; the author line stays on top regardless.
    EXPECT_EQ(support.preferencesFile(),
              "V_PROPERTY name='Author' id='0' value='someone'\n"
              "V_PROPERTY name='Preference' id='0' value='AllViews:Graphics Gamma:dark'\n"
              "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:OFF'\n"
              "V_PROPERTY name='Preference' id='0' value='All:MouseWheel Raster:YES'\n");
    ASSERT_EQ(view->getUserList().size(), 1u);
    EXPECT_STREQ(view->getUserList().front()->subName, "Scroll Horizontal");
}
