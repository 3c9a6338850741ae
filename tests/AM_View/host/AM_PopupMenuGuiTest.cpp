// The editor's popup menu on an X server of the test's own: keys and clicks through XTest choose items
// (or nothing), submenus open beside their row, the menu stays inside the work area, and an open menu
// looks as it should.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AM_View/host/AM_PopupMenu.h"
#include "AM_View/host/AM_WindowsWindow.h"
#include "support/GoldenImage.h"
#include "support/TempFolder.h"
#include "support/ViewManRig.h"
#include "support/XvfbServer.h"

namespace {

// A control whose press opens a menu of two actions, one with an alternate.
class MenuControl : public AM_ViewControl {
public:
    // Keeps a reference to the caller's string, to which the menu actions append their names; the
    // string has to outlive the control.
    MenuControl(AM_Linux_ViewMan* viewMan, const AM_Rect& bounds, std::string& ran)
        : AM_ViewControl(viewMan, bounds), viewMan(viewMan), ran(ran) {
        setup({});
        setEditMode(false, false);
        setVisible(true, 0xFFFFFFFFu, false);
    }
    const char* getTypeName() const override { return "MenuControl"; }
    // Ignores the modifiers it is given: whether the alternate is shown is settled by the view
    // manager, which has seen the same press. The actions capture this control, so it must still
    // exist when an item is chosen.
    bool mouseDown(AM_Point point, uint32_t) override {
        AM_Menu::Menu menu(viewMan);
        menu.addAction("Reset", [this] { ran += "reset;"; })
            ->setAlternate(AM_Menu::Action("Reset All", [this] { ran += "reset all;"; }));
        menu.addAction("Learn", [this] { ran += "learn;"; });
        viewMan->popupMenu(point, 0, std::move(menu));
        return true;
    }

private:
    AM_Linux_ViewMan* viewMan;
    std::string& ran;
};

constexpr int32_t kMenuEditorWidth = 600;
constexpr int32_t kMenuEditorHeight = 400;

class PopupMenuGui : public ::testing::Test {
protected:
    // The window is given a plain pointer to the view manager, so the rig has to be made first.
    // TearDown takes them apart in the opposite order.
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "Xvfb did not start";
        ASSERT_TRUE(host.ok());
        // The error count is shared by all tests of the process. It starts from zero here, and
        // TearDown then fails a test that caused an X error of its own.
        X11TestHost::errors = 0;
        // Text is drawn with the test's own fonts, so that widths and the golden image do not
        // depend on the fonts installed on the machine.
        AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
        rig = std::make_unique<BasicViewManRig<AM_Linux_ViewMan>>();
        window =
            AM_WindowsWindow::create(kMenuEditorWidth, kMenuEditorHeight, host.window, rig->viewMan.get());
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        window.reset();
        rig.reset();
        EXPECT_EQ(X11TestHost::errors, 0);
    }

    AM_Linux_ViewMan& viewMan() { return *rig->viewMan; }

    // "Copy & Paste", a separator, "Cut" (Ctrl: "Cut All"), a disabled "Locked", and "More" with "Deeper".
    void openMenu(int32_t x, int32_t y) {
        // The menu opens at the pointer, not at the point passed to popupMenu below, so the
        // pointer has to be moved first. Rows count from 0 with the separator included: "Cut" is
        // row 2, "Locked" row 3 and "More" row 4.
        host.moveTo(x, y);
        AM_Menu::Menu menu(&viewMan());
        menu.addAction("Copy & Paste", [this] { ran += "copy;"; });
        menu.addSeparator();
        AM_Menu::Action* cut = menu.addAction("Cut", [this] { ran += "cut;"; });
        cut->setAlternate(AM_Menu::Action("Cut All", [this] { ran += "cut all;"; }));
        menu.addAction("Locked", [this] { ran += "locked;"; })->setEnabled(false);
        // The submenu is filled before it is moved into its parent; after the move this local
        // object no longer stands for it.
        AM_Menu::Menu more(&viewMan(), std::string("More"));
        more.addAction("Deeper", [this] { ran += "deeper;"; });
        menu.addSubMenu(std::move(more));
        viewMan().popupMenu({0, 0}, 0, std::move(menu));
        ASSERT_NE(viewMan().getPopupMenu(), nullptr);
        pump([] { return true; });
    }
    void pump(const std::function<bool()>& done) {
        // A condition that is not met in time marks the test as failed but does not stop it, so
        // callers that go on to use the menu still depend on its being there.
        EXPECT_TRUE(pumpUntil([this] { window->processEvents(); }, done));
    }
    // Waits until the menu has grabbed the pointer and keyboard, so XTest input reaches it.
    void waitForGrab() {
        // Asks for the menu anew each time, because handling events may close it and leave no menu
        // at all.
        pump([this] {
            AM_PopupMenu* menu = viewMan().getPopupMenu();
            return menu != nullptr && menu->getWindows().isGrabbed();
        });
    }
    void waitForClose() {
        pump([this] { return viewMan().getPopupMenu() == nullptr; });
    }
    // The centre of row `row` of menu level `level` on the screen.
    std::pair<int32_t, int32_t> rowCentre(int32_t level, int32_t row) {
        // Adds up the heights above the row, where a separator has a height of its own. With a
        // border of 1, rows of 20 and a separator of 6, row 2 starts at 1 + 20 + 6 = 27 and its
        // centre is at 37, counted from the top of the level. The menu must be open and the level
        // must exist.
        AM_PopupMenu* menu = viewMan().getPopupMenu();
        const AM_PopupMenu::Metrics& m = menu->getMetrics();
        const x11::X11Rect r = menu->getLevelRect(level);
        int32_t top = m.border;
        const auto& rows = menu->getLevelRows(level);
        for (int32_t i = 0; i < row; ++i)
            top += rows[static_cast<size_t>(i)].separator ? m.separator : m.row;
        return {r.x + r.width / 2, r.y + top + m.row / 2};
    }

