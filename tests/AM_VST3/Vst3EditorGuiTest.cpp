// The VST3 editor in a host window of our own under an X server the test starts: the built bundle loaded as
// a host loads it, the view attached with a frame that offers the run loop, screenshots compared with the
// headless render of the same view manager, content scales, the host's shortcuts, closing and reopening,
// a host that destroys its window first, the X connection read by the host's descriptor handler and not by
// its timer, XTest clicks that reach the host as begin, perform and end, every
// kind of edit on our skin as one gesture, a value the host sets shown at once, the keys the editor does
// not use handed back to the host, and the presets page (loads, "RESTORE", the saver, a category of the tag
// filter narrowing the list, a search, a tag set by a click in the tag pane and taken away by the
// inspector's tag menu, the list's menu marking, renaming and deleting presets, and the marked preset
// under its favourite's folder).
//
// Longer than our files usually are: the presets page is one session of a user through the bundle, whose
// steps build on each other's state, and it shares the bundle fixture with the editor's other tests.

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "AM_VST3/AM_VST3_Processor.h"
#include "AM_VST3/AM_VST3_ViewInterface.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/browser/AM_View_PresetInspector.h"
#include "AM_View/browser/AM_View_PresetManager.h"
#include "AM_View/browser/AM_View_PresetSelector.h"
#include "AM_View/browser/AM_View_TagFilter.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/host/AM_PopupMenu.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "AM_View/panels/AM_View_InfoDisplay.h"
#include "AM_View/text/AM_View_ValueDisplay.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"
#include "platform/vst3/Vst3View.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFavouriteFolder.h"
#include "presets/library/PresetListDatabase.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/BrowserEditor.h"
#include "support/ControlRig.h"
#include "support/PressControl.h"
#include "support/ProductHost.h"
#include "support/ProductSkinSize.h"
#include "support/Sanitizers.h"
#include "support/ScanPatience.h"
#include "support/SkinEdits.h"
#include "support/SqliteShell.h"
#include "support/TempFolder.h"
#include "support/TempHome.h"
#include "support/TemporaryPluginFolder.h"
#include "support/Vst3TestHost.h"
#include "support/XvfbServer.h"

using namespace vst3test;

namespace {

// The headless render of our skin over a fresh engine of the product, opened as the editor opens it, as
// 0xRRGGBB.
std::vector<uint32_t> headlessRender(float scale, int32_t& width, int32_t& height) {
    SkinLayout skin;
    return skin.render(scale, width, height);
}

// The name the browser test types into the save form.
constexpr const char* kClickedPresetName = "clicked";

// The centre of row `row` (from 0) of the first column of the preset list whose bounds are `list`.
AM_Point presetRowCentre(const AM_Rect& list, int32_t row) {
    return {list.x + 40, list.y + (static_cast<float>(row) + 0.5f) * AM_View_PresetSelector::kRowHeight};
}

// The first file below `folder` whose name `wanted` takes, if any.
std::optional<std::filesystem::path>
findFile(const std::filesystem::path& folder,
         const std::function<bool(const std::filesystem::path&)>& wanted) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (wanted(it->path())) return it->path();
    return std::nullopt;
}

// The user folder's sub-folder the browser test right-clicks; it lies there before the plug-in starts,
// with two copies of a factory preset that the list's menu marks, renames and deletes.
constexpr const char* kUserSubFolder = "Mine";
constexpr const char* kMinePresets[] = {"Zeta One", "Zeta Two"};
// Typed in lower case: XTest taps the keys without Shift.
constexpr const char* kRenamedPreset = "zeta ahead";

void fillUserSubFolder(const std::filesystem::path& user) {
    const std::filesystem::path source = std::filesystem::path(WENDELGRAM_SOURCE_DATA_FOLDER) /
                                         "FactoryPresets/Wendelgram/Stereo/Cross Feed Mix.h2p";
    std::filesystem::create_directories(user / kUserSubFolder);
    for (const char* name : kMinePresets)
        std::filesystem::copy_file(source, user / kUserSubFolder / (std::string(name) + ".h2p"),
                                   std::filesystem::copy_options::overwrite_existing);
}

// The headless editor's pixels as 0xRRGGBB.
std::vector<uint32_t> headlessPixels(const AM_AGG_Context& image) {
    std::vector<uint32_t> out;
    const uint8_t* p = image.getPixels();
    for (int32_t i = 0; i < image.getBufferWidth() * image.getBufferHeight(); ++i, p += 4)
        out.push_back(static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0]);
    return out;
}

// What the headless editor shows after the clicks of the browser test: the page, the row on screen of each
// folder the folder column shows (by tree path), and the display path label once "User" is the display
// folder, as 0xRRGGBB.
struct HeadlessBrowserPage {
    std::vector<uint32_t> page;
    AM_Rect folderView;
    std::map<std::string, int32_t> folderRows;
    AM_Rect pathLabel;
    std::vector<uint32_t> userPathLabel;
};

// The browser page as the headless editor paints it at GUI scale 1 over a fresh copy of the data folder,
// after the clicks of the browser test. The rig has no host preset format of its own: the file the bundle
// saved lies in "User" from the start, and the last step shows it and loads it as the save did; "Local"
// holds the "MIDI Programs" folder the plug-in makes when it loads.
HeadlessBrowserPage headlessBrowserPageAfterTheClicks(const std::filesystem::path& saved) {
    BrowserEditor editor([&saved](const std::filesystem::path& data, const TempHome& home) {
        const std::filesystem::path user = home.place(data, "UserPresets/Wendelgram");
        fillUserSubFolder(user);
        std::filesystem::create_directories(data / "Presets/Wendelgram/MIDI Programs");
        std::filesystem::copy_file(saved, user / saved.filename());
    });
    ModulePresetList* list = editor.presets();
    if (list == nullptr || !editor.tickUntilReady()) return {};
    editor.click("NextPresetButton");
    editor.click("PresetsButton");
    const AM_ViewControl* selector = editor.control("_PresetSelectorStack");
    if (selector == nullptr) return {};
    editor.clickAt(presetRowCentre(selector->getBounds(), 2));
    // A change for "RESTORE" to take back, as the test's host makes one.
    const ParamInfo& regen = *editor.host.engine.getParameterInfo(editor.host.index("Delay", "Regen"), false);
    editor.host.set(regen,
                    editor.value("Delay", "Regen") == regen.maxValue ? regen.minValue : regen.maxValue);
    editor.click("_RestoreButton");
    editor.click("NextPresetButton");
    PresetFolder* user = list->getRootFolder()->findFolderByPath("\\User", true);
    if (user == nullptr) return {};
    list->showFolder(user, true);
    const PresetListItem* item =
        list->findPresetItem(editor.placed("UserPresets/Wendelgram") / saved.filename());
    if (item == nullptr || item->getEntry() == nullptr) return {};
    // The save gave the new preset's row the tags its pane showed: those of Dub Feedback, which the arrow
    // had loaded before it.
    AM_Presets::DatabaseRows& rows = list->getDatabase()->getImpl().presetRows();
    const std::optional<int64_t> source =
        rows.getPresetID(editor.data / "FactoryPresets/Wendelgram/Dub & Tape/Dub Feedback.h2p");
    if (!source) return {};
    for (const auto& [group, tags] : rows.getPresetMeta(*source).tags)
        for (const int64_t tag : tags)
            rows.addTag(item->getEntry()->presetID, tag);
    list->loadPreset(*item);
    // The window shows every count by the time of its screenshot.
    editor.tickUntilCounted();
    editor.viewMan->redrawAll();
    HeadlessBrowserPage shown;
    shown.page = headlessPixels(*editor.viewMan->getOffscreenContext());
    auto* folders = editor.control<AM_View_PresetManager>("_PresetManagerView");
    const AM_ViewControl* label = editor.control("_DisplayPathLabel");
    if (folders == nullptr || label == nullptr) return {};
    const AM_Rect& b = folders->getBounds();
    shown.folderView = b;
    shown.pathLabel = label->getBounds();
    for (int32_t row = 0; row < folders->getVisibleRows(); ++row)
        if (PresetFolder* folder = folders->folderAtPoint({b.x + 40, b.y + 8 + 16.0f * row}))
            shown.folderRows[folder->getPath()] = row;
    list->selectFolder(user);
    editor.viewMan->timerTick();
    editor.viewMan->redrawAll();
    const AM_AGG_Context& image = *editor.viewMan->getOffscreenContext();
    shown.userPathLabel = SkinLayout::crop(headlessPixels(image), image.getBufferWidth(), label->getBounds());
    return shown;
}

// The category the browser test clicks in the tag filter.
constexpr const char* kFilterCategory = "Rhythm";

