// Editing a skin in the editor on an X server of the test's own, as a designer new to it would: a right
// click opens a control's edit menu, Ctrl-click clones the control, the arrow keys move the copy, Alt-U and
// Alt-R undo and redo, an edit menu item sends the copy to the back, the skin is saved, and an editor opened
// on the saved script shows the edited picture.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AM_View/host/AM_PopupMenu.h"
#include "AM_View/host/AM_WindowsWindow.h"
#include "support/GoldenImage.h"
#include "support/TempFolder.h"
#include "support/ViewManRig.h"
#include "support/XvfbServer.h"

namespace {

const char* const kSkin = R"(COLOUR name='panel' rgba='203040ff'
COLOUR name='block' rgba='e0a030ff'
CONTROL type='Pane' name='Panel' bounds='0 0 300 200' parent='root'
PROPERTY control='Panel' name='colours' id='0' value='panel'
CONTROL type='Pane' name='Block' bounds='20 20 40 40' parent='Panel'
PROPERTY control='Block' name='colours' id='0' value='block'
)";

constexpr int32_t kSkinEditorWidth = 600;
constexpr int32_t kSkinEditorHeight = 400;

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An editor window over the script `script`: with skin editing on it is read as the editable skin, else as
// the product reads its skin.
struct Editor {
    Editor(const std::filesystem::path& script, Window parent, bool skinEditing) {
        rig.viewMan->setSkinEditingEnabled(skinEditing);
        rig.viewMan->loadSetup(script, skinEditing ? 1 : 0, nullptr);
        window = AM_WindowsWindow::create(kSkinEditorWidth, kSkinEditorHeight, parent, rig.viewMan.get());
    }
    ~Editor() {
        window.reset();
        rig.viewMan.reset();
    }
    AM_Linux_ViewMan& viewMan() { return *rig.viewMan; }
    AM_ViewControl* control(const char* name) { return rig.control(name); }
    int32_t childCount(const char* parent) {
        int32_t count = 0;
        for (AM_ViewControl* c = control(parent)->getFirstChildControl(); c != nullptr;
             c = c->getNextSiblingControl())
            ++count;
        return count;
    }
    AM_ViewControl* lastChild(const char* parent) {
        AM_ViewControl* last = nullptr;
        for (AM_ViewControl* c = control(parent)->getFirstChildControl(); c != nullptr;
             c = c->getNextSiblingControl())
            last = c;
        return last;
    }

    BasicViewManRig<AM_Linux_ViewMan> rig;
    std::unique_ptr<AM_WindowsWindow> window;
};

class SkinEditGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "Xvfb did not start";
        ASSERT_TRUE(host.ok());
        X11TestHost::errors = 0;
        AM_AGG_Context::setFallbackFontFolder(WENDELGRAM_TEST_FONTS);
        std::ofstream(script, std::ios::binary) << kSkin;
    }
    void TearDown() override { EXPECT_EQ(X11TestHost::errors, 0); }

    void pump(Editor& editor, const std::function<bool()>& done) {
        EXPECT_TRUE(pumpUntil([&editor] { editor.window->processEvents(); }, done));
    }
    // Lets the window take what the server has sent so far.
    void settle(Editor& editor) {
        XSync(host.display, False);
        for (int i = 0; i < 20; ++i) {
            editor.window->processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // A right click at (x, y); true once the menu that opens holds the pointer and keyboard.
    bool openMenuAt(Editor& editor, int32_t x, int32_t y) {
        host.click(x, y, 3);
        return pumpUntil([&editor] { editor.window->processEvents(); },
                         [&editor] {
                             AM_PopupMenu* menu = editor.viewMan().getPopupMenu();
                             return menu != nullptr && menu->getWindows().isGrabbed();
                         });
    }
    // Clicks the row `label` of the open menu's first level; false when it has none.
    bool chooseRow(Editor& editor, const std::string& label) {
        AM_PopupMenu* menu = editor.viewMan().getPopupMenu();
        const AM_PopupMenu::Metrics& m = menu->getMetrics();
        const x11::X11Rect r = menu->getLevelRect(0);
        int32_t top = m.border;
        for (const AM_PopupRow& row : menu->getLevelRows(0)) {
            if (row.label == label) {
                host.click(r.x + r.width / 2, r.y + top + m.row / 2);
                pump(editor, [&editor] { return editor.viewMan().getPopupMenu() == nullptr; });
                return true;
            }
            top += row.separator ? m.separator : m.row;
        }
        return false;
    }
    void withAlt(unsigned long keysym) {
        host.key(XK_Alt_L, true);
        host.tap(keysym);
        host.key(XK_Alt_L, false);
    }

    XvfbServer server;
    X11TestHost host{kSkinEditorWidth, kSkinEditorHeight};
    TempFolder folder{"skinedit-gui"};
    std::filesystem::path script = folder.path / "Skin.txt";
};

TEST_F(SkinEditGui, ANewDesignerClonesMovesUndoesAndSavesAndTheSavedSkinOpensAsEdited) {
    {
        Editor editor(script, host.window, true);
        ASSERT_NE(editor.window, nullptr);
        ASSERT_NE(editor.control("Block"), nullptr);
        ASSERT_EQ(editor.childCount("Panel"), 1);

        // A right click on the control opens its edit menu in the popup window.
        ASSERT_TRUE(openMenuAt(editor, 40, 40)) << "no edit menu";
        AM_PopupMenu* menu = editor.viewMan().getPopupMenu();
        const auto& rows = menu->getLevelRows(0);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].label, "Block") << "the menu begins with the control's name";
        bool renameListed = false;
        for (const auto& row : rows)
            renameListed = renameListed || row.label == "Rename Control";
        EXPECT_TRUE(renameListed);
        host.tap(XK_Escape);
        pump(editor, [&editor] { return editor.viewMan().getPopupMenu() == nullptr; });

        // Ctrl-click clones the control under the pointer; the copy is selected in its place.
        host.key(XK_Control_L, true);
        host.click(30, 30);
        host.key(XK_Control_L, false);
        pump(editor, [&editor] { return editor.childCount("Panel") == 2; });
        ASSERT_EQ(editor.childCount("Panel"), 2) << "no clone";
        AM_ViewControl* copy = editor.lastChild("Panel");
        ASSERT_NE(copy, editor.control("Block"));
        EXPECT_TRUE(copy->isSelected());
        const AM_Rect start = copy->getBounds();
        EXPECT_EQ(start.x, 20);
        EXPECT_EQ(start.y, 20);

        // Arrow keys move the selected copy a pixel a press.
        for (int i = 0; i < 60; ++i)
            host.tap(XK_Right);
        for (int i = 0; i < 30; ++i)
            host.tap(XK_Down);
        pump(editor, [copy] { return copy->getBounds().x == 80 && copy->getBounds().y == 50; });
        EXPECT_EQ(copy->getBounds().x, 80);
        EXPECT_EQ(copy->getBounds().y, 50);
        EXPECT_EQ(editor.control("Block")->getBounds().x, 20) << "the original stays";

        // The run of moves undoes in one step, and comes back.
        withAlt(XK_u);
        pump(editor, [copy] { return copy->getBounds().x == 20; });
        EXPECT_EQ(copy->getBounds().x, 20);
        EXPECT_EQ(copy->getBounds().y, 20);
        withAlt(XK_r);
        pump(editor, [copy] { return copy->getBounds().x == 80; });
        EXPECT_EQ(copy->getBounds().x, 80);
        EXPECT_EQ(copy->getBounds().y, 50);

        // An item of the copy's edit menu, chosen in the popup window, reaches the copy.
        ASSERT_TRUE(openMenuAt(editor, 100, 70));
        EXPECT_EQ(editor.viewMan().getPopupMenu()->getLevelRows(0)[0].label, copy->getName());
        ASSERT_TRUE(chooseRow(editor, "send to back"));
        EXPECT_EQ(editor.control("Panel")->getFirstChildControl(), copy);
        settle(editor);

        EXPECT_TRUE(editor.viewMan().saveSetup());
    }
    const std::string saved = readFile(script);
    EXPECT_NE(saved.find("bounds='80.00 50.00 40.00 40.00' parent='Panel'"), std::string::npos) << saved;

    // A new editor on the saved script, with skin editing off, shows both blocks.
    Editor reopened(script, host.window, false);
    ASSERT_NE(reopened.window, nullptr);
    ASSERT_EQ(reopened.childCount("Panel"), 2);
    EXPECT_EQ(reopened.control("Panel")->getFirstChildControl()->getBounds().x, 80) << "the copy comes first";
    EXPECT_EQ(reopened.lastChild("Panel"), reopened.control("Block"));
    reopened.viewMan().redrawAll();
    const AM_Context* context = reopened.viewMan().getContext();
    ASSERT_NE(context, nullptr);
    expectMatchesGoldenImage("SkinEditSaved.png", toPng(*context));
}

} // namespace