    // Members are made in this order and destroyed in reverse, so the server is there before the
    // host needs it and outlasts the host, the rig and the window.
    XvfbServer server;
    X11TestHost host{kMenuEditorWidth, kMenuEditorHeight};
    std::unique_ptr<BasicViewManRig<AM_Linux_ViewMan>> rig;
    std::unique_ptr<AM_WindowsWindow> window;
    // Each chosen action appends its name and a semicolon, so an action that ran twice or in
    // addition to another would show.
    std::string ran;
};

TEST_F(PopupMenuGui, KeysChooseTheHighlightedItemAndEscapeChoosesNothing) {
    // The fifth case in full: Up wraps to "More", Right opens its submenu, Left closes that and
    // returns to "More", Up passes over the disabled "Locked" to "Cut", and the space bar chooses
    // it.
    const struct {
        std::vector<unsigned long> keys;
        std::string ran;
    } cases[] = {
        {{XK_Down, XK_Return}, "copy;"},
        {{XK_Down, XK_Down, XK_Return}, "cut;"},               // the separator is skipped
        {{XK_Down, XK_Down, XK_Down, XK_Return}, ""},          // "Locked" is skipped: "More" opens
        {{XK_Up, XK_Right, XK_Return}, "deeper;"},             // Up from nothing wraps to the last
        {{XK_Up, XK_Right, XK_Left, XK_Up, XK_space}, "cut;"}, // Left closes the submenu only
        {{XK_Down, XK_Escape}, ""},
        {{XK_Up, XK_Right, XK_Escape}, ""}, // Escape closes every level
    };
    for (const auto& c : cases) {
        ran.clear();
        openMenu(300, 200);
        waitForGrab();
        for (unsigned long key : c.keys)
            host.tap(key);
        // Where an action is expected this waits for it or for the menu to close. Where nothing
        // should run there is no event to wait for, and the condition holds at once.
        pump([this, &c] { return viewMan().getPopupMenu() == nullptr || !ran.empty() || c.ran.empty(); });
        if (!c.ran.empty()) waitForClose();
        EXPECT_EQ(ran, c.ran) << c.keys.size() << " keys";
        // A case that chooses nothing may leave the menu open, as when Return on "More" only opens
        // the submenu. It is closed here so that the next case starts without a menu.
        if (viewMan().getPopupMenu() != nullptr) {
            host.tap(XK_Escape);
            waitForClose();
        }
        EXPECT_EQ(viewMan().getMenuTable().isOpen(), false) << "the table ends with the menu";
    }
}

