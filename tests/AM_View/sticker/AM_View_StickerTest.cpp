// The sticker over an engine's sticker parameters: the picture chosen by its name, the place from the
// position parameters and by dragging within the pane, the short and the long text, the picture menu's
// names and the setup lines it writes back.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_AGG_Graphic.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/sticker/AM_View_Sticker.h"
#include "support/BoxTextContext.h"
#include "support/ControlFamiliesRig.h"
#include "support/GoldenImage.h"
#include "support/LogCapture.h"
#include "support/PngFile.h"
#include "support/RecordingOpener.h"
#include "support/TempFolder.h"

namespace {

// A picture stand-in that counts its draws.
class StickerFace : public AM_Graphic {
public:
    // The name is the face's identity in these tests: the sticker looks its frame up by it and
    // lists it in imageNames.
    explicit StickerFace(const char* name) : AM_Graphic(nullptr, 0) { setName(name); }
    // Keeps only the value passed in, so the length of drawnAt is the number of draws and nothing
    // needs to be rendered.
    void draw(AM_Context&, const AM_Rect&, float value, float, float, const AM_Colour*,
              const AM_Colour*) override {
        drawnAt.push_back(value);
    }
    std::vector<float> drawnAt;
};

// Tells the two ways of drawing a text apart. Both overrides note the text first and then run the
// base version, so the measuring and layout of BoxTextContext go on as usual. Because a wrapped
// text also draws its lines singly, only wrapped shows which way the sticker chose.
class StickerTextContext : public BoxTextContext {
public:
    StickerTextContext() : BoxTextContext(400, 300) {}
    void drawText(const char* text, const AM_Rect* rect, int32_t alignment, bool centre) override {
        lines.emplace_back(text);
        BoxTextContext::drawText(text, rect, alignment, centre);
    }
    float drawTextWrapped(const char* text, const AM_Rect* rect, int32_t alignment,
                          float lineHeight) override {
        wrapped.emplace_back(text);
        return BoxTextContext::drawTextWrapped(text, rect, alignment, lineHeight);
    }
    std::vector<std::string> lines, wrapped;
};

// An engine whose module "Note" holds a sticker's four parameters (a text of `textLength` bytes), and a
// pane at (100, 50), 300 x 200, with a movable sticker of 60 x 40 in it connected to them.
struct StickerRig {
    // The order matters: the parameters are declared before the module is engaged, the view
    // manager is connected to the bridge before the script is read, and the script's PARAMETER
    // lines then find the four parameters by module and name. The pictures are not given to the
    // sticker here; each test that needs them calls setGraphic itself.
    explicit StickerRig(int32_t textLength = 17) : bridge(engine) {
        auto* module = new RecordingModule(&engine, "Note: Note");
        // The parameter's maximum is the text's room in bytes. The sticker reports it back as
        // getTextCapacity, and one of those bytes goes to the terminator, so the default 17 holds
        // a text of 16 bytes.
        module->declare(
            ParamInfo("stkrTxt", "Sticker Text", kParamTypeComplexText, 0, static_cast<float>(textLength), 0),
            0x4);
        module->declare(ParamInfo("bgidx", "Background Image Name", kParamTypeComplexText, 0, 64, 0), 0x4);
        // -1 is both the minimum and the default and means "no position": the sticker then stays
        // where the setup put it. Real positions start at 0 and count from the pane's corner.
        module->declare(ParamInfo("posx", "Pos X", ParamKind::Continuous, -1, 4000, -1), 0x4);
        module->declare(ParamInfo("posy", "Pos Y", ParamKind::Continuous, -1, 4000, -1), 0x4);
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        // Bounds in the script are relative to the parent, so the sticker at 10, 10 in the pane at
        // 100, 50 has its corner at 110, 60 in the editor. The pointer positions used in the tests
        // are editor coordinates.
        const std::string script =
            "CONTROL type='Pane' name='Board' bounds='100 50 300 200' parent='editRootControl'\n"
            "CONTROL type='Sticker' name='Note' bounds='10 10 60 40' parent='Board'\n"
            "PROPERTY control='Note' name='movable' id='0' value='YES'\n"
            "PARAMETER control='Note' port='Text' module='Note' parameter='stkrTxt'\n"
            "PARAMETER control='Note' port='Sticker Image Name' module='Note' parameter='bgidx'\n"
            "PARAMETER control='Note' port='Sticker Position X' module='Note' parameter='posx'\n"
            "PARAMETER control='Note' port='Sticker Position Y' module='Note' parameter='posy'\n";
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        // Null when the script did not produce a Sticker of that name, hence the ASSERT_NE that
        // opens the tests using the rig.
        sticker = dynamic_cast<AM_View_Sticker*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Note"));
        // Paper is added before Cork, yet the sticker numbers its pictures in name order: Cork.png
        // is 0 and Paper.png is 1.
        frames.setName("Sticker Background Ani");
        for (StickerFace* face : {&paper, &cork})
            frames.add(face);
    }
    // The pictures are members of the rig and the sticker only points at them, so both slots are
    // cleared while the sticker still exists. The faces then leave their frame set, because
    // members are destroyed in reverse order and paper and cork go before frames. The view manager
    // is torn down last here, with the bridge and the engine still alive.
    ~StickerRig() {
        if (sticker != nullptr) {
            sticker->setGraphic(nullptr, 0);
            sticker->setGraphic(nullptr, 1);
        }
        for (StickerFace* face : {&paper, &cork})
            face->detach();
        viewMan.reset();
    }
    // The name must be one of the four declared in the constructor, since the result of the lookup
    // is used without a check.
    int32_t id(const char* name) { return bridge.findParameter("Note", name)->ParamID; }
    std::string text(const char* name) {
        return static_cast<const char*>(engine.getParameterValueComplex(id(name)));
    }
    float value(const char* name) { return engine.getParameterValue(id(name), false); }
    // The titles of the menu the view manager holds, "*" after a checked one.
    std::vector<std::string> menuTitles() {
        // Table entries count from 1, so the loop includes getItemCount itself. An entry without
        // text is listed as "-", which is how separators appear in the expected lists.
        std::vector<std::string> titles;
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i) {
            const AM_MenuEntry* entry = table.getEntry(i);
            std::string title = entry->text != nullptr ? entry->text : "-";
            titles.push_back((entry->flags & kMenuChecked) != 0 ? title + " *" : title);
        }
        return titles;
    }
    // Picks an entry as a user would, by its bare text: the " *" that menuTitles adds is not part
    // of it, so "movable" finds the entry listed as "movable *". Returns false when no entry has
    // that text, which the callers catch with ASSERT_TRUE.
    bool choose(const std::string& title) {
        const AM_MenuTable& table = viewMan->getMenuTable();
        for (int32_t i = 1; i <= table.getItemCount(); ++i) {
            const AM_MenuEntry* entry = table.getEntry(i);
            if (entry->text == nullptr || title != entry->text) continue;
            // Copied before the command runs, so the handler works on an entry that does not
            // depend on the table staying as it is.
            const AM_MenuEntry chosen = *entry;
            return viewMan->handleMenuCommand(sticker, 0, AM_ViewControl::kEditMenuTag, 1, &chosen);
        }
        return false;
    }
    // Does by hand both halves of a parameter change: the engine gets the new string, then the
    // sticker is told on the matching port. Port 0 is taken if it is connected to this parameter,
    // otherwise port 1, so only the two text parameters can be set this way. The text's address
    // travels as a const float* because that is the type the port call takes.
    void setText(const char* name, const char* text) {
        bridge.setStringParameter(bridge.findParameter("Note", name), text);
        sticker->setParameterValue(sticker->getParamInfo(0) == bridge.findParameter("Note", name) ? 0 : 1,
                                   static_cast<const float*>(engine.getParameterValueComplex(id(name))));
    }

