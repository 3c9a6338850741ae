// The status panel and the preferences page painted through the drawing context match their reference
// images at GUI scales 1 and 2: the panel idle with a preset name, showing a parameter and showing a
// task's progress; the page with an open and a folded group, a value that is not offered ("-select-") and
// the base-latency note.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AM_Files/archive/AM_FileArchiveProgress.h"
#include "AM_View/Controls/labels/AM_View_Label.h"
#include "AM_View/base/AM_PreferencesView.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/panels/AM_View_InfoDisplay.h"
#include "AM_View/panels/AM_View_PreferencesMenu.h"
#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/ImageSheet.h"
#include "support/PreferencesRig.h"

namespace {

// Sizes are in units of scale 1. At scale 2 the surface has 480 by 88 pixels, while the panel
// keeps its bounds.
constexpr int32_t kPanelGoldenWidth = 240;
constexpr int32_t kPanelGoldenHeight = 44;
const AM_Name32 kPanelGoldenYesNo[] = {"YES", "NO"};
// Does not contain "256", the value stored for "Buffer", so that record shows "-select-".
const AM_Name32 kPanelGoldenSizes[] = {"16 samples", "off"};

// One status panel at 10, 4 in one of its three states.
struct PaintedInfoDisplay {
    // Every state begins with the idle panel and its preset name; state 0 stops there, 1 adds a
    // parameter record and 2 a running task.
    explicit PaintedInfoDisplay(int state) {
        // Text is drawn with the fonts of the test folder, so that the images can be the same on
        // another machine.
        AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
        const AM_Rect bounds{10, 4, 220, 36};
        display = static_cast<AM_View_InfoDisplay*>(AM_View_InfoDisplay::create(&rig.host, &bounds));
        rig.root->addChildControl(display, 0xFFFFFFFFu, false);
        display->setColour(&panel, 0);
        display->setColour(&frame, 1);
        display->setColour(&ink, 2);
        display->setFontSize(10);
        display->setEditMode(false, false);
        display->receiveMessage(nullptr, AM_PresetListMessage::kCurrentPresetName, 0,
                                const_cast<char*>("Dub Spring"));
        // The preset name just sent holds parameter records back for kHoldTicks ticks; without
        // this loop, state 1 would paint the idle panel.
        for (int i = 0; i < AM_View_InfoDisplay::kHoldTicks; ++i)
            display->timer();
        if (state == 1) {
            std::snprintf(rig.host.info[0].title, sizeof rig.host.info[0].title, "Feedback");
            // The text is itself the format, so "%%" yields one percent sign: "42.0 %".
            std::snprintf(rig.host.info[0].text, sizeof rig.host.info[0].text, "42.0 %%");
            display->receiveMessage(nullptr, kMessageInfoRecord, 0, nullptr);
        }
        if (state == 2) {
            // Paints "2/5:" before the message and a bar at 40 percent. The panel gets the address
            // of a shared_ptr<Progress>, as the message requires.
            auto shared = AM_FileArchive::makeSharedProgress();
            shared->setMessage("Installing Tape Set");
            shared->setItemCount(5);
            shared->setCurrentItem(2);
            shared->setProgress(40);
            std::shared_ptr<AM_FileArchive::Progress> progress = shared;
            display->receiveMessage(nullptr, kMessageProgress, 0, &progress);
        }
    }