TEST_F(PopupMenuGui, ClicksChooseAnItemAndAPressOutsideClosesTheMenu) {
    openMenu(100, 100);
    waitForGrab();
    auto [x, y] = rowCentre(0, 2);
    host.click(x, y);
    waitForClose();
    EXPECT_EQ(ran, "cut;");

    ran.clear();
    openMenu(100, 100);
    waitForGrab();
    std::tie(x, y) = rowCentre(0, 3); // disabled: the menu stays open
    host.click(x, y);
    std::tie(x, y) = rowCentre(0, 4);
    // Resting the pointer on "More" is enough to open its submenu; no click is needed. This also
    // shows that the click on the disabled row left the menu open.
    host.moveTo(x, y);
    pump([this] { return viewMan().getPopupMenu()->getLevelCount() == 2; });
    const x11::X11Rect parent = viewMan().getPopupMenu()->getLevelRect(0);
    const x11::X11Rect sub = viewMan().getPopupMenu()->getLevelRect(1);
    // The submenu may overlap its parent by the width of the border, but no further.
    EXPECT_GE(sub.x, parent.x + parent.width - AM_PopupMenu::kBorder) << "the submenu opens on the right";
    std::tie(x, y) = rowCentre(1, 0);
    // The pointer first goes to the right edge of the parent at the height of the submenu's first
    // row, so that it does not cross another row of the parent on the way.
    host.moveTo(parent.x + parent.width - 1, y); // along the opening row into the submenu
    host.click(x, y);
    waitForClose();
    EXPECT_EQ(ran, "deeper;");

    ran.clear();
    openMenu(100, 100);
    waitForGrab();
    // Well away from a menu opened at 100, 100, so the press hits none of its levels.
    host.click(500, 380);
    waitForClose();
    EXPECT_EQ(ran, "");
}

TEST_F(PopupMenuGui, CtrlHeldWhenTheMenuOpensShowsTheAlternate) {
    // 4 is the modifier bit for Ctrl. It comes with the press before the menu opens, and no key is
    // held down later: the choice is made on opening and stays, so the same three keys run "Cut
    // All" in the second round.
    for (const uint32_t modifiers : {0u, 4u}) {
        ran.clear();
        // The press that opens a menu brings the modifiers; nothing lies under this one.
        viewMan().inputMouseDown({590, 390}, modifiers, 1000);
        viewMan().inputMouseUp({590, 390});
        openMenu(100, 100);
        const auto& rows = viewMan().getPopupMenu()->getLevelRows(0);
        // The rows are read by index next, and a shorter list would be read past its end. The
        // reference is used only while the menu is open.
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[2].label, modifiers == 4 ? "Cut All" : "Cut");
        EXPECT_EQ(rows[0].label, "Copy & Paste") << "a single ampersand is shown as it stands";
        waitForGrab();
        host.tap(XK_Down);
        host.tap(XK_Down);
        host.tap(XK_Return);
        waitForClose();
        EXPECT_EQ(ran, modifiers == 4 ? "cut all;" : "cut;");
    }
}

TEST_F(PopupMenuGui, AClickOnAControlOpensItsMenuWithCtrlShowingTheAlternate) {
    auto* control = new MenuControl(&viewMan(), AM_Rect{20, 20, 60, 60}, ran);
    viewMan().getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
    for (const bool ctrl : {false, true}) {
        ran.clear();
        // Ctrl is held through the X server for the length of the click and let go before an item
        // is chosen, so the alternate has to come from the press that opened the menu.
        if (ctrl) host.key(XK_Control_L, true);
        host.click(ctrl ? 60 : 50, 50, 3); // two presses on one spot would be a double click
        if (ctrl) host.key(XK_Control_L, false);
        // The editor's own press holds the pointer until its release: the menu grabs after that.
        waitForGrab();
        ASSERT_NE(viewMan().getPopupMenu(), nullptr);
        const auto [x, y] = rowCentre(0, 0);
        EXPECT_EQ(viewMan().getPopupMenu()->getLevelRows(0)[0].label, ctrl ? "Reset All" : "Reset");
        host.click(x, y);
        waitForClose();
        EXPECT_EQ(ran, ctrl ? "reset all;" : "reset;");
    }
}

TEST_F(PopupMenuGui, AnItemOfAControlsEditMenuReachesTheControlAsAnEditCommand) {
    // Only there because the constructor needs a string; the control's own menu is not opened in
    // this test.
    std::string unused;
    auto* control = new MenuControl(&viewMan(), {20, 20, 40, 40}, unused);
    viewMan().getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
    control->setEditMode(true, false);
    host.moveTo(100, 100);
    control->buildEditMenu({20, 20}, true);
    ASSERT_NE(viewMan().getPopupMenu(), nullptr);
    waitForGrab();
    const auto& rows = viewMan().getPopupMenu()->getLevelRows(0);
    // The row is found by its label, so the test does not depend on where the edit menu places it.
    // -1 means not found and stops the test before a position is worked out.
    int32_t locked = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].label == "locked") locked = static_cast<int32_t>(i);
    ASSERT_GE(locked, 0);
    auto [x, y] = rowCentre(0, locked);
    host.click(x, y);
    waitForClose();
    EXPECT_NE(control->getEditFlags() & AM_ViewControl::kEditLocked, 0u);
}

