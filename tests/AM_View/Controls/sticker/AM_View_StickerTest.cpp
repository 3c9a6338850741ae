// The sticker over an engine's sticker parameters: the picture chosen by its name, the place from the
// position parameters and by dragging within the pane, the short and the long text, the picture menu's
// names and the setup lines it writes back.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/Controls/sticker/AM_View_Sticker.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "support/BoxTextContext.h"
#include "support/ControlFamiliesRig.h"

namespace {

// A picture stand-in that counts its draws.
class StickerFace : public AM_Graphic {
public:
    // The name is how the tests refer to a picture, since the sticker finds its frame by comparing
    // names.
    explicit StickerFace(const char* name) : AM_Graphic(nullptr, 0) { setName(name); }
    void draw(AM_Context&, const AM_Rect&, float value, float, float, const AM_Colour*,
              const AM_Colour*) override {
        // One entry per draw, so the size of the list is the number of draws.
        drawnAt.push_back(value);
    }
    std::vector<float> drawnAt;
};

// Keeps the texts of one-line and wrapped draws apart, then passes each call on to the base class.
// A wrapped draw can therefore add entries to both lists, while a text drawn on one line leaves
// `wrapped` empty.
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
    // The text length becomes the maximum of "stkrTxt", which is what the sticker reports as its
    // text capacity. The other three parameters are the same in every rig.
    explicit StickerRig(int32_t textLength = 17) : bridge(engine) {
        auto* module = new RecordingModule(&engine, "Note: Note");
        module->declare(
            ParamInfo("stkrTxt", "Sticker Text", kParamTypeComplexText, 0, static_cast<float>(textLength), 0),
            0x4);
        module->declare(ParamInfo("bgidx", "Background Image Name", kParamTypeComplexText, 0, 64, 0), 0x4);
        module->declare(ParamInfo("posx", "Pos X", ParamKind::Continuous, -1, 4000, -1), 0x4);
        module->declare(ParamInfo("posy", "Pos Y", ParamKind::Continuous, -1, 4000, -1), 0x4);
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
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
        // The cast gives null when no control named "Note" was made or it is of another type, so
        // each test asserts the pointer before using it.
        sticker = dynamic_cast<AM_View_Sticker*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Note"));
        frames.setName("Sticker Background Ani");
        // Paper is added before Cork on purpose: the sticker lists its pictures by name, so the
        // order of adding must not show in the indices.
        for (StickerFace* face : {&paper, &cork})
            frames.add(face);
    }
    // The pictures are members of the rig and are destroyed before `viewMan`, which is declared
    // above them. The sticker therefore lets go of both its graphics first, the faces leave
    // `frames`, which also outlives them, and the view manager is reset while everything it refers
    // to still exists.
    ~StickerRig() {
        if (sticker != nullptr) {
            sticker->setGraphic(nullptr, 0);
            sticker->setGraphic(nullptr, 1);
        }
        for (StickerFace* face : {&paper, &cork})
            face->detach();
        viewMan.reset();
    }
    int32_t id(const char* name) { return bridge.findParameter("Note", name)->ParamID; }
    std::string text(const char* name) {
        // The parameter's cell is read as a zero-terminated string.
        return static_cast<const char*>(engine.getParameterValueComplex(id(name)));
    }
    float value(const char* name) { return engine.getParameterValue(id(name), false); }
    // Writes the text into the engine and then hands the sticker the same cell, as a parameter
    // change would. The port is 0 if the sticker's first port holds this parameter and 1
    // otherwise, so it serves only "stkrTxt" and "bgidx". The float pointer really points at the
    // text's bytes.
    void setText(const char* name, const char* text) {
        bridge.setStringParameter(bridge.findParameter("Note", name), text);
        sticker->setParameterValue(sticker->getParamInfo(0) == bridge.findParameter("Note", name) ? 0 : 1,
                                   static_cast<const float*>(engine.getParameterValueComplex(id(name))));
    }

    // The order of these members matters: the bridge is built on the engine and the view manager
    // on the bridge, and destruction runs the other way round.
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
    // By name Cork is 0 and Paper is 1. An unknown name gives -1, while an empty one falls back to
    // 0. Paper comes first so that the empty name's 0 is not just a value left from before.
    const Case cases[] = {{"Paper.png", 1}, {"Nothing.png", -1}, {"", 0}, {"Cork.png", 0}};
    for (const Case& c : cases) {
        rig.setText("bgidx", c.name);
        EXPECT_EQ(rig.sticker->getImageIndex(), c.index) << c.name;
    }
    rig.setText("bgidx", "Nothing.png");
    StickerTextContext context;
    rig.sticker->draw(&context);
    EXPECT_EQ(rig.missing.drawnAt.size(), 1u) << "\"Custom Image Missing FB\"";