// Where the later steps of the browser test click, as the headless editor lays our page out over a fresh
// copy of the data folder (one editor: each opening scans the library): the tag filter's button of
// kFilterCategory with the search pane shown, and that category's tags; the offsets from the pointer to the
// middle of each row of the list's menu (by title) for a right click on the first preset of "Mine"; and the
// inspector once the preset `stem` is loaded and the character tagger's first cell (as the test clicks it)
// has tagged it: its pixels, and the middle and text of the first button of its Features section.
struct HeadlessPositions {
    AM_Point category;
    std::vector<int64_t> categoryTags;
    std::map<std::string, int32_t> listMenuRows;
    AM_Rect inspector;
    std::vector<uint32_t> inspectorPixels;
    std::optional<AM_Point> inspectorTag;
    std::string inspectorTagName;
    // The tag of the mark "Favourite 1".
    int64_t favouriteOne = -1;
    // With the first preset of "Mine" marked "Favourite 1", the folder column's bands (folderRowBand) of
    // "Favourites" expanded and collapsed, and of its "Favourite 1": by them the window's rows are found
    // wherever its folder column is scrolled.
    std::vector<std::vector<uint32_t>> favouritesRows;
    std::vector<uint32_t> favouriteOneRow;
};

// The band of the folder column (bounds `folders`) that the row `row` on screen (from 0) paints alone: the
// rows begin two pixels above the column and the lit band of the folder shown begins three below a row's
// top, so each band spills into the next row's first pixels. The scroll bar's column is left out.
AM_Rect folderRowBand(const AM_Rect& folders, int32_t row) {
    return {folders.x, folders.y + 1 + AM_View_PresetManager::kRowHeight * static_cast<float>(row),
            folders.width - AM_View_PresetManager::kScrollColumn, AM_View_PresetManager::kRowHeight - 1};
}

// The point of a click on row `row` on screen of the folder column, `x` pixels right of its left edge.
AM_Point folderRowPoint(const AM_Rect& folders, int32_t row, float x) {
    return {folders.x + x, folders.y + 8 + AM_View_PresetManager::kRowHeight * static_cast<float>(row)};
}

// The headless folder column scrolled to its end and painted, with the counts of its rows when `counted`:
// the band of `folder`'s row and the row it is on, or nothing when the folder is not on screen.
std::optional<std::pair<int32_t, std::vector<uint32_t>>> headlessFolderRow(BrowserEditor& editor,
                                                                           AM_View_PresetManager& folders,
                                                                           const PresetFolder* folder,
                                                                           bool counted) {
    const AM_Rect& b = folders.getBounds();
    // A hit test takes the rows afresh: the wheel scrolls to the end of the rows there are now.
    folders.folderAtPoint({b.x, b.y});
    folders.mouseWheel(0, -1000.0f);
    if (counted) editor.tickUntilCounted();
    editor.viewMan->redrawAll();
    for (int32_t row = 0; row < folders.getVisibleRows(); ++row) {
        if (folders.folderAtPoint(folderRowPoint(b, row, 40)) != folder) continue;
        const AM_AGG_Context& image = *editor.viewMan->getOffscreenContext();
        return std::pair{
            row, SkinLayout::crop(headlessPixels(image), image.getBufferWidth(), folderRowBand(b, row))};
    }
    return std::nullopt;
}

// The first preset of "Mine" marked "Favourite 1" as the list's menu marks it, then the rows of
// "Favourites" as the library opens it (expanded) and once a click on its triangle collapsed it, and, once
// a second click expanded it again, of "Favourite 1".
void findFavouriteRows(BrowserEditor& editor, HeadlessPositions& shown) {
    ModulePresetList* list = editor.presets();
    auto* folders = editor.control<AM_View_PresetManager>("_PresetManagerView");
    PresetFolder* mine =
        list->getRootFolder()->findFolderByPath(std::string("\\User\\") + kUserSubFolder, true);
    if (folders == nullptr || mine == nullptr) return;
    list->showFolder(mine, true);
    PresetListItem* marked = list->findPresetItem(editor.placed("UserPresets/Wendelgram") / kUserSubFolder /
                                                  (std::string(kMinePresets[0]) + ".h2p"));
    if (marked == nullptr) return;
    list->setFavouriteMark({marked}, 1);
    PresetFolder* favourites = nullptr;
    for (PresetFolder* top : list->getRootFolder()->getChildren())
        if (dynamic_cast<PresetFavouriteParentFolder*>(top) != nullptr) favourites = top;
    PresetFolder* one = nullptr;
    for (PresetFolder* child :
         favourites != nullptr ? favourites->getChildren() : std::vector<PresetFolder*>{})
        if (const auto* mark = dynamic_cast<PresetFavouriteFolder*>(child);
            mark != nullptr && mark->getMark() == 1)
            one = child;
    if (one == nullptr) return;
    // Each row as a click on its triangle leaves it: the library opens with "Favourites" expanded. Its row
    // shows no count; the row of its "Favourite 1" does.
    for (const bool expanded : {true, false}) {
        const auto row = headlessFolderRow(editor, *folders, favourites, false);
        if (!row || favourites->isExpanded() != expanded) return;
        shown.favouritesRows.push_back(row->second);
        editor.clickAt(folderRowPoint(folders->getBounds(), row->first, 6));
    }
    if (const auto row = headlessFolderRow(editor, *folders, one, true)) shown.favouriteOneRow = row->second;
}

void findFilterCategory(BrowserEditor& editor, const AM_Tags::Description& tags, HeadlessPositions& shown) {
    editor.click("_SearchButton");
    for (int i = 0; i < 4; ++i) {
        editor.viewMan->redrawAll();
        editor.viewMan->timerTick();
    }
    auto* filter = editor.control<AM_View_TagFilter>("_TagFilterView");
    const AM_Tags::TagGroup* categories = tags.findGroupByName("Categories", AM_Tags::compareExactly);
    if (filter == nullptr || categories == nullptr) return;
    for (const AM_Tags::TagGroup* group : tags.getSubGroups(*categories)) {
        const AM_View_TagFilter::Button* button =
            group->name == kFilterCategory
                ? filter->findButton(AM_View_TagFilter::kCategory, group->tagGroupID)
                : nullptr;
        if (button == nullptr) continue;
        const AM_Rect& b = button->getBounds();
        shown.category = {b.x + b.width / 2, b.y + b.height / 2};
        for (const AM_Tags::Tag& tag : group->tags)
            shown.categoryTags.push_back(tag.tagID);
    }
    editor.click("_DirectoryButton");
}

void findListMenuRows(BrowserEditor& editor, HeadlessPositions& shown) {
    ModulePresetList* list = editor.presets();
    PresetFolder* mine =
        list->getRootFolder()->findFolderByPath(std::string("\\User\\") + kUserSubFolder, true);
    const AM_ViewControl* selector = editor.control("_PresetSelectorStack");
    if (mine == nullptr || selector == nullptr) return;
    list->showFolder(mine, true);
    editor.viewMan->timerTick();
    editor.clickAt(presetRowCentre(selector->getBounds(), 0), AM_ViewInput::kSecondary);
    int32_t top = AM_PopupMenu::kBorder;
    for (const AM_PopupRow& row : AM_PopupMenu::collectRows(editor.viewMan->getMenuTable(), 0, 0)) {
        const int32_t height = row.separator ? AM_PopupMenu::kSeparatorHeight : AM_PopupMenu::kRowHeight;
        if (!row.separator) shown.listMenuRows[row.label] = top + height / 2;
        top += height;
    }
    editor.viewMan->endMenu();
}

void findInspectorTag(BrowserEditor& editor, const std::string& stem, HeadlessPositions& shown) {
    const std::optional<std::filesystem::path> file =
        findFile(editor.data / "FactoryPresets",
                 [&stem](const std::filesystem::path& candidate) { return candidate.stem() == stem; });
    auto* inspector = editor.control<AM_View_PresetInspector>("_PresetInspectorView");
    const AM_ViewControl* tagger = editor.control("MetaChaTagger");
    if (!file || inspector == nullptr || tagger == nullptr) return;
    editor.presets()->loadPresetFile(*file);
    editor.click("TagsButton");
    const AM_Rect& t = tagger->getBounds();
    editor.clickAt({t.x + t.width / 4, t.y + 6});
    // The tag pane covers the list and the inspector while it is shown.
    editor.click("TagsButton");
    for (int i = 0; i < 4; ++i) {
        editor.viewMan->timerTick();
        editor.viewMan->redrawAll();
    }
    shown.inspector = inspector->getBounds();
    const AM_AGG_Context& image = *editor.viewMan->getOffscreenContext();
    shown.inspectorPixels = SkinLayout::crop(headlessPixels(image), image.getBufferWidth(), shown.inspector);
    const std::vector<AM_View_PresetInspector::TagButton*> features =
        inspector->getTagButtons(inspector->getTagSection("Features"));
    if (features.empty()) return;
    shown.inspectorTagName = features.front()->getText();
    const AM_Rect& b = features.front()->getBounds();
    shown.inspectorTag = AM_Point{b.x + b.width / 2, b.y + b.height / 2};
}

HeadlessPositions headlessPositions(const std::string& stem) {
    BrowserEditor editor([](const std::filesystem::path& data, const TempHome& home) {
        fillUserSubFolder(home.place(data, "UserPresets/Wendelgram"));
    });
    ModulePresetList* list = editor.presets();
    HeadlessPositions shown;
    if (list == nullptr || !editor.tickUntilReady()) return shown;
    const AM_Tags::Description& tags = list->getDatabase()->getImpl().tagCatalogue();
    if (const AM_Tags::TagGroup* marks = favouritesGroupOf(tags); marks != nullptr && marks->tags.size() > 1)
        shown.favouriteOne = marks->tags[1].tagID;
    editor.click("PresetsButton");
    findFilterCategory(editor, tags, shown);
    findListMenuRows(editor, shown);
    findInspectorTag(editor, stem, shown);
    findFavouriteRows(editor, shown);
    return shown;
}