    // The panel is given pointers to these colours. They are declared before the rig and so are
    // destroyed after it.
    AM_Colour panel{nullptr, "panel", 0x1B1E24FFu};
    AM_Colour frame{nullptr, "frame", 0x5A6270FFu};
    AM_Colour ink{nullptr, "ink", 0xE8E8E8FFu};
    ControlRig rig;
    AM_View_InfoDisplay* display = nullptr;
};

void expectInfoDisplayGolden(int32_t scale, const char* golden) {
    PngImage sheet = makeImageSheet(1, 3, scale * kPanelGoldenWidth, scale * kPanelGoldenHeight);
    for (int state = 0; state < 3; ++state) {
        // A new panel for each state, so that no countdown or record is carried over from the one
        // before.
        PaintedInfoDisplay painted(state);
        AM_AGG_Context context(scale * kPanelGoldenWidth, scale * kPanelGoldenHeight);
        // The context is made in pixels, but everything after setScale() is in units, so the area
        // painted below is the unscaled 240 by 44.
        context.setScale(static_cast<float>(scale), 0, 0);
        painted.rig.root->paintTree(&context, {0, 0, kPanelGoldenWidth, kPanelGoldenHeight}, true, false,
                                    false);
        pasteIntoSheet(sheet, toPng(context), state);
    }
    expectMatchesGoldenImage(golden, sheet);
}

constexpr int32_t kPageGoldenWidth = 300;
constexpr int32_t kPageGoldenHeight = 170;

// A page over the product's shared preferences with three records in two groups, the second folded.
struct PaintedPreferencesPage {
    PaintedPreferencesPage() : editor(support.identity) {
        AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
        AM_PreferencesView& store = *editor.viewMan->getPreferencesView();
        // Passes a fixed count of 2, so each array of values given to it must have two entries.
        // The record is stored before its values on offer are set.
        auto add = [&store](const char* group, const char* key, const char* value, const AM_Name32* values) {
            store.setSetupPreferences(group, key, value, 0, kPreferencePlain, nullptr, false, false);
            store.setPreferenceUIInfo(group, key, 0,
                                      PreferenceGUIInfo(group, key, value, 0, 0, values, 2, false));
        };
        add("GoldenAudio", "BaseLatencyBuffer16", "YES", kPanelGoldenYesNo);
        add("GoldenAudio", "Buffer", "256", kPanelGoldenSizes);
        add("GoldenViews", "Shade", "YES", kPanelGoldenYesNo);
        // Has the name that the page's class defines for its info label. It starts at 150, below
        // the page's end at 146, and is painted separately.
        info = new AM_View_Label(editor.viewMan.get(), {10, 150, 280, 16});
        info->setName(AM_View_PreferencesMenu::kInfoLabelName);
        editor.viewMan->getRootControl()->addChildControl(info, kAllLayers, false);
        const AM_Rect bounds{10, 6, 280, 140};
        page =
            static_cast<AM_View_PreferencesMenu*>(editor.viewMan->createControl("PreferencesMenu", &bounds));
        editor.viewMan->getRootControl()->addChildControl(page, kAllLayers, false);
        // The product's own groups are ignored, so the images show only the records added above
        // and do not change when the product gains a preference.
        const std::pair<const char*, const char*> lines[] = {
            {"AddToGroup", "GoldenAudio->Audio"},
            {"AddToGroup", "GoldenViews->Views"},
            {"AddToGroupIgnoreList", "AllViews"},
            {"AddToGroupIgnoreList", "All"},
            {"AddToGroupIgnoreList", "AudioPrefs"},
            {"ValueDisplayName", "All:YES->On"},
            {"PreferenceDisplayName", "BaseLatencyBuffer16->Base Latency"},
            {"showExpandButtons", "YES"},
            {"propertyNameWidth", "120"},
            {"valueWidth", "90"},
            {"headerWidth", "250"}};
        for (const auto& [name, value] : lines)
            page->setProperty(name, 0, value);
        // Pairs a colour slot of the page with a colour. Some colours fill several slots: `ink` is
        // used for 2, 7 and 9, and `frame` for 1 and 4.
        const std::pair<int32_t, AM_Colour*> slots[] = {{0, &box},    {1, &frame}, {2, &ink},    {3, &pane},
                                                        {4, &frame},  {5, &track}, {6, &handle}, {7, &ink},
                                                        {8, &header}, {9, &ink}};
        for (const auto& [slot, colour] : slots)
            page->setColour(colour, slot);
        page->setFontSize(10);
        page->setEditMode(false, false);
        page->setVisible(true, kAllLayers, false);
        // Folds the page's own group through the reference; a copy would leave it open. "Views"
        // exists as a title only through the setup line above, so this has to come after the
        // lines.
        for (auto& group : page->getGroups())
            if (group.title == "Views") group.expanded = false;
    }

    // Declared before the editor, because members are built in this order and the editor is
    // constructed from its identity.
    PreferencesSupport support;
    EditorRig editor;
    AM_Colour pane{nullptr, "pane", 0x22262EFFu};
    AM_Colour frame{nullptr, "frame", 0x5A6270FFu};
    AM_Colour ink{nullptr, "ink", 0xE8E8E8FFu};
    AM_Colour box{nullptr, "box", 0x101216FFu};
    AM_Colour header{nullptr, "header", 0x3A4250FFu};
    AM_Colour track{nullptr, "track", 0x30343CFFu};
    AM_Colour handle{nullptr, "handle", 0x8090A0FFu};
    AM_View_PreferencesMenu* page = nullptr;
    AM_View_Label* info = nullptr;
};

// With a `height` of its own, the page is that high and scrolled down by `scrolled` pixels (the wheel's):
// with less room than content its scrollbar has a thumb.
void expectPreferencesPageGolden(int32_t scale, const char* golden, float height = 0, float scrolled = 0) {
    PaintedPreferencesPage painted;
    // The page is made lower before the wheel turns, because content that fits does not scroll. A
    // negative turn moves down, so 20 is passed as -20. A height of 0 keeps the page's 140.
    if (height > 0) {
        painted.page->setSize(painted.page->getBounds().width, height);
        painted.page->mouseWheel(0, -scrolled);
    }
    AM_AGG_Context context(scale * kPageGoldenWidth, scale * kPageGoldenHeight);
    context.setScale(static_cast<float>(scale), 0, 0);
    painted.page->draw(&context);
    // The page is drawn by itself and not through the root, so its label has to be drawn
    // separately to be in the image.
    painted.info->draw(&context);
    expectMatchesGoldenImage(golden, toPng(context));
}

} // namespace

TEST(PanelsPaint, TheStatusPanelIdleShowingAParameterAndAProgressMatchesItsReferenceImages) {
    expectInfoDisplayGolden(1, "InfoDisplayStates.png");
    expectInfoDisplayGolden(2, "InfoDisplayStatesScale2.png");
}

// Everything shows: the scrollbar is an empty track. Less room than content: a thumb inside the track, as
// long as the shown share and as far down as the scrolled share.
TEST(PanelsPaint, ThePreferencesPageWithOpenAndFoldedGroupsMatchesItsReferenceImages) {
    expectPreferencesPageGolden(1, "PreferencesPage.png");
    expectPreferencesPageGolden(2, "PreferencesPageScale2.png");
    // A height of 80 in place of 140 leaves less room than the content needs, and the offset of 20
    // moves the thumb off the top of its track.
    expectPreferencesPageGolden(1, "PreferencesPageScrolled.png", 80, 20);
    expectPreferencesPageGolden(2, "PreferencesPageScrolledScale2.png", 80, 20);
}