    // The engine stands before the bridge and the bridge before the view manager, because each is
    // built on the one above it and has to outlive it.
    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_View_Sticker* sticker = nullptr;
    AM_MultiFrameGraphic frames{nullptr, 0};
    StickerFace paper{"Paper.png"};
    StickerFace cork{"Cork.png"};
    StickerFace missing{"Missing"};
};

} // namespace

// Slot 0 holds the set of frames and slot 1 the single picture for a name that is not in the set.
TEST(Sticker, APictureNameChoosesItsFrameAnUnknownOneTheMissingPictureAnEmptyOneTheFirst) {
    StickerRig rig;
    ASSERT_NE(rig.sticker, nullptr);
    rig.sticker->setGraphic(&rig.frames, 0);
    rig.sticker->setGraphic(&rig.missing, 1);
    EXPECT_EQ(rig.sticker->imageNames(), (std::vector<std::string>{"Cork.png", "Paper.png"}))
        << "in name order";
    struct Case {
        const char* name;
        int32_t index;
    };
    // The empty name comes right after the unknown one, so its 0 has to replace the -1 and cannot
    // be left over from an earlier case.
    const Case cases[] = {{"Paper.png", 1}, {"Nothing.png", -1}, {"", 0}, {"Cork.png", 0}};
    for (const Case& c : cases) {
        rig.setText("bgidx", c.name);
        EXPECT_EQ(rig.sticker->getImageIndex(), c.index) << c.name;
    }
    // The loop ended on Cork.png, so the unknown name is set again to bring the index back to -1
    // before drawing.
    rig.setText("bgidx", "Nothing.png");
    StickerTextContext context;
    rig.sticker->draw(&context);
    EXPECT_EQ(rig.missing.drawnAt.size(), 1u) << "\"Custom Image Missing FB\"";

    // The wheel steps to the next picture and stores its name in the engine.
    rig.setText("bgidx", "Cork.png");
    rig.sticker->mouseWheel(0, 1);
    EXPECT_EQ(rig.text("bgidx"), "Paper.png");
    EXPECT_EQ(rig.sticker->getImageIndex(), 1);
}