// The quoted value of the entry `name` ("Character", "Features") of a preset file's meta header, empty
// without one.
std::string metaEntry(const std::filesystem::path& preset, const std::string& name) {
    const std::string text = readFileBytes(preset);
    const std::size_t entry = text.find(name + ":");
    const std::size_t open = entry == std::string::npos ? entry : text.find('\'', entry);
    const std::size_t close = open == std::string::npos ? open : text.find('\'', open + 1);
    return close == std::string::npos ? std::string() : text.substr(open + 1, close - open - 1);
}

std::string characterTags(const std::filesystem::path& preset) {
    return metaEntry(preset, "Character");
}

// The size of our window, the host window's only child.
bool childSize(X11TestHost& host, int32_t& width, int32_t& height) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(host.display, host.window, &root, &parent, &children, &count) == 0 || count != 1)
        return false;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    XGetGeometry(host.display, children[0], &root, &x, &y, &w, &h, &border, &depth);
    XFree(children);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

// The host's component handler: it records every edit the editor reports.
class Handler final : public vst3::IComponentHandler {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override {
        *object = answers(iid, vst3::kFUnknownIid, vst3::kIComponentHandlerIid) ? this : nullptr;
        return *object != nullptr ? vst3::kResultOk : vst3::kNoInterface;
    }
    VST3TEST_REFCOUNT
    vst3::tresult beginEdit(vst3::ParamID id) override {
        journal.push_back("begin " + std::to_string(id));
        return vst3::kResultOk;
    }
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue value) override {
        journal.push_back("perform " + std::to_string(id));
        values.push_back(value);
        return vst3::kResultOk;
    }
    vst3::tresult endEdit(vst3::ParamID id) override {
        journal.push_back("end " + std::to_string(id));
        return vst3::kResultOk;
    }
    vst3::tresult restartComponent(int32_t) override { return vst3::kResultOk; }
    std::vector<std::string> journal;
    std::vector<double> values;
};

class Vst3EditorGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "Xvfb did not start";
        ASSERT_TRUE(host.ok());
        X11TestHost::errors = 0;
    }
    XvfbServer server;
    X11TestHost host{2500, 1300};
};

// The bundle as a host loads it, with one instance and its view.
class BundleEditorGui : public Vst3EditorGui {
protected:
    void SetUp() override {
        Vst3EditorGui::SetUp();
        ASSERT_NE(bundle.factory, nullptr);
        component = bundle.createComponent();
        ASSERT_NE(component, nullptr);
        ASSERT_EQ(component->initialize(&application), vst3::kResultOk);
        controller = query<vst3::IEditController>(component, vst3::kIEditControllerIid);
        ASSERT_NE(controller, nullptr);
        controller->setComponentHandler(&handler);
        view = controller->createView("editor");
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        if (view != nullptr) view->release();
        if (processor != nullptr) processor->release();
        if (controller != nullptr) controller->release();
        if (component != nullptr) {
            component->terminate();
            component->release();
        }
    }
    void attach() {
        ASSERT_EQ(view->setFrame(&frame), vst3::kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.window), vst3::kPlatformTypeX11EmbedWindowID),
                  vst3::kResultOk);
    }
    // Turns the host's loop for `milliseconds`; the delayed full redraw of the exposure comes and goes.
    void settle(int32_t milliseconds = 520) {
        pumpFor([this] { frame.turn(); }, milliseconds);
    }
    // The host's automation: one block whose input changes set `id` to `normalized`.
    void automate(int32_t id, double normalized) {
        if (processor == nullptr) {
            processor = query<vst3::IAudioProcessor>(component, vst3::kIAudioProcessorIid);
            ASSERT_NE(processor, nullptr);
            vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 1024, 48000.0};
            ASSERT_EQ(processor->setupProcessing(setup), vst3::kResultOk);
            component->setActive(true);
            processor->setProcessing(true);
        }
        ParameterChanges changes;
        changes.add(static_cast<vst3::ParamID>(id), 0, normalized);
        StereoBlock block(64);
        block.data.inputParameterChanges = &changes;
        ASSERT_EQ(processor->process(block.data), vst3::kResultOk);
    }

    TemporaryPluginFolder folder{WENDELGRAM_VST3_BUNDLE "/Contents/x86_64-linux/Wendelgram.so",
                                 "Wendelgram.vst3/Contents/x86_64-linux"};
    LoadedBundle bundle{folder.path().native() + "/Wendelgram.vst3"};
    HostApplication application;
    Handler handler;
    vst3::IComponent* component = nullptr;
    vst3::IEditController* controller = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3::IPlugView* view = nullptr;
    // The frames outlive the view, which keeps a reference to the last one it was given.
    PlugFrame frame;
    PlugFrame noRunLoop{false};
};

TEST_F(BundleEditorGui, TheViewEmbedsInX11OnlyAndHasItsSizeBeforeItIsAttached) {
    vst3::IPlugView* again = controller->createView("Editor");
    EXPECT_EQ(again, view) << "one view per instance";
    again->release();
    EXPECT_EQ(controller->createView("other"), nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), vst3::kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), vst3::kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported("NSView"), vst3::kResultFalse);
    EXPECT_EQ(view->canResize(), vst3::kResultFalse);
    vst3::ViewRect rect;
    ASSERT_EQ(view->getSize(&rect), vst3::kResultOk);
    EXPECT_EQ(rect.getWidth(), kProductSkinWidth) << "our skin's size, read before the view is attached";
    EXPECT_EQ(rect.getHeight(), kProductSkinHeight);
    EXPECT_EQ(view->getSize(nullptr), vst3::kInvalidArgument);
}

// A host (editorhost among them) sizes its window from getSize before it attaches the view: the answer must
// be the size the editor has once attached, at every content scale, on a view that was never attached.
TEST_F(BundleEditorGui, TheSizeBeforeAttachedIsTheSizeAfterAtEveryContentScale) {
    for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
        vst3::IComponent* fresh = bundle.createComponent();
        ASSERT_NE(fresh, nullptr);
        ASSERT_EQ(fresh->initialize(&application), vst3::kResultOk);
        auto* freshController = query<vst3::IEditController>(fresh, vst3::kIEditControllerIid);
        vst3::IPlugView* freshView = freshController->createView("editor");
        ASSERT_NE(freshView, nullptr);
        auto* scaling =
            query<vst3::IPlugViewContentScaleSupport>(freshView, vst3::kIPlugViewContentScaleSupportIid);
        scaling->setContentScaleFactor(scale);
        vst3::ViewRect before;
        ASSERT_EQ(freshView->getSize(&before), vst3::kResultOk);
        PlugFrame freshFrame;
        ASSERT_EQ(freshView->setFrame(&freshFrame), vst3::kResultOk);
        ASSERT_EQ(freshView->attached(reinterpret_cast<void*>(host.window), "X11EmbedWindowID"),
                  vst3::kResultOk);
        vst3::ViewRect after;
        freshView->getSize(&after);
        int32_t width = 0, height = 0;
        ASSERT_TRUE(childSize(host, width, height));
        EXPECT_EQ(before.getWidth(), static_cast<int32_t>(std::floor(kProductSkinWidth * scale))) << scale;
        EXPECT_EQ(before.getHeight(), static_cast<int32_t>(std::floor(kProductSkinHeight * scale))) << scale;
        EXPECT_EQ(after.getWidth(), before.getWidth()) << scale;
        EXPECT_EQ(after.getHeight(), before.getHeight()) << scale;
        EXPECT_EQ(width, before.getWidth()) << scale;
        EXPECT_EQ(height, before.getHeight()) << scale;
        for (const vst3::ViewRect& asked : freshFrame.resizes)
            EXPECT_EQ(asked.getWidth(), before.getWidth()) << "no resize from a wrong first size, " << scale;
        freshView->removed();
        scaling->release();
        freshView->release();
        freshController->release();
        fresh->terminate();
        fresh->release();
    }
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(BundleEditorGui, AViewThatAnsweredItsSizeButWasNeverAttachedGoesCleanly) {
    vst3::ViewRect rect;
    ASSERT_EQ(view->getSize(&rect), vst3::kResultOk);
    view->release();
    view = nullptr;
    EXPECT_EQ(host.childCount(), 0);
}