    // The wheel steps to the next picture and stores its name in the engine.
    rig.setText("bgidx", "Cork.png");
    // One wheel step moves from Cork at index 0 to Paper at index 1. The name is then read from
    // the engine, which shows that the step was stored and not just displayed.
    rig.sticker->mouseWheel(0, 1);
    EXPECT_EQ(rig.text("bgidx"), "Paper.png");
    EXPECT_EQ(rig.sticker->getImageIndex(), 1);
}

TEST(Sticker, ThePlaceComesFromThePositionsAndADragStopsFlushWithThePanesEdge) {
    StickerRig rig;
    ASSERT_NE(rig.sticker, nullptr);
    // -1 is both the minimum and the default of the two position parameters. It means no position
    // is set, so the sticker keeps its scripted place: 100 for the pane plus 10 gives 110.
    const float stay = -1;
    rig.sticker->setParameterValue(2, &stay);
    rig.sticker->setParameterValue(3, &stay);
    EXPECT_FLOAT_EQ(rig.sticker->getBounds().x, 110) << "-1 leaves it in place";
    const float x = 40, y = 30;
    rig.sticker->setParameterValue(2, &x);
    rig.sticker->setParameterValue(3, &y);
    // Positions count from the pane's corner while bounds are absolute: 100 + 40 = 140 across and
    // 50 + 30 = 80 down.
    EXPECT_FLOAT_EQ(rig.sticker->getBounds().x, 140);
    EXPECT_FLOAT_EQ(rig.sticker->getBounds().y, 80);

    // Dragged 500 pixels right and 20 down: flush with the pane's right edge (400 - 60).
    ASSERT_TRUE(rig.sticker->mouseDown({150, 90}, 0));
    rig.sticker->mouseDrag(0, 500, 20, {650, 110});
    rig.sticker->mouseUp({650, 110});
    // 140 + 500 would be 640, so x is held at 340. The 20 downwards fit, because 80 + 20 + 40 =
    // 140 is still above the pane's bottom at 250.
    EXPECT_FLOAT_EQ(rig.sticker->getBounds().x, 340);
    EXPECT_FLOAT_EQ(rig.sticker->getBounds().y, 100);
    // The pane's corner is taken off again before storing: 340 - 100 = 240 and 100 - 50 = 50.
    EXPECT_FLOAT_EQ(rig.value("posx"), 240) << "the place in the pane goes to the engine";
    EXPECT_FLOAT_EQ(rig.value("posy"), 50);
}

TEST(Sticker, TextsUpTo32BytesDrawOnOneLineLongerParametersWrapAndAreKeptWithinTheirRoom) {
    struct Case {
        int32_t length;
        bool wrapped;
    };
    // 32 and 33 sit on either side of the limit. The capacity of the parameter decides, not the
    // length of the text written, which is 100 bytes in all three cases.
    for (const Case c : {Case{32, false}, Case{33, true}, Case{64, true}}) {
        StickerRig rig(c.length);
        ASSERT_NE(rig.sticker, nullptr);
        EXPECT_EQ(rig.sticker->getTextCapacity(), c.length);
        const std::string written(100, 'w');
        rig.setText("stkrTxt", written.c_str());
        // One byte of the capacity is left for the terminating zero, so a capacity of 32 shows 31
        // letters.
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

TEST(Sticker, ThePictureMenuNamesDropANumberPrefixAndTheExtension) {
    // The prefix goes only if it is digits followed by an underscore at the start of the name.
    // "Paper_2.png" has its number at the end, "2024.png" has no underscore, and "7_" would be
    // left with no name at all, so each keeps that part.
    const std::pair<const char*, const char*> cases[] = {
        {"03_Paper.png", "Paper"},
        {"Paper_2.png", "Paper_2"},
        {"2024.png", "2024"},
        {"7_", "7_"},

    };
    for (const auto& [frame, listed] : cases)
        EXPECT_EQ(AM_View_Sticker::menuNameOf(frame), listed) << frame;
}