// The pane's corner is 100, 50, so the position 40, 30 puts the sticker at 140, 80.
TEST(Sticker, ThePlaceComesFromThePositionsAndADragStopsFlushWithThePanesEdge) {
    StickerRig rig;
    ASSERT_NE(rig.sticker, nullptr);
    // Sent first, while the sticker is still at its place from the setup, so that an x other than
    // 110 would show that -1 was taken as a coordinate.
    const float stay = -1;
    rig.sticker->setParameterValue(2, &stay);
    rig.sticker->setParameterValue(3, &stay);
    EXPECT_FLOAT_EQ(rig.sticker->getBounds().x, 110) << "-1 leaves it in place";
    const float x = 40, y = 30;
    rig.sticker->setParameterValue(2, &x);
    rig.sticker->setParameterValue(3, &y);
    EXPECT_FLOAT_EQ(rig.sticker->getBounds().x, 140);
    EXPECT_FLOAT_EQ(rig.sticker->getBounds().y, 80);

    // Dragged 500 pixels right and 20 down: flush with the pane's right edge (400 - 60).
    ASSERT_TRUE(rig.sticker->mouseDown({150, 90}, 0));
    // The sticker starts at 140, 80. Unlimited, the drag would take x to 640; y has room and
    // simply becomes 80 + 20 = 100.
    rig.sticker->mouseDrag(0, 500, 20, {650, 110});
    rig.sticker->mouseUp({650, 110});
    EXPECT_FLOAT_EQ(rig.sticker->getBounds().x, 340);
    EXPECT_FLOAT_EQ(rig.sticker->getBounds().y, 100);
    // The engine keeps positions relative to the pane: 340 - 100 = 240 across and 100 - 50 = 50
    // down.
    EXPECT_FLOAT_EQ(rig.value("posx"), 240) << "the place in the pane goes to the engine";
    EXPECT_FLOAT_EQ(rig.value("posy"), 50);
}

// What decides between one line and wrapping is the room the parameter offers, not the length of
// the text in it: with a room of 33 the text kept is just 32 bytes long and is still wrapped.
TEST(Sticker, TextsUpTo32BytesDrawOnOneLineLongerParametersWrapAndAreKeptWithinTheirRoom) {
    struct Case {
        int32_t length;
        bool wrapped;
    };
    for (const Case c : {Case{32, false}, Case{33, true}, Case{64, true}}) {
        // The room is fixed when the parameter is declared, so each case needs an engine and a
        // sticker of its own.
        StickerRig rig(c.length);
        ASSERT_NE(rig.sticker, nullptr);
        EXPECT_EQ(rig.sticker->getTextCapacity(), c.length);
        const std::string written(100, 'w');
        rig.setText("stkrTxt", written.c_str());
        // Of the 100 letters written, one byte fewer than the room remains: 31, 32 and 63 for the
        // three cases.
        EXPECT_EQ(rig.sticker->shownText(), std::string(static_cast<std::size_t>(c.length - 1), 'w'));
        StickerTextContext context;
        rig.sticker->draw(&context);
        EXPECT_EQ(context.wrapped.size(), c.wrapped ? 1u : 0u) << c.length;
        // The wrapped drawing draws its lines one by one too.
        if (!c.wrapped) {
            EXPECT_EQ(context.lines.size(), 1u) << c.length;
        }
    }
}

// A prefix is dropped only if it is digits followed by an underscore with something left after it.
// Paper_2 has its number at the end, 2024 has no underscore, and 7_ would leave an empty name, so
// these three keep theirs.
TEST(Sticker, ThePictureMenuNamesDropANumberPrefixAndTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"03_Paper.png", "Paper"},
        {"Paper_2.png", "Paper_2"},
        {"2024.png", "2024"},
        {"7_", "7_"},

    };
    for (const auto& [frame, listed] : cases)
        EXPECT_EQ(AM_View_Sticker::menuNameOf(frame), listed) << frame;
}