TEST_F(BundleEditorGui, TheEditorShowsInTheHostsWindowAsTheHeadlessRenderPaintsIt) {
    attach();
    ASSERT_EQ(frame.timers.size(), 1u);
    EXPECT_EQ(frame.timers[0].second, 25u);
    ASSERT_EQ(frame.handlers.size(), 1u);
    ASSERT_FALSE(frame.resizes.empty());
    EXPECT_EQ(frame.resizes.back().getWidth(), kProductSkinWidth);
    EXPECT_EQ(frame.resizes.back().getHeight(), kProductSkinHeight);
    for (int i = 0; i < 20; ++i) {
        frame.turn();
        usleep(5000);
    }
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> golden = headlessRender(1, width, height);
    EXPECT_LE(largestChannelDifference(host.screenshot(width, height), golden), 2);
    EXPECT_EQ(X11TestHost::errors, 0);
    ASSERT_EQ(view->removed(), vst3::kResultOk);
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_TRUE(frame.handlers.empty());
    EXPECT_EQ(host.childCount(), 0);
}

TEST_F(BundleEditorGui, AHostWithoutARunLoopGetsAClearRefusalAndNoWindow) {
    ASSERT_EQ(view->setFrame(&noRunLoop), vst3::kResultOk);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(host.window), "X11EmbedWindowID"), vst3::kResultFalse);
    EXPECT_EQ(host.childCount(), 0);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(host.window), "HWND"), vst3::kResultFalse);
}