TEST_F(PopupMenuGui, APanesMenuGreysTheGuiScalesThatWouldLeaveTheWorkArea) {
    AM_Rect area;
    ASSERT_TRUE(viewMan().getPaneMenuWorkArea(area));
    EXPECT_EQ(area.width, 2600.0f) << "no window manager: the whole screen";
    EXPECT_EQ(area.height, 1400.0f);
    // At 1400 x 700 the scale of 190% gives 2660 x 1330, wider than the 2600 available, while 180%
    // gives 2520 x 1260 and fits. At 200% the height of 1400 just fits, but the width of 2800 does
    // not.
    viewMan().getRootControl()->setSize(1400, 700);
    auto* pane = new AM_View_Pane(&viewMan(), {0, 0, 100, 100});
    viewMan().getRootControl()->addChildControl(pane, 0xFFFFFFFFu, false);
    AM_ControlMenu menu;
    pane->buildContextMenu(menu, 0);
    // The titles of the greyed entries are strung together in menu order, so one comparison shows
    // that these two are greyed and no others.
    std::string greyed;
    for (const AM_ControlMenuEntry& entry : menu)
        if ((entry.flags & kMenuDisabled) != 0) greyed += entry.title + ";";
    EXPECT_EQ(greyed, "190% - 2660 x 1330;200% - 2800 x 1400;");
    AM_ControlMenu withShift;
    pane->buildContextMenu(withShift, 1);
    for (const AM_ControlMenuEntry& entry : withShift)
        EXPECT_EQ(entry.flags & kMenuDisabled, 0u) << entry.title << ": Shift offers every size";
}

TEST_F(PopupMenuGui, HidingTheEditorsWindowClosesItsMenu) {
    openMenu(100, 100);
    waitForGrab();
    // The request goes out on the test's own connection. XSync makes the server carry it out
    // before the wait begins; the editor then learns of it through its own events.
    XUnmapWindow(host.display, host.window);
    XSync(host.display, False);
    waitForClose();
    EXPECT_EQ(ran, "");
    EXPECT_FALSE(viewMan().getMenuTable().isOpen());
}

TEST_F(PopupMenuGui, AtTwiceTheGuiScaleTheMenuIsTwiceAsLarge) {
    openMenu(100, 100);
    // Held as a copy, since this menu is closed before the second one is measured.
    const x11::X11Rect single = viewMan().getPopupMenu()->getLevelRect(0);
    waitForGrab();
    host.tap(XK_Escape);
    waitForClose();
    viewMan().setGuiScale(2);
    openMenu(100, 100);
    const x11::X11Rect twice = viewMan().getPopupMenu()->getLevelRect(0);
    // The height is made up of borders, rows and separators that each double exactly, so no
    // tolerance is needed as for the width.
    EXPECT_EQ(twice.height, 2 * single.height);
    EXPECT_NEAR(twice.width, 2 * single.width, 4) << "text widths round on their own";
    waitForGrab();
    // The centre is worked out with the doubled metrics, so the click also proves that rows are
    // hit where they are drawn at this scale.
    const auto [x, y] = rowCentre(0, 2);
    host.click(x, y);
    waitForClose();
    EXPECT_EQ(ran, "cut;");
}