// Papers as the skin's image folder holds them: two PNG files and one that is no image at all.
struct PaperFolder {
    // The files are written before the graphics that name them are made. The names are added in
    // sorted order, so 03_Paper is picture 0, 2024 is 1 and Paper_2 is 2.
    explicit PaperFolder(StickerRig& rig) : rig(rig) {
        set.setName("Sticker Background Ani");
        const std::vector<Pixel32> pixels(4 * 4, Pixel32{150, 226, 246, 255});
        writePngFile(folder / "03_Paper.png", pixels, 4, 4);
        writePngFile(folder / "Paper_2.png", pixels, 4, 4);
        folder.write("2024.png", "not an image");
        for (const char* name : {"03_Paper.png", "2024.png", "Paper_2.png"})
            set.add(new AM_AGG_Graphic(rig.viewMan.get(), folder / name, name, 0));
        rig.sticker->setGraphic(&set, 0);
    }
    // Declared after the rig in each test, this object goes first, so the sticker is still there
    // to let go of the set before the set is destroyed.
    ~PaperFolder() { rig.sticker->setGraphic(nullptr, 0); }

    StickerRig& rig;
    TempFolder folder{"sticker-papers"};
    AM_MultiFrameGraphic set{nullptr, 0};
};

// Names in the engine need no extension here: "Paper_2" finds the frame made from Paper_2.png.
// Choosing from the menu stores the name with its number prefix, "03_Paper", although the menu
// shows only "Paper".
TEST(Sticker, ThePictureMenuListsThePapersChoosesOneAndOpensTheirFolderWithTheDesktopOpener) {
    StickerRig rig;
    ASSERT_NE(rig.sticker, nullptr);
    PaperFolder papers(rig);
    rig.setText("bgidx", "Paper_2");
    ASSERT_EQ(rig.sticker->getImageIndex(), 2);
    EXPECT_TRUE(rig.sticker->mouseDown({120, 60}, AM_ViewInput::kSecondary));
    EXPECT_EQ(rig.menuTitles(), (std::vector<std::string>{"Paper", "2024 (Format Error)", "Paper_2 *"}));

    ASSERT_TRUE(rig.choose("Paper"));
    EXPECT_EQ(rig.text("bgidx"), "03_Paper");
    EXPECT_EQ(rig.sticker->getImageIndex(), 0);
    // Set up before the choice, so that it catches the message logged while the broken picture is
    // being refused.
    LogCapture log;
    ASSERT_TRUE(rig.choose("2024 (Format Error)"));
    EXPECT_EQ(rig.text("bgidx"), "03_Paper") << "a picture that does not load is not taken";
    EXPECT_TRUE(log.contains("has failed to load"));

    // The folder entry appears only once the property is on, and the menu has to be opened again
    // to contain it.
    rig.sticker->setProperty("imageCustomizable", 0, "YES");
    rig.sticker->mouseDown({120, 60}, AM_ViewInput::kSecondary);
    EXPECT_EQ(rig.menuTitles().back(), "Open custom folder.. ");
    // Must exist before the entry is chosen, as it takes the place of the desktop's opener and
    // keeps the arguments it was started with. One argument is expected: the folder the papers lie
    // in.
    RecordingOpener opener;
    ASSERT_TRUE(rig.choose("Open custom folder.. "));
    const auto arguments = opener.arguments();
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(*arguments, std::vector<std::string>{papers.folder.path.string()});
}

// Only the first title and the last seven are pinned; whatever the menu lists between them may
// change without breaking this test.
TEST(Sticker, TheEditMenuSwitchesMovingTextEditingAndTheAlignment) {
    StickerRig rig;
    ASSERT_NE(rig.sticker, nullptr);
    rig.sticker->buildEditMenu({120, 60}, true);
    EXPECT_EQ(rig.menuTitles().front(), rig.sticker->getName());
    const std::vector<std::string> expectedTail{"movable *",  "text editable",  "show open folder", "-",
                                                "align left", "align center *", "align right"};
    const std::vector<std::string> titles = rig.menuTitles();
    // Guards the iterator arithmetic below, which would step in front of the first title if the
    // menu were shorter than the expected tail.
    ASSERT_GE(titles.size(), expectedTail.size());
    EXPECT_EQ(std::vector<std::string>(titles.end() - static_cast<std::ptrdiff_t>(expectedTail.size()),
                                       titles.end()),
              expectedTail);
    // Each choice flips or sets one thing: the alignment goes from centre to right, which is 2,
    // moving goes from on to off, and text editing from off to on.
    ASSERT_TRUE(rig.choose("align right"));
    ASSERT_TRUE(rig.choose("movable"));
    ASSERT_TRUE(rig.choose("text editable"));
    EXPECT_EQ(rig.sticker->getFontAlignment(), 2);
    EXPECT_FALSE(rig.sticker->isMovable());
    const std::string written = writtenText([&](std::FILE* file) { rig.sticker->outputProperties(file); });
    EXPECT_NE(written.find("name='textEditable' id='0' value='YES'"), std::string::npos);
    // A switch that is off is left out of the written lines rather than written as NO.
    EXPECT_EQ(written.find("name='movable'"), std::string::npos);
}