TEST_F(BundleEditorGui, KeysTheEditorDoesNotUseGoBackToTheHost) {
    attach();
    EXPECT_EQ(view->onKeyDown(0, vst3::KEY_F6, 0), vst3::kResultFalse);
    EXPECT_EQ(view->onKeyDown(0, vst3::KEY_F1, 0), vst3::kResultFalse) << "no control has the keys";
    // A click gives our window the keyboard and the knob the keys it types.
    SkinLayout skin;
    int32_t x = 0, y = 0;
    skin.centre("Delay_Regen_Knob", x, y);
    XSelectInput(host.display, host.window, KeyPressMask | KeyReleaseMask);
    host.click(x, y);
    settle(100);
    EXPECT_EQ(view->onKeyDown(' ', vst3::KEY_SPACE, 0), vst3::kResultFalse);
    EXPECT_EQ(view->onKeyDown(0, vst3::KEY_F6, 0), vst3::kResultFalse);
    // Keys pressed on our window: the host's window receives what the editor does not use, and only that.
    for (unsigned long keysym : {XK_space, XK_2, XK_F6})
        host.tap(keysym);
    std::vector<KeySym> received;
    pumpUntil(
        [&] {
            frame.turn();
            XEvent event;
            while (XCheckTypedWindowEvent(host.display, host.window, KeyPress, &event))
                received.push_back(XLookupKeysym(&event.xkey, 0));
        },
        [&] { return received.size() >= 2; });
    EXPECT_EQ(received, (std::vector<KeySym>{XK_space, XK_F6})) << "the digit is the knob's typing";
    view->removed();
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(BundleEditorGui, AValueTheHostSetsMovesItsKnobWithinTwoTicks) {
    attach();
    SkinLayout skin;
    const AM_Rect knob = skin.bounds("Delay_Mix_Knob");
    const int32_t id = skin.hostIndex("Delay", "Mix");
    const ParamInfo& mix = skin.parameter("Delay", "Mix");
    const struct {
        const char* how;
        double normalized;
        std::function<void(int32_t, double)> set;
    } cases[] = {
        {"the edit controller's setParamNormalized", 0.9,
         [this](int32_t id, double value) {
             EXPECT_EQ(controller->setParamNormalized(static_cast<vst3::ParamID>(id), value),
                       vst3::kResultOk);
         }},
        {"automation in a block", 0.2, [this](int32_t id, double value) { automate(id, value); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        settle();
        const std::vector<uint32_t> before = hostPixels(host, knob);
        c.set(id, c.normalized);
        frame.turn();
        usleep(26000); // one tick of 25 ms, then the next
        frame.turn();
        const std::vector<uint32_t> after = hostPixels(host, knob);
        EXPECT_GT(largestChannelDifference(before, after), 40) << "the knob moved";
        skin.product.engine.setParameterValue(mix.ParamID, static_cast<float>(mix.toPlain(c.normalized)),
                                              false);
        int32_t width = 0, height = 0;
        const std::vector<uint32_t> expected = skin.render(1, width, height);
        EXPECT_LE(largestChannelDifference(after, SkinLayout::crop(expected, width, knob)), 2)
            << "as the headless editor paints the knob at that value";
    }
    EXPECT_TRUE(handler.journal.empty()) << "the host's own values are no edits of the user's";
    view->removed();
}

TEST_F(BundleEditorGui, EveryKindOfEditOnTheSkinReachesTheHostAsOneGesture) {
    attach();
    settle();
    SkinLayout skin;
    expectEveryEditIsOneGesture(
        host, skin, handler.journal, [this] { frame.turn(); },
        [this](int32_t id, double value) {
            controller->setParamNormalized(static_cast<vst3::ParamID>(id), value);
        });
    view->removed();
    EXPECT_EQ(X11TestHost::errors, 0);
}

// The browser page as a user clicks it through the bundle: the arrow loads the factory bank's first preset
// once the library's first scan is done, "Presets" shows the page, a click on the third row loads that
// preset (the engine's state names it and the header shows it), a change and "RESTORE" bring back the sound
// the page opened with, the arrow steps on from there, and the saver's form saves a typed name into "User".
// The window then shows the page as the headless editor paints it after the same clicks. In the folder
// column a bank lists its presets and a new folder is made by its menu; the list's menu marks, renames and
// deletes presets; a category of the tag filter narrows the list; a search typed into the search field
// lists what the database holds of it and enters the search history; a click in the tag pane writes a tag
// into the preset's file and the inspector's tag menu takes one away; a double click makes a folder the
// display folder, which the path label shows; and the marked preset is listed under its favourite's folder.
TEST_F(BundleEditorGui, ThePresetsPageLoadsRestoresStepsAndSavesByClicks) {
    const std::filesystem::path userFolder = folder.userContent() / "UserPresets/Wendelgram";
    fillUserSubFolder(userFolder);
    attach();
    // Gone before the headless editor of the comparison opens its own library.
    std::optional<SkinLayout> skin;
    skin.emplace();
    const auto clickOn = [&](int32_t x, int32_t y) {
        host.click(x, y);
        pumpFor([this] { frame.turn(); }, 60);
    };
    // Never twice at one point: two presses there within half a second are a double click.
    int32_t clicks = 0;
    const auto clickControl = [&](const char* control) {
        int32_t x = 0, y = 0;
        skin->centre(control, x, y);
        clickOn(x + ++clicks % 3, y);
    };
    const auto stateNames = [this](const char* preset) {
        MemoryStream stream;
        EXPECT_EQ(component->getState(&stream), vst3::kResultOk);
        return std::string(stream.bytes.begin(), stream.bytes.end()).find(preset) != std::string::npos;
    };
    // A busy machine may deliver a click's events after the pump above: the state is waited for.
    const auto stateComesToName = [&](const char* preset) {
        return pumpUntil([this] { frame.turn(); }, [&] { return stateNames(preset); });
    };
    // The arrow loads nothing until the library is usable.
    bool loaded = false;
    const auto scanLimit = std::chrono::steady_clock::now() + kScanPatience;
    while (!loaded && std::chrono::steady_clock::now() < scanLimit) {
        clickControl("NextPresetButton");
        loaded = stateNames("Cassette Echo");
    }
    ASSERT_TRUE(loaded) << "the first preset of the factory bank";

    clickControl("PresetsButton");
    settle();
    const int32_t regen = skin->hostIndex("Delay", "Regen");
    const double opened = controller->getParamNormalized(static_cast<vst3::ParamID>(regen));
    const AM_Point third = presetRowCentre(skin->bounds("_PresetSelectorStack"), 2);
    clickOn(static_cast<int32_t>(third.x), static_cast<int32_t>(third.y));
    EXPECT_TRUE(stateComesToName("Dub Snare Throw")) << "the third preset of \\Factory\\Dub & Tape";
    skin->bridge.setStringParameter(&skin->parameter("PCore", "PFile"), "Dub Snare Throw.h2p");
    // The status panel shows the name the preset list announces to the editor.
    std::string loadedName = "Dub Snare Throw";
    skin->viewMan.sendAlongDisplayChain(AM_PresetListMessage::kCurrentPresetName, 0, loadedName.data());
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> expected = skin->render(1, width, height);
    const AM_Rect name = skin->bounds("InfoDisplay");
    EXPECT_LE(largestChannelDifference(hostPixels(host, name), SkinLayout::crop(expected, width, name)), 2)
        << "the header shows its name";

    controller->setParamNormalized(static_cast<vst3::ParamID>(regen), opened > 0.5 ? 0.1 : 0.9);
    clickControl("_RestoreButton");
    EXPECT_TRUE(stateComesToName("Cassette Echo")) << "the preset the page opened with";
    EXPECT_NEAR(controller->getParamNormalized(static_cast<vst3::ParamID>(regen)), opened, 1e-6);
    clickControl("NextPresetButton");
    EXPECT_TRUE(stateComesToName("Dub Feedback"));

    // The saver opens the save form with its proposed name selected: the typed name replaces it, and Enter
    // writes the preset into "User", where the page then lists it as the current preset.
    clickControl("PresetSaver");
    pumpFor([this] { frame.turn(); }, 300);
    for (const char letter : std::string(kClickedPresetName))
        host.tap(XStringToKeysym(std::string(1, letter).c_str()));
    host.tap(XK_Return);
    std::optional<std::filesystem::path> saved;
    pumpUntil([this] { frame.turn(); },
              [&] {
                  return (saved = findFile(folder.path(),
                                           [](const std::filesystem::path& file) {
                                               return file.stem() == kClickedPresetName;
                                           }))
                      .has_value();
              });
    ASSERT_TRUE(saved.has_value()) << "the preset file";
    ASSERT_EQ(saved->parent_path(), userFolder);
    EXPECT_TRUE(stateNames(kClickedPresetName));
    settle();
    const std::vector<uint32_t> page = host.screenshot(kProductSkinWidth, kProductSkinHeight);
    const std::optional<std::filesystem::path> database = findFile(
        folder.path(), [](const std::filesystem::path& file) { return file.extension() == ".presetsdb"; });
    ASSERT_TRUE(database.has_value()) << "the library's database file";
    // The first preset (by name, as the database's own rows give it) a search for "dub" finds.
    std::string first =
        sqliteDump(*database, "SELECT name FROM presets WHERE name LIKE '%dub%' OR author LIKE "
                              "'%dub%' OR desc LIKE '%dub%' OR use LIKE '%dub%' OR bank LIKE "
                              "'%dub%' ORDER BY name COLLATE NOCASE LIMIT 1;");
    ASSERT_FALSE(first.empty());
    first.pop_back();
    // The headless editors open their own libraries once the layout's editor is gone.
    skin.reset();
    const HeadlessBrowserPage headless = headlessBrowserPageAfterTheClicks(*saved);
    const HeadlessPositions positions = headlessPositions(first);
    skin.emplace();
    EXPECT_LE(largestChannelDifference(page, headless.page), 2)
        << "the window as the headless editor paints it after the same clicks";

    // The folder column shows the rows of the headless editor's: a click goes on a folder's text (its level
    // from its tree path).
    const AM_Rect folders = headless.folderView;
    std::string shownRows;
    for (const auto& [path, row] : headless.folderRows)
        shownRows += path + " " + std::to_string(row) + "\n";
    const auto folderPoint = [&](const std::string& path) {
        const auto level = static_cast<float>(std::count(path.begin(), path.end(), '\\'));
        const int32_t row = headless.folderRows.at(path);
        return AM_Point{folders.x + 16 * (level - 1) + 32, folders.y + 8 + 16.0f * static_cast<float>(row)};
    };
    // "Bank", then the lowest bank shown: the list shows that bank's presets, by name as the database's rows
    // give them; a click on the fourth (one the test has not loaded before) loads it.
    std::string bank;
    int32_t bankRow = -1;
    for (const auto& [path, row] : headless.folderRows)
        if (path.rfind("\\Bank\\", 0) == 0 && row > bankRow) {
            bank = path.substr(6);
            bankRow = row;
        }
    ASSERT_TRUE(headless.folderRows.contains("\\Bank") && !bank.empty()) << shownRows;
    const AM_Point bankFolder = folderPoint("\\Bank");
    clickOn(static_cast<int32_t>(bankFolder.x), static_cast<int32_t>(bankFolder.y));
    const AM_Point oneBank = folderPoint("\\Bank\\" + bank);
    clickOn(static_cast<int32_t>(oneBank.x), static_cast<int32_t>(oneBank.y));
    std::string quoted = bank;
    for (std::size_t at = quoted.find('\''); at != std::string::npos; at = quoted.find('\'', at + 2))
        quoted.insert(at, 1, '\'');
    std::string fourthOfBank = sqliteDump(*database, "SELECT name FROM presets WHERE bank = '" + quoted +
                                                         "' ORDER BY name COLLATE NOCASE LIMIT 1 OFFSET 3;");
    ASSERT_FALSE(fourthOfBank.empty()) << bank;
    fourthOfBank.pop_back();
    const AM_Point fourthRow = presetRowCentre(skin->bounds("_PresetSelectorStack"), 3);
    clickOn(static_cast<int32_t>(fourthRow.x), static_cast<int32_t>(fourthRow.y));
    EXPECT_TRUE(stateComesToName(fourthOfBank.c_str())) << fourthOfBank << " of the bank " << bank << "\n"
                                                        << shownRows;

    // The list's menu at the pointer, for a right click on row `row` of the list: a click on its row
    // `title`.
    const AM_Rect listStack = skin->bounds("_PresetSelectorStack");
    const auto chooseFromListMenu = [&](int32_t row, const char* title) {
        ASSERT_TRUE(positions.listMenuRows.contains(title)) << title;
        // A pixel beside the point of clickRow: two presses at one point within half a second are a double
        // click, whichever their buttons.
        AM_Point at = presetRowCentre(listStack, row);
        at.x += 1;
        host.click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), 3);
        pumpFor([this] { frame.turn(); }, 300);
        clickOn(static_cast<int32_t>(at.x) + 40,
                static_cast<int32_t>(at.y) + positions.listMenuRows.at(title));
        pumpFor([this] { frame.turn(); }, 300);
    };
    const auto clickRow = [&](int32_t row) {
        const AM_Point at = presetRowCentre(listStack, row);
        clickOn(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
    };
    const auto clickFolder = [&](const std::string& path) {
        ASSERT_TRUE(headless.folderRows.contains(path)) << path << "\n" << shownRows;
        const AM_Point at = folderPoint(path);
        clickOn(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
        pumpFor([this] { frame.turn(); }, 300);
    };

    // "Mine" lists its two presets by name. "Mark as Favourite 1" from the menu of the first gives it the
    // favourite's tag, by which the favourite's folder lists its presets.
    const std::string mine = std::string("\\User\\") + kUserSubFolder;
    clickFolder(mine);
    chooseFromListMenu(0, "Mark as Favourite 1");
    const std::string marks = "SELECT name FROM presets WHERE presetID IN (SELECT presetID FROM tagMap WHERE "
                              "tagID = " +
                              std::to_string(positions.favouriteOne) + ");";
    EXPECT_TRUE(
        pumpUntil([this] { frame.turn(); },
                  [&] { return sqliteDump(*database, marks) == std::string(kMinePresets[0]) + "\n"; }))
        << "the presets the favourite's folder lists: " << sqliteDump(*database, marks);

    // Back in "Mine", "Rename..." on the second opens the text input with its name: the name typed in its
    // place and Enter rename the file, and the list shows it at once in its place by name.
    const std::filesystem::path mineFolder = userFolder / kUserSubFolder;
    clickFolder(mine);
    chooseFromListMenu(1, "Rename...");
    host.tap(XK_End);
    for (int i = 0; i < 12; ++i)
        host.tap(XK_BackSpace);
    for (const char letter : std::string(kRenamedPreset))
        host.tap(letter == ' ' ? XK_space : XStringToKeysym(std::string(1, letter).c_str()));
    host.tap(XK_Return);
    EXPECT_TRUE(pumpUntil(
        [this] { frame.turn(); },
        [&] { return std::filesystem::exists(mineFolder / (std::string(kRenamedPreset) + ".h2p")); }))
        << "the renamed file";
    EXPECT_FALSE(std::filesystem::exists(mineFolder / (std::string(kMinePresets[1]) + ".h2p")));
    clickRow(0);
    EXPECT_TRUE(stateComesToName(kRenamedPreset)) << "the first row by name";

    // "Move to Trash" on the renamed one (loaded and first) moves its file to the trash (in the plug-in
    // folder's own data home), and the list shows the marked one alone at once: the second row is as empty as
    // the fourth.
    chooseFromListMenu(0, "Move to Trash");
    EXPECT_TRUE(pumpUntil([this] { frame.turn(); },
                          [&] {
                              return std::filesystem::exists(folder.dataHome() / "Trash/files" /
                                                             (std::string(kRenamedPreset) + ".h2p"));
                          }))
        << "the file in the trash";
    EXPECT_FALSE(std::filesystem::exists(mineFolder / (std::string(kRenamedPreset) + ".h2p")));
    EXPECT_TRUE(std::filesystem::exists(mineFolder / (std::string(kMinePresets[0]) + ".h2p")));
    const auto rowPixels = [&](int32_t row) {
        return hostPixels(host,
                          AM_Rect{listStack.x + 4,
                                  listStack.y + static_cast<float>(row) * AM_View_PresetSelector::kRowHeight,
                                  listStack.width / 2, AM_View_PresetSelector::kRowHeight});
    };
    EXPECT_TRUE(pumpUntil([this] { frame.turn(); },
                          [&] { return largestChannelDifference(rowPixels(1), rowPixels(3)) <= 2; }))
        << "no second row";

    // A right click on the user folder's sub-folder opens the folder menu at the pointer; its second row,
    // "Create New...", opens the text input, and a typed name with Enter makes the folder on disk.
    ASSERT_TRUE(headless.folderRows.contains(mine)) << shownRows;
    const AM_Point subFolder = folderPoint(mine);
    host.click(static_cast<int32_t>(subFolder.x), static_cast<int32_t>(subFolder.y), 3);
    pumpFor([this] { frame.turn(); }, 300);
    clickOn(static_cast<int32_t>(subFolder.x) + 40,
            static_cast<int32_t>(subFolder.y) + AM_PopupMenu::kBorder + AM_PopupMenu::kRowHeight * 3 / 2);
    pumpFor([this] { frame.turn(); }, 300);
    for (const unsigned long key : {XK_m, XK_a, XK_d, XK_e, XK_Return})
        host.tap(key);
    EXPECT_TRUE(
        pumpUntil([this] { frame.turn(); },
                  [&] { return std::filesystem::is_directory(userFolder / kUserSubFolder / "made"); }))
        << "the new folder on disk";

    // "Search" shows the tag filter of the search pane, and a click on a category there narrows the list to
    // the presets that hold one of its tags, as an sqlite3 query over the database names them: the first and
    // the last row load the first and the last of them by name, and a click below the last row loads
    // nothing. A second click on the category drops it, and the folder column comes back.
    ASSERT_FALSE(positions.categoryTags.empty()) << kFilterCategory;
    std::string ids;
    for (const int64_t tag : positions.categoryTags)
        ids += (ids.empty() ? "" : ",") + std::to_string(tag);
    std::string rows =
        sqliteDump(*database, "SELECT name FROM presets WHERE presetID IN (SELECT presetID FROM "
                              "tagMap WHERE tagID IN (" +
                                  ids + ")) ORDER BY name COLLATE NOCASE;");
    std::vector<std::string> inCategory;
    for (std::size_t end = rows.find('\n'); end != std::string::npos; end = rows.find('\n')) {
        inCategory.push_back(rows.substr(0, end));
        rows.erase(0, end + 1);
    }
    ASSERT_GE(inCategory.size(), 2u);
    ASSERT_LT(static_cast<float>(inCategory.size() + 1) * AM_View_PresetSelector::kRowHeight,
              listStack.height)
        << "every row of the category and one below them are on screen";
    const auto clickPoint = [&](AM_Point at) {
        clickOn(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
    };
    const auto loadsRow = [&](std::size_t row, const std::string& name) {
        clickPoint(presetRowCentre(listStack, static_cast<int32_t>(row)));
        return stateComesToName(name.c_str());
    };
    clickControl("_SearchButton");
    pumpFor([this] { frame.turn(); }, 300);
    clickPoint(positions.category);
    pumpFor([this] { frame.turn(); }, 300);
    EXPECT_TRUE(loadsRow(0, inCategory.front())) << inCategory.front();
    EXPECT_TRUE(loadsRow(inCategory.size() - 1, inCategory.back())) << inCategory.back();
    clickPoint(presetRowCentre(listStack, static_cast<int32_t>(inCategory.size())));
    pumpFor([this] { frame.turn(); }, 300);
    EXPECT_TRUE(stateNames(inCategory.back().c_str())) << "no row below the category's last";
    clickPoint({positions.category.x + 1, positions.category.y});
    clickControl("_DirectoryButton");
    pumpFor([this] { frame.turn(); }, 300);

    // A click on the search field opens the text input: "dub" and Enter make an entry of the search history
    // and list its result, whose first row (by name, as the database's own rows give it) loads by a click.
    clickControl("_SearchTextInput");
    pumpFor([this] { frame.turn(); }, 300);
    for (const unsigned long key : {XK_d, XK_u, XK_b, XK_Return})
        host.tap(key);
    pumpFor([this] { frame.turn(); }, 300);
    EXPECT_EQ(sqliteDump(*database, "SELECT userInput FROM searchHistory WHERE userInput = 'dub';"), "dub\n");
    const AM_Point top = presetRowCentre(skin->bounds("_PresetSelectorStack"), 0);
    clickOn(static_cast<int32_t>(top.x), static_cast<int32_t>(top.y));
    EXPECT_TRUE(stateComesToName(first.c_str())) << first;

    // "Tags" shows the tag pane: a click on the character tagger's first cell ("Warm", paired with "Dark"
    // in its row) tags the loaded preset. It is a shipped preset, so the tag goes into the library's
    // database and the file keeps its bytes.
    const std::optional<std::filesystem::path> tagged =
        findFile(folder.path(), [&first](const std::filesystem::path& file) { return file.stem() == first; });
    ASSERT_TRUE(tagged.has_value()) << first;
    const std::string fileBytes = readFileBytes(*tagged);
    const std::string before = characterTags(*tagged);
    ASSERT_EQ(before.find("Warm"), std::string::npos) << before;
    const std::string tagCount =
        "SELECT count(*) FROM tagMap JOIN presets USING(presetID) WHERE presets.name = '" + first + "';";
    const std::string tagsBefore = sqliteDump(*database, tagCount);
    clickControl("TagsButton");
    const AM_Rect tagger = skin->bounds("MetaChaTagger");
    clickOn(static_cast<int32_t>(tagger.x + tagger.width / 4), static_cast<int32_t>(tagger.y + 6));
    EXPECT_TRUE(
        pumpUntil([this] { frame.turn(); }, [&] { return sqliteDump(*database, tagCount) != tagsBefore; }))
        << "the tag reaches the database";
    const std::string tagsTagged = sqliteDump(*database, tagCount);
    EXPECT_EQ(readFileBytes(*tagged), fileBytes) << "a shipped preset keeps its bytes";

    // With the tag pane gone again, the inspector shows the loaded preset (name, path, bank, author, texts
    // and tags) as the headless editor does after the same tagging. A right click on its first feature tag
    // opens the tag menu at the pointer, whose first row, "Remove Tag '...'", takes the tag out of the
    // preset's tags in the database; the shipped file stays as it was.
    ASSERT_TRUE(positions.inspectorTag.has_value()) << first;
    clickControl("TagsButton");
    EXPECT_TRUE(pumpUntil([this] { frame.turn(); },
                          [&] {
                              return largestChannelDifference(hostPixels(host, positions.inspector),
                                                              positions.inspectorPixels) <= 2;
                          }))
        << "the inspector shows the loaded preset";
    const auto tagX = static_cast<int32_t>(positions.inspectorTag->x);
    const auto tagY = static_cast<int32_t>(positions.inspectorTag->y);
    host.click(tagX, tagY, 3);
    pumpFor([this] { frame.turn(); }, 300);
    clickOn(tagX + 40, tagY + AM_PopupMenu::kBorder + AM_PopupMenu::kRowHeight / 2);
    EXPECT_TRUE(
        pumpUntil([this] { frame.turn(); }, [&] { return sqliteDump(*database, tagCount) != tagsTagged; }))
        << "the removed tag leaves the database";
    EXPECT_EQ(readFileBytes(*tagged), fileBytes) << "a shipped preset keeps its bytes";

    // A double click on "User" makes it the display folder, which the path label shows as the headless
    // editor's does.
    ASSERT_TRUE(headless.folderRows.contains("\\User")) << shownRows;
    // Both clicks go out before the editor is pumped: a paint between them can take longer than the
    // double click's half second on a busy machine.
    const AM_Point user = folderPoint("\\User");
    host.click(static_cast<int32_t>(user.x), static_cast<int32_t>(user.y));
    clickOn(static_cast<int32_t>(user.x), static_cast<int32_t>(user.y));
    const AM_Rect pathLabel = headless.pathLabel;
    EXPECT_TRUE(pumpUntil(
        [this] { frame.turn(); },
        [&] { return largestChannelDifference(hostPixels(host, pathLabel), headless.userPathLabel) <= 2; }))
        << "the path label shows the display folder";

    // The preset marked from the list's menu is under its favourite's folder. "Favourites" lies below the
    // rows on screen: a click at the foot of the folder column's scroll bar scrolls to the end, where its
    // row is found by the band the headless editor paints for it. A click on its triangle collapses it and
    // a second one expands it again, each shown as the headless editor shows it; the scroll bar brings its
    // "Favourite 1" on screen, and a click there lists the marked preset alone: the first row loads it,
    // the second is as empty as the fourth.
    ASSERT_EQ(positions.favouritesRows.size(), 2u) << "\"Favourites\" in the headless editor";
    ASSERT_FALSE(positions.favouriteOneRow.empty()) << "\"Favourite 1\" in the headless editor";
    const auto scrollFoldersToEnd = [&] {
        clickOn(static_cast<int32_t>(folders.x + folders.width - AM_View_PresetManager::kScrollColumn / 2) +
                    clicks++ % 2,
                static_cast<int32_t>(folders.y + folders.height) - 4);
    };
    // The row on screen that shows `band`. It is looked for once the column stands still over two ticks: a
    // scroll or a count painted late would move the row after it was found.
    const auto folderRowShowing = [&](const std::vector<uint32_t>& band) {
        std::optional<int32_t> found;
        std::vector<uint32_t> before;
        const auto visibleRows = static_cast<int32_t>(folders.height / AM_View_PresetManager::kRowHeight);
        pumpUntil([this] { pumpFor([this] { frame.turn(); }, 50); },
                  [&] {
                      std::vector<uint32_t> column = hostPixels(host, folders);
                      const bool still = column == before;
                      before = std::move(column);
                      for (int32_t row = 0; still && row < visibleRows && !found; ++row)
                          if (largestChannelDifference(
                                  SkinLayout::crop(before, static_cast<int32_t>(folders.width),
                                                   folderRowBand({0, 0, folders.width, folders.height}, row)),
                                  band) <= 2)
                              found = row;
                      return found.has_value();
                  });
        return found;
    };
    for (std::size_t click = 0; click < 2; ++click) {
        scrollFoldersToEnd();
        const std::optional<int32_t> row = folderRowShowing(positions.favouritesRows[click]);
        ASSERT_TRUE(row.has_value()) << "\"Favourites\" " << (click == 0 ? "expanded" : "collapsed")
                                     << " at the end of the folder column";
        const AM_Point triangle = folderRowPoint(folders, *row, 6);
        clickOn(static_cast<int32_t>(triangle.x), static_cast<int32_t>(triangle.y));
    }
    scrollFoldersToEnd();
    const std::optional<int32_t> favouriteOneRow = folderRowShowing(positions.favouriteOneRow);
    ASSERT_TRUE(favouriteOneRow.has_value()) << "\"Favourite 1\" below the expanded \"Favourites\"";
    EXPECT_FALSE(stateNames(kMinePresets[0]));
    const AM_Point favouriteOne = folderRowPoint(folders, *favouriteOneRow, 48);
    clickOn(static_cast<int32_t>(favouriteOne.x), static_cast<int32_t>(favouriteOne.y));
    EXPECT_TRUE(pumpUntil([this] { frame.turn(); },
                          [&] { return largestChannelDifference(rowPixels(1), rowPixels(3)) <= 2; }))
        << "no other preset";
    clickRow(0);
    EXPECT_TRUE(stateComesToName(kMinePresets[0])) << "the marked preset in its favourite's folder";

    view->removed();
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(BundleEditorGui, ContentScalesSizeTheWindowOnceBeforeOrAfterAttached) {
    auto* scaling = query<vst3::IPlugViewContentScaleSupport>(view, vst3::kIPlugViewContentScaleSupportIid);
    ASSERT_NE(scaling, nullptr);
    ASSERT_EQ(scaling->setContentScaleFactor(1.5f), vst3::kResultTrue);
    vst3::ViewRect rect;
    view->getSize(&rect);
    EXPECT_EQ(rect.getWidth(), 1440);
    EXPECT_EQ(rect.getHeight(), 660);
    attach();
    for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f}) {
        scaling->setContentScaleFactor(scale);
        frame.turn();
        const auto w = static_cast<int32_t>(std::floor(kProductSkinWidth * scale)),
                   h = static_cast<int32_t>(std::floor(kProductSkinHeight * scale));
        int32_t width = 0, height = 0;
        ASSERT_TRUE(childSize(host, width, height));
        EXPECT_EQ(width, w) << scale;
        EXPECT_EQ(height, h) << scale;
        EXPECT_EQ(frame.resizes.back().getWidth(), w) << scale;
        EXPECT_EQ(frame.resizes.back().getHeight(), h) << scale;
    }
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> golden = headlessRender(2, width, height);
    EXPECT_EQ(width, 2 * kProductSkinWidth);
    for (int i = 0; i < 5; ++i)
        frame.turn();
    EXPECT_LE(largestChannelDifference(host.screenshot(width, height), golden), 2);
    view->removed();
    scaling->release();
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(BundleEditorGui, AHostThatDestroysItsWindowBeforeRemovedSeesNoErrorAndKeepsNothingOfOurs) {
    // The first opening sets up the preset library, whose database stays open while the plug-in is loaded.
    attach();
    frame.turn();
    EXPECT_EQ(view->removed(), vst3::kResultOk);
    frame.turn();
    const int descriptors = settledDescriptorCount();
    attach();
    frame.turn();
    host.destroyWindow();
    for (int i = 0; i < 10; ++i) {
        frame.turn();
        usleep(2000);
    }
    EXPECT_EQ(view->removed(), vst3::kResultOk);
    EXPECT_EQ(X11TestHost::errors, 0);
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_LE(settledDescriptorCount(), descriptors);
}

TEST_F(BundleEditorGui, RepeatedOpeningsOfOneViewLeaveTheSameResources) {
    attach();
    frame.turn();
    view->removed();
    const int descriptors = settledDescriptorCount();
    for (int i = 0; i < kRepeatedEditorOpenings; ++i) {
        attach();
        frame.turn();
        ASSERT_EQ(view->removed(), vst3::kResultOk);
    }
    EXPECT_LE(settledDescriptorCount(), descriptors);
    EXPECT_EQ(host.childCount(), 0);
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_TRUE(frame.handlers.empty());
    EXPECT_EQ(X11TestHost::errors, 0);
}

// ---- In-process: the processor itself, so that a control of the test can sit in the editor.

class ProcessorEditorGui : public Vst3EditorGui {
protected:
    void SetUp() override {
        Vst3EditorGui::SetUp();
        processor = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
        ASSERT_EQ(processor->initialize(&application), vst3::kResultOk);
        processor->setComponentHandler(&handler);
        view = static_cast<AM_VST3_ViewInterface*>(processor->createView("editor"));
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
    }
    void TearDown() override {
        if (view != nullptr) view->release();
        processor->terminate();
        processor->release();
    }
    // The first automatable continuous parameter and its control at (100, 100, 50, 50).
    PressControl* addPressControl(ParamInfo*& info) {
        for (int32_t i = 0; i < view->getNumInternalParameters(); ++i) {
            info = view->getParameterInfo(i, false);
            if (info != nullptr && (info->flags & kParamFlagAutomatable) != 0 &&
                info->type == static_cast<int32_t>(ParamKind::Continuous) && info->maxValue > info->minValue)
                break;
            info = nullptr;
        }
        if (info == nullptr) return nullptr;
        auto* control = new PressControl(view->getEditor().getViewMan(), AM_Rect{100, 100, 50, 50});
        view->getEditor().getViewMan()->getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
        control->connectParameterPort(0, info);
        control->target = info->maxValue;
        return control;
    }

    HostApplication application;
    Handler handler;
    PlugFrame frame;
    AM_VST3_Processor* processor = nullptr;
    AM_VST3_ViewInterface* view = nullptr;
};

TEST_F(ProcessorEditorGui, AClickReachesTheHostAsBeginPerformEndAndChangesTheEngine) {
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.window), "X11EmbedWindowID"), vst3::kResultOk);
    ParamInfo* info = nullptr;
    PressControl* control = addPressControl(info);
    ASSERT_NE(control, nullptr);
    frame.turn();
    host.click(120, 120);
    ASSERT_TRUE(pumpUntil([&] { frame.turn(); }, [&] { return handler.journal.size() >= 3; }))
        << "presses seen by the control: " << control->presses;
    const std::string id = std::to_string(info->publishedIndex);
    EXPECT_EQ(handler.journal, (std::vector<std::string>{"begin " + id, "perform " + id, "end " + id}));
    EXPECT_DOUBLE_EQ(handler.values.at(0), 1.0);
    EXPECT_FLOAT_EQ(processor->getEngine()->getParameterValue(info->ParamID, false), info->maxValue);
    view->removed();
    EXPECT_EQ(X11TestHost::errors, 0);
}

// Whether `fd` becomes readable within `milliseconds`.
bool readableWithin(int fd, int milliseconds) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, milliseconds) > 0 && (p.revents & POLLIN) != 0;
}