TEST_F(PopupMenuGui, AMenuThatCannotGrabClosesOnceNoButtonIsHeld) {
    // Another program holds the pointer.
    ASSERT_EQ(XGrabPointer(host.display, host.window, False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                           None, None, CurrentTime),
              GrabSuccess);
    XSync(host.display, False);
    openMenu(100, 100);
    // The limit is derived from the menu's own waiting time with two seconds to spare, so it
    // follows when that constant changes. The loop ends early as soon as the menu has given up.
    const auto end = std::chrono::steady_clock::now() + AM_PopupMenu::kGrabWait + std::chrono::seconds(2);
    while (viewMan().getPopupMenu() != nullptr && std::chrono::steady_clock::now() < end) {
        window->processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(viewMan().getPopupMenu(), nullptr);
    EXPECT_EQ(ran, "");
    // The grab belongs to the test's connection and is given back here; while it lasted, the
    // server refused the pointer to other clients.
    XUngrabPointer(host.display, CurrentTime);
    XSync(host.display, False);
}

TEST_F(PopupMenuGui, TheMenuStaysInsideTheWorkAreaAndMayLeaveTheEditor) {
    // A window manager's work area: a panel of 40 pixels at the bottom of a 2600 x 1400 screen.
    const long area[] = {0, 0, 2600, 1360};
    // Xlib takes properties of format 32 as an array of long, even where a long has 64 bits, which
    // is why the area is not declared with a 32-bit type. The 4 counts elements, not bytes.
    XChangeProperty(host.display, DefaultRootWindow(host.display),
                    XInternAtom(host.display, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
    XSync(host.display, False);
    // 10 pixels from the right edge of the screen and from the bottom of the work area, so the
    // menu has to be moved in both directions.
    openMenu(2590, 1350);
    const x11::X11Rect r = viewMan().getPopupMenu()->getLevelRect(0);
    EXPECT_LE(r.x + r.width, 2600);
    EXPECT_LE(r.y + r.height, 1360);
    EXPECT_GT(r.x + r.width, 2500) << "moved no further than it must";
    EXPECT_GT(r.x, kMenuEditorWidth) << "far outside the editor's window";
    waitForGrab();
    host.tap(XK_Escape);
    waitForClose();
    EXPECT_EQ(ran, "");
}

TEST_F(PopupMenuGui, AnOpenMenuLooksAsItShould) {
    openMenu(40, 30);
    waitForGrab();
    host.tap(XK_Down);
    // The key travels through the server, so the picture must wait until the first row is
    // highlighted.
    pump([this] { return viewMan().getPopupMenu()->getHighlighted(0) == 0; });
    const x11::X11Rect r = viewMan().getPopupMenu()->getLevelRect(0);
    XSync(host.display, False);
    // Taken from the root window, because the menu is a window of its own and lies outside the
    // editor's drawing.
    XImage* image =
        XGetImage(host.display, DefaultRootWindow(host.display), r.x, r.y, static_cast<unsigned>(r.width),
                  static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    PngImage png{r.width, r.height, {}};
    for (int32_t y = 0; y < r.height; ++y)
        for (int32_t x = 0; x < r.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // A pixel holds 0xRRGGBB and the image wants blue first, with full opacity added:
            // 0x112233 becomes 33 22 11 FF.
            png.bgra.insert(png.bgra.end(),
                            {static_cast<uint8_t>(p & 0xFF), static_cast<uint8_t>((p >> 8) & 0xFF),
                             static_cast<uint8_t>((p >> 16) & 0xFF), 0xFF});
        }
    XDestroyImage(image);
    expectMatchesGoldenImage("PopupMenu.png", png);
    host.tap(XK_Escape);
    waitForClose();
}

TEST_F(PopupMenuGui, WithoutAWindowTheTableStaysForTheCallerToPickFrom) {
    // With no window to show it, popupMenu only fills the table. The entry is then looked up by
    // its command number and handed to handleMenuCommand, which runs the action.
    window.reset();
    AM_Menu::Menu menu(&viewMan());
    menu.addAction("Run", [this] { ran += "run;"; });
    viewMan().popupMenu({0, 0}, 0, std::move(menu));
    EXPECT_EQ(viewMan().getPopupMenu(), nullptr);
    const AM_MenuEntry* entry = viewMan().getMenuTable().findCommand(32);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(viewMan().handleMenuCommand(nullptr, 0, 0, 0, entry));
    EXPECT_EQ(ran, "run;");
}

// The menu colours of our skin's colour table, as the skin script declares them ("menuText" -> 0xRRGGBBAA).
std::map<std::string, uint32_t> ourSkinsMenuColours(std::string& lines) {
    // Has to be a named string that lasts through the loop, because the regex iterator and its
    // matches point into it.
    const std::string script =
        readFileBytes(std::filesystem::path(WENDELGRAM_SOURCE_DATA_FOLDER) / "Scripts" / "Wendelgram.txt");
    const std::regex colour("COLOUR name='(menu[A-Za-z]+)' rgba='([0-9a-fA-F]{8})'");
    std::map<std::string, uint32_t> found;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), colour); it != std::sregex_iterator();
         ++it) {
        // Eight hex digits fill exactly 32 bits, so the value always fits. If a name is declared
        // twice, the later colour replaces the earlier.
        found[(*it)[1]] = static_cast<uint32_t>(std::stoul((*it)[2], nullptr, 16));
        // Collects the matched declarations as text, so that the caller can feed the rig just
        // these and not the whole skin script.
        lines += it->str() + "\n";
    }
    return found;
}

// How many pixels of the screen inside `box` have the colour `rgba` (within 2 per channel).
int pixelsOfColour(Display* display, const x11::X11Rect& box, uint32_t rgba) {
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), box.x, box.y, static_cast<unsigned>(box.width),
                  static_cast<unsigned>(box.height), AllPlanes, ZPixmap);
    // -1 lies below every minimum and differs from 0, so a failed capture fails both kinds of
    // check made with the result.
    if (image == nullptr) return -1;
    int count = 0;
    for (int32_t y = 0; y < box.height; ++y)
        for (int32_t x = 0; x < box.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            bool near = true;
            // The pixel is 0xRRGGBB and the colour 0xRRGGBBAA, so each channel lies 8 bits higher
            // in the colour and the alpha is left out. With the colour 0x102030FF, blue is
            // compared as 0x30 from bits 0 to 7 of the pixel and bits 8 to 15 of the colour.
            for (int shift = 0; shift < 24; shift += 8)
                near = near && std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                        static_cast<int>((rgba >> (shift + 8)) & 0xFF)) <= 2;
            count += near ? 1 : 0;
        }
    XDestroyImage(image);
    return count;
}