TEST(StickerPaint, ANoteOnItsPaperAndANoteWithoutOneMatchTheirReferenceImagesAtScalesOneAndTwo) {
    for (const float scale : {1.0f, 2.0f}) {
        StickerRig rig;
        ASSERT_NE(rig.sticker, nullptr);
        PaperFolder papers(rig);
        // This colour and the missing picture below are locals that die before the rig, so the
        // sticker must drop both before the loop body ends.
        AM_Colour ink(nullptr, "Text", 0x3A2E1CFFu);
        rig.sticker->setColour(&ink, 0);
        rig.sticker->setFontSize(11);
        rig.setText("bgidx", "03_Paper");
        // C2 BD is the UTF-8 form of the one-half sign, so the text also checks a character of two
        // bytes. The space after it ends the hex escape.
        rig.setText("stkrTxt", "7\xC2\xBD ips");
        const std::vector<Pixel32> grey(4 * 4, Pixel32{120, 120, 120, 255});
        writePngFile(papers.folder / "Missing.png", grey, 4, 4);
        AM_AGG_Graphic missing(rig.viewMan.get(), papers.folder / "Missing.png", "Missing.png", 0);
        constexpr int32_t kWidth = 140, kHeight = 100;
        // The bitmap grows with the scale, 280 x 200 pixels at scale 2, while setScale keeps the
        // drawing coordinates at 140 x 100.
        AM_AGG_Context context(static_cast<int32_t>(scale) * kWidth, static_cast<int32_t>(scale) * kHeight);
        context.setScale(scale, 0, 0);
        const AM_Rect all{0, 0, kWidth, kHeight};
        context.setPaintColourRGBA(0x101010FFu);
        context.fillRect(&all);
        // The board moved into the picture; the note where the state put it, then the same note on a paper
        // the skin does not have.
        AM_ViewControl* board = rig.sticker->getParentControl();
        // Moves the pane's corner from 100, 50 to 4, 4. Positions count from there, so the first
        // note starts at 4, 4 and the second, 48 lower, covers 52 to 92 of the 100 available.
        board->moveBy(4 - board->getBounds().x, 4 - board->getBounds().y, false, false);
        const float x = 0, top = 0, lower = 48;
        rig.sticker->setParameterValue(2, &x);
        rig.sticker->setParameterValue(3, &top);
        rig.sticker->draw(&context);
        rig.sticker->setGraphic(&missing, 1);
        rig.setText("bgidx", "Gone");
        rig.sticker->setParameterValue(3, &lower);
        rig.sticker->draw(&context);
        // The sticker lets go of the local colour and picture here, before they go out of scope.
        rig.sticker->setColour(nullptr, 0);
        rig.sticker->setGraphic(nullptr, 1);
        expectMatchesGoldenImage(scale == 2 ? "StickerScale2.png" : "Sticker.png", toPng(context));
    }
}

// A text from a state may fill its room without a terminator, so the length is bounded by the
// capacity as well as by the first zero byte.
TEST(Sticker, TextsFromAStateAreTakenWithinTheirRoomBetweenWholeCharacters) {
    struct Case {
        const char* room;
        int32_t capacity;
        const char* taken;
    };
    // The accent takes two bytes, so the first text has 5. A capacity of 5 leaves 4 for text and
    // would cut the accent in half; 6 leaves 5 and takes it whole. A capacity of zero or below
    // yields an empty text, and "a\0bc" ends at its zero byte.
    const Case cases[] = {
        {"abc\xC3\xA9", 5, "abc"}, // the accent would be split: left out whole
        {"abc\xC3\xA9", 6, "abc\xC3\xA9"},
        {"abcdef", 4, "abc"}, // capacity - 1 bytes, no terminator needed in the room
        {"abc", 0, ""},
        {"abc", -5, ""},
        {"a\0bc", 4, "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AM_View_Sticker::textWithin(c.room, c.capacity), c.taken) << c.room << " " << c.capacity;
}