// A host that watches the editor's X connection calls its descriptor handler whenever the connection is
// readable: its timer then leaves the connection unread (an idle tick reads nothing), and a click waits for
// the handler. A host whose loop has timers only gets the click through the timer.
TEST_F(ProcessorEditorGui, TheTimerLeavesTheXConnectionToTheHostsDescriptorHandlerWhenThereIsOne) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "descriptor handler" : "timers only");
        frame.refuseEventHandlers = !watched;
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.window), "X11EmbedWindowID"), vst3::kResultOk);
        EXPECT_EQ(frame.handlers.size(), watched ? 1u : 0u);
        ParamInfo* info = nullptr;
        PressControl* control = addPressControl(info);
        ASSERT_NE(control, nullptr);
        // The exposure's delayed full redraw comes and goes: nothing paints or reads replies afterwards.
        pumpFor([&] { frame.turn(); }, 700);
        host.click(120, 120);
        const int fd = view->getEditor().getFileDescriptor();
        ASSERT_TRUE(readableWithin(fd, 2000));
        for (int i = 0; i < 4; ++i) {
            frame.turnTimers();
            usleep(26000);
        }
        if (watched) {
            EXPECT_EQ(control->presses, 0);
            EXPECT_TRUE(readableWithin(fd, 0)) << "the timer read the connection";
            EXPECT_TRUE(pumpUntil([&] { frame.turn(); }, [&] { return control->presses == 1; }));
        } else {
            EXPECT_EQ(control->presses, 1);
        }
        view->removed();
    }
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(ProcessorEditorGui, WheelStepsAndKeysReachTheControlWithTheEditorsCodes) {
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.window), "X11EmbedWindowID"), vst3::kResultOk);
    ParamInfo* info = nullptr;
    PressControl* control = addPressControl(info);
    ASSERT_NE(control, nullptr);
    control->setWheelEnabled(true);
    frame.turn();
    host.click(120, 120); // the control takes the keys from its click on
    host.click(120, 120, 4);
    host.click(120, 120, 5);
    host.tap(XK_b);
    host.key(XK_Shift_L, true);
    host.tap(XK_Left);
    host.key(XK_Shift_L, false);
    host.tap(XK_F6); // not the editor's
    ASSERT_TRUE(pumpUntil([&] { frame.turn(); }, [&] { return control->keys.size() >= 2; }));
    EXPECT_EQ(control->wheel, (std::vector<float>{1.0f, -1.0f}));
    EXPECT_EQ(control->keys, (std::vector<int32_t>{'B', 28 | (1 << 16)}));
    view->removed();
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(ProcessorEditorGui, TheEditorTicksByElapsedTimeWhateverTheHostsIdleRate) {
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.window), "X11EmbedWindowID"), vst3::kResultOk);
    AM_WindowsWindow* window = view->getEditor().getWindow();
    AM_WindowsWindow::TimePoint time{};
    window->setClock([&] { return time; });
    for (const int callsPerSecond : {15, 60}) {
        const int64_t before = window->getTickCount();
        for (int i = 0; i < callsPerSecond / 2; ++i) {
            time += std::chrono::microseconds(1000000 / callsPerSecond);
            view->getEditor().idle();
        }
        // Half a second is 20 ticks of 25 ms, whichever the rate.
        EXPECT_NEAR(static_cast<double>(window->getTickCount() - before), 20.0, 1.0) << callsPerSecond;
    }
    view->removed();
}