TEST_F(PopupMenuGui, AMenuOfOurSkinIsDrawnInTheSkinsMenuColoursAtTheEditorsScale) {
    std::string lines;
    const std::map<std::string, uint32_t> colours = ourSkinsMenuColours(lines);
    // Makes sure that each name is there, since at() further down would throw for one that is
    // missing.
    for (const char* name : AM_PopupMenu::kColourNames)
        ASSERT_TRUE(colours.count(name)) << "our skin declares " << name;
    rig->read(lines);
    const AM_PopupMenu::Palette palette = AM_PopupMenu::paletteOf(viewMan());
    EXPECT_EQ(palette.background, colours.at("menuBackground"));
    EXPECT_EQ(palette.highlightedText, colours.at("menuTextHighlighted"));
    viewMan().setGuiScale(2);
    openMenu(40, 30);
    waitForGrab();
    host.tap(XK_Down);
    pump([this] { return viewMan().getPopupMenu()->getHighlighted(0) == 0; });
    XSync(host.display, False);
    AM_PopupMenu* menu = viewMan().getPopupMenu();
    const AM_PopupMenu::Metrics& m = menu->getMetrics();
    EXPECT_EQ(m.row, 2 * AM_PopupMenu::kRowHeight);
    const x11::X11Rect r = menu->getLevelRect(0);
    // Rows: "Copy & Paste" (highlighted), a separator, "Cut", "Locked" (disabled), "More".
    const auto rowBox = [&](int32_t top, int32_t height) {
        // Leaves out the border on both sides, so that pixels of the frame are not counted with a
        // row. The top is given relative to the menu.
        return x11::X11Rect{r.x + m.border, r.y + top, r.width - 2 * m.border, height};
    };
    // "Cut" lies below the border, the first row and the separator. "Locked" starts one row
    // further down and "More" two.
    const int32_t cutTop = m.border + m.row + m.separator;
    // Filled areas must show at least about a line's worth of pixels in their colour. For text 20
    // are enough, because the smoothed edges of the letters blend with the background and do not
    // match.
    const struct {
        const char* colour;
        x11::X11Rect box;
        int atLeast;
    } cases[] = {
        {"menuFrame", {r.x, r.y, r.width, 1}, r.width},
        {"menuBackground", rowBox(cutTop + 2 * m.row, m.row), r.width},
        {"menuHighlight", rowBox(m.border, m.row), r.width},
        {"menuTextHighlighted", rowBox(m.border, m.row), 20},
        {"menuSeparator", rowBox(m.border + m.row, m.separator), r.width / 2},
        {"menuText", rowBox(cutTop, m.row), 20},
        {"menuTextDisabled", rowBox(cutTop + m.row, m.row), 20},
    };
    for (const auto& c : cases)
        EXPECT_GE(pixelsOfColour(host.display, c.box, colours.at(c.colour)), c.atLeast) << c.colour;
    // Searches the whole menu for the background of a default palette, so a part that was drawn
    // without the skin's colours would show up.
    EXPECT_EQ(pixelsOfColour(host.display, r, AM_PopupMenu::Palette{}.background), 0)
        << "nothing of the standard light grey";
    host.tap(XK_Escape);
    waitForClose();
}

} // namespace