// A GUI thread that stalled for longer than the owed ticks cover (a host busy loading, a slow dialog) gets
// those ticks at once, and the next one a period later: what the host changed meanwhile shows no later than
// after any other tick.
TEST_F(ProcessorEditorGui, AfterAStallTheNextTickComesOnePeriodLater) {
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.window), "X11EmbedWindowID"), vst3::kResultOk);
    AM_WindowsWindow* window = view->getEditor().getWindow();
    AM_WindowsWindow::TimePoint time{};
    window->setClock([&] { return time; });
    view->getEditor().idle();
    for (const auto stall :
         {std::chrono::milliseconds(110), std::chrono::milliseconds(300), std::chrono::milliseconds(5000)}) {
        time += stall;
        const int64_t before = window->getTickCount();
        view->getEditor().idle();
        EXPECT_EQ(window->getTickCount() - before, AM_WindowsWindow::kMaxOwedTicks) << stall.count();
        time += AM_WindowsWindow::kTickPeriod;
        view->getEditor().idle();
        EXPECT_EQ(window->getTickCount() - before, AM_WindowsWindow::kMaxOwedTicks + 1)
            << "the tick one period after the stall, " << stall.count() << " ms";
    }
    view->removed();
}

// A resting editor has the host's loop call it four times less often (at 100 ms, within which whatever
// changes still shows); the first event of the window brings the full rate back at once, before its tick.
TEST_F(ProcessorEditorGui, ARestingEditorHasTheHostsTimerCallItLessOftenUntilAnEvent) {
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.window), "X11EmbedWindowID"), vst3::kResultOk);
    AM_WindowsWindow* window = view->getEditor().getWindow();
    AM_WindowsWindow::TimePoint time{};
    window->setClock([&] { return time; });
    for (int i = 0; i < 2000 && !window->isResting(); ++i) {
        usleep(2000); // the image loader's thread, on a starved machine
        time += AM_WindowsWindow::kTickPeriod;
        frame.turn();
    }
    ASSERT_TRUE(window->isResting());
    ASSERT_EQ(frame.timers.size(), 1u);
    EXPECT_EQ(frame.timers[0].second, 100u);
    time += AM_WindowsWindow::kTickPeriod;
    frame.turn();
    EXPECT_EQ(frame.timers[0].second, 100u) << "registered once";

    XClearArea(host.display, window->getHandle(), 10, 10, 20, 20, True);
    XSync(host.display, False);
    frame.turn();
    EXPECT_FALSE(window->isResting());
    ASSERT_EQ(frame.timers.size(), 1u);
    EXPECT_EQ(frame.timers[0].second, 25u);
    view->removed();
    EXPECT_TRUE(frame.timers.empty());
}

TEST_F(ProcessorEditorGui, AnIdleEditorPaintsAndPresentsNothing) {
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.window), "X11EmbedWindowID"), vst3::kResultOk);
    // The exposure's delayed full redraw comes and goes first.
    for (int i = 0; i < 20; ++i) {
        frame.turn();
        usleep(26000);
    }
    const int64_t paints = view->getEditor().getViewMan()->getPaintCount();
    const int64_t presents = view->getEditor().getWindow()->getPresentCount();
    for (int i = 0; i < 10; ++i) {
        frame.turn();
        usleep(26000);
    }
    EXPECT_EQ(view->getEditor().getViewMan()->getPaintCount(), paints);
    EXPECT_EQ(view->getEditor().getWindow()->getPresentCount(), presents);
    view->removed();
}

// A readout of a parameter learns every change through the bridge, as a knob does, and so is no part of the
// tick's walk; a readout of a meter, which the signal processing writes without telling anyone, is read on
// every tick. After a long idle both show the new value on the next tick.
TEST_F(ProcessorEditorGui, ReadoutsShowAHostChangeAndAMeterOnTheTickAfterIdling) {
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(host.window), "X11EmbedWindowID"), vst3::kResultOk);
    AM_ViewControl* root = view->getEditor().getViewMan()->getRootControl();
    // Readouts as the skin makes them: out of edit mode, visible, on their parameter.
    const auto addReadout = [&](ParamInfo* info, float y) {
        auto* readout = new AM_View_ValueDisplay(view->getEditor().getViewMan(), AM_Rect{100, y, 60, 16});
        root->addChildControl(readout, kAllLayers, false);
        readout->setEditFlags(0);
        readout->setVisible(true, kAllLayers, false);
        readout->connectParameterPort(0, info);
        return readout;
    };
    ParamInfo* regen = view->findParameter("Delay", "Regen");
    ParamInfo* time = view->findParameter("Delay", "TimeMet");
    ASSERT_TRUE(regen != nullptr && time != nullptr);
    AM_View_ValueDisplay* regenReadout = addReadout(regen, 100);
    AM_View_ValueDisplay* timeReadout = addReadout(time, 120);
    ASSERT_EQ(time->kind(), ParamKind::Display);
    auto* meterCell = static_cast<float*>(
        processor->getEngine()->getParameterManager()->getParameterDestination(time->ParamID));
    ASSERT_NE(meterCell, nullptr);
    AM_WindowsWindow* window = view->getEditor().getWindow();
    AM_WindowsWindow::TimePoint clock{};
    window->setClock([&] { return clock; });
    const auto tick = [&] {
        clock += AM_WindowsWindow::kTickPeriod;
        view->getEditor().idle();
    };
    for (int i = 0; i < 200; ++i)
        tick();
    const float regenBefore = regenReadout->getShownValue();
    ASSERT_EQ(processor->setParamNormalized(static_cast<vst3::ParamID>(regen->publishedIndex), 0.25),
              vst3::kResultOk);
    *meterCell = 250.0f; // as the signal processing writes its meter
    tick();
    EXPECT_NE(regenReadout->getShownValue(), regenBefore);
    EXPECT_FLOAT_EQ(regenReadout->getShownValue(), view->getParameterValue(regen->ParamID, false));
    EXPECT_FLOAT_EQ(timeReadout->getShownValue(), 250.0f);
    *meterCell = 500.0f;
    tick();
    EXPECT_FLOAT_EQ(timeReadout->getShownValue(), 500.0f) << "the meter keeps moving";
    view->removed();
}

TEST_F(Vst3EditorGui, TwoEditorsOfTwoInstancesWorkIndependently) {
    HostApplication application;
    X11TestHost second(400, 300);
    AM_VST3_Processor* processors[2];
    AM_VST3_ViewInterface* views[2];
    PlugFrame frames[2];
    const Window parents[2] = {host.window, second.window};
    for (int i = 0; i < 2; ++i) {
        processors[i] = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
        ASSERT_EQ(processors[i]->initialize(&application), vst3::kResultOk);
        views[i] = static_cast<AM_VST3_ViewInterface*>(processors[i]->createView("editor"));
        views[i]->setFrame(&frames[i]);
        ASSERT_EQ(views[i]->attached(reinterpret_cast<void*>(parents[i]), "X11EmbedWindowID"),
                  vst3::kResultOk);
    }
    views[0]->removed();
    EXPECT_EQ(host.childCount(), 0);
    EXPECT_EQ(second.childCount(), 1);
    const int64_t before = views[1]->getEditor().getWindow()->getTickCount();
    for (int i = 0; i < 5; ++i) {
        frames[1].turn();
        usleep(26000);
    }
    EXPECT_GT(views[1]->getEditor().getWindow()->getTickCount(), before);
    for (int i = 0; i < 2; ++i) {
        views[i]->removed();
        views[i]->release();
        processors[i]->terminate();
        processors[i]->release();
    }
    EXPECT_EQ(X11TestHost::errors, 0);
}

} // namespace
